#pragma once
// Measures what one call costs: wall time and the peak of heap bytes it held. Under the address
// sanitizer every allocation passes its hooks, so the peak is exact (C and C++ allocations alike,
// libjpeg's and libpng's included); elsewhere the peak resident set is reset and read back from
// /proc, which counts only pages that were touched.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define QUARN_METER_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARN_METER_HOOKS 1
#endif
#endif

#ifdef QUARN_METER_HOOKS
#include <sanitizer/allocator_interface.h>
#endif

namespace TestSupport
{
struct ResourceUse
{
    double milliseconds = 0;
    size_t peakBytes = 0;  // above what was held when the call started
};

namespace MeterDetail
{
#ifdef QUARN_METER_HOOKS
inline std::atomic<long long> gHeld{0}, gPeak{0};
inline std::atomic<bool> gActive{false};
inline void OnMalloc(const volatile void*, size_t size)
{
    if (!gActive.load(std::memory_order_relaxed))
        return;
    const long long held = gHeld.fetch_add((long long)size) + (long long)size;
    long long peak = gPeak.load();
    while (held > peak && !gPeak.compare_exchange_weak(peak, held))
    {
    }
}
inline void OnFree(const volatile void* pointer)
{
    if (gActive.load(std::memory_order_relaxed) && pointer)
        gHeld.fetch_sub((long long)__sanitizer_get_allocated_size(const_cast<const void*>(pointer)));
}
#else
inline size_t ReadPeakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return size_t(std::stoull(line.substr(6))) * 1024;
    return 0;
}
inline size_t ReadResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return size_t(std::stoull(line.substr(6))) * 1024;
    return 0;
}
#endif
} // namespace MeterDetail

template<class Call>
ResourceUse MeasureResourceUse(Call&& call)
{
    using namespace MeterDetail;
    ResourceUse use;
#ifdef QUARN_METER_HOOKS
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    (void)installed;
    gHeld = 0;
    gPeak = 0;
    gActive = true;
#else
    // Writing 5 resets the peak resident set to the current one.
    if (FILE* refs = std::fopen("/proc/self/clear_refs", "w"))
    {
        std::fputs("5", refs);
        std::fclose(refs);
    }
    const size_t before = ReadResidentBytes();
#endif
    const auto start = std::chrono::steady_clock::now();
    call();
    use.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
#ifdef QUARN_METER_HOOKS
    gActive = false;
    use.peakBytes = size_t(gPeak.load() > 0 ? gPeak.load() : 0);
#else
    const size_t peak = ReadPeakResidentBytes();
    use.peakBytes = peak > before ? peak - before : 0;
#endif
    return use;
}
} // namespace TestSupport
