#pragma once
// How the C heap hands memory back to the system, set by the player before any thread starts (the
// allocator reads these settings on every call, and other threads would allocate meanwhile).
// Anything that runs the player's frames in its own process (a benchmark's child) sets them too, so
// it measures what the player does.
void ApplyPlayerAllocatorSettings();
