#pragma once
// The built bundle the player benchmarks run on: the Data folder beside the benchmark binary (what
// ./play builds) or QUARN_BENCH_DATA.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

inline std::string BenchDataFolder()
{
    if (const char* data = std::getenv("QUARN_BENCH_DATA"))
        return data;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "Data";
    self[n] = 0;
    return (std::filesystem::path(self).parent_path() / "Data").string();
}
