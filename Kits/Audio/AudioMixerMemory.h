#pragma once
// The sound library makes room for 256 mixer voices with every output context, whatever the number
// of sources asked for, and clears all of it: over 8 MB resident, nearly all of it zeros that no
// voice will touch until that many sounds play at once.
#include <cstddef>
#include <cstdint>

namespace AudioKit
{
// The library's voice block inside `memory` (`size` bytes, starting at `address`): a table of
// `kMixerVoices` pointers followed by the voices they point at, one after another at a fixed
// stride. False when `memory` holds no such table.
constexpr int kMixerVoices = 256;
struct VoiceBlock
{
    uintptr_t begin = 0;   // the first voice
    uintptr_t end = 0;     // just past the last voice
};
bool FindVoiceBlock(const unsigned char* memory, size_t size, uintptr_t address, VoiceBlock& block);

// Looks for the voice block of the context just made among the process's anonymous mappings and
// gives back those of its pages that hold only zeros: they read as zeros again when a voice first
// uses them. Call right after the context is made, from the thread that made it, before any source
// plays (until then the library's mixer touches no voice). Returns the bytes given back.
size_t ReleaseUnusedMixerVoices();
} // namespace AudioKit
