// The value-type members that run in managed code give the native routine's result bit for bit.
// Each table feeds the same edge values to both sides; any NaN matches any NaN (payloads are the
// processor's business), everything else must have the same bits, signed zeros included.
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "Runtime/Math/Quaternion.h"
#include "Tests/ManagedMath/ManagedMathTestSupport.h"

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const float kDenormal = 1e-40f;

bool SameBits(float a, float b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    uint32_t x, y;
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    return x == y;
}

// Compares the managed result (boxed) with the native floats; returns "" or what differed.
std::string Differences(MonoObject* boxed, const float* native, int count)
{
    if (boxed == nullptr)
        return "no result";
    const float* managed = static_cast<const float*>(mono_object_unbox(boxed));
    std::ostringstream out;
    out.precision(9);
    for (int i = 0; i < count; i++)
        if (!SameBits(managed[i], native[i]))
            out << " [" << i << "] managed " << managed[i] << " native " << native[i];
    return out.str();
}

const Quaternionf kQuaternions[] = {
    Quaternionf(0, 0, 0, 1),
    Quaternionf(0.1f, 0.2f, 0.3f, 0.9273618f),
    Quaternionf(-0.5f, 0.5f, -0.5f, -0.5f),          // the other hemisphere
    Quaternionf(0.7071068f, 0, 0, 0.7071068f),
    Quaternionf(0, 0, 0, 0),
    Quaternionf(-0.0f, 0.0f, -0.0f, 1),
    Quaternionf(1e20f, -3e19f, 2e20f, 1e20f),        // huge components
    Quaternionf(kDenormal, -kDenormal, kDenormal, kDenormal),
    Quaternionf(1.0000001f, 0.33333334f, -0.1f, 3.0f),  // not unit length
    Quaternionf(kNaN, 0, 0, 1),
    Quaternionf(kInf, 0, 0, 1),
};

TEST(ValueTypeParity, QuaternionInverseIsBitIdenticalToTheNativeConjugate)
{
    for (const Quaternionf& q : kQuaternions)
    {
        Quaternionf in = q;
        void* args[] = {&in};
        const Quaternionf native = Inverse(q);
        EXPECT_EQ(Differences(CallMathProbe("ParityProbes", "Inverse", args), &native.x, 4), "") << q.x << "," << q.w;
    }
}
} // namespace
