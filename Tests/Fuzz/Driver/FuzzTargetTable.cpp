// The one fuzz executable's entry: every target's input function is linked in under a name of its
// own (see quarn_fuzz_target), and `--target=<name>` picks the one this run feeds. The choice is
// also kept in the environment, so processes the fuzzer starts itself (-fork, -jobs, -merge) run
// the same target.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
struct FuzzTargetEntry
{
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
};

#include "FuzzTargetTable.inc"

constexpr const char kTargetFlag[] = "--target=";
constexpr const char kTargetVariable[] = "QUARN_FUZZ_TARGET";

int (*g_Target)(const uint8_t*, size_t) = nullptr;

void ListTargets()
{
    fprintf(stderr, "usage: FuzzTargets --target=<name> [fuzzer arguments]; targets:\n");
    for (const FuzzTargetEntry& entry : kFuzzTargets)
        fprintf(stderr, "  %s\n", entry.name);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The flag is taken out of the arguments: the fuzzer would read it as a corpus folder.
    const char* name = getenv(kTargetVariable);
    int kept = 1;
    for (int i = 1; i < *argc; ++i)
    {
        const char* arg = (*argv)[i];
        if (strncmp(arg, kTargetFlag, sizeof(kTargetFlag) - 1) == 0)
            name = arg + sizeof(kTargetFlag) - 1;
        else
            (*argv)[kept++] = (*argv)[i];
    }
    *argc = kept;
    (*argv)[kept] = nullptr;
    for (const FuzzTargetEntry& entry : kFuzzTargets)
    {
        if (name != nullptr && strcmp(name, entry.name) == 0)
            g_Target = entry.run;
    }
    if (g_Target == nullptr)
    {
        if (name != nullptr)
            fprintf(stderr, "FuzzTargets: no target named \"%s\"\n", name);
        ListTargets();
        exit(2);
    }
    setenv(kTargetVariable, name, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return g_Target(data, size);
}
