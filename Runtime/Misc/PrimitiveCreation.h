#pragma once
// Ready-to-use game objects of five simple shapes: a built-in mesh, a matching collider and the
// default material.
namespace Quarn
{
class GameObject;
}

enum PrimitiveType
{
    kPrimitiveSphere = 0,
    kPrimitiveCapsule = 1,
    kPrimitiveCylinder = 2,
    kPrimitiveCube = 3,
    kPrimitivePlane = 4,
};

// The new game object, or null (and nothing created) for a type outside 0 to 4. A built-in mesh or
// material that cannot be found leaves its reference empty.
Quarn::GameObject* CreatePrimitive(int type);
