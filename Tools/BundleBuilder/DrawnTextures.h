#pragma once
// Pictures drawn by code (Cairo): icons, GUI skin pieces, masks, previews and playfields.
//   {"class": "Texture2D", "generator": "drawing",
//    "params": {"width": 64, "height": 64, "background": [0, 0, 0, 0],
//               "shapes": [{"rect": [x, y, w, h], "radius": 4, "fill": [r, g, b, a]},
//                          {"circle": [cx, cy, r], "fill": [...], "to": [...]},   "to": a radial
//                                                                                  gradient outwards
//                          {"polygon": [[x, y], ...], "stroke": [...], "lineWidth": 2},
//                          {"line": [[x, y], ...], "stroke": [...], "lineWidth": 1,
//                           "dash": [on, off]},                   any stroke may be dashed
//                          {"arrow": [[x, y], [x, y]], "width": 4, "head": 12, "fill": [...]},
//                                                                 tail to tip; shaft width, head length
//                          {"text": "A", "at": [x, y], "size": 12, "fill": [...], "bold": true}],
//               plus the texture keys of TextureSources.h: "format", "readable", "mipmaps", ...}}
// Text goes through the system's font configuration, which keeps its caches for the life of the
// process; shipped pictures use shapes only, so builds stay independent of installed fonts.
// Coordinates are pixels from the top left; colours are 0..1 with alpha. A rect's "fill" may run to
// "to" from top to bottom. A mask is the same drawing with "format": 1 (Alpha8) and "readable": true:
// its alpha is what the shapes covered.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Tools/BundleBuilder/BundleBuilder.h"

namespace BundleTools
{
// The drawing as straight (not premultiplied) RGBA rows, bottom row first.
bool DrawPicture(const Json& params, int& width, int& height, std::vector<uint8_t>& rgba, std::string* error);
std::map<std::string, ContentGenerator> DrawnTextureGenerators();
}
