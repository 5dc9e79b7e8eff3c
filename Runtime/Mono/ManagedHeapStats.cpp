#include "Runtime/Mono/ManagedHeapStats.h"

#include <cstdlib>

#include <mono/metadata/mono-gc.h>

// The runtime is the Boehm build: its collector keeps the running total of bytes handed out.
extern "C" size_t GC_get_total_bytes(void);

ManagedHeapStats ReadManagedHeapStats()
{
    ManagedHeapStats stats;
    stats.bytesHandedOut = GC_get_total_bytes();
    stats.collections = mono_gc_collection_count(0);
    return stats;
}

int ManagedHeapStatsInterval()
{
    const char* text = std::getenv("QUARN_HEAP_STATS");
    if (text == nullptr || *text == '\0')
        return 0;
    char* end = nullptr;
    const long frames = std::strtol(text, &end, 10);
    return *end == '\0' && frames > 0 && frames <= 1000000 ? int(frames) : 0;
}

void PrintManagedHeapStats(FILE* out, int frame)
{
    const ManagedHeapStats stats = ReadManagedHeapStats();
    std::fprintf(out, "managed heap: frame %d, %llu bytes handed out, %lld collections\n", frame,
                 static_cast<unsigned long long>(stats.bytesHandedOut), static_cast<long long>(stats.collections));
    std::fflush(out);
}
