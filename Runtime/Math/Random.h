#pragma once
// Four-word xorshift generator shared by the scripts' random functions and the particle code.
// Each user keeps a state of its own; the scripts' state is global (GetScriptRandom).
#include <cstdint>

#include "Runtime/Math/Vector2.h"

class RandomState
{
public:
    RandomState() { Seed(0); }
    explicit RandomState(uint32_t seed) { Seed(seed); }

    // Word 0 is the seed; each further word is the previous times 1812433253, plus 1.
    void Seed(uint32_t seed);
    uint32_t Next();

    // f from the low 23 bits of the next word, in [0, 1] (all ones give exactly 1); returns
    // a * f + b * (1 - f), so either end can come back and the bounds may come in either order.
    float RangeFloat(float a, float b);
    // [a, b) for a < b, (b, a] for a > b, a for a == b (which draws nothing).
    int32_t RangeInt(int32_t a, int32_t b);
    // A point spread evenly over the disc of radius 1; draws two words.
    Vector2f InsideUnitCircle();

    uint32_t x, y, z, w;
};

// The state behind QuarnEngine.Random: seeded once at program start from the calendar time in
// whole seconds. Main thread only.
RandomState& GetScriptRandom();
