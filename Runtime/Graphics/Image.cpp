/*
 * Describes, converts and copies raw pixel memory. ImageReference holds width, height, row pitch,
 * format and a data pointer; ImageView describes memory it does not own, while Image allocates its
 * own with malloc and frees it in its destructor. Blits and flips go through the Imaging kit,
 * which gets each reference as an Imaging::Surface with channel masks for its format. The
 * remaining functions build mip chains, copy compressed blocks, and read or write rectangles of
 * pixels as float colours.
 */
#include "Runtime/Graphics/Image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Kits/Imaging/ImagingSurface.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

// Keeps the data pointer only for positive sizes and a format with a plain pixel layout; otherwise
// the pointer is null while the other fields still hold the given values.
void ImageReference::Describe(int width, int height, int rowBytes, int format, uint8_t* data)
{
    m_Width = width;
    m_Height = height;
    m_RowBytes = rowBytes;
    m_Format = format;
    m_Image = (width > 0 && height > 0 && IsImageLayoutFormat(format)) ? data : nullptr;
}

ImageView::ImageView(int width, int height, int rowBytes, int format, void* data)
{
    Describe(width, height, rowBytes, format, static_cast<uint8_t*>(data));
}

// Returns null for sizes or formats that Describe would reject anyway. The buffer is one pixel
// larger than width * height * bpp.
static uint8_t* AllocateImageMemory(int width, int height, int format)
{
    if (width <= 0 || height <= 0 || !IsImageLayoutFormat(format))
        return nullptr;
    const size_t bpp = size_t(BytesPerPixelOfFormat(format));
    return static_cast<uint8_t*>(std::malloc(bpp + size_t(width) * size_t(height) * bpp));
}

Image::Image(int width, int height, int format)
{
    Describe(width, height, GetRowBytesFromWidthAndFormat(width, format), format,
             AllocateImageMemory(width, height, format));
}

Image::~Image()
{
    std::free(m_Image);
}

// The same size and format return at once. Otherwise the old pixels are blitted into a new buffer
// with blitMode, the old buffer is freed and the new one is adopted; the blit must come before the
// free because it reads from this image.
void Image::Reformat(int width, int height, int format, int blitMode)
{
    if (width == m_Width && height == m_Height && format == m_Format)
        return;
    uint8_t* memory = AllocateImageMemory(width, height, format);
    ImageView target(width, height, GetRowBytesFromWidthAndFormat(width, format), format, memory);
    BlitImage(target, *this, blitMode);
    std::free(m_Image);
    Describe(width, height, target.GetRowBytes(), format, memory);
}

// Gives the channel masks of each format in the layout Imaging expects; the float format is
// flagged as float and has no masks.
static Imaging::PixelFormat PixelFormatOf(int format)
{
    Imaging::PixelFormat f;
    switch (format)
    {
    case kTexFormatAlpha8: f = {8, 0, 0, 0, 0xFF, false}; break;
    case kTexFormatARGB4444: f = {16, 0x0F00, 0x00F0, 0x000F, 0xF000, false}; break;
    case kTexFormatRGB24:
    case kTexFormatBGR24: f = {24, 0x0000FF, 0x00FF00, 0xFF0000, 0, false}; break;
    case kTexFormatRGBA32: f = {32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000u, false}; break;
    case kTexFormatARGB32: f = {32, 0x0000FF00, 0x00FF0000, 0xFF000000u, 0x000000FF, false}; break;
    case kTexFormatARGBFloat: f = {128, 0, 0, 0, 0, true}; break;
    case kTexFormatRGB565: f = {16, 0xF800, 0x07E0, 0x001F, 0, false}; break;
    default: break;
    }
    return f;
}

static Imaging::Surface SurfaceOf(const ImageReference& image)
{
    Imaging::Surface s;
    s.width = image.GetWidth();
    s.height = image.GetHeight();
    s.pitch = image.GetRowBytes();
    s.data = image.GetImageData();
    s.format = PixelFormatOf(image.GetFormat());
    return s;
}

void BlitImage(const ImageReference& destination, const ImageReference& source, int mode)
{
    // Returns without work when either side is empty, and refuses float images with an error.
    if (destination.IsEmpty() || source.IsEmpty())
        return;
    if (source.GetFormat() == kTexFormatARGBFloat || destination.GetFormat() == kTexFormatARGBFloat)
    {
        ErrorString("Floating-point images cannot be blitted");
        return;
    }
    Imaging::Blit(SurfaceOf(destination), SurfaceOf(source), static_cast<Imaging::ScaleMode>(mode));
}

void FlipImageVertically(const ImageReference& image)
{
    if (!image.IsEmpty())
        Imaging::FlipVertical(SurfaceOf(image));
}

// Returns a view into the same memory with the parent's row pitch, so writes through it change the
// parent. The rectangle is clamped: on a 100 x 50 image, x = 90 with width 20 gives width 10, and
// x = -5 becomes 0. An empty image gives a 0 x 0 view with null data.
ImageView SubRect(const ImageReference& image, int x, int y, int width, int height)
{
    if (image.IsEmpty())
        return ImageView(0, 0, 0, image.GetFormat(), nullptr);
    x = std::clamp(x, 0, image.GetWidth());
    y = std::clamp(y, 0, image.GetHeight());
    width = std::max(0, std::min(width, image.GetWidth() - x));
    height = std::max(0, std::min(height, image.GetHeight() - y));
    const int bpp = BytesPerPixelOfFormat(image.GetFormat());
    return ImageView(width, height, image.GetRowBytes(), image.GetFormat(),
                     image.GetRowPtr(y) + int64_t(x) * bpp);
}

// Fills the unused right and bottom parts by repeating edge pixels. Rows are padded first, so the
// last used row already holds its padding when it is copied downward. Example: with 3 x 2 used in
// a 4 x 4 image, column 3 of rows 0 and 1 copies column 2, then rows 2 and 3 copy row 1.
void PadImageEdges(const ImageReference& image, int usedWidth, int usedHeight)
{
    if (image.IsEmpty() || usedWidth <= 0 || usedHeight <= 0)
        return;
    usedWidth = std::min(usedWidth, image.GetWidth());
    usedHeight = std::min(usedHeight, image.GetHeight());
    const int bpp = BytesPerPixelOfFormat(image.GetFormat());
    const int width = image.GetWidth();
    for (int y = 0; y < usedHeight; ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        const uint8_t* last = row + (usedWidth - 1) * bpp;
        for (int x = usedWidth; x < width; ++x)
            std::memcpy(row + x * bpp, last, bpp);
    }
    const uint8_t* lastRow = image.GetRowPtr(usedHeight - 1);
    for (int y = usedHeight; y < image.GetHeight(); ++y)
        std::memcpy(image.GetRowPtr(y), lastRow, size_t(width) * bpp);
}

// Levels lie back to back in data: each next level starts width * height * depth * bytesPerPixel
// bytes after the current one and is filled by a bilinear blit from it. Sides halve down to 1: 8 x
// 4 gives 4 x 2, then 2 x 1, then 1 x 1. The buffer must already be large enough for every level
// MipLevelCount reports.
void BuildMipLevels(uint8_t* data, int width, int height, int depth, int bytesPerPixel, int format)
{
    const int levels = MipLevelCount(width, height, depth);
    for (int level = 0; level + 1 < levels; ++level)
    {
        const int nextWidth = std::max(1, width / 2), nextHeight = std::max(1, height / 2);
        uint8_t* next = data + size_t(width) * height * depth * bytesPerPixel;
        ImageView current(width, height, width * bytesPerPixel, format, data);
        ImageView lower(nextWidth, nextHeight, nextWidth * bytesPerPixel, format, next);
        BlitImage(lower, current, kImageBlitBilinear);
        data = next;
        width = nextWidth;
        height = nextHeight;
    }
}

void CopyBlocksWithPadding(int format, const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination,
                           int destinationWidth, int destinationHeight, bool zeroFill)
{
    int srcColumns, srcRows, dstColumns, dstRows, blockBytes;
    // For tiled formats the block counts are the padded size divided by the size of one tile, at
    // 32 bytes per block.
    if (format >= kTexFormatFirstTiled && format <= kTexFormatLastTiled)
    {
        int w, h, dw, dh;
        TiledBlockSize(format, sourceWidth, sourceHeight, w, h);
        TiledBlockSize(format, destinationWidth, destinationHeight, dw, dh);
        int tileW, tileH;
        TiledBlockSize(format, 1, 1, tileW, tileH);
        srcColumns = w / tileW, srcRows = h / tileH, dstColumns = dw / tileW, dstRows = dh / tileH;
        blockBytes = 32;
    }
    else
    {
        // For 4 x 4 block formats a block is 8 bytes for the three listed formats and 16 for the
        // rest. Sides round up: a 10 x 6 source is 3 x 2 blocks.
        blockBytes = (format == kTexFormatDXT1 || format == kTexFormatETC_RGB4 || format == kTexFormatATC_RGB4) ? 8 : 16;
        // PVRTC data is twiddled, not rows of 4x4 blocks: copy it in whole 8-byte blocks.
        if (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4)
            blockBytes = 8;
        srcColumns = (sourceWidth + 3) / 4, srcRows = (sourceHeight + 3) / 4;
        dstColumns = (destinationWidth + 3) / 4, dstRows = (destinationHeight + 3) / 4;
    }
    // Only the overlap is copied. From 3 x 2 source blocks into 4 x 4 destination blocks, two rows
    // of three blocks are copied, and each destination row is dstColumns * blockBytes wide.
    const int columns = std::min(srcColumns, dstColumns);
    const int rows = std::min(srcRows, dstRows);
    const size_t dstRowBytes = size_t(dstColumns) * blockBytes;
    // Some formats store less than whole blocks for sides that are not multiples of four (ETC
    // at four bits a pixel): nothing past the source's own size is read, the rest is zero.
    const size_t sourceBytes = CalculateImageSize(sourceWidth, sourceHeight, format);
    for (int r = 0; r < rows; ++r)
    {
        uint8_t* dst = destination + r * dstRowBytes;
        const size_t rowStart = size_t(r) * srcColumns * blockBytes;
        const size_t wanted = size_t(columns) * blockBytes;
        // Reading stops at sourceBytes; the part of the wanted span past it is zeroed whether or
        // not zeroFill is set.
        const size_t copied = rowStart >= sourceBytes ? 0 : std::min(wanted, sourceBytes - rowStart);
        std::memcpy(dst, source + rowStart, copied);
        std::memset(dst + copied, 0, wanted - copied);
        // zeroFill also clears the destination columns and rows past the copied overlap; without
        // it they keep their contents.
        if (zeroFill)
            std::memset(dst + wanted, 0, dstRowBytes - wanted);
    }
    if (zeroFill)
        for (int r = rows; r < dstRows; ++r)
            std::memset(destination + r * dstRowBytes, 0, dstRowBytes);
}

// Clamps to [0, 1] and rounds half up: 0.5 gives 127.5 + 0.5 = 128.
static uint8_t ToByte(float value)
{
    value = std::clamp(value, 0.0f, 1.0f);
    return uint8_t(value * 255.0f + 0.5f);
}

// One pixel of a four-byte format (alpha first when alphaFirst) to float colour and back. Scripts
// move whole pictures through these, so all four channels go at once where the processor can; the
// results are those of the one-channel forms (the same division and rounding per channel; a NaN
// channel, undefined for the one-channel form, gives 0).
template<bool alphaFirst>
inline void ReadFourBytes(ColorRGBAf& c, const uint8_t* p)
{
#if defined(__SSE2__)
    // The four bytes are loaded as one little-endian word; for alpha-first bytes a, r, g, b,
    // rotating right by 8 yields r, g, b, a in memory order.
    uint32_t word;
    std::memcpy(&word, p, 4);
    if (alphaFirst)
        word = (word >> 8) | (word << 24);
    const __m128i zero = _mm_setzero_si128();
    // The bytes widen to 16 and then 32 bits against zero, convert to floats and are divided by
    // 255; the four results are stored from c.r onward, which relies on r, g, b and a lying next
    // to each other.
    const __m128i bytes = _mm_cvtsi32_si128(int(word));
    const __m128i ints = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
    _mm_storeu_ps(&c.r, _mm_div_ps(_mm_cvtepi32_ps(ints), _mm_set1_ps(255.0f)));
#else
    if (alphaFirst)
        c.SetFromColorRGBA8(p[1], p[2], p[3], p[0]);
    else
        c.SetFromColorRGBA8(p[0], p[1], p[2], p[3]);
#endif
}

template<bool alphaFirst>
inline void WriteFourBytes(uint8_t* p, const ColorRGBAf& c)
{
#if defined(__SSE2__)
    __m128 v = _mm_loadu_ps(&c.r);
    // Clamping before scaling keeps each channel within 0..255, and adding 0.5 before truncating
    // rounds half up as ToByte does. Example: (1, 0.5, 0, 0.25) becomes 255, 128, 0, 64.
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    v = _mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f));
    const __m128i ints = _mm_cvttps_epi32(v);
    // Two saturating packs narrow the 32-bit lanes to bytes in the low word. For alpha-first,
    // rotating left moves alpha to the first byte, so the example is stored as 64, 255, 128, 0.
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(ints, ints), _mm_setzero_si128());
    uint32_t word = uint32_t(_mm_cvtsi128_si32(bytes));
    if (alphaFirst)
        word = (word << 8) | (word >> 24);
    std::memcpy(p, &word, 4);
#else
    const uint8_t r = ToByte(c.r), g = ToByte(c.g), b = ToByte(c.b), a = ToByte(c.a);
    if (alphaFirst)
        p[0] = a, p[1] = r, p[2] = g, p[3] = b;
    else
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
#endif
}

bool ReadImageBlock(const uint8_t* data, int width, int height, int format, int x, int y, int blockWidth,
                    int blockHeight, ColorRGBAf* colors)
{
    if (blockWidth < 1 || blockHeight < 1)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    // Sums in 64 bits: a huge x plus a width must not wrap round into range.
    std::string message;
    if (x < 0)
        message = FormatString("Texture rectangle is out of bounds (%d < 0)", x);
    if (y < 0)
        message = FormatString("Texture rectangle is out of bounds (%d < 0)", y);
    if (int64_t(x) + blockWidth > width)
        message = FormatString("Texture rectangle is out of bounds (%d + %d > %d)", x, blockWidth, width);
    if (int64_t(y) + blockHeight > height)
        message = FormatString("Texture rectangle is out of bounds (%d + %d > %d)", y, blockHeight, height);
    if (!message.empty())
    {
        ErrorString(message);
        return false;
    }

    if (IsCompressedDXTTextureFormat(format))
    {
        // Widens the rectangle to whole 4 x 4 blocks. x = 5 with width 6 gives x0 = 4 and x1 = (5
        // + 6 + 3) & ~3 = 12, so 8 columns; y = 2 with height 3 gives rows 0 to 8. That needs 8 *
        // 8 * 4 = 256 bytes, which fits the stack buffer.
        const int x0 = x & ~3, y0 = y & ~3;
        const int x1 = (x + blockWidth + 3) & ~3, y1 = (y + blockHeight + 3) & ~3;
        const int bufferWidth = x1 - x0, bufferHeight = y1 - y0;
        const size_t bytes = size_t(bufferWidth) * bufferHeight * 4;
        uint8_t stackBuffer[2000];
        std::vector<uint8_t> heapBuffer;
        uint8_t* buffer = stackBuffer;
        // Buffers of 2000 bytes or more move to the heap.
        if (bytes >= sizeof stackBuffer)
        {
            heapBuffer.resize(bytes);
            buffer = heapBuffer.data();
        }
        const int blockBytes = format == kTexFormatDXT1 ? 8 : 16;
        const int blocksPerRow = (width + 3) / 4;
        for (int strip = y0; strip < y1; strip += 4)
        {
            // Each strip is one row of blocks. The offset skips strip / 4 full block rows of
            // (width + 3) / 4 blocks each, then x0 / 4 blocks. Decoded RGBA8 goes into the buffer
            // at a pitch of bufferWidth * 4.
            const uint8_t* blocks = data + (size_t(strip / 4) * blocksPerRow + x0 / 4) * blockBytes;
            DecodeDXTBlockRow(format, blocks, bufferWidth / 4, buffer + size_t(strip - y0) * bufferWidth * 4,
                              bufferWidth * 4);
        }
        // Only the requested rectangle is copied out, in row-major order, from its offset inside
        // the widened buffer.
        for (int row = 0; row < blockHeight; ++row)
        {
            const uint8_t* p = buffer + (size_t(y - y0 + row) * bufferWidth + (x - x0)) * 4;
            for (int col = 0; col < blockWidth; ++col, p += 4)
                (colors++)->SetFromColorRGBA8(p[0], p[1], p[2], p[3]);
        }
        return true;
    }

    const int bpp = BytesPerPixelOfFormat(format);
    if (format != kTexFormatARGB32 && format != kTexFormatRGBA32 && format != kTexFormatRGB24 &&
        format != kTexFormatAlpha8)
    {
        ErrorString("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or DXT");
        return false;
    }
    // One loop per format, so each pixel's conversion runs without a branch.
    auto eachPixel = [&](auto convert) {
        for (int row = 0; row < blockHeight; ++row)
        {
            // Source rows are taken as packed: the pitch is width * bpp with no padding.
            const uint8_t* p = data + (size_t(y + row) * width + x) * bpp;
            for (int col = 0; col < blockWidth; ++col, p += bpp)
                convert(*colors++, p);
        }
    };
    switch (format)
    {
    case kTexFormatARGB32:
        eachPixel([](ColorRGBAf& c, const uint8_t* p) { ReadFourBytes<true>(c, p); });
        break;
    case kTexFormatRGBA32:
        eachPixel([](ColorRGBAf& c, const uint8_t* p) { ReadFourBytes<false>(c, p); });
        break;
    case kTexFormatRGB24:
        eachPixel([](ColorRGBAf& c, const uint8_t* p) { c.SetFromColorRGBA8(p[0], p[1], p[2], 255); });
        break;
    // Alpha8 is the remaining case: the colour is white with the byte as alpha. RGB24 above gets
    // alpha 255.
    default: eachPixel([](ColorRGBAf& c, const uint8_t* p) { c.SetFromColorRGBA8(255, 255, 255, p[0]); }); break;
    }
    return true;
}

bool WriteImageBlock(uint8_t* data, int width, int height, int format, int x, int y, int blockWidth, int blockHeight,
                     int arraySize, const ColorRGBAf* colors)
{
    static const char* kUnsupported = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24 or Alpha8";
    // Compressed formats are refused before any other check.
    if (IsCompressedTextureFormat(format))
    {
        ErrorString(kUnsupported);
        return false;
    }
    if (blockWidth < 1 || blockHeight < 1)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    const int64_t count = int64_t(blockWidth) * blockHeight;
    // count is formed in 64 bits and capped first, so width * height cannot overflow before it is
    // compared with arraySize.
    if (count > INT32_MAX || arraySize < count)
    {
        ErrorString("Array size must be at least width*height");
        return false;
    }
    if (x < 0 || y < 0 || int64_t(x) + blockWidth > width || int64_t(y) + blockHeight > height)
    {
        ErrorString("Texture rectangle is out of bounds");
        return false;
    }
    if (format != kTexFormatARGB32 && format != kTexFormatRGBA32 && format != kTexFormatRGB24 &&
        format != kTexFormatAlpha8)
    {
        ErrorString(kUnsupported);
        return false;
    }
    const int bpp = BytesPerPixelOfFormat(format);
    auto eachPixel = [&](auto convert) {
        for (int row = 0; row < blockHeight; ++row)
        {
            uint8_t* p = data + (size_t(y + row) * width + x) * bpp;
            for (int col = 0; col < blockWidth; ++col, p += bpp)
                convert(p, *colors++);
        }
    };
    // colors is consumed in row-major order, blockWidth per row. RGB24 drops alpha and Alpha8
    // keeps only alpha.
    switch (format)
    {
    case kTexFormatARGB32: eachPixel([](uint8_t* p, const ColorRGBAf& c) { WriteFourBytes<true>(p, c); }); break;
    case kTexFormatRGBA32: eachPixel([](uint8_t* p, const ColorRGBAf& c) { WriteFourBytes<false>(p, c); }); break;
    case kTexFormatRGB24:
        eachPixel([](uint8_t* p, const ColorRGBAf& c) { p[0] = ToByte(c.r), p[1] = ToByte(c.g), p[2] = ToByte(c.b); });
        break;
    default: eachPixel([](uint8_t* p, const ColorRGBAf& c) { p[0] = ToByte(c.a); }); break;
    }
    return true;
}
