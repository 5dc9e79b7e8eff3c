#pragma once
// The numbered pixel formats of texture data and the size rules of images and mip chains.
#include <cstdint>

enum TextureFormatNumber
{
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatAlphaLum16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatFirstTiled = 13,
    kTexFormatLastTiled = 20,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,
    kTexFormatATC_RGB4 = 35,
    kTexFormatATC_RGBA8 = 36,
};

int BytesPerPixelOfFormat(int format);
int GetRowBytesFromWidthAndFormat(int width, int format);
bool IsValidTextureFormat(int format);
bool IsCompressedTextureFormat(int format);
bool IsCompressedDXTTextureFormat(int format);
// Formats an image of pixels may have (1 to 8).
bool IsImageLayoutFormat(int format);
// Tiled formats: the size rounded up to whole tiles, and the tile format's bits per pixel.
void TiledBlockSize(int format, int width, int height, int& outWidth, int& outHeight);
int TiledBitsPerPixel(int format);

uint32_t CalculateImageSize(int width, int height, int format);
int MipLevelCount(int width, int height, int depth);
int CalculateMipMapChainSize(int width, int height, int format, int levels);
int FullMipChainSize(int width, int height, int format);
// Decoders check a picture's size before allocating: below 2^27 pixels and no wrap-around.
bool IsImageSizeSafe(uint32_t width, uint32_t height);

inline bool IsPowerOfTwo(uint32_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}
// The smallest power of two not below the value (0 and 1 give 1).
inline uint32_t NextPowerOfTwo(uint32_t value)
{
    if (value <= 1)
        return 1;
    --value;
    value |= value >> 1;
    value |= value >> 2;
    value |= value >> 4;
    value |= value >> 8;
    value |= value >> 16;
    return value + 1;
}
