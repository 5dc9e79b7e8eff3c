/*
 * Two-float vector with in-place and free arithmetic, dot product and length, componentwise min
 * and max, interpolation, a tolerance comparison, named constants, and a Transfer that hands x
 * then y to the serialiser. Every operation is plain componentwise floating point, with no
 * clamping and no check for zero.
 */
#pragma once
#include <cmath>
#include "Runtime/Math/FloatConversion.h"

class Vector2f
{
public:
    float x, y;

    constexpr Vector2f() : x(0.0f), y(0.0f) {}
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    /* Indexes the two fields as a float array starting at x: 0 gives x and 1 gives y, and no other
       index is in range. */
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    void Set(float inX, float inY) { x = inX; y = inY; }

    Vector2f& operator+=(const Vector2f& v) { x += v.x; y += v.y; return *this; }
    Vector2f& operator-=(const Vector2f& v) { x -= v.x; y -= v.y; return *this; }
    Vector2f& operator*=(float s) { x *= s; y *= s; return *this; }
    Vector2f& operator/=(float s) { x /= s; y /= s; return *this; }
    Vector2f operator-() const { return Vector2f(-x, -y); }

    bool operator==(const Vector2f& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vector2f& v) const { return !(*this == v); }

    static const char* GetTypeString() { return "Vector2f"; }
    static constexpr bool kSerializeMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x", 0);
        transfer.Transfer(y, "y", 0);
    }

    static const Vector2f infinity;
    static const Vector2f zero;
    static const Vector2f xAxis;
    static const Vector2f yAxis;
};

inline constexpr Vector2f Vector2f::infinity{kInfinity, kInfinity};
inline constexpr Vector2f Vector2f::zero{0.0f, 0.0f};
inline constexpr Vector2f Vector2f::xAxis{1.0f, 0.0f};
inline constexpr Vector2f Vector2f::yAxis{0.0f, 1.0f};

inline Vector2f operator+(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x + b.x, a.y + b.y); }
inline Vector2f operator-(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x - b.x, a.y - b.y); }
inline Vector2f operator*(const Vector2f& a, float s) { return Vector2f(a.x * s, a.y * s); }
inline Vector2f operator*(float s, const Vector2f& a) { return Vector2f(a.x * s, a.y * s); }
inline Vector2f operator/(const Vector2f& a, float s) { return Vector2f(a.x / s, a.y / s); }
inline Vector2f Scale(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x * b.x, a.y * b.y); }
inline float Dot(const Vector2f& a, const Vector2f& b) { return a.x * b.x + a.y * b.y; }
inline float SqrMagnitude(const Vector2f& v) { return Dot(v, v); }
inline float Magnitude(const Vector2f& v) { return std::sqrt(Dot(v, v)); }
/* Divides by the length, so v must not be zero length; unlike Vector3f, there is no NormalizeSafe
   here. */
inline Vector2f Normalize(const Vector2f& v) { return v / Magnitude(v); }
/* t is not clamped: t = 0 gives from, t = 1 gives to, and Lerp((0,0), (4,2), 0.25) gives (1, 0.5);
   a t outside [0, 1] extrapolates. */
inline Vector2f Lerp(const Vector2f& from, const Vector2f& to, float t) { return to * t + from * (1.0f - t); }
/* When one component is NaN, std::fmin and std::fmax return the other operand's component. */
inline Vector2f min(const Vector2f& a, const Vector2f& b) { return Vector2f(std::fmin(a.x, b.x), std::fmin(a.y, b.y)); }
inline Vector2f max(const Vector2f& a, const Vector2f& b) { return Vector2f(std::fmax(a.x, b.x), std::fmax(a.y, b.y)); }
inline bool CompareApproximately(const Vector2f& a, const Vector2f& b, float epsilon = 0.00001f)
{
    /* Compares the squared distance with epsilon squared so no square root is needed; with the
       default 0.00001 the threshold is 1e-10. */
    return SqrMagnitude(a - b) < epsilon * epsilon;
}
