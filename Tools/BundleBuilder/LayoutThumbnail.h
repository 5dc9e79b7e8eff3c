#pragma once
// The preview a built-in layout carries: the table seen from above, drawn from the layout's parts,
// at the size and in the format the editor saves with an own layout (a 200 x 150 JPEG), so the menu
// shows every source's preview the same way.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Tools/BundleBuilder/BundleBuilder.h"

namespace LayoutFile
{
struct Layout;
}

namespace BundleTools
{
constexpr int kLayoutThumbnailWidth = 200;
constexpr int kLayoutThumbnailHeight = 150;

// Each part model's footprint, {"Model": [width, depth]}, from the trigger box of its prefab (a root
// object with the id "part<Model>" in a scene-form source).
Json PartFootprints(const std::vector<std::pair<std::string, Json>>& sources);

// The layout's top view as JPEG bytes. A part whose model has no footprint is drawn as a small
// square. False when the picture cannot be encoded.
bool DrawLayoutThumbnail(const LayoutFile::Layout& layout, const Json& footprints, std::vector<uint8_t>& jpeg);
}
