#pragma once
// Shapes as the library holds them: the library shape a descriptor makes, and the smallest size of
// a shape, which bounds how far a body may move in one substep without skipping over it.
#include "Kits/Physics/LibraryBridge.h"

#include <memory>

namespace PhysicsKit
{
float ShapeThickness(const ShapeDesc& d);
std::unique_ptr<btCollisionShape> MakeShape(const ShapeDesc& d);
} // namespace PhysicsKit
