/*
 * Decodes DXT1/3/5, ETC1 and PVRTC levels into RGBA32 pixels. DecompressNativeTextureFormat zeroes
 * the destination, then picks a decoder by format. DXT goes through DecodeBlockGrid, which decodes
 * each 4x4 block into a scratch tile and copies the part that lies inside the destination. ETC1
 * walks its blocks inline so it can stop where the level's bytes end. PVRTC rebuilds every pixel
 * from the colours of the four surrounding blocks and the modulation of its own block.
 * DecodeDXTBlockRow exposes the DXT block decoder for one row of blocks written straight into a
 * caller's buffer.
 */
#include "Runtime/Graphics/TextureDecompression.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Graphics/TextureFormat.h"

namespace
{
// ---- DXT (S3TC)

void Color565(uint16_t c, int out[3])
{
    // Widens 5-6-5 to 8 bits per channel by repeating the top bits in the low ones, so 0 stays 0
    // and full scale becomes 255: r = 31 gives 248 | 7 = 255, r = 16 gives 128 | 4 = 132.
    const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    out[0] = (r << 3) | (r >> 2);
    out[1] = (g << 2) | (g >> 4);
    out[2] = (b << 3) | (b >> 2);
}

// Writes one 4x4 block; `alpha` holds 16 alpha values or is null for DXT1.
void DecodeColorBlock(const uint8_t* block, bool dxt1, const uint8_t* alpha, uint8_t* out, int pitch)
{
    // The two endpoint colours are little-endian 16-bit values in the first four bytes; the pixel
    // indices follow in bytes 4-7.
    const uint16_t c0 = uint16_t(block[0] | (block[1] << 8));
    const uint16_t c1 = uint16_t(block[2] | (block[3] << 8));
    int palette[4][4];
    Color565(c0, palette[0]);
    Color565(c1, palette[1]);
    palette[0][3] = palette[1][3] = 255;
    for (int i = 0; i < 3; ++i)
    {
        // DXT1 compares the endpoints as numbers: c0 > c1 selects two colours at thirds between
        // them, otherwise (equal endpoints included) their mean and a black entry. DXT3/5 colour
        // blocks always take the thirds form.
        if (!dxt1 || c0 > c1)
        {
            palette[2][i] = (2 * palette[0][i] + palette[1][i]) / 3;
            palette[3][i] = (palette[0][i] + 2 * palette[1][i]) / 3;
        }
        else
        {
            palette[2][i] = (palette[0][i] + palette[1][i]) / 2;
            palette[3][i] = 0;
        }
    }
    palette[2][3] = 255;
    // Only the DXT1 form with c0 <= c1 makes index 3 transparent; when an alpha array is given the
    // palette alpha is ignored.
    palette[3][3] = (dxt1 && c0 <= c1) ? 0 : 255;
    const uint32_t indices = uint32_t(block[4]) | (uint32_t(block[5]) << 8) | (uint32_t(block[6]) << 16) |
                             (uint32_t(block[7]) << 24);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // Two bits per pixel, row-major from the lowest bits: pixel (x=1, y=2) reads bits
            // 18-19.
            const int index = (indices >> (2 * (y * 4 + x))) & 3;
            uint8_t* p = out + y * pitch + x * 4;
            p[0] = uint8_t(palette[index][0]);
            p[1] = uint8_t(palette[index][1]);
            p[2] = uint8_t(palette[index][2]);
            p[3] = alpha ? alpha[y * 4 + x] : uint8_t(palette[index][3]);
        }
}

void DecodeDXTBlock(int format, const uint8_t* block, uint8_t* out, int pitch)
{
    if (format == kTexFormatDXT1)
    {
        DecodeColorBlock(block, true, nullptr, out, pitch);
        return;
    }
    uint8_t alpha[16];
    // Any format other than DXT1 and DXT3 is read with the interpolated-alpha layout below.
    if (format == kTexFormatDXT3)
    {
        // Explicit 4-bit alpha, low nibble first, two pixels per byte; times 17 maps 15 to 255.
        for (int i = 0; i < 16; ++i)
        {
            const int nibble = (block[i / 2] >> ((i & 1) * 4)) & 15;
            alpha[i] = uint8_t(nibble * 17);
        }
    }
    else
    {
        int a[8];
        a[0] = block[0];
        a[1] = block[1];
        // With a0 > a1 six values are interpolated in sevenths between the endpoints, else four in
        // fifths plus fixed 0 and 255. With a0 = 14 and a1 = 0, the first interpolated value is 6
        // * 14 / 7 = 12.
        if (a[0] > a[1])
            for (int i = 1; i < 7; ++i)
                a[i + 1] = ((7 - i) * a[0] + i * a[1]) / 7;
        else
        {
            for (int i = 1; i < 5; ++i)
                a[i + 1] = ((5 - i) * a[0] + i * a[1]) / 5;
            a[6] = 0;
            a[7] = 255;
        }
        // The 16 three-bit indices fill the 48 bits of bytes 2-7, read little-endian.
        uint64_t bits = 0;
        for (int i = 0; i < 6; ++i)
            bits |= uint64_t(block[2 + i]) << (8 * i);
        for (int i = 0; i < 16; ++i)
            alpha[i] = uint8_t(a[(bits >> (3 * i)) & 7]);
    }
    // Both DXT3 and DXT5 keep the colour block in the second 8 bytes.
    DecodeColorBlock(block + 8, false, alpha, out, pitch);
}

// Runs a block decoder over the level's block grid, clipped to the destination.
template<class DecodeBlock>
void DecodeBlockGrid(int width, int height, int blockBytes, const uint8_t* source, int dstWidth, int dstHeight,
                     uint8_t* dst, DecodeBlock decode)
{
    // The grid covers the level rounded up to whole blocks, so the source must hold every one of
    // them even where the destination is smaller.
    const int blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    uint8_t pixels[4 * 4 * 4];
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < blocksX; ++bx)
        {
            decode(source + (size_t(by) * blocksX + bx) * blockBytes, pixels, 16);
            for (int y = 0; y < 4; ++y)
            {
                const int py = by * 4 + y;
                if (py >= dstHeight)
                    break;
                // Only the columns inside the destination are copied: for dstWidth 6 the second
                // block column copies min(4, 6 - 4) = 2 pixels, and a block lying wholly to the
                // right copies nothing.
                const int columns = std::min(4, dstWidth - bx * 4);
                if (columns > 0)
                    std::memcpy(dst + (size_t(py) * dstWidth + bx * 4) * 4, pixels + y * 16, size_t(columns) * 4);
            }
        }
}

// ---- ETC1

const int kETCModifiers[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};

inline uint8_t Clamp255(int v)
{
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

void DecodeETC1Block(const uint8_t* block, uint8_t* out, int pitch)
{
    // The block is read as two big-endian words: high holds the base colours, the table indices
    // and the mode bits, low holds the pixel indices.
    const uint32_t high = (uint32_t(block[0]) << 24) | (uint32_t(block[1]) << 16) | (uint32_t(block[2]) << 8) | block[3];
    const uint32_t low = (uint32_t(block[4]) << 24) | (uint32_t(block[5]) << 16) | (uint32_t(block[6]) << 8) | block[7];
    // Bit 1 selects differential mode; bit 0 splits the block into top and bottom halves instead
    // of left and right.
    const bool differential = (high & 2) != 0;
    const bool flip = (high & 1) != 0;
    int base[2][3];
    for (int c = 0; c < 3; ++c)
    {
        const int shift = 24 - 8 * c;
        // Differential mode stores a 5-bit base and a signed 3-bit delta for the second half, the
        // sum wrapped to 5 bits, both widened by bit repetition: value 20 with delta bits 6 gives
        // delta -2, second 18, bases 165 and 148. Otherwise each half has its own 4-bit colour,
        // times 17.
        if (differential)
        {
            const int value = (high >> (shift + 3)) & 31;
            int delta = (high >> shift) & 7;
            if (delta >= 4)
                delta -= 8;
            const int second = (value + delta) & 31;
            base[0][c] = (value << 3) | (value >> 2);
            base[1][c] = (second << 3) | (second >> 2);
        }
        else
        {
            base[0][c] = ((high >> (shift + 4)) & 15) * 17;
            base[1][c] = ((high >> shift) & 15) * 17;
        }
    }
    // Each half has its own 3-bit row index into kETCModifiers.
    const int table[2] = {int((high >> 5) & 7), int((high >> 2) & 7)};
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
        {
            // Pixels run column by column (i = x * 4 + y). A pixel's 2-bit index has its high bit
            // at i + 16 and its low bit at i: the low bit picks one of the row's two magnitudes,
            // the high bit negates it, and base plus modifier is clamped to 0-255.
            const int i = x * 4 + y;
            const int sub = flip ? (y >= 2) : (x >= 2);
            const int index = (((low >> (i + 16)) & 1) << 1) | ((low >> i) & 1);
            const int magnitude = kETCModifiers[table[sub]][index & 1];
            const int modifier = (index & 2) ? -magnitude : magnitude;
            uint8_t* p = out + y * pitch + x * 4;
            p[0] = Clamp255(base[sub][0] + modifier);
            p[1] = Clamp255(base[sub][1] + modifier);
            p[2] = Clamp255(base[sub][2] + modifier);
            p[3] = 255;
        }
}

// ---- PVRTC

struct PVRColor
{
    int r, g, b, a;  // 5-bit colour, 4-bit alpha
};

PVRColor ColorA(uint32_t c)
{
    // Lower half of the colour word: with bit 15 set the colour is opaque with 5 bits per channel
    // (blue widened from 4); otherwise it is 4-4-3 widened to 5 bits each, with a 3-bit alpha
    // doubled into the 4-bit range.
    if (c & 0x8000)
        return {int((c >> 10) & 31), int((c >> 5) & 31), int(((c >> 1) & 15) << 1 | ((c >> 4) & 1)), 15};
    return {int(((c >> 8) & 15) << 1 | ((c >> 11) & 1)), int(((c >> 4) & 15) << 1 | ((c >> 7) & 1)),
            int(((c >> 1) & 7) << 2 | ((c >> 2) & 3)), int(((c >> 12) & 7) << 1)};
}

PVRColor ColorB(uint32_t c)
{
    // Upper half, same scheme: opaque is 5-5-5, translucent is 4-4-4 widened, with alpha as in
    // ColorA.
    if (c & 0x80000000u)
        return {int((c >> 26) & 31), int((c >> 21) & 31), int((c >> 16) & 31), 15};
    return {int(((c >> 24) & 15) << 1 | ((c >> 27) & 1)), int(((c >> 20) & 15) << 1 | ((c >> 23) & 1)),
            int(((c >> 16) & 15) << 1 | ((c >> 19) & 1)), int(((c >> 28) & 7) << 1)};
}

// Block index in the format's twiddled (Morton) order; a rectangular grid interleaves the bits both
// sides share and appends the rest of the longer side.
uint32_t TwiddleBlock(uint32_t blocksX, uint32_t blocksY, uint32_t x, uint32_t y)
{
    // With blocksX 4 and blocksY 2 one bit is shared: (x=3, y=1) puts y's bit at 0 and x's at 1,
    // then x >> 1 = 1 goes to bit 2, giving index 7.
    const uint32_t minimum = std::min(blocksX, blocksY);
    uint32_t result = 0, bit = 1, shift = 0;
    while (bit < minimum)
    {
        if (y & bit)
            result |= 1u << (2 * shift);
        if (x & bit)
            result |= 1u << (2 * shift + 1);
        bit <<= 1;
        ++shift;
    }
    const uint32_t rest = (blocksX < blocksY ? y : x) >> shift;
    return result | (rest << (2 * shift));
}

void DecodePVRTC(const uint8_t* source, int width, int height, bool twoBit, uint8_t* dst, int dstWidth, int dstHeight)
{
    const int blockW = twoBit ? 8 : 4, blockH = 4;
    // At least two blocks per side. Each block is 8 bytes: the modulation word first, then the
    // colour word.
    const int blocksX = std::max(width / blockW, 2), blocksY = std::max(height / blockH, 2);
    const bool twiddled = IsPowerOfTwo(uint32_t(blocksX)) && IsPowerOfTwo(uint32_t(blocksY));
    auto word = [&](int bx, int by, int which) {
        // Block coordinates wrap around the grid, which the bilinear neighbours at the edges rely
        // on.
        bx = (bx % blocksX + blocksX) % blocksX;
        by = (by % blocksY + blocksY) % blocksY;
        // The twiddled order is a permutation of the grid only for power-of-two block counts;
        // other sizes (not valid PVRTC, but files may claim them) are read row by row.
        const size_t index = twiddled ? TwiddleBlock(blocksX, blocksY, bx, by) : size_t(by) * blocksX + bx;
        const uint8_t* p = source + index * 8 + which * 4;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    };
    const int levelW = blocksX * blockW, levelH = blocksY * blockH;
    const int area = blockW * blockH;
    for (int y = 0; y < std::min(levelH, dstHeight); ++y)
        for (int x = 0; x < std::min(levelW, dstWidth); ++x)
        {
            // Colours are upscaled bilinearly between block centres, wrapping at the edges.
            const int fx = x - blockW / 2 + levelW, fy = y - blockH / 2 + levelH;
            // fx and fy are shifted back by half a block so interpolation runs between block
            // centres; adding levelW and levelH keeps them non-negative, so / and % floor. For 4
            // bits per pixel, x = 0 gives bx0 = blocksX - 1 and wx = 2, so the last and first
            // columns weigh equally.
            const int bx0 = fx / blockW, by0 = fy / blockH;
            const int wx = fx % blockW, wy = fy % blockH;
            int sumA[4] = {0, 0, 0, 0}, sumB[4] = {0, 0, 0, 0};
            for (int n = 0; n < 4; ++n)
            {
                const int dx = n & 1, dy = n >> 1;
                // The four weights always add up to blockW * blockH, the area that the sums are
                // divided by.
                const int weight = (dx ? wx : blockW - wx) * (dy ? wy : blockH - wy);
                const uint32_t colorWord = word(bx0 + dx, by0 + dy, 1);
                const PVRColor a = ColorA(colorWord), b = ColorB(colorWord);
                sumA[0] += a.r * weight, sumA[1] += a.g * weight, sumA[2] += a.b * weight, sumA[3] += a.a * weight;
                sumB[0] += b.r * weight, sumB[1] += b.g * weight, sumB[2] += b.b * weight, sumB[3] += b.a * weight;
            }
            int colorA[4], colorB[4];
            for (int c = 0; c < 3; ++c)
            {
                // Multiplying by 8.25 and dividing by the area widens the 5-bit average to 8 bits:
                // 31 everywhere in a 4x4 grid gives sum 496 and (3968 + 124) / 16 = 255. The 4-bit
                // alpha is scaled by 17.
                colorA[c] = (sumA[c] * 8 + sumA[c] / 4) / area;
                colorB[c] = (sumB[c] * 8 + sumB[c] / 4) / area;
            }
            colorA[3] = sumA[3] * 17 / area;
            colorB[3] = sumB[3] * 17 / area;

            // Modulation of this pixel's own block.
            const int bx = x / blockW, by = y / blockH, px = x % blockW, py = y % blockH;
            const uint32_t modulation = word(bx, by, 0);
            // The mode bit comes from the colour word of the pixel's own block, not from the
            // interpolated neighbours.
            const bool modeFlag = (word(bx, by, 1) & 1) != 0;
            int weight8 = 0;
            bool punchThrough = false;
            if (!twoBit)
            {
                // Two bits per pixel, row-major. Weights are in eighths of colour B: the standard
                // mode uses 0, 3, 5 and 8; the other mode uses 0, 4, 4 and 8, and its third code
                // also makes the pixel fully transparent.
                const int bits = (modulation >> (2 * (py * 4 + px))) & 3;
                static const int kStandard[4] = {0, 3, 5, 8};
                if (!modeFlag)
                    weight8 = kStandard[bits];
                else
                {
                    weight8 = bits == 0 ? 0 : (bits == 3 ? 8 : 4);
                    punchThrough = bits == 2;
                }
            }
            else if (!modeFlag)
                weight8 = ((modulation >> (py * 8 + px)) & 1) ? 8 : 0;
            else
            {
                // Two-bit values on a checkerboard; the pixels between take their neighbours' mean.
                static const int kValues[4] = {0, 3, 5, 8};
                // stored clamps to the block, then moves a position that is off the checkerboard
                // one step sideways onto it; the 16 stored values are two bits each in (sy * 8 +
                // sx) / 2 order.
                auto stored = [&](int sx, int sy) {
                    sx = std::clamp(sx, 0, 7);
                    sy = std::clamp(sy, 0, 3);
                    if (((sx + sy) & 1) != 0)
                        sx = sx > 0 ? sx - 1 : sx + 1;
                    const int slot = (sy * 8 + sx) / 2;
                    return kValues[(modulation >> (2 * slot)) & 3];
                };
                // Pixels off the checkerboard average their four neighbours and round to nearest:
                // 3, 5, 5 and 8 give (21 + 2) / 4 = 5.
                if (((px + py) & 1) == 0)
                    weight8 = stored(px, py);
                else
                    weight8 = (stored(px - 1, py) + stored(px + 1, py) + stored(px, py - 1) + stored(px, py + 1) + 2) / 4;
            }
            uint8_t* p = dst + (size_t(y) * dstWidth + x) * 4;
            // Linear blend from A to B by weight8 / 8 in every channel, alpha included.
            for (int c = 0; c < 4; ++c)
                p[c] = Clamp255((colorA[c] * (8 - weight8) + colorB[c] * weight8) / 8);
            if (punchThrough)
                p[3] = 0;
        }
}
} // namespace

void DecodeDXTBlockRow(int format, const uint8_t* blocks, int count, uint8_t* destination, int destinationPitch)
{
    // Each block moves 4 pixels of 4 bytes, 16 bytes along the row; the caller's pitch separates
    // the four pixel rows.
    const int blockBytes = format == kTexFormatDXT1 ? 8 : 16;
    for (int i = 0; i < count; ++i)
        DecodeDXTBlock(format, blocks + size_t(i) * blockBytes, destination + i * 16, destinationPitch);
}

bool DecompressNativeTextureFormat(int format, int width, int height, const uint8_t* source, int destinationWidth,
                                   int destinationHeight, uint8_t* destination)
{
    // Only the native compressed range and DXT pass. Any other format, or a missing or empty
    // destination, returns false before anything is written.
    const bool known = (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatATC_RGBA8) ||
                       IsCompressedDXTTextureFormat(format);
    if (!known || !destination || destinationWidth <= 0 || destinationHeight <= 0)
        return false;
    // Whatever the level does not reach stays defined.
    std::memset(destination, 0, size_t(destinationWidth) * destinationHeight * 4);
    // A missing source or an empty level still leaves the destination zeroed.
    if (!source || width <= 0 || height <= 0)
        return false;
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatDXT3:
    case kTexFormatDXT5:
        DecodeBlockGrid(width, height, format == kTexFormatDXT1 ? 8 : 16, source, destinationWidth,
                        destinationHeight, destination,
                        [format](const uint8_t* b, uint8_t* out, int pitch) { DecodeDXTBlock(format, b, out, pitch); });
        return true;
    case kTexFormatETC_RGB4:
    {
        // The level's size rule gives fewer bytes than whole blocks for sides that are not
        // multiples of 4: decode only the blocks the level holds.
        const uint32_t levelBytes = CalculateImageSize(width, height, format);
        // For 6x6 the level holds (6 * 4 * 6 + 7) / 8 = 18 bytes, so 2 whole blocks: rows = min(2,
        // 3 / 2) = 1, and only the top row of 2 blocks is decoded.
        const int blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
        const uint32_t available = levelBytes / 8;
        const int rows = int(std::min<uint32_t>(uint32_t(blocksY), (available + blocksX - 1) / blocksX));
        uint8_t pixels[64];
        for (int by = 0; by < rows; ++by)
            for (int bx = 0; bx < blocksX; ++bx)
            {
                if (uint32_t(by) * blocksX + bx >= available)
                    break;
                DecodeETC1Block(source + (size_t(by) * blocksX + bx) * 8, pixels, 16);
                for (int y = 0; y < 4 && by * 4 + y < destinationHeight; ++y)
                {
                    const int columns = std::min(4, destinationWidth - bx * 4);
                    if (columns > 0)
                        std::memcpy(destination + (size_t(by * 4 + y) * destinationWidth + bx * 4) * 4,
                                    pixels + y * 16, size_t(columns) * 4);
                }
            }
        return true;
    }
    case kTexFormatPVRTC_RGB2:
    case kTexFormatPVRTC_RGBA2:
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4:
        // The 2-bit-per-pixel path is chosen by enum order: formats up to PVRTC_RGBA2 take it.
        DecodePVRTC(source, width, height, format <= kTexFormatPVRTC_RGBA2, destination, destinationWidth,
                    destinationHeight);
        return true;
    default:
        // ATC: no decoder; the zeroed destination stands.
        return false;
    }
}
