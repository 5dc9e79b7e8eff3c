// The managed value-type math and its internal calls in managed loops, beside the native engine
// types doing the same steps. Each benchmark processes kSteps items per iteration, so the
// items-per-second figures compare directly (managed / native time per item is the overhead).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptingRuntime.h"

namespace
{
// Passed to each managed probe as its argument and used as the native loop count, so both sides
// report the same number of items per iteration.
constexpr int kSteps = 10000;

// Starts the script runtime and loads the probe assembly once; ok is set only at the very end, so
// an early return at any step leaves it false and every managed benchmark skips with an error.
struct MathHost
{
    MonoManager* manager = nullptr;
    MonoClass* probes = nullptr;
    bool ok = false;
    // Temporary folder holding links to the assemblies; empty until mkdtemp has made it.
    std::string data;

    // Uses the error_code overload, so failing to remove the folder at exit is ignored instead of
    // throwing.
    ~MathHost()
    {
        std::error_code ignored;
        if (!data.empty())
            std::filesystem::remove_all(data, ignored);
    }

    MathHost()
    {
        // Beside the benchmark: bin/Data/Managed and the probe assembly in bin/TestData/ManagedMath.
        std::string bin = std::filesystem::canonical("/proc/self/exe").parent_path();
        std::string managed = bin + "/Data/Managed";
        std::string probeDll = bin + "/TestData/ManagedMath/ManagedMathProbes.dll";
        // Without the probe assembly nothing is started and ok stays false.
        if (!std::filesystem::exists(probeDll))
            return;
        InitializeEngineClasses();
        if (!StartScriptRuntime({managed}, managed))
            return;
        // Writable array because mkdtemp rewrites the XXXXXX in place.
        char pattern[] = "/tmp/quarn-bench-math-XXXXXX";
        data = mkdtemp(pattern);
        std::filesystem::create_directories(data + "/Managed");
        // Links rather than copies put the engine assemblies and the probe assembly in one Managed
        // folder inside the temporary folder; they are made before the working directory changes
        // and before any assembly loads.
        for (const char* name : {"QuarnEngine.dll", "Boo.Lang.dll", "QuarnScript.Lang.dll"})
            std::filesystem::create_symlink(managed + "/" + name, data + "/Managed/" + name);
        std::filesystem::create_symlink(probeDll, data + "/Managed/ManagedMathProbes.dll");
        if (chdir(data.c_str()) != 0)
            return;
        manager = CreateObject<MonoManager>();
        // The probe assembly is listed with the engine assemblies, so one load mask covers all
        // four.
        manager->GetAssemblyNames() = {"QuarnEngine.dll", "Boo.Lang.dll", "QuarnScript.Lang.dll", "ManagedMathProbes.dll"};
        if (manager->LoadAssemblies(manager->GetAvailableAssemblyMask()) != MonoManager::kLoadSucceeded)
            return;
        // The class BenchProbes in namespace MathProbes holds every probe method called below.
        probes = manager->FindClassInImages("BenchProbes", "MathProbes");
        ok = probes != nullptr;
    }
};

// Function-local static: built on the first call only, shared by all benchmarks, and destroyed at
// exit, which removes the temporary folder.
MathHost& Host()
{
    static MathHost host;
    return host;
}

// One invoke runs kSteps managed steps; the invoke itself is noise at that count.
void RunManaged(benchmark::State& state, const char* method)
{
    MathHost& h = Host();
    if (!h.ok)
        return state.SkipWithError("script host did not start");
    // Looks up the overload with one parameter, the step count.
    MonoMethod* m = mono_class_get_method_from_name(h.probes, method, 1);
    if (m == nullptr)
        return state.SkipWithError("probe method missing");
    int steps = kSteps;
    // Mono expects a pointer to the value for a value-type argument, so args holds the address of
    // steps.
    void* args[] = {&steps};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(mono_runtime_invoke(m, nullptr, args, &exception));
    }
    // Counts kSteps items per invoke; managed time per item against native time per item is the
    // overhead.
    state.SetItemsProcessed(state.iterations() * kSteps);
}

// A template parameter rather than a function pointer, so the step body can be inlined in the
// native loop; each step receives its index from 0 to kSteps - 1.
template <class Step>
void RunNative(benchmark::State& state, Step step)
{
    for (auto _ : state)
        for (int i = 0; i < kSteps; i++)
            step(i);
    state.SetItemsProcessed(state.iterations() * kSteps);
}

// Unit quaternion: 0.01 + 0.04 + 0.09 = 0.14, and 0.9273618² ≈ 0.86, so the squares sum to 1.
const Quaternionf kRotation(0.1f, 0.2f, 0.3f, 0.9273618f);

// --- Managed math against the native types.

void BM_NormalizeDot_Managed(benchmark::State& state) { RunManaged(state, "NormalizeDot"); }
void BM_NormalizeDot_Native(benchmark::State& state)
{
    // v moves by step and is renormalized on every step, so each step does one add, one normalize
    // and one dot.
    Vector3f v(1, 2, 3), step(0.25f, -0.5f, 0.125f), w(0.3f, 0.4f, 0.5f);
    float acc = 0;
    RunNative(state, [&](int) {
        v = NormalizeSafe(v + step);
        acc += Dot(v, w);
        benchmark::DoNotOptimize(acc);
    });
}

void BM_RotateVector_Managed(benchmark::State& state) { RunManaged(state, "RotateVector"); }
void BM_RotateVector_Native(benchmark::State& state)
{
    Vector3f v(1, 2, 3);
    RunNative(state, [&](int) {
        v = RotateVectorByQuat(kRotation, v);
        benchmark::DoNotOptimize(v);
    });
}

void BM_MatrixProduct_Managed(benchmark::State& state) { RunManaged(state, "MatrixProduct"); }
void BM_MatrixProduct_Native(benchmark::State& state)
{
    Matrix4x4f m, r;
    m.SetIdentity();
    r.SetIdentity();
    // The upper-left block is a rotation (0.8² + 0.6² = 1) plus an x translation of 0.5, so
    // repeated products keep rotating and moving m instead of settling on one value.
    r.Get(0, 0) = 0.8f; r.Get(0, 1) = -0.6f; r.Get(1, 0) = 0.6f; r.Get(1, 1) = 0.8f; r.Get(0, 3) = 0.5f;
    RunNative(state, [&](int) {
        m = m * r;
        benchmark::DoNotOptimize(m);
    });
}

// --- Members the engine also computes natively, against that routine: TRS and the quaternion
// inverse run in managed code, the others are internal calls.

void BM_TRS_Managed(benchmark::State& state) { RunManaged(state, "TRS"); }
void BM_TRS_Native(benchmark::State& state)
{
    Matrix4x4f m;
    Vector3f p(0, 0, 0), s(1, 2, 3);
    float acc = 0;
    RunNative(state, [&](int i) {
        // Changing the position each step stops the SetTRS call from being lifted out of the loop.
        p.x = float(i);
        m.SetTRS(p, kRotation, s);
        acc += m.Get(0, 3);
        benchmark::DoNotOptimize(acc);
    });
}

void BM_MatrixInverse_Managed(benchmark::State& state) { RunManaged(state, "MatrixInverse"); }
void BM_MatrixInverse_Native(benchmark::State& state)
{
    Matrix4x4f m, out;
    m.SetTRS(Vector3f(1, 2, 3), kRotation, Vector3f(1, 2, 3));
    float acc = 0;
    RunNative(state, [&](int i) {
        // Changing the translation each step makes every inversion work on a new matrix.
        m.Get(0, 3) = float(i);
        Matrix4x4f::Invert(m, out);
        acc += out.Get(0, 3);
        benchmark::DoNotOptimize(acc);
    });
}

void BM_AngleAxis_Managed(benchmark::State& state) { RunManaged(state, "AngleAxis"); }
void BM_CallShapeOnly_Managed(benchmark::State& state) { RunManaged(state, "CallShapeOnly"); }
void BM_AngleAxis_Native(benchmark::State& state)
{
    Vector3f axis(0, 1, 0.5f);
    float acc = 0;
    RunNative(state, [&](int i) {
        // The axis is opaque to the optimiser, as it is to the internal call.
        benchmark::DoNotOptimize(axis);
        const float length = Magnitude(axis);
        // The step index is used as degrees, converted to radians and halved: i = 90 gives 90 /
        // 360 * 2π * 0.5 = π/4.
        const float half = float(i) / 360.0f * 2.0f * kPI * 0.5f;
        // Dividing by the length normalizes the axis; for (0, 1, 0.5) the length is √1.25 ≈ 1.118.
        const float s = std::sin(half) / length;
        acc += Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half)).w;
        benchmark::DoNotOptimize(acc);
    });
}

void BM_LookRotation_Managed(benchmark::State& state) { RunManaged(state, "LookRotation"); }
void BM_LookRotation_Native(benchmark::State& state)
{
    Vector3f forward(1, 0.5f, 2);
    Quaternionf q;
    float acc = 0;
    RunNative(state, [&](int i) {
        // forward.x cycles through 0 to 7, so the look direction changes on every step.
        forward.x = float(i & 7);
        Quaternionf::LookRotation(forward, Vector3f::yAxis, &q);
        acc += q.w;
        benchmark::DoNotOptimize(acc);
    });
}

void BM_Euler_Managed(benchmark::State& state) { RunManaged(state, "Euler"); }
void BM_Euler_Native(benchmark::State& state)
{
    float acc = 0;
    RunNative(state, [&](int i) {
        // The Euler angles (i, 30, 45) are in degrees and are converted to radians before the
        // conversion.
        acc += EulerToQuaternion(Vector3f(float(i), 30.0f, 45.0f) * kDeg2Rad).w;
        benchmark::DoNotOptimize(acc);
    });
}

void BM_EulerAngles_Managed(benchmark::State& state) { RunManaged(state, "EulerAngles"); }
void BM_EulerAngles_Native(benchmark::State& state)
{
    Quaternionf q = kRotation;
    float acc = 0;
    RunNative(state, [&](int i) {
        // q.x cycles through 0 to 0.07, and NormalizeQuaternionSafe turns each result back into a
        // unit quaternion before the conversion to Euler angles.
        q.x = float(i & 7) * 0.01f;
        acc += (QuaternionToEuler(NormalizeQuaternionSafe(q)) * kRad2Deg).y;
        benchmark::DoNotOptimize(acc);
    });
}

void BM_QuaternionLerp_Managed(benchmark::State& state) { RunManaged(state, "Lerp"); }
void BM_QuaternionLerp_Native(benchmark::State& state)
{
    const Quaternionf a = Quaternionf::identity();
    float acc = 0;
    RunNative(state, [&](int i) {
        // t steps through 0, 0.0625, … 0.9375 and repeats every 16 steps.
        acc += LerpQuaternion(a, kRotation, float(i & 15) * 0.0625f).w;
        benchmark::DoNotOptimize(acc);
    });
}

void BM_QuaternionInverse_Managed(benchmark::State& state) { RunManaged(state, "Inverse"); }
void BM_QuaternionInverse_Native(benchmark::State& state)
{
    Quaternionf q = kRotation;
    float acc = 0;
    RunNative(state, [&](int i) {
        // q.x cycles through 0 to 0.07, so every inverse is taken of a new quaternion.
        q.x = float(i & 7) * 0.01f;
        acc += Inverse(q).x;
        benchmark::DoNotOptimize(acc);
    });
}

void BM_RandomRange_Managed(benchmark::State& state) { RunManaged(state, "RandomRange"); }
void BM_RandomRange_Native(benchmark::State& state)
{
    // Seeded with 1, so each run draws the same sequence.
    RandomState random(1);
    float acc = 0;
    RunNative(state, [&](int) {
        acc += random.RangeFloat(0.0f, 1.0f);
        benchmark::DoNotOptimize(acc);
    });
}
} // namespace

// Managed and native benchmarks are registered in pairs, so each pair appears side by side in the
// output; CallShapeOnly has no native partner.
BENCHMARK(BM_NormalizeDot_Managed);
BENCHMARK(BM_NormalizeDot_Native);
BENCHMARK(BM_RotateVector_Managed);
BENCHMARK(BM_RotateVector_Native);
BENCHMARK(BM_MatrixProduct_Managed);
BENCHMARK(BM_MatrixProduct_Native);
BENCHMARK(BM_TRS_Managed);
BENCHMARK(BM_TRS_Native);
BENCHMARK(BM_MatrixInverse_Managed);
BENCHMARK(BM_MatrixInverse_Native);
BENCHMARK(BM_AngleAxis_Managed);
BENCHMARK(BM_CallShapeOnly_Managed);
BENCHMARK(BM_AngleAxis_Native);
BENCHMARK(BM_LookRotation_Managed);
BENCHMARK(BM_LookRotation_Native);
BENCHMARK(BM_Euler_Managed);
BENCHMARK(BM_Euler_Native);
BENCHMARK(BM_EulerAngles_Managed);
BENCHMARK(BM_EulerAngles_Native);
BENCHMARK(BM_QuaternionLerp_Managed);
BENCHMARK(BM_QuaternionLerp_Native);
BENCHMARK(BM_QuaternionInverse_Managed);
BENCHMARK(BM_QuaternionInverse_Native);
BENCHMARK(BM_RandomRange_Managed);
BENCHMARK(BM_RandomRange_Native);
