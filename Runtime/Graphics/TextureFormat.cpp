/*
 * Answers size questions about texture formats: bytes per pixel for plain formats, byte counts of
 * a level or a mip chain, tile padding, mip level counts and an upper bound on image size.
 * CalculateImageSize is the hub. It applies a per-block, per-bit or per-row rule chosen by format,
 * and the chain helpers add it up level by level.
 */
#include "Runtime/Graphics/TextureFormat.h"

#include <algorithm>

#include "Runtime/Utilities/Utility.h"

static const int kBytesPerPixel[37] = {
    0, 1, 2, 3, 4, 4, 16, 2, 3, 2,        // 0-9
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,      // 10-20
    0, 0, 0, 0, 0, 0, 0, 0, 0,            // 21-29: invalid, never consulted
    0, 0, 0, 0, 1, 2, 0,                  // 30-36
};

int BytesPerPixelOfFormat(int format)
{
    // Formats outside the table read as 0 bytes per pixel, so their row sizes come out as 0.
    if (format < 0 || format > 36)
        return 0;
    return kBytesPerPixel[format];
}

int GetRowBytesFromWidthAndFormat(int width, int format)
{
    return width * BytesPerPixelOfFormat(format);
}

bool IsValidTextureFormat(int format)
{
    return (format >= 1 && format <= 20) || (format >= 30 && format <= 36);
}

bool IsCompressedTextureFormat(int format)
{
    return (format >= 10 && format <= 20) || (format >= 30 && format <= 36);
}

bool IsCompressedDXTTextureFormat(int format)
{
    return format >= kTexFormatDXT1 && format <= kTexFormatDXT5;
}

bool IsImageLayoutFormat(int format)
{
    return format >= 1 && format <= 8;
}

struct TileInfo
{
    int width, height, bits;
};
static const TileInfo kTiles[8] = {{8, 8, 4}, {8, 4, 8}, {8, 4, 8}, {4, 4, 16},
                                   {4, 4, 16}, {4, 4, 16}, {4, 4, 32}, {8, 8, 4}};

void TiledBlockSize(int format, int width, int height, int& outWidth, int& outHeight)
{
    // The format is clamped into the tiled range, so every format picks some entry. Rounding up
    // with a mask needs power-of-two tile sides: with a side of 8, 10 becomes 16.
    const TileInfo& t = kTiles[std::clamp(format, 13, 20) - 13];
    outWidth = (width + t.width - 1) & ~(t.width - 1);
    outHeight = (height + t.height - 1) & ~(t.height - 1);
}

int TiledBitsPerPixel(int format)
{
    return kTiles[std::clamp(format, 13, 20) - 13].bits;
}

uint32_t CalculateImageSize(int width, int height, int format)
{
    // Block formats count 4x4 blocks rounded up: DXT1 at 5x5 is 2 * 2 blocks, 32 bytes.
    const uint32_t blocks = uint32_t((width + 3) / 4) * uint32_t((height + 3) / 4);
    if (format == kTexFormatDXT1 || format == kTexFormatATC_RGB4)
        return blocks * 8;
    if (format == kTexFormatDXT3 || format == kTexFormatDXT5 || format == kTexFormatATC_RGBA8)
        return blocks * 16;
    // PVRTC and ETC are sized by bits per pixel over a minimum size: a 4x4 PVRTC level at 4 bits
    // counts as 8x8, 32 bytes. ETC is not rounded up to whole blocks, so 6x6 gets 18 bytes.
    if (format == kTexFormatPVRTC_RGB4 || format == kTexFormatPVRTC_RGBA4)
        return (uint32_t(std::max(width, 8)) * 4 * uint32_t(std::max(height, 8)) + 7) / 8;
    if (format == kTexFormatPVRTC_RGB2 || format == kTexFormatPVRTC_RGBA2)
        return (uint32_t(std::max(width, 16)) * 2 * uint32_t(std::max(height, 8)) + 7) / 8;
    if (format == kTexFormatETC_RGB4)
        return (uint32_t(std::max(width, 4)) * 4 * uint32_t(std::max(height, 4)) + 7) / 8;
    if (format < kTexFormatFirstTiled || format > kTexFormatLastTiled)
        return uint32_t(GetRowBytesFromWidthAndFormat(width, format)) * uint32_t(height);
    int w = 0, h = 0;
    TiledBlockSize(format, width, height, w, h);
    return uint32_t(w) * uint32_t(h) * uint32_t(TiledBitsPerPixel(format)) / 8;
}

int MipLevelCount(int width, int height, int depth)
{
    const uint32_t largest = uint32_t(std::max(width, std::max(height, depth)));
    // One more than HighestBitIndex of the largest side, depth included; the max keeps at least
    // one level.
    return 1 + std::max(0, HighestBitIndex(largest));
}

int CalculateMipMapChainSize(int width, int height, int format, int levels)
{
    // Each level halves both sides, never below 1; the shift is capped at 31 so a long level count
    // cannot shift past the width of int.
    if (width == 0 || height == 0)
        return 0;
    uint32_t total = 0;
    for (int i = 0; i < levels; ++i)
    {
        const int shift = std::min(i, 31);
        total += CalculateImageSize(std::max(1, width >> shift), std::max(1, height >> shift), format);
    }
    return int(total);
}

int FullMipChainSize(int width, int height, int format)
{
    return CalculateMipMapChainSize(width, height, format, MipLevelCount(width, height, 1));
}

bool IsImageSizeSafe(uint32_t width, uint32_t height)
{
    if (width >= 0xFFFFFFFDu || height >= 0xFFFFFFFDu)
        return false;
    // The product is taken in 64 bits so it cannot wrap: 8192x8192 (2^26 pixels) passes,
    // 16384x8192 (2^27) does not.
    const uint64_t pixels = uint64_t(width) * height;
    return pixels < (uint64_t(1) << 27);
}
