// Value-type members computed in managed code that the engine also computes natively: the same
// inputs must give the same bits on both sides, over a table of edge values (signed zeros,
// denormals, values whose squares overflow, infinities, NaN, unnormalised quaternions).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/MonoManager.h"
#include "Tests/ManagedMath/ManagedMathTestSupport.h"

namespace
{
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Scalars that stress each step: signed zeros, the smallest denormal and a larger one, the
// smallest normal, typical values, values whose squares underflow or overflow, the largest
// finite value, infinities and NaN of both signs.
const std::vector<float>& EdgeScalars()
{
    static const std::vector<float> values = {
        0.0f, -0.0f, 1e-45f, -1e-40f, 1.17549435e-38f, 1e-20f, 1.0f, -1.0f, 0.5f, 0.70710677f,
        0.1f, -0.3f, 3.3333333f, -123.456f, 1e19f, 1.9e19f, 3.4028235e38f, kInf, -kInf, kNaN, -kNaN};
    return values;
}

// Unit, unnormalised, zero and degenerate quaternions, plus each edge scalar put in every slot of
// a typical rotation.
const std::vector<Quaternionf>& EdgeQuaternions()
{
    static const std::vector<Quaternionf> values = [] {
        std::vector<Quaternionf> q = {Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 0), Quaternionf(-0.0f, -0.0f, -0.0f, -0.0f),
                                      Quaternionf(0.1f, 0.2f, 0.3f, 0.9273618f), Quaternionf(-0.5f, 0.5f, -0.5f, -0.5f),
                                      Quaternionf(1, 2, 3, 4), Quaternionf(0, 0, 0, -3), Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f)};
        const Quaternionf base(0.1f, 0.2f, 0.3f, 0.9273618f);
        for (float e : EdgeScalars())
            for (int slot = 0; slot < 4; ++slot)
            {
                Quaternionf v = base;
                v[slot] = e;
                q.push_back(v);
            }
        return q;
    }();
    return values;
}

const std::vector<Vector3f>& EdgeVectors()
{
    static const std::vector<Vector3f> values = [] {
        std::vector<Vector3f> v = {Vector3f(1, 1, 1), Vector3f(0, 0, 0), Vector3f(1, 2, 3), Vector3f(-0.5f, 0.25f, 4)};
        for (float e : EdgeScalars())
            v.push_back(Vector3f(e, 2.0f, -e));
        return v;
    }();
    return values;
}

uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof(b));
    return b;
}

std::string Show(const float* values, int count)
{
    std::ostringstream out;
    out.precision(9);
    out << "(";
    for (int i = 0; i < count; ++i)
        out << (i ? ", " : "") << values[i] << " [0x" << std::hex << Bits(values[i]) << std::dec << "]";
    out << ")";
    return out.str();
}

// A managed static method, called through the runtime with its arguments as they lie in memory.
struct ManagedMember
{
    MonoMethod* method = nullptr;
    std::string name;

    ManagedMember(const char* ns, const char* type, const char* member, int parameters)
        : name(std::string(type) + "." + member)
    {
        MonoClass* klass = gMathManager->FindClassInImages(type, ns);
        EXPECT_NE(klass, nullptr) << type;
        if (klass != nullptr)
            method = mono_class_get_method_from_name(klass, member, parameters);
        EXPECT_NE(method, nullptr) << name;
    }

    // Copies the returned value type into result; false when the call raised.
    template <class Result>
    bool Call(std::initializer_list<const void*> arguments, Result& result) const
    {
        std::vector<void*> args;
        for (const void* a : arguments)
            args.push_back(const_cast<void*>(a));
        MonoObject* exception = nullptr;
        MonoObject* boxed = mono_runtime_invoke(method, nullptr, args.data(), &exception);
        if (exception != nullptr || boxed == nullptr)
            return false;
        std::memcpy(&result, mono_object_unbox(boxed), sizeof(Result));
        return true;
    }
};

// The member itself, and a managed caller into which the runtime inlines it.
std::vector<ManagedMember> MemberAndInlinedCaller(const char* type, const char* member, int parameters)
{
    std::vector<ManagedMember> members;
    members.emplace_back("QuarnEngine", type, member, parameters);
    members.emplace_back("MathProbes", "InlinedCallers", member, parameters);
    return members;
}

// Collects the cases whose bits differ; "" when all agree. Any NaN matches any NaN: which of two
// NaN operands an operation passes on depends on the operand order a compiler picks, and no
// caller can tell them apart.
class Mismatches
{
public:
    template <class Value>
    void Compare(const std::string& inputs, const Value& native, const Value& managed)
    {
        constexpr int kCount = sizeof(Value) / sizeof(float);
        const float* n = reinterpret_cast<const float*>(&native);
        const float* m = reinterpret_cast<const float*>(&managed);
        for (int i = 0; i < kCount; ++i)
            if (Bits(n[i]) != Bits(m[i]) && !(std::isnan(n[i]) && std::isnan(m[i])))
            {
                if (m_Shown++ < 5)
                    m_Report << inputs << ": native " << Show(n, kCount) << " managed " << Show(m, kCount) << "\n";
                return;
            }
    }
    std::string Report() const { return m_Report.str(); }

private:
    std::ostringstream m_Report;
    int m_Shown = 0;
};
} // namespace

TEST(ManagedNativeIdentity, QuaternionInverseIsTheNativeConjugate)
{
    for (const ManagedMember& inverse : MemberAndInlinedCaller("Quaternion", "Inverse", 1))
    {
        ASSERT_NE(inverse.method, nullptr);
        Mismatches mismatches;
        for (const Quaternionf& q : EdgeQuaternions())
        {
            Quaternionf managed;
            ASSERT_TRUE(inverse.Call({&q}, managed));
            mismatches.Compare("Inverse" + Show(&q.x, 4), Inverse(q), managed);
        }
        EXPECT_EQ(mismatches.Report(), "") << inverse.name;
    }
}

TEST(ManagedNativeIdentity, MatrixTRSMatchesTheNativeMatrix)
{
    const std::vector<Vector3f>& v = EdgeVectors();
    for (const ManagedMember& trs : MemberAndInlinedCaller("Matrix4x4", "TRS", 3))
    {
        ASSERT_NE(trs.method, nullptr);
        Mismatches mismatches;
        for (const Quaternionf& q : EdgeQuaternions())
            for (size_t i = 0; i < v.size(); ++i)
            {
                // Positions are only copied, so one pass over the table (offset from the scales) is enough.
                const Vector3f& pos = v[(i + 3) % v.size()];
                const Vector3f& scale = v[i];
                Matrix4x4f native;
                native.SetTRS(pos, q, scale);
                Matrix4x4f managed;
                ASSERT_TRUE(trs.Call({&pos, &q, &scale}, managed));
                mismatches.Compare("TRS(" + Show(&pos.x, 3) + ", " + Show(&q.x, 4) + ", " + Show(&scale.x, 3) + ")", native, managed);
            }
        EXPECT_EQ(mismatches.Report(), "") << trs.name;
    }
}
