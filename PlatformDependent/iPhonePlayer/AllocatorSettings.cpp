#include "PlatformDependent/iPhonePlayer/AllocatorSettings.h"

#include <malloc.h>

namespace
{
// Blocks of a megabyte and more (pixel chains, the driver's texture storage, decoded sounds) are
// mapped on their own and given back when freed. Left to itself the allocator raises that limit to
// the largest block freed so far, after which such blocks come from the heap and what they leave
// there stays resident between the blocks still in use.
constexpr int kOwnMappingBytes = 1 << 20;
// Fixing that limit also fixes the one for shrinking the heap, at 128 kB: the driver's blocks of a
// frame drawn on the rendering thread (under a megabyte each) came from the heap's top and went back
// there every frame, and each shrink and regrowth unmapped and faulted pages in again and flushed
// every core's page tables: a fifth of a drawing thread's CPU time (a one-minute table replay
// 21.3 -> 16.4 CPU-s on OpenGL ES 2.0, 18.6 -> 14.9 on ES 1.1, the same peak). A few megabytes
// kept at the top cover a frame's churn; more would keep a level load's scraps.
constexpr int kKeptTopBytes = 8 << 20;
} // namespace

void ApplyPlayerAllocatorSettings()
{
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
    mallopt(M_TRIM_THRESHOLD, kKeptTopBytes);
}
