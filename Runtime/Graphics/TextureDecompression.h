#pragma once
// Software decoders for compressed formats the device cannot sample, and for engine code that needs
// plain pixels of a compressed level. The destination is RGBA32 with rows of destinationWidth
// pixels and destinationHeight rows; writes never leave it. Whatever the destination covers that the
// level does not fill is zeroed, so no caller ever reads unwritten memory.
#include <cstdint>

// PVRTC (30-33), ETC1 (34) and DXT1/3/5 (10-12) decode and answer true. ATC (35, 36) cannot be
// decoded here: the destination is zeroed and the answer is false. Other formats: false, nothing written.
bool DecompressNativeTextureFormat(int format, int width, int height, const uint8_t* source, int destinationWidth,
                                   int destinationHeight, uint8_t* destination);

// Decodes count consecutive DXT blocks of one block row into four pixel rows of the destination
// (RGBA32, pitch in bytes).
void DecodeDXTBlockRow(int format, const uint8_t* blocks, int count, uint8_t* destination, int destinationPitch);
