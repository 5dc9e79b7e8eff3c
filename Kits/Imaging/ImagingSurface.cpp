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

// A 32-bit integer layout whose four channels are whole bytes: converting between two of them only
// moves bytes (ARGB to RGBA on every upload of a script-written texture).
bool IsFourByteChannels(const PixelFormat& f)
{
    if (f.bitsPerPixel != 32 || f.isFloat)
        return false;
    const Layout l(f);
    for (const Channel& c : l.channels)
        if (c.bits != 8 || c.shift % 8 != 0)
            return false;
    return true;
}

void MoveChannelBytes(const Surface& dst, const Surface& src, int width, int height)
{
    const Layout from(src.format), to(dst.format);
    int fromShift[4], toShift[4];
    for (int c = 0; c < 4; ++c)
    {
        fromShift[c] = from.channels[c].shift;
        toShift[c] = to.channels[c].shift;
    }
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* s = src.data + size_t(y) * src.pitch;
        uint8_t* d = dst.data + size_t(y) * dst.pitch;
        for (int x = 0; x < width; ++x, s += 4, d += 4)
        {
            uint32_t word;
            std::memcpy(&word, s, 4);
            const uint32_t out = (((word >> fromShift[0]) & 0xFFu) << toShift[0]) |
                                 (((word >> fromShift[1]) & 0xFFu) << toShift[1]) |
                                 (((word >> fromShift[2]) & 0xFFu) << toShift[2]) |
                                 (((word >> fromShift[3]) & 0xFFu) << toShift[3]);
            std::memcpy(d, &out, 4);
        }
    }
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
    if (IsFourByteChannels(src.format) && IsFourByteChannels(dst.format))
    {
        MoveChannelBytes(dst, src, width, height);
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

// A layout whose every byte is one whole 8-bit channel (RGBA, ARGB, RGB, alpha): filtering each
// byte gives what decoding to RGBA bytes, filtering and encoding again gives, without the copies.
bool IsWholeByteChannels(const PixelFormat& f)
{
    if (f.isFloat)
        return false;
    const Layout l(f);
    unsigned covered = 0;
    for (const Channel& c : l.channels)
    {
        if (c.bits == 0)
            continue;
        if (c.bits != 8 || c.shift % 8 != 0 || c.shift / 8 >= l.bytes)
            return false;
        covered |= 1u << (c.shift / 8);
    }
    return l.bytes > 0 && covered == (1u << l.bytes) - 1;
}

// Where a destination column reads: the two source columns and the weight of the second.
struct Tap
{
    int x0 = 0, x1 = 0;
    uint32_t fx = 0;
};

// Texel centres aligned, 16.16 fixed point, clamped to the source.
int64_t BilinearPosition(int i, int srcSize, int dstSize)
{
    const int64_t p = ((int64_t(i) * 2 + 1) * srcSize * 65536) / (int64_t(dstSize) * 2) - 32768;
    return std::max<int64_t>(0, std::min<int64_t>(p, int64_t(srcSize - 1) * 65536));
}

// One source row filtered across: per destination column and channel, the two taps weighed in
// 16.16 (at most 255 * 65536, so 32 bits hold it exactly).
template<int N>
void FilterAcross(const uint8_t* row, const std::vector<Tap>& taps, uint32_t* out)
{
    for (const Tap& t : taps)
    {
        for (int c = 0; c < N; ++c)
            out[c] = uint32_t(row[t.x0 * N + c]) * (65536 - t.fx) + uint32_t(row[t.x1 * N + c]) * t.fx;
        out += N;
    }
}

void FilterAcross(int components, const uint8_t* row, const std::vector<Tap>& taps, uint32_t* out)
{
    switch (components)
    {
    case 1: FilterAcross<1>(row, taps, out); break;
    case 2: FilterAcross<2>(row, taps, out); break;
    case 3: FilterAcross<3>(row, taps, out); break;
    default: FilterAcross<4>(row, taps, out); break;
    }
}

// Two filtered rows blended down into bytes, rounded to nearest.
void FilterDown(const uint32_t* top, const uint32_t* bottom, size_t count, uint32_t fy, uint8_t* out)
{
    for (size_t i = 0; i < count; ++i)
    {
        const uint64_t value = uint64_t(top[i]) * (65536 - fy) + uint64_t(bottom[i]) * fy;
        out[i] = uint8_t((value + (uint64_t(1) << 31)) >> 32);
    }
}

// Bilinear filtering with texel centres aligned. Whole-byte layouts are read in place, others
// through RGBA bytes; each source row is decoded and filtered across once however many
// destination rows read it (an upscale reads each about twice as top and twice as bottom).
void ScaleBilinear(const Surface& dst, const Surface& src)
{
    const Layout layout(src.format);
    std::vector<Tap> taps(size_t(dst.width));
    for (int x = 0; x < dst.width; ++x)
    {
        const int64_t px = BilinearPosition(x, src.width, dst.width);
        taps[x].x0 = int(px >> 16);
        taps[x].x1 = std::min(taps[x].x0 + 1, src.width - 1);
        taps[x].fx = uint32_t(px & 0xFFFF);
    }
    const bool direct = IsWholeByteChannels(src.format);
    const int components = direct ? layout.bytes : 4;
    const size_t across = size_t(dst.width) * components;
    std::vector<uint8_t> decoded(direct ? 0 : size_t(src.width) * 4), out(direct ? 0 : across);
    std::vector<uint32_t> top(across), bottom(across);
    int topRow = -1, bottomRow = -1;
    auto filterRow = [&](int sourceRow, std::vector<uint32_t>& into) {
        const uint8_t* row = src.data + size_t(sourceRow) * src.pitch;
        if (!direct)
        {
            DecodeRow(layout, row, src.width, decoded.data());
            row = decoded.data();
        }
        FilterAcross(components, row, taps, into.data());
    };
    for (int y = 0; y < dst.height; ++y)
    {
        const int64_t py = BilinearPosition(y, src.height, dst.height);
        const int y0 = int(py >> 16);
        const int y1 = std::min(y0 + 1, src.height - 1);
        const uint32_t fy = uint32_t(py & 0xFFFF);
        if (topRow != y0)
        {
            if (bottomRow == y0)
            {
                top.swap(bottom);
                bottomRow = -1;
            }
            else
                filterRow(y0, top);
            topRow = y0;
        }
        if (bottomRow != y1)
        {
            if (y1 == topRow)
                bottom = top;
            else
                filterRow(y1, bottom);
            bottomRow = y1;
        }
        uint8_t* target = dst.data + size_t(y) * dst.pitch;
        if (direct)
            FilterDown(top.data(), bottom.data(), across, fy, target);
        else
        {
            FilterDown(top.data(), bottom.data(), across, fy, out.data());
            EncodeRow(layout, out.data(), dst.width, target);
        }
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
