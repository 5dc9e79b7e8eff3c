/*
 * Builds test images in memory. A shared PNG writer wraps libpng with a write callback that
 * appends to a vector, and each public fixture fills its rows for one format before calling it.
 * PNGHeaderOnly and PatchJPEGSize start from real encoded output and edit bytes in place, and
 * PNGHeaderOnly recomputes each CRC that PNG checks. JPEG uses libjpeg's memory destination, whose
 * buffer is copied into a vector and then freed. On a libpng error the PNG writers jump back
 * through setjmp and return an empty vector.
 */
#include "Tests/Support/ImageFixtures.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace Fixtures
{
namespace
{
void Append(png_structp png, png_bytep data, png_size_t length)
{
    // The io pointer is the vector registered by png_set_write_fn, so each block libpng emits is
    // appended in order.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Everything already lands in the vector, so a flush has nothing to push.
void NoFlush(png_structp) {}

// Rows must already be packed for the given depth and colour type, one entry per image row;
// palette and tRNS are attached only when a pointer is given.
std::vector<uint8_t> WritePNG(int width, int height, int depth, int colorType, bool interlaced,
                              const std::vector<std::vector<uint8_t>>& rows, const png_color* palette = nullptr,
                              int paletteSize = 0, const png_byte* trns = nullptr, int trnsCount = 0)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp back to here; the structs are freed and an empty vector is
    // returned, so callers treat empty as failure.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, Append, NoFlush);
    png_set_IHDR(png, info, width, height, depth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (palette)
        png_set_PLTE(png, info, palette, paletteSize);
    if (trns)
        png_set_tRNS(png, info, trns, trnsCount, nullptr);
    png_write_info(png, info);
    std::vector<png_bytep> pointers;
    for (const auto& row : rows)
        pointers.push_back(const_cast<png_bytep>(row.data()));
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}
} // namespace

std::vector<uint8_t> PalettePNGWithTransparency()
{
    const png_color palette[2] = {{255, 0, 0}, {0, 0, 255}};
    const png_byte trns[1] = {0};
    // Row {0, 1} makes pixel 0 use entry 0, red made fully transparent by the single tRNS value,
    // and pixel 1 use entry 1, blue and opaque because tRNS has no value for it.
    return WritePNG(2, 1, 8, PNG_COLOR_TYPE_PALETTE, false, {{0, 1}}, palette, 2, trns, 1);
}

std::vector<uint8_t> Grey16PNG(bool interlaced)
{
    std::vector<std::vector<uint8_t>> rows(8, std::vector<uint8_t>(16));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            // Example: x=3, y=2 gives 0x1000*5 + 0xFF = 0x50FF, stored as 0x50 then 0xFF because
            // PNG samples are big-endian; the largest value is 0x70FF, so it always fits in 16
            // bits.
            const int value = 0x1000 * ((x + y) % 8) + 0xFF;
            rows[y][x * 2] = uint8_t(value >> 8);
            rows[y][x * 2 + 1] = uint8_t(value);
        }
    return WritePNG(8, 8, 16, PNG_COLOR_TYPE_GRAY, interlaced, rows);
}

std::vector<uint8_t> GammaPNG()
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, Append, NoFlush);
    png_set_IHDR(png, info, 4, 4, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_gAMA(png, info, 1.0 / 2.2);
    png_write_info(png, info);
    // Four pixels of three bytes each make a 12-byte row.
    std::vector<uint8_t> row(12, 0x80);
    for (int y = 0; y < 4; ++y)
        png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> PNGHeaderOnly(uint32_t width, uint32_t height)
{
    // Any valid PNG works as the source, since only its signature and IHDR survive the resize.
    std::vector<uint8_t> png = Grey16PNG(false);
    // Signature (8), IHDR length and type (8), then width and height big-endian; the CRC follows
    // the 13 data bytes and is recomputed so libpng reads the header as sound.
    png.resize(8 + 8 + 13 + 4);
    // Width goes at offset 16 and height at 20, most significant byte first.
    for (int i = 0; i < 4; ++i)
    {
        png[16 + i] = uint8_t(width >> (24 - 8 * i));
        png[20 + i] = uint8_t(height >> (24 - 8 * i));
    }
    // The CRC covers the chunk type at offset 12 and the 13 data bytes, but not the length field.
    const uLong crc = crc32(crc32(0, nullptr, 0), png.data() + 12, 4 + 13);
    for (int i = 0; i < 4; ++i)
        png[29 + i] = uint8_t(crc >> (24 - 8 * i));
    // An empty IDAT ends the header part that libpng reads before any pixel.
    const uint8_t idat[12] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0, 0, 0, 0};
    png.insert(png.end(), idat, idat + 12);
    // An empty chunk's CRC covers only its 4-byte type; it overwrites the zero placeholder in the
    // last four bytes.
    const uLong idatCrc = crc32(crc32(0, nullptr, 0), idat + 4, 4);
    for (int i = 0; i < 4; ++i)
        png[png.size() - 4 + i] = uint8_t(idatCrc >> (24 - 8 * i));
    return png;
}

std::vector<uint8_t> PatchJPEGSize(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height)
{
    // Walk the marker segments to the frame header (baseline C0 or progressive C2): length (2),
    // precision (1), height (2), width (2).
    size_t at = 2;
    // Scanning starts after the 2-byte start marker, and the bound keeps at + 8 inside the buffer
    // before the size bytes are written. A byte other than 0xFF, or running off the end, returns
    // an empty vector.
    while (at + 9 < jpeg.size() && jpeg[at] == 0xFF)
    {
        const uint8_t marker = jpeg[at + 1];
        if (marker == 0xC0 || marker == 0xC2)
        {
            jpeg[at + 5] = uint8_t(height >> 8);
            jpeg[at + 6] = uint8_t(height);
            jpeg[at + 7] = uint8_t(width >> 8);
            jpeg[at + 8] = uint8_t(width);
            return jpeg;
        }
        // A segment length counts its own two bytes but not the marker, hence 2 + length; for
        // example, a length of 16 at offset 2 moves on to offset 20.
        at += 2 + ((size_t(jpeg[at + 2]) << 8) | jpeg[at + 3]);
    }
    return {};
}

std::vector<uint8_t> JPEG(int width, int height, int components, bool progressive)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // jpeg_mem_dest allocates and grows this buffer and sets size when compression finishes; it is
    // copied out and released with free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    // Any component count other than 3 is given the greyscale colour space.
    info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    // TRUE limits the quantization tables to baseline values.
    jpeg_set_quality(&info, 95, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(width) * components);
    while (info.next_scanline < info.image_height)
    {
        // Example: height 5 gives a half of 2, so rows 0 and 1 are red and rows 2 to 4 are blue.
        const bool top = info.next_scanline < info.image_height / 2;
        for (int x = 0; x < width; ++x)
        {
            if (components == 3)
            {
                row[x * 3] = top ? 255 : 0;
                row[x * 3 + 1] = 0;
                row[x * 3 + 2] = top ? 0 : 255;
            }
            else
                row[x] = uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}
} // namespace Fixtures
