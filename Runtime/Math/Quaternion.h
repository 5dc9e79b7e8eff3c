/*
 * Defines the quaternion value type with its components, component-wise arithmetic, the Hamilton
 * product and serialization of x, y, z, w in that order. The small operators and the normalizing
 * helpers are inline here. Conversions to and from matrices, Euler angles and axis-angle pairs,
 * and interpolation, are declared here and implemented elsewhere. Most rotation helpers assume
 * unit length; only NormalizeQuaternionSafe guards against a zero quaternion.
 */
#pragma once
#include "Runtime/Math/Vector3.h"

class Matrix3x3;
class Matrix4x4f;

// Unit rotation quaternion; the identity is (0, 0, 0, 1).
class Quaternionf
{
public:
    // Must stay four adjacent floats in this order, since operator[], GetPtr and the matrix
    // conversion index from &x.
    float x, y, z, w;

    // Default construction gives the identity rotation, not all zeros.
    constexpr Quaternionf() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    // Index 0 to 3 selects x, y, z, w; there is no range check.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
    void Set(float inX, float inY, float inZ, float inW) { x = inX; y = inY; z = inZ; w = inW; }

    static Quaternionf identity() { return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }

    // Exact comparison, so q and -q are unequal here although they give the same rotation;
    // CompareApproximately treats them as equal.
    bool operator==(const Quaternionf& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const Quaternionf& q) const { return !(*this == q); }

    Quaternionf& operator+=(const Quaternionf& q) { x += q.x; y += q.y; z += q.z; w += q.w; return *this; }
    Quaternionf& operator-=(const Quaternionf& q) { x -= q.x; y -= q.y; z -= q.z; w -= q.w; return *this; }
    Quaternionf& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }
    Quaternionf& operator/=(float s) { x /= s; y /= s; z /= s; w /= s; return *this; }
    Quaternionf& operator*=(const Quaternionf& q);
    Quaternionf operator-() const { return Quaternionf(-x, -y, -z, -w); }

    // Euler angles in radians; the rotation is about z first, then x, then y.
    void SetFromEulerAngles(const Vector3f& euler);
    static Vector3f ToEulerAngles(const Quaternionf& q);
    void SetFromMatrix3x3(const Matrix3x3& m);

    static Quaternionf FromToRotation(const Vector3f& from, const Vector3f& to);
    // False, with out untouched, when view is zero or parallel to up.
    static bool LookRotation(const Vector3f& view, const Vector3f& up, Quaternionf* out);
    static Quaternionf Slerp(const Quaternionf& from, const Quaternionf& to, float t);

    static const char* GetTypeString() { return "Quaternionf"; }
    static constexpr bool kSerializeMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x", 0);
        transfer.Transfer(y, "y", 0);
        transfer.Transfer(z, "z", 0);
        transfer.Transfer(w, "w", 0);
    }
};

// Hamilton product: rotating by p * q applies q first.
inline Quaternionf operator*(const Quaternionf& p, const Quaternionf& q)
{
    return Quaternionf(p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y,
                       p.w * q.y + q.w * p.y + p.z * q.x - p.x * q.z,
                       p.w * q.z + q.w * p.z + p.x * q.y - p.y * q.x,
                       p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z);
}
// Multiplies on the right, so the rotation q is applied before the existing one.
inline Quaternionf& Quaternionf::operator*=(const Quaternionf& q) { *this = *this * q; return *this; }

inline Quaternionf operator+(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline Quaternionf operator-(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline Quaternionf operator*(const Quaternionf& q, float s) { return Quaternionf(q.x * s, q.y * s, q.z * s, q.w * s); }
inline Quaternionf operator*(float s, const Quaternionf& q) { return q * s; }
inline Quaternionf operator/(const Quaternionf& q, float s) { return Quaternionf(q.x / s, q.y / s, q.z / s, q.w / s); }

// For unit quaternions, |Dot| is the cosine of half the angle between the two rotations; 1 means
// the same rotation.
inline float Dot(const Quaternionf& a, const Quaternionf& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float SqrMagnitude(const Quaternionf& q) { return Dot(q, q); }
inline float Magnitude(const Quaternionf& q) { return std::sqrt(SqrMagnitude(q)); }
inline Quaternionf Conjugate(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, q.w); }
// The inverse of a unit rotation is its conjugate.
inline Quaternionf Inverse(const Quaternionf& q) { return Conjugate(q); }

// A zero quaternion divides by zero here; NormalizeQuaternionSafe covers that case.
inline Quaternionf NormalizeQuaternion(const Quaternionf& q) { return q / Magnitude(q); }
// Identity when the quaternion is too short to carry a rotation (zero, or read as garbage).
inline Quaternionf NormalizeQuaternionSafe(const Quaternionf& q)
{
    float mag = Magnitude(q);
    if (mag < Vector3f::epsilon)
        return Quaternionf::identity();
    return q / mag;
}

Quaternionf LerpQuaternion(const Quaternionf& from, const Quaternionf& to, float t);
Quaternionf AxisAngleToQuaternion(const Vector3f& axis, float angle);
// Same as AxisAngleToQuaternion with the arguments in the other order.
inline Quaternionf AngleAxisToQuaternion(float angle, const Vector3f& axis) { return AxisAngleToQuaternion(axis, angle); }
Quaternionf EulerToQuaternion(const Vector3f& euler);
inline Vector3f QuaternionToEuler(const Quaternionf& q) { return Quaternionf::ToEulerAngles(q); }

void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3& m);
void QuaternionToMatrix4x4(const Quaternionf& q, Matrix4x4f& m);
void Matrix3x3ToQuaternion(const Matrix3x3& m, Quaternionf& q);

// The rotation of v by the unit quaternion q (its rotation matrix applied to v).
Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v);

// With the default epsilon, this accepts rotations roughly 0.009 radians apart or closer.
inline bool CompareApproximately(const Quaternionf& a, const Quaternionf& b, float epsilon = 0.00001f)
{
    // q and -q are the same rotation.
    return std::fabs(std::fabs(Dot(a, b)) - 1.0f) < epsilon;
}
