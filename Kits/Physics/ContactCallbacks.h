#pragma once
// The library's global contact hooks as the kit sets them: child shape pairs of two actors are
// filtered by the shapes' trigger and layer rules, and every new contact point takes the combined
// materials of the two shapes that touch, the neighbouring faces' normal on a mesh's inner edges
// (a sphere's contact then moves to the point that touches along that normal) and the places of
// the two shapes in their actors (for the contact reports).
struct btCollisionObjectWrapper;

namespace PhysicsKit
{
class Shape;
// Installed once, when the first Sdk is created.
void InstallGlobalCallbacks();
// Set while a trigger's overlaps are being looked for: then a trigger meets solid shapes.
extern bool gTriggerQueryActive;
// The kit shape a wrapper belongs to: itself, or the mesh whose triangle it is.
const Shape* ShapeOfWrapper(const btCollisionObjectWrapper* w);
} // namespace PhysicsKit
