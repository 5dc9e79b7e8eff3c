#pragma once
// The timed loop of the benchmarks that call a static, argument-less managed method of a prepared
// class once per iteration: a class that did not come up, or a call that throws, ends the benchmark
// with an error instead of timing nothing.
#include <benchmark/benchmark.h>

#include "Runtime/Mono/MonoIncludes.h"

namespace Bench
{
inline void RunManagedMethod(benchmark::State& state, MonoClass* klass, const char* name)
{
    if (klass == nullptr)
    {
        state.SkipWithError("the game script runtime did not start");
        return;
    }
    MonoMethod* method = mono_class_get_method_from_name(klass, name, 0);
    if (method == nullptr)
    {
        state.SkipWithError("the benchmark class has no such method");
        return;
    }
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        mono_runtime_invoke(method, nullptr, nullptr, &exception);
        if (exception)
        {
            state.SkipWithError("the managed side threw");
            return;
        }
    }
}
} // namespace Bench
