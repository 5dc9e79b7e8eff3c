/*
 * Three-float vector with the arithmetic Vector2f has, plus a cross product, a normalise that
 * falls back to a default below a length threshold, a safe reciprocal, a finiteness test and axis
 * constants. The free functions return new values, while the compound operators change the left
 * operand in place. OrthoNormalize relies on Magnitude, Dot and PerpendicularVector;
 * PerpendicularVector picks whichever axis lies far from its input.
 */
#pragma once
#include <cmath>
#include "Runtime/Math/FloatConversion.h"

class Vector3f
{
public:
    float x, y, z;

    constexpr Vector3f() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
    // Reads v[0], v[1] and v[2], so the pointer must reach three floats; it is explicit so that a
    // float pointer never converts silently.
    explicit Vector3f(const float* v) : x(v[0]), y(v[1]), z(v[2]) {}

    // Indexes x, y and z as a float array, where 0, 1 and 2 are the only valid indices.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    void Set(float inX, float inY, float inZ) { x = inX; y = inY; z = inZ; }

    Vector3f& operator+=(const Vector3f& v) { x += v.x; y += v.y; z += v.z; return *this; }
    Vector3f& operator-=(const Vector3f& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    Vector3f& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    Vector3f& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
    Vector3f operator-() const { return Vector3f(-x, -y, -z); }

    bool operator==(const Vector3f& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector3f& v) const { return !(*this == v); }

    static const char* GetTypeString() { return "Vector3f"; }
    static constexpr bool kSerializeMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x", 0);
        transfer.Transfer(y, "y", 0);
        transfer.Transfer(z, "z", 0);
    }

    // Length below which a vector counts as zero.
    static const float epsilon;
    static const float infinity_f;
    static const Vector3f infinity;
    static const Vector3f zero;
    static const Vector3f one;
    static const Vector3f xAxis;
    static const Vector3f yAxis;
    static const Vector3f zAxis;
};

// Constant-initialised, so other static initialisers may use them in any order.
inline constexpr float Vector3f::epsilon = 0.00001f;
inline constexpr float Vector3f::infinity_f = kInfinity;
inline constexpr Vector3f Vector3f::infinity{kInfinity, kInfinity, kInfinity};
inline constexpr Vector3f Vector3f::zero{0.0f, 0.0f, 0.0f};
inline constexpr Vector3f Vector3f::one{1.0f, 1.0f, 1.0f};
inline constexpr Vector3f Vector3f::xAxis{1.0f, 0.0f, 0.0f};
inline constexpr Vector3f Vector3f::yAxis{0.0f, 1.0f, 0.0f};
inline constexpr Vector3f Vector3f::zAxis{0.0f, 0.0f, 1.0f};

inline Vector3f operator+(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vector3f operator-(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vector3f operator*(const Vector3f& a, float s) { return Vector3f(a.x * s, a.y * s, a.z * s); }
inline Vector3f operator*(float s, const Vector3f& a) { return Vector3f(a.x * s, a.y * s, a.z * s); }
inline Vector3f operator/(const Vector3f& a, float s) { return Vector3f(a.x / s, a.y / s, a.z / s); }

inline Vector3f Scale(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }
inline float Dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    // Right-handed order: Cross(xAxis, yAxis) gives (0*0 - 0*1, 0*0 - 1*0, 1*1 - 0*0) = zAxis, and
    // swapping the operands negates the result.
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float SqrMagnitude(const Vector3f& v) { return Dot(v, v); }
inline float Magnitude(const Vector3f& v) { return std::sqrt(Dot(v, v)); }
inline Vector3f Normalize(const Vector3f& v) { return v / Magnitude(v); }
// Normalises, or returns defaultValue when the vector is too short to have a direction.
inline Vector3f NormalizeSafe(const Vector3f& v, const Vector3f& defaultValue = Vector3f::zero)
{
    // The test is strict and uses the length, not the squared length. Example: (0.000005, 0, 0)
    // has length 5e-6, which is below epsilon, so defaultValue (zero unless one is given) comes
    // back.
    float mag = Magnitude(v);
    return mag > Vector3f::epsilon ? v / mag : defaultValue;
}
inline Vector3f Abs(const Vector3f& v) { return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }
// Unclamped like the Vector2f version: t = 0.5 between zero and (2, 4, 6) gives (1, 2, 3).
inline Vector3f Lerp(const Vector3f& from, const Vector3f& to, float t) { return to * t + from * (1.0f - t); }
inline Vector3f min(const Vector3f& a, const Vector3f& b)
{
    // Uses plain comparisons rather than fmin. A NaN in either operand makes the test false, so
    // b's component is returned whichever operand held the NaN.
    return Vector3f(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z);
}
inline Vector3f max(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z);
}
// Per component 1/x, 0 where |x| is not above 0.00001: degenerate scales collapse instead of exploding.
inline Vector3f InverseSafe(const Vector3f& v) { return Vector3f(InverseSafe(v.x), InverseSafe(v.y), InverseSafe(v.z)); }
// True only when all three components pass the scalar IsFinite.
inline bool IsFinite(const Vector3f& v) { return IsFinite(v.x) && IsFinite(v.y) && IsFinite(v.z); }
inline bool CompareApproximately(const Vector3f& a, const Vector3f& b, float epsilon = 0.00001f)
{
    // Compares the squared distance with epsilon squared. The default epsilon equals
    // Vector3f::epsilon, so this tolerance matches the cut-off NormalizeSafe uses.
    return SqrMagnitude(a - b) < epsilon * epsilon;
}

// Unit vector at right angles to n (n need not be unit length, but must not be zero).
Vector3f PerpendicularVector(const Vector3f& n);
// Makes u unit length and v unit length at right angles to u, in place.
void OrthoNormalize(Vector3f* u, Vector3f* v);
