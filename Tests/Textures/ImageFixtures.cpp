/*
 * Builds small PNG and JPEG images in memory for the image tests. WritePNG drives libpng through a
 * write callback that appends to a vector, and can add a palette and transparency entries. JPEG
 * encodes through libjpeg's memory destination, then copies the result out and frees libjpeg's
 * buffer.
 */
#include "Tests/Textures/ImageFixtures.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <png.h>

namespace Fixtures
{
namespace
{
void Append(png_structp png, png_bytep data, png_size_t length)
{
    // The io pointer is the vector that WritePNG passed to png_set_write_fn.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// The output is a vector in memory, so there is nothing to flush.
void NoFlush(png_structp) {}

std::vector<uint8_t> WritePNG(int width, int height, int depth, int colorType, bool interlaced,
                              const std::vector<std::vector<uint8_t>>& rows, const png_color* palette = nullptr,
                              int paletteSize = 0, const png_byte* trns = nullptr, int trnsCount = 0)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp back here; the structs are freed and an empty vector is
    // returned.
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
    // png_write_image writes all rows, including the Adam7 passes when interlacing is on.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}
} // namespace

std::vector<uint8_t> PalettePNGWithTransparency()
{
    const png_color palette[2] = {{255, 0, 0}, {0, 0, 255}};
    // Only index 0 gets a transparency entry (alpha 0), so index 1 stays opaque.
    const png_byte trns[1] = {0};
    return WritePNG(2, 1, 8, PNG_COLOR_TYPE_PALETTE, false, {{0, 1}}, palette, 2, trns, 1);
}

std::vector<uint8_t> Grey16PNG(bool interlaced)
{
    std::vector<std::vector<uint8_t>> rows(8, std::vector<uint8_t>(16));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            // Each 16-bit sample is stored big-endian. For example x = 3, y = 0 gives 0x30FF,
            // stored as 0x30 then 0xFF.
            const int value = 0x1000 * ((x + y) % 8) + 0xFF;
            rows[y][x * 2] = uint8_t(value >> 8);
            rows[y][x * 2 + 1] = uint8_t(value);
        }
    return WritePNG(8, 8, 16, PNG_COLOR_TYPE_GRAY, interlaced, rows);
}

std::vector<uint8_t> JPEG(int width, int height, int components)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(width) * components);
    while (info.next_scanline < info.image_height)
    {
        // The first half of the rows, counted from the top, are red and the rest blue.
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
    // The buffer was allocated by jpeg_mem_dest, so it is freed with free after the copy.
    std::free(buffer);
    return out;
}
} // namespace Fixtures
