#pragma once
// The seed folder the game server imports (its layout is Tools/GameServer/ServerSeed.h), written from
// the content: the built-in layouts of the sources' "layout" generators, and a description of what a
// fresh server offers besides (its own file, JSON under another extension so that it is no bundle
// source):
//   {"skins": 3,                                  optional: skins a layout may name; the levels'
//                                                 TableController.skinMaterials count when left out,
//                                                 and it must agree with them when given
//    "images": [{"preview": <drawing>, "playfield": <drawing>}, ...],   numbered from 1; drawings as
//                                                                         the "drawing" generator's params
//    "shared": [<layout description>, ...],       as the "layout" generator's params
//    "music": [{"name": "Menu", "title": "Menu theme", "module": <module>}]}   as ModuleWriter.h; the
//                                                   track is stored as the name plus the track extension
// Pictures are stored as JPEG (quality 90). Files are written whole or not at all; a seed that fails
// anywhere leaves an error and no half-written file.
#include <map>
#include <string>
#include <vector>

#include "Tools/BundleBuilder/BundleBuilder.h"

namespace BundleTools
{
bool WriteServerSeed(const std::vector<BundleSource>& sources, const Json& description,
                     const std::map<std::string, std::string>& constants, const std::string& folder, std::string* error);
}
