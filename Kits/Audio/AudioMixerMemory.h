#pragma once
// The sound library makes room for 256 mixer voices with every output context, whatever the number
// of sources asked for, and clears all of it: over 8 MB resident, nearly all of it zeros that no
// voice will touch until that many sounds play at once.
#include <cstddef>
#include <cstdint>

namespace AudioKit
{
// The library's voice block in a mapping of `size` bytes at `address`, whose first `headSize` bytes
// are `head`: a table of `kMixerVoices` pointers near the mapping's start, followed by the voices
// they point at, one after another at a fixed stride. False when the mapping holds no such table.
constexpr int kMixerVoices = 256;
// How much of a mapping's start the search reads.
constexpr size_t kVoiceTableSearch = size_t(kMixerVoices) * sizeof(uintptr_t) + 72;
struct VoiceBlock
{
    uintptr_t begin = 0;   // the first voice
    uintptr_t end = 0;     // just past the last voice
};
bool FindVoiceBlock(const unsigned char* head, size_t headSize, uintptr_t address, size_t size, VoiceBlock& block);

// Finds the voice block of `context` (the library's context object, which holds the address of the
// block's table among its first words) and gives back those of its pages that hold only zeros: they
// read as zeros again when a voice first uses them. The block is looked for through the context
// rather than by where its mapping starts: the kernel merges a new mapping with its neighbour, after
// which the block starts inside a larger mapping. Call right after the context is made, from the
// thread that made it, before any source plays (until then the library's mixer touches no voice).
// Returns the bytes given back.
size_t ReleaseUnusedMixerVoices(const void* context);
} // namespace AudioKit
