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
    // Of the bytes handed out, those of the collision records handed to scripts' contact handlers:
    // one per contact event and receiver, made by the engine rather than by a script's frame.
    uint64_t contactRecordBytes = 0;
};

// Called by the engine for each collision record it makes for a script.
void CountContactRecordBytes(uint64_t bytes);

ManagedHeapStats ReadManagedHeapStats();

// QUARN_HEAP_STATS=N: a line every N frames run; 0 (unset or not a positive number) for none.
int ManagedHeapStatsInterval();

// "managed heap: frame F, B bytes handed out, C collections, R bytes of contact records"
void PrintManagedHeapStats(FILE* out, int frame);
