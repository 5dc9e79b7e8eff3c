#include "Kits/Imaging/ImagingSurface.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Imaging
{
namespace
{
// One channel of a layout: where it sits in the pixel word and how many bits it has.
struct Channel
{
    int shift = 0;
    int bits = 0;
};

Channel ChannelOf(uint32_t mask)
{
    Channel c;
    if (!mask)
        return c;
    while (!(mask & 1u))
    {
        mask >>= 1;
        ++c.shift;
    }
    while (mask & 1u)
    {
        mask >>= 1;
        ++c.bits;
    }
    return c;
}

struct Layout
{
    int bytes = 0;
    Channel channels[4];  // r, g, b, a
    explicit Layout(const PixelFormat& f)
    {
        bytes = f.bitsPerPixel / 8;
        channels[0] = ChannelOf(f.redMask);
        channels[1] = ChannelOf(f.greenMask);
        channels[2] = ChannelOf(f.blueMask);
        channels[3] = ChannelOf(f.alphaMask);
    }
};

inline uint32_t ReadWord(const uint8_t* p, int bytes)
{
    switch (bytes)
    {
    case 1: return p[0];
    case 2: return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
    case 3: return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    default: return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
}

inline void WriteWord(uint8_t* p, int bytes, uint32_t v)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

inline uint8_t Expand(uint32_t value, int bits)
{
    if (bits >= 8)
        return uint8_t(value >> (bits - 8));
    const uint32_t maximum = (1u << bits) - 1;
    return uint8_t((value * 255 + maximum / 2) / maximum);
}

inline uint32_t Narrow(uint8_t value, int bits)
{
    if (bits >= 8)
        return uint32_t(value) << (bits - 8);
    const uint32_t maximum = (1u << bits) - 1;
    return (uint32_t(value) * maximum + 127) / 255;
}

// Decodes a row of pixels into RGBA bytes; a missing alpha reads as 255, missing colour as 0.
void DecodeRow(const Layout& l, const uint8_t* src, int count, uint8_t* rgba)
{
    for (int x = 0; x < count; ++x, src += l.bytes, rgba += 4)
    {
        const uint32_t word = ReadWord(src, l.bytes);
        for (int c = 0; c < 4; ++c)
        {
            const Channel& ch = l.channels[c];
            if (ch.bits == 0)
                rgba[c] = c == 3 ? 255 : 0;
            else
                rgba[c] = Expand((word >> ch.shift) & ((ch.bits >= 32 ? 0 : (1u << ch.bits)) - 1), ch.bits);
        }
    }
}

void EncodeRow(const Layout& l, const uint8_t* rgba, int count, uint8_t* dst)
{
    for (int x = 0; x < count; ++x, dst += l.bytes, rgba += 4)
    {
        uint32_t word = 0;
        for (int c = 0; c < 4; ++c)
        {
            const Channel& ch = l.channels[c];
            if (ch.bits)
                word |= Narrow(rgba[c], ch.bits) << ch.shift;
        }
        WriteWord(dst, l.bytes, word);
    }
}

bool IsRGB24(const PixelFormat& f)
{
    return f.bitsPerPixel == 24 && f.redMask == 0xFF && f.greenMask == 0xFF00 && f.blueMask == 0xFF0000 &&
           f.alphaMask == 0;
}

bool IsRGBA32(const PixelFormat& f)
{
    return f.bitsPerPixel == 32 && f.redMask == 0xFF && f.greenMask == 0xFF00 && f.blueMask == 0xFF0000 &&
           f.alphaMask == 0xFF000000u;
}

// Unscaled rows of width pixels: plain copies when the layouts match, the common conversions
// directly, everything else through RGBA bytes.
void ConvertRows(const Surface& dst, const Surface& src, int width, int height)
{
    if (dst.format == src.format)
    {
        const size_t bytes = size_t(width) * (src.format.bitsPerPixel / 8);
        for (int y = 0; y < height; ++y)
            std::memmove(dst.data + size_t(y) * dst.pitch, src.data + size_t(y) * src.pitch, bytes);
        return;
    }
    if (IsRGB24(src.format) && IsRGBA32(dst.format))
    {
        for (int y = 0; y < height; ++y)
        {
            const uint8_t* s = src.data + size_t(y) * src.pitch;
            uint8_t* d = dst.data + size_t(y) * dst.pitch;
            // One word load per pixel; the last pixel of a row is copied bytewise so the load
            // never reaches past the row.
            int x = 0;
            for (; x + 1 < width; ++x, s += 3, d += 4)
            {
                uint32_t word;
                std::memcpy(&word, s, 4);
                word = (word & 0x00FFFFFFu) | 0xFF000000u;
                std::memcpy(d, &word, 4);
            }
            if (x < width)
            {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = 255;
            }
        }
        return;
    }
    const Layout srcLayout(src.format), dstLayout(dst.format);
    std::vector<uint8_t> row(size_t(width) * 4);
    for (int y = 0; y < height; ++y)
    {
        DecodeRow(srcLayout, src.data + size_t(y) * src.pitch, width, row.data());
        EncodeRow(dstLayout, row.data(), width, dst.data + size_t(y) * dst.pitch);
    }
}

void ScaleNearest(const Surface& dst, const Surface& src)
{
    const Layout srcLayout(src.format), dstLayout(dst.format);
    std::vector<uint8_t> srcRow(size_t(src.width) * 4), dstRow(size_t(dst.width) * 4);
    std::vector<int> columns(dst.width);
    for (int x = 0; x < dst.width; ++x)
        columns[x] = int((int64_t(x) * 2 + 1) * src.width / (int64_t(dst.width) * 2));
    for (int y = 0; y < dst.height; ++y)
    {
        const int sy = int((int64_t(y) * 2 + 1) * src.height / (int64_t(dst.height) * 2));
        DecodeRow(srcLayout, src.data + size_t(sy) * src.pitch, src.width, srcRow.data());
        for (int x = 0; x < dst.width; ++x)
            std::memcpy(&dstRow[size_t(x) * 4], &srcRow[size_t(columns[x]) * 4], 4);
        EncodeRow(dstLayout, dstRow.data(), dst.width, dst.data + size_t(y) * dst.pitch);
    }
}

// Bilinear filtering with texel centres aligned; positions are 16.16 fixed point.
void ScaleBilinear(const Surface& dst, const Surface& src)
{
    const Layout layout(src.format);
    std::vector<uint8_t> row0(size_t(src.width) * 4), row1(size_t(src.width) * 4), out(size_t(dst.width) * 4);
    auto position = [](int i, int srcSize, int dstSize) {
        int64_t p = ((int64_t(i) * 2 + 1) * srcSize * 65536) / (int64_t(dstSize) * 2) - 32768;
        return std::max<int64_t>(0, std::min<int64_t>(p, int64_t(srcSize - 1) * 65536));
    };
    for (int y = 0; y < dst.height; ++y)
    {
        const int64_t py = position(y, src.height, dst.height);
        const int y0 = int(py >> 16);
        const int y1 = std::min(y0 + 1, src.height - 1);
        const uint32_t fy = uint32_t(py & 0xFFFF);
        DecodeRow(layout, src.data + size_t(y0) * src.pitch, src.width, row0.data());
        DecodeRow(layout, src.data + size_t(y1) * src.pitch, src.width, row1.data());
        for (int x = 0; x < dst.width; ++x)
        {
            const int64_t px = position(x, src.width, dst.width);
            const int x0 = int(px >> 16);
            const int x1 = std::min(x0 + 1, src.width - 1);
            const uint32_t fx = uint32_t(px & 0xFFFF);
            for (int c = 0; c < 4; ++c)
            {
                const uint64_t top = uint64_t(row0[x0 * 4 + c]) * (65536 - fx) + uint64_t(row0[x1 * 4 + c]) * fx;
                const uint64_t bottom = uint64_t(row1[x0 * 4 + c]) * (65536 - fx) + uint64_t(row1[x1 * 4 + c]) * fx;
                const uint64_t value = top * (65536 - fy) + bottom * fy;
                out[size_t(x) * 4 + c] = uint8_t((value + (uint64_t(1) << 31)) >> 32);
            }
        }
        EncodeRow(layout, out.data(), dst.width, dst.data + size_t(y) * dst.pitch);
    }
}
} // namespace

bool Blit(const Surface& dst, const Surface& src, ScaleMode mode)
{
    if (!dst.data || !src.data || dst.width <= 0 || dst.height <= 0 || src.width <= 0 || src.height <= 0)
        return false;
    if (dst.format.isFloat || src.format.isFloat)
        return false;
    if (dst.width == src.width && dst.height == src.height)
    {
        ConvertRows(dst, src, src.width, src.height);
        return true;
    }
    switch (mode)
    {
    case kScaleNone:
        ConvertRows(dst, src, std::min(dst.width, src.width), std::min(dst.height, src.height));
        break;
    case kScaleBilinear:
        if (dst.format == src.format)
        {
            ScaleBilinear(dst, src);
            break;
        }
        [[fallthrough]];
    default:
        ScaleNearest(dst, src);
        break;
    }
    return true;
}

void FlipVertical(const Surface& surface)
{
    if (!surface.data || surface.height < 2)
        return;
    const size_t bytes = size_t(surface.width) * (surface.format.bitsPerPixel / 8);
    std::vector<uint8_t> temp(bytes);
    for (int y = 0; y < surface.height / 2; ++y)
    {
        uint8_t* a = surface.data + size_t(y) * surface.pitch;
        uint8_t* b = surface.data + size_t(surface.height - 1 - y) * surface.pitch;
        std::memcpy(temp.data(), a, bytes);
        std::memcpy(a, b, bytes);
        std::memcpy(b, temp.data(), bytes);
    }
}
} // namespace Imaging
