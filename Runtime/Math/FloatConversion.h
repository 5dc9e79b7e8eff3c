#pragma once
// Small float helpers shared by the math types.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

constexpr float kPI = 3.14159265358979323846264338327950288419716939937510f;
constexpr float kDeg2Rad = kPI / 180.0f;
constexpr float kRad2Deg = 180.0f / kPI;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

inline float Deg2Rad(float deg) { return deg * kPI / 180.0f; }
inline float Rad2Deg(float rad) { return rad * 180.0f / kPI; }

inline bool IsFinite(float f) { return std::isfinite(f); }
inline bool IsNAN(float f) { return std::isnan(f); }

inline bool CompareApproximately(float a, float b, float epsilon = 0.000001f)
{
    return std::fabs(a - b) < epsilon;
}

// 1/x, or 0 where x is too close to zero for the reciprocal to mean anything.
inline float InverseSafe(float f)
{
    return std::fabs(f) > 0.00001f ? 1.0f / f : 0.0f;
}

template <class T>
inline T clamp(T v, T lo, T hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

inline float Lerp(float from, float to, float t) { return from + (to - from) * t; }
