#pragma once
// Meshes of the game's parts, made from outlines and paths (every size in world units, y up):
//   "extrude"       "outline": [[x, z], ...] (a simple polygon, either winding), "height" (1),
//                   "bevel" (0: the top edge cut at 45 degrees this far in), "bottom" (true: closed
//                   underneath), "uvScale" (1: texture repeats per unit)
//   "lathe"         "profile": [[radius, y], ...] from bottom to top, "segments" (24); a profile that
//                   starts and ends on the axis gives a closed solid
//   "box"           "size": [x, y, z] or one number, "uvScale" (1): texture in world units, so boxes
//                   of different sizes share one tiling
//   "tile"          "size": [x, z] or one number (1), "repeat": [u, v] or one number (1); faces +y
//   "tube"          "path": [[x, y, z], ...] (two points or more), "radius" (0.1), "segments" (12),
//                   "caps" (true)
//   "profile-mesh"  "profile": [[x, y], ...] a flat cross-section in the xy plane facing -z, with
//                   "uv": [[u, v], ...] one per corner (default: the corner's place in the bounds);
//                   no corner is split, so each vertex keeps exactly its one UV
//   "table-outline" the playfield's wall ring: "height" (1), "thickness" (0.5, outwards),
//                   "segments" (32 per arc)
// The mesh keys of MeshSources.h ("channels", "compression", "name") apply to all.
#include <map>
#include <string>
#include <vector>

#include "Runtime/Math/Vector2.h"
#include "Tools/BundleBuilder/BundleBuilder.h"

namespace BundleTools
{
std::map<std::string, ContentGenerator> ShapeMeshGenerators();

// The playfield outline, counter-clockwise from the bottom right: straight sides at x = +-11, the top
// arc of radius 11 about (0, 12), the bottom arc of radius 17 about (-1, -3).
std::vector<Vector2f> TableOutline(int segmentsPerArc);
}
