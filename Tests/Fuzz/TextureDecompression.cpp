// The software decoders with format, level size and destination size taken from the input: writes
// must stay inside the destination and reads inside the level the size rule gives.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    static const int kFormats[] = {10, 11, 12, 30, 31, 32, 33, 34, 35, 36, 4, 13};
    const int format = kFormats[data[0] % (sizeof kFormats / sizeof kFormats[0])];
    const int width = 1 + data[1] % 64, height = 1 + data[2] % 64;
    const int destinationWidth = 1 + data[3] % 72, destinationHeight = 1 + data[4] % 72;
    // The level holds exactly what its size rule says, filled from the input and then zeros.
    std::vector<uint8_t> level(CalculateImageSize(width, height, format));
    std::memcpy(level.data(), data + 5, std::min(level.size(), size - 5));
    std::vector<uint8_t> destination(size_t(destinationWidth) * destinationHeight * 4);
    DecompressNativeTextureFormat(format, width, height, level.data(), destinationWidth, destinationHeight,
                                  destination.data());
    return 0;
}
