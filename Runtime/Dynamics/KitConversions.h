#pragma once
// Engine math values to and from the physics kit's plain records.
#include "Kits/Physics/PhysicsKit.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

inline PhysicsKit::Vec3 ToKit(const Vector3f& v) { return PhysicsKit::Vec3 {v.x, v.y, v.z}; }
inline PhysicsKit::Quat ToKit(const Quaternionf& q) { return PhysicsKit::Quat {q.x, q.y, q.z, q.w}; }
inline Vector3f FromKit(const PhysicsKit::Vec3& v) { return Vector3f(v.x, v.y, v.z); }
inline Quaternionf FromKit(const PhysicsKit::Quat& q) { return Quaternionf(q.x, q.y, q.z, q.w); }
inline PhysicsKit::Pose ToKit(const Vector3f& p, const Quaternionf& q) { return PhysicsKit::Pose {ToKit(p), ToKit(q)}; }

inline bool IsFiniteVector(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool IsFiniteQuaternion(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// Scripts and files may hand over infinities or NaN; one of them would poison the whole simulation.
// Logs the refusal; true when the values may pass.
bool CheckFiniteParameter(bool finite);
