#pragma once
// Mesh sources: shapes made by code, or Wavefront OBJ files under Content/.
//   {"class": "Mesh", "generator": "sphere",
//    "params": {"radius": 0.5, "segments": 24, "rings": 16,
//               "channels": ["normals", "uv", "tangents"],   any of these and "uv2", "colors"
//               "compression": 0,                             0 plain, 1-3 quantised
//               "name": "Sphere",
//               "maxVertices": 655,                           optional: the vertex budget it must keep
//               "bones": [-0.5, 0.5]}}                        optional: a chain of bones up y
//                                                             (heights, lowest first) skinning it
// Generators and their size keys (every key optional):
//   "cube"      "size": [x, y, z] or one number (1)
//   "sphere"    "radius" (0.5), "segments" (24, around y), "rings" (16, pole to pole)
//   "capsule"   "radius" (0.5), "height" (2, end to end), "segments" (24), "rings" (8 per end cap)
//   "cylinder"  "radius" (0.5), "height" (2), "segments" (24); capped at both ends
//   "plane"     "size": [x, z] or one number (10), "segments": [x, z] or one number (10); faces +y
//   "obj"       "file": path below Content/ (required), "scale" (1); one submesh per material group,
//               normals from the file or computed, "tangents" not offered
// Shapes are centred on the origin with outward faces wound clockwise seen from outside (the
// device's front faces); OBJ files (counter-clockwise, right-handed) are mirrored in x to match.
#include <map>
#include <string>

#include "Tools/BundleBuilder/BundleBuilder.h"

namespace BundleTools
{
std::map<std::string, ContentGenerator> MeshContentGenerators();
// The OBJ generator with the folder its paths are relative to (tests use their own).
bool MeshFromObjFile(const std::string& contentFolder, const Json& params, Json& fields, std::string* error);
}
