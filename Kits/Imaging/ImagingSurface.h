#pragma once
// Our own pixel-format conversion and scaling kit. A surface is a rectangle of pixels described by
// bits per pixel and channel masks over the pixel read as one little-endian word; conversion moves
// each channel from its mask in the source to its mask in the destination. Channels the source
// lacks come out as 0, except alpha, which comes out fully set. Floating-point layouts are refused.
#include <cstdint>

namespace Imaging
{
struct PixelFormat
{
    int bitsPerPixel = 0;  // 8, 16, 24, 32 or 128
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
    uint32_t alphaMask = 0;
    bool isFloat = false;

    bool operator==(const PixelFormat& o) const
    {
        return bitsPerPixel == o.bitsPerPixel && redMask == o.redMask && greenMask == o.greenMask &&
               blueMask == o.blueMask && alphaMask == o.alphaMask && isFloat == o.isFloat;
    }
};

struct Surface
{
    int width = 0;
    int height = 0;
    int pitch = 0;  // bytes from one row to the next
    uint8_t* data = nullptr;
    PixelFormat format;
};

enum ScaleMode
{
    // Same size: copy; other sizes: the common lower-left rectangle, unscaled.
    kScaleNone = 0,
    kScaleNearest = 1,
    // Bilinear when both formats are equal, otherwise nearest with conversion.
    kScaleBilinear = 2,
};

// Copies (converting and scaling as the mode says) src into dst. False, with nothing written, for a
// floating-point layout or a surface without data.
bool Blit(const Surface& dst, const Surface& src, ScaleMode mode);
// Exchanges rows top for bottom in place.
void FlipVertical(const Surface& surface);
} // namespace Imaging
