#pragma once
// The part catalog: a part's model number is its place in the shared constant PartModelList (the
// prefab object names, comma-separated). The play level's TableBuilder.partPrefabs and the editor's
// TableEditor.partPrefabs must list the prefabs "part<Name>" in exactly that order, and the built-in
// layouts name parts by kind, resolved to model numbers through the same list.
//
// Layouts are made by the "layout" generator of a TextAsset:
//   {"class": "TextAsset", "generator": "layout",
//    "params": {"name": "Classic", "info": "...", "texture": 0, "skin": 0,
//               "parts": [{"kind": "Bumper", "at": [x, y, z], "turn": 90,     turn: degrees about y
//                          "variant": 0, "suffix": "|0"}],                      optional
//               "guides": [[x, y, z], ...ten]}}                                 optional: the default arrangement
// Each part is named kind~model~serial (serial = its place in the list, from 1) plus its suffix, and
// the layout must pass the layout check; the bytes are the layout writer's.
#include <map>
#include <string>
#include <vector>

#include "Tools/BundleBuilder/BundleBuilder.h"

namespace BundleTools
{
// The catalog's names; empty when the constants have no PartModelList.
std::vector<std::string> PartModelNames(const std::map<std::string, std::string>& constants);

// Checks every scene-form TableBuilder/TableEditor component's partPrefabs against the catalog, and
// that each catalog prefab exists as a root object named after its model, and that a part prefab
// carrying MovingBouncer or Spinner has a SnappingPart root named with the script's marker and the
// script on its ElementChildName child. Appends one error per fault.
void CheckPartCatalog(const std::vector<std::pair<std::string, Json>>& sources,
                      const std::map<std::string, std::string>& constants, std::vector<std::string>& errors);

// What the play and editor levels' scripts rely on: a level with TableBuilder or TableEditor holds
// exactly ten objects tagged TagFixedPart and an object named PartsContainerName (the holder its
// parts hang under), and the menu's default table (DefaultTableName) is one of the built-in layouts
// when there are any. Appends one error per fault.
void CheckTableContent(const std::vector<std::pair<std::string, Json>>& sources,
                       const std::map<std::string, std::string>& constants, std::vector<std::string>& errors);

// The generator reads the catalog from its params ("models") and the part footprints its thumbnail
// is drawn with ("footprints", see PartFootprints); the build adds both, so a change of the catalog
// or of a prefab's size re-runs the generator.
void AddCatalogToLayoutParams(const std::string& generator, const std::vector<std::string>& models, Json& params,
                              const Json& footprints = Json::object());

std::map<std::string, ContentGenerator> LayoutGenerators();

// The layout file of a description (params as above, with "models"), its thumbnail drawn from its
// parts. False with *error.
bool LayoutBytesFromDescription(const Json& params, std::vector<uint8_t>& bytes, std::string* error);
}
