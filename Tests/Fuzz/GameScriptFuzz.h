#pragma once
// A fuzz target over a static C# method of the game script tables: `string Method(byte[])`, which
// answers "" when the input was handled and a description of the fault otherwise.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Threads/Thread.h"
#include "Tests/Support/GameScriptRuntime.h"

class GameScriptFuzz
{
public:
    GameScriptFuzz(const char* className, const char* methodName)
    {
        RecordMainThread();
        TestSupport::GameScriptRuntime& runtime = TestSupport::GameScriptRuntime::Get();
        MonoClass* table = runtime.ok
            ? runtime.manager->FindClassInImages(className, TestSupport::GameScriptRuntime::kTableNamespace)
            : nullptr;
        m_Method = table ? mono_class_get_method_from_name(table, methodName, 1) : nullptr;
        if (m_Method == nullptr)
        {
            fprintf(stderr, "%s.%s is not reachable: %s\n", className, methodName, runtime.error.c_str());
            abort();
        }
    }

    int Run(const uint8_t* data, size_t size)
    {
        // The collector runs seldom on its own; over thousands of inputs the garbage of each run
        // (arrays, strings, readers) would grow past the fuzzer's memory limit.
        if (++m_Runs % 256 == 0)
            mono_gc_collect(mono_gc_max_generation());
        MonoArray* bytes = mono_array_new(mono_domain_get(), mono_get_byte_class(), size);
        if (size > 0)
            memcpy(mono_array_addr(bytes, uint8_t, 0), data, size);
        void* args[] = {bytes};
        MonoObject* exception = nullptr;
        MonoObject* result = mono_runtime_invoke(m_Method, nullptr, args, &exception);
        const std::string fault = exception ? "the managed side threw" : MonoStringToStd(reinterpret_cast<MonoString*>(result));
        if (!fault.empty())
        {
            fprintf(stderr, "%s\n", fault.c_str());
            abort();
        }
        return 0;
    }

private:
    MonoMethod* m_Method = nullptr;
    unsigned m_Runs = 0;
};
