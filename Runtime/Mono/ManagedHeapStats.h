#pragma once
// What the script heap has handed out and how often it collected, for runs checked from outside:
// steady play should allocate nothing per frame, so a count that keeps moving points at a script.
#include <cstdint>
#include <cstdio>

struct ManagedHeapStats
{
    // Every byte the collector has handed out since start-up; unlike the heap's used size, which
    // is brought up to date only by a collection, it moves with each allocation.
    uint64_t bytesHandedOut = 0;
    // Collections of the heap since start-up.
    int64_t collections = 0;
};

ManagedHeapStats ReadManagedHeapStats();

// QUARN_HEAP_STATS=N: a line every N frames run; 0 (unset or not a positive number) for none.
int ManagedHeapStatsInterval();

// "managed heap: frame F, B bytes handed out, C collections"
void PrintManagedHeapStats(FILE* out, int frame);
