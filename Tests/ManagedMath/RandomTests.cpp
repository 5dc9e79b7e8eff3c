/*
 * Checks the native RandomState generator (seeding, the word sequence, integer and float ranges)
 * and then checks that the managed probes, which draw from the global script state, return exactly
 * what a native RandomState seeded the same way returns. Managed draws go through CallMathProbe
 * and come back as managed arrays, which ToVector copies out. Every test that draws on the managed
 * side first reseeds or overwrites GetScriptRandom(), because that state is shared by all tests.
 * The clock test reads the gScriptRandomAtStart snapshot instead.
 */
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <set>
#include <vector>

#include "Runtime/Math/Random.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Tests/ManagedMath/ManagedMathTestSupport.h"

namespace
{
// These are the extreme bounds, where the span max - min does not fit in an int32_t.
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

// Copies a managed array of T into a vector. A null array gives an empty vector, so a missing
// result shows up as a short result rather than as a crash.
template <class T>
std::vector<T> ToVector(MonoObject* array)
{
    std::vector<T> values;
    if (array == nullptr)
        return values;
    MonoArray* a = reinterpret_cast<MonoArray*>(array);
    // T must match the managed element type, because the elements are copied as raw memory.
    const T* start = GetScriptArrayStart<T>(a);
    values.assign(start, start + GetScriptArrayLength(a));
    return values;
}

std::vector<int32_t> ManagedInts(int32_t min, int32_t max, int count)
{
    // The arguments are passed by address, as mono_runtime_invoke expects for value types. The
    // locals live until the call returns.
    void* args[] = {&min, &max, &count};
    return ToVector<int32_t>(CallMathProbe("RandomProbes", "Ints", args));
}

std::vector<float> ManagedFloats(float min, float max, int count)
{
    void* args[] = {&min, &max, &count};
    return ToVector<float>(CallMathProbe("RandomProbes", "Floats", args));
}

std::vector<float> ManagedCircle(int count)
{
    void* args[] = {&count};
    return ToVector<float>(CallMathProbe("RandomProbes", "Circle", args));
}

// With x, y and z zero the next word is w ^ (w >> 19).
RandomState StateGiving(uint32_t w)
{
    RandomState state;
    state.x = state.y = state.z = 0;
    state.w = w;
    return state;
}
} // namespace

TEST(ScriptRandom, GlobalStateIsSeededFromTheClockAtStart)
{
    // Taken before any test drew from or reseeded the state.
    const uint32_t seed = gScriptRandomAtStart.x;
    // The seed is taken to be the start-up clock in seconds, so it must lie between zero and 600
    // seconds before now.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    EXPECT_LE(now - int64_t(seed), 600) << "seed " << seed << " vs clock " << now;
    EXPECT_GE(now - int64_t(seed), 0);
    // A state seeded with that same value must also agree on w. This ties the whole start state,
    // not only x, to the clock seed.
    RandomState same(seed);
    EXPECT_EQ(gScriptRandomAtStart.w, same.w);
}

TEST(RandomStateTest, SeedAndSequenceMatchTheReferenceWords)
{
    // These are fixed words for seed 42: x keeps the seed itself, while y, z and w are derived
    // from it. Any change to the seeding or to the step function breaks these values.
    RandomState state(42);
    EXPECT_EQ(state.x, 0x2Au);
    EXPECT_EQ(state.y, 0xB93C8A93u);
    EXPECT_EQ(state.z, 0x49105700u);
    EXPECT_EQ(state.w, 0xF3015301u);
    const uint32_t expected[] = {0xF3001C1Bu, 0xAE3578FAu, 0x6556926Bu, 0x9C365C9Bu};
    for (uint32_t word : expected)
        EXPECT_EQ(state.Next(), word);
}

TEST(RandomStateTest, IntegerRangeBoundsIncludingTheFullIntRange)
{
    struct Case { int32_t min, max; int64_t low, high; };
    // Max is exclusive, so 0..3 gives 0, 1 or 2. With the bounds reversed the smaller end is the
    // excluded one, so 3..0 gives 1, 2 or 3, and kIntMax..kIntMin gives kIntMin + 1 up to kIntMax.
    const Case cases[] = {
        {0, 3, 0, 2},
        {3, 0, 1, 3},
        {-5, 5, -5, 4},
        {kIntMin, kIntMax, kIntMin, kIntMax - 1},
        {kIntMax, kIntMin, int64_t(kIntMin) + 1, kIntMax},
        {kIntMin, kIntMin + 1, kIntMin, kIntMin},
    };
    for (const Case& c : cases)
    {
        // Each case restarts from seed 7, so every range is fed the same 500 words.
        RandomState state(7);
        for (int i = 0; i < 500; i++)
        {
            const int32_t v = state.RangeInt(c.min, c.max);
            ASSERT_GE(v, c.low) << c.min << ".." << c.max;
            ASSERT_LE(v, c.high) << c.min << ".." << c.max;
        }
    }
    // The full range is min + word mod (2^32 - 1): the word's low bits show through.
    RandomState a(9), b(9);
    // b draws the same raw word that a's RangeInt consumes, so the expected value can be computed
    // on its own.
    const uint32_t word = b.Next();
    // The sum is done in uint32_t and cast back with wrap-around. A word of 0 or 0xFFFFFFFF gives
    // kIntMin, and a word of 0xFFFFFFFE gives 0x7FFFFFFE, which is kIntMax - 1.
    EXPECT_EQ(a.RangeInt(kIntMin, kIntMax), static_cast<int32_t>(static_cast<uint32_t>(kIntMin) + word % 0xFFFFFFFFu));

    RandomState equal(11), untouched(11);
    // Equal bounds return the bound without using a word, which the next comparison checks.
    EXPECT_EQ(equal.RangeInt(5, 5), 5);
    EXPECT_EQ(equal.Next(), untouched.Next()) << "equal bounds must not draw";
}

TEST(RandomStateTest, FloatRangeReturnsBothEnds)
{
    RandomState zeros = StateGiving(0);   // low 23 bits all zero: f = 0, the second bound
    // The fraction f comes from the low 23 bits of the next word. f = 0 yields max and f = 1
    // yields min, so both ends of the range can be returned.
    EXPECT_EQ(zeros.RangeFloat(0.0f, 1.0f), 1.0f);
    RandomState ones = StateGiving(0x7FFFF0u);   // 0x7FFFF0 ^ (0x7FFFF0 >> 19) = 0x7FFFFF: f = 1
    EXPECT_EQ(ones.RangeFloat(0.0f, 1.0f), 0.0f);
    RandomState reversed = StateGiving(0x7FFFF0u);
    // Reversed bounds follow the same rule: f = 1 gives the first argument, which is 3.
    EXPECT_EQ(reversed.RangeFloat(3.0f, -2.0f), 3.0f);
}

// The managed draws come from the global state, word for word the native generator's.
TEST(ScriptRandom, ManagedDrawsFollowTheNativeGenerator)
{
    struct Case { int32_t min, max; };
    const Case cases[] = {{0, 3}, {3, 0}, {5, 5}, {kIntMin, kIntMax}, {kIntMax, kIntMin}, {-100, 100}};
    for (const Case& c : cases)
    {
        // Both generators are reseeded with 1234 for every case, so each range starts from the
        // same words on both sides.
        GetScriptRandom().Seed(1234);
        RandomState native(1234);
        // The managed probe makes its 300 draws from GetScriptRandom(), and the native state
        // replays them one by one.
        const std::vector<int32_t> managed = ManagedInts(c.min, c.max, 300);
        ASSERT_EQ(managed.size(), 300u);
        std::set<int32_t> seen;
        for (int32_t v : managed)
        {
            EXPECT_EQ(v, native.RangeInt(c.min, c.max)) << c.min << ".." << c.max;
            seen.insert(v);
        }
        // Equal bounds drew nothing, so the global state is where the native one is.
        EXPECT_EQ(GetScriptRandom().Next(), native.Next()) << c.min << ".." << c.max;
        // Over 300 draws every allowed value should appear, which checks the exclusive end and the
        // reversed end as whole sets.
        if (c.min == 0 && c.max == 3)
        {
            EXPECT_EQ(seen, (std::set<int32_t>{0, 1, 2}));
        }
        if (c.min == 3 && c.max == 0)
        {
            EXPECT_EQ(seen, (std::set<int32_t>{1, 2, 3}));
        }
    }

    // Float draws are compared with ==, so the managed value must equal the native one exactly.
    GetScriptRandom().Seed(99);
    RandomState native(99);
    for (float v : ManagedFloats(-1.0f, 4.0f, 300))
        EXPECT_EQ(v, native.RangeFloat(-1.0f, 4.0f));
}

TEST(ScriptRandom, ManagedFloatRangeReturnsBothEnds)
{
    // Overwriting the global state makes the single managed draw use the same two extreme words as
    // FloatRangeReturnsBothEnds.
    GetScriptRandom() = StateGiving(0);
    EXPECT_EQ(ManagedFloats(0.0f, 1.0f, 1), std::vector<float>{1.0f});
    GetScriptRandom() = StateGiving(0x7FFFF0u);
    EXPECT_EQ(ManagedFloats(0.0f, 1.0f, 1), std::vector<float>{0.0f});
}

TEST(ScriptRandom, InsideUnitCircleStaysInsideAndCoversTheDisc)
{
    GetScriptRandom().Seed(2024);
    RandomState native(2024);
    const int count = 4000;
    const std::vector<float> points = ManagedCircle(count);
    // The points come back flattened as x, y pairs, which is why there are twice count floats.
    ASSERT_EQ(points.size(), size_t(count) * 2);
    std::set<int> octants;
    int nearCentre = 0;
    for (int i = 0; i < count; i++)
    {
        const float x = points[2 * i], y = points[2 * i + 1];
        const Vector2f expected = native.InsideUnitCircle();
        ASSERT_EQ(x, expected.x);
        ASSERT_EQ(y, expected.y);
        // The small slack absorbs float rounding in the length of points on or near the rim.
        const float length = std::sqrt(x * x + y * y);
        ASSERT_LE(length, 1.0f + 1e-6f);
        // atan2 returns -pi..pi. Shifting by pi and dividing by a quarter pi numbers the octants 0
        // to 7, and the min folds an angle of exactly 2 pi into octant 7.
        const double angle = std::atan2(y, x) + M_PI;
        octants.insert(std::min(7, int(angle / (M_PI / 4))));
        // The area within radius r is r squared of the disc, so r = 0.5 should hold a quarter of
        // the points.
        nearCentre += length < 0.5f;
    }
    EXPECT_EQ(octants.size(), 8u);
    // Uniform over the area: a quarter of the points fall within half the radius.
    EXPECT_NEAR(nearCentre / double(count), 0.25, 0.03);
}
