#include "Runtime/Math/Random.h"

#include <cmath>
#include <ctime>

void RandomState::Seed(uint32_t seed)
{
    x = seed;
    y = x * 1812433253u + 1u;
    z = y * 1812433253u + 1u;
    w = z * 1812433253u + 1u;
}

uint32_t RandomState::Next()
{
    const uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    return w;
}

float RandomState::RangeFloat(float a, float b)
{
    // Just above 2^-23, so the all-ones pattern rounds to exactly 1.
    const float f = static_cast<float>(Next() & 0x7FFFFFu) * 1.19209304e-07f;
    return a * f + b * (1.0f - f);
}

int32_t RandomState::RangeInt(int32_t a, int32_t b)
{
    // The span is taken as an unsigned difference: it cannot overflow even for the full int
    // range, and the wrap-around of the final sum gives the value inside the bounds.
    if (a < b)
        return static_cast<int32_t>(static_cast<uint32_t>(a) + Next() % (static_cast<uint32_t>(b) - static_cast<uint32_t>(a)));
    if (a > b)
        return static_cast<int32_t>(static_cast<uint32_t>(a) - Next() % (static_cast<uint32_t>(a) - static_cast<uint32_t>(b)));
    return a;
}

Vector2f RandomState::InsideUnitCircle()
{
    const float angle = RangeFloat(0.0f, 6.2831855f);
    const float radius = std::pow(RangeFloat(0.0f, 1.0f), 0.5f);
    return Vector2f(radius * std::cos(angle), radius * std::sin(angle));
}

namespace
{
RandomState gScriptRandom(static_cast<uint32_t>(std::time(nullptr)));
}

RandomState& GetScriptRandom() { return gScriptRandom; }
