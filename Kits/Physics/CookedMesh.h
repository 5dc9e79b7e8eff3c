#pragma once
// A cooked mesh: the points and triangle indices a mesh shape was made from, and for triangle
// meshes the library's bounding-volume tree over them with the inner-edge information that keeps a
// ball rolling across neighbouring triangles from meeting their seams. Shared by every shape made
// from it; built once by CookMesh and never changed after.
#include "Kits/Physics/LibraryBridge.h"

#include <memory>
#include <vector>

namespace PhysicsKit
{
class CookedMesh
{
public:
    std::vector<btVector3> points;
    std::vector<int> indices;
    bool convex = false;
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<btBvhTriangleMeshShape> triangles;
    btTriangleInfoMap edges;
};
} // namespace PhysicsKit
