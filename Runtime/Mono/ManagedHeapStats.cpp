/*
 * Reports script-heap figures for checks run from outside. ReadManagedHeapStats takes bytes handed
 * out and the collection count from the collector, and the contact-record byte total from an
 * atomic counter that CountContactRecordBytes adds to. PrintManagedHeapStats writes one flushed
 * line of these figures.
 */
#include "Runtime/Mono/ManagedHeapStats.h"

#include <atomic>
#include <cstdlib>

#include <mono/metadata/mono-gc.h>

// The runtime is the Boehm build: its collector keeps the running total of bytes handed out.
extern "C" size_t GC_get_total_bytes(void);

namespace
{
std::atomic<uint64_t> gContactRecordBytes{0};
}

void CountContactRecordBytes(uint64_t bytes)
{
    // Relaxed order is enough: the total is a plain counter that no other data is read against.
    gContactRecordBytes.fetch_add(bytes, std::memory_order_relaxed);
}

ManagedHeapStats ReadManagedHeapStats()
{
    ManagedHeapStats stats;
    stats.bytesHandedOut = GC_get_total_bytes();
    // The argument selects generation 0 of the collector.
    stats.collections = mono_gc_collection_count(0);
    stats.contactRecordBytes = gContactRecordBytes.load(std::memory_order_relaxed);
    return stats;
}

int ManagedHeapStatsInterval()
{
    // Only a whole positive decimal is accepted: "60" gives 60, while "60x", "0", "-5" or
    // "2000000" give 0 and so no lines.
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
    std::fprintf(out, "managed heap: frame %d, %llu bytes handed out, %lld collections, %llu bytes of contact records\n",
                 frame, static_cast<unsigned long long>(stats.bytesHandedOut), static_cast<long long>(stats.collections),
                 static_cast<unsigned long long>(stats.contactRecordBytes));
    std::fflush(out);
}
