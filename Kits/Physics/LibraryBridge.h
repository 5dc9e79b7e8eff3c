#pragma once
// What every part of the physics kit shares about the library underneath: its headers (single
// precision only), conversions between the kit's value types and the library's, the checks the
// kit applies to incoming values, and how a library object or shape leads back to the kit's actor
// or shape (through its user pointer).
#include "Kits/Physics/PhysicsKit.h"

#include <algorithm>
#include <cmath>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

// The double-precision build of the library has a different layout of every shared type; linking
// it beside code compiled for single precision corrupts memory without a diagnostic.
#ifdef BT_USE_DOUBLE_PRECISION
#error "The physics kit needs the single-precision build of the rigid-body library"
#endif
static_assert(sizeof(btScalar) == 4, "single-precision rigid-body library expected");

namespace PhysicsKit
{
inline bool Finite(float v) { return std::isfinite(v); }
inline bool Finite(const Vec3& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }
inline bool Finite(const Quat& q) { return Finite(q.x) && Finite(q.y) && Finite(q.z) && Finite(q.w); }

inline btVector3 ToBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
inline Vec3 FromBt(const btVector3& v) { return Vec3 {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(const Quat& q)
{
    btQuaternion r(q.x, q.y, q.z, q.w);
    const btScalar len = r.length();
    return len > btScalar(1e-6) ? r / len : btQuaternion::getIdentity();
}
inline Quat FromBt(const btQuaternion& q) { return Quat {q.x(), q.y(), q.z(), q.w()}; }
inline btTransform ToBt(const Pose& p) { return btTransform(ToBt(p.rotation), ToBt(p.position)); }
inline Pose FromBt(const btTransform& t) { return Pose {FromBt(t.getOrigin()), FromBt(t.getRotation())}; }

inline bool InLayerRange(int layer) { return layer >= 0 && layer < 32; }

// Damping as a rate per second: velocity shrinks by exp(-d) each second. The library takes the
// share lost per second and clamps it to [0, 1].
inline btScalar DampingShare(float d) { return d <= 0.0f ? btScalar(0) : btScalar(1) - std::exp(-d); }

inline float CombineValues(float a, float b, int mode)
{
    switch (mode)
    {
    case kCombineMinimum: return std::min(a, b);
    case kCombineMultiply: return a * b;
    case kCombineMaximum: return std::max(a, b);
    default: return (a + b) * 0.5f;
    }
}

inline float ShapeVolume(const ShapeDesc& d)
{
    const float pi = 3.14159265f;
    switch (d.type)
    {
    case kShapeBox: return 8.0f * d.halfExtents.x * d.halfExtents.y * d.halfExtents.z;
    case kShapeCapsule: return pi * d.radius * d.radius * d.height + 4.0f / 3.0f * pi * d.radius * d.radius * d.radius;
    default: return 4.0f / 3.0f * pi * d.radius * d.radius * d.radius;
    }
}

inline const Shape* ShapeOf(const btCollisionShape* s) { return s ? static_cast<const Shape*>(s->getUserPointer()) : nullptr; }
inline Actor* ActorOf(const btCollisionObject* o) { return o ? static_cast<Actor*>(o->getUserPointer()) : nullptr; }
} // namespace PhysicsKit
