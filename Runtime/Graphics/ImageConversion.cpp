/*
 * Turns PNG and JPEG bytes into a texture's level 0 or a plain RGBA buffer, and encodes images to
 * PNG and RGB rows to JPEG. The public functions set up the library state on the stack and hand it
 * to a worker in the anonymous namespace. The worker sets the longjmp point, drives libpng or
 * libjpeg, and destroys that state on every way out. The decoders take their destination only
 * after the header gives the size, so a refused size costs no pixel memory. Rows are flipped on
 * the way in and on the way out, so textures stay bottom row first while files stay top row first.
 */
#include "Runtime/Graphics/ImageConversion.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <png.h>

#include "Kits/Host/HostFiles.h"
#include "Runtime/GfxDevice/JpegMemorySource.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Utilities/LogAssert.h"

#define W 0xFF, 0xFF, 0xFF
#define R 0xFF, 0x00, 0x00
const uint8_t kErrorPictureRGB24[192] = {
    W, W, W, R, R, W, W, W,  // row 0 (the bottom)
    W, W, W, R, R, W, W, W,
    W, W, W, W, W, W, W, W,
    W, W, W, R, R, W, W, W,
    W, W, W, W, R, R, W, W,
    W, R, R, W, W, R, R, W,
    W, R, R, W, W, R, R, W,
    W, W, R, R, R, R, W, W,  // row 7 (the top)
};
#undef W
#undef R

// Both libraries report errors by longjmp. The functions that set the jump points hold only plain
// values, so nothing with a destructor is ever skipped; memory they take lives in the contexts.

namespace
{
// ---- JPEG

struct JPEGErrorManager
{
    // Must stay the first member: JPEGErrorExit and the workers cast the library's jpeg_error_mgr
    // pointer back to the whole JPEGErrorManager.
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// Installed as error_exit, so a libjpeg failure jumps back to the setjmp in DecodeJPEG or
// EncodeJPEG instead of ending the program.
void JPEGErrorExit(j_common_ptr info)
{
    // libjpeg's own message first, then back to the decoder.
    (*info->err->output_message)(info);
    longjmp(reinterpret_cast<JPEGErrorManager*>(info->err)->jump, 1);
}

// The texture's level 0 as the destination of a decode, after re-initialising it when needed.
uint8_t* PrepareTexture(Texture2D& texture, int width, int height, int format)
{
    // Storage is kept when size and format already match and level 0 exists; for example, a
    // 256x256 ARGB32 texture that receives a 256x256 PNG is reused as it is.
    if (texture.GetDataWidth() != width || texture.GetDataHeight() != height || texture.GetTextureFormat() != format ||
        !texture.GetRawImageData())
    {
        // The texture's existing choice of mip maps carries over into the new storage.
        if (!texture.InitTexture(width, height, format, texture.HasMipMap() ? Texture2D::kMipmapMask : 0, 1))
            return nullptr;
    }
    ImageView level;
    if (!texture.GetLevelView(level, 0, 0))
        return nullptr;
    return level.GetImageData();
}

bool DecodeJPEG(jpeg_decompress_struct& info, Texture2D& texture, const uint8_t* data, size_t size)
{
    JPEGErrorManager& errors = *reinterpret_cast<JPEGErrorManager*>(info.err);
    // A nonzero return means JPEGErrorExit jumped here; destroying the decompressor releases its
    // pools, including the scanline buffer.
    if (setjmp(errors.jump))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // The decompressor is created after the jump point, so a failure while creating it also lands
    // in the handler.
    jpeg_create_decompress(&info);
    // A progressive file keeps every coefficient of the picture while it decodes: without a cap a
    // few hundred bytes claiming a huge size make libjpeg ask for gigabytes. Past the cap libjpeg
    // wants a backing store, which this build lacks, and fails cleanly.
    info.mem->max_memory_to_use = kJPEGDecoderMemoryLimit;
    SetJpegMemorySource(&info, data, size);
    jpeg_read_header(&info, TRUE);
    // Three-component files are decoded as RGB and grey files stay at one component; any other
    // output count is refused just below.
    if (info.num_components == 3)
        info.out_color_space = JCS_RGB;
    // The size is known from the header alone: refuse it before any decoding memory is taken.
    jpeg_calc_output_dimensions(&info);
    const int components = info.output_components;
    if ((components != 3 && components != 1) || !texture.CheckSizeInRange(info.output_width, info.output_height) ||
        !IsImageSizeSafe(info.output_width, info.output_height))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const int width = int(info.output_width), height = int(info.output_height);
    // Grey files are also stored as RGB24, expanded row by row in the loop below.
    uint8_t* pixels = PrepareTexture(texture, width, height, kTexFormatRGB24);
    if (!pixels)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    // The one-row buffer is used only for grey files; it lives in the image pool, which finish and
    // destroy free.
    JSAMPARRAY scanline = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                    JDIMENSION(width * components), 1);
    const size_t rowBytes = size_t(width) * 3;
    while (info.output_scanline < info.output_height)
    {
        // output_scanline counts from the file's top row. With a height of 4, scanline 0 goes to
        // texture row 3 and scanline 3 goes to row 0.
        uint8_t* row = pixels + size_t(height - 1 - int(info.output_scanline)) * rowBytes;
        if (components == 3)
        {
            // Colour rows arrive red first: straight into the texture row.
            JSAMPROW target = row;
            jpeg_read_scanlines(&info, &target, 1);
        }
        else
        {
            // Each grey sample g becomes the pixel (g, g, g).
            jpeg_read_scanlines(&info, scanline, 1);
            const JSAMPLE* grey = scanline[0];
            for (int x = 0; x < width; ++x)
                row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = grey[x];
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// ---- JPEG writing

// Holds only plain values across the jump point: the compressor's buffers live in its pools and
// in the memory destination, which the error path frees.
bool EncodeJPEG(jpeg_compress_struct& info, int width, int height, int quality,
                const std::function<void(int y, uint8_t* rgbRow)>& fillRow, unsigned char** buffer, unsigned long* size)
{
    JPEGErrorManager& errors = *reinterpret_cast<JPEGErrorManager*>(info.err);
    if (setjmp(errors.jump))
    {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    // jpeg_mem_dest allocates and grows *buffer itself; EncodeRGBToJPEG frees it on both outcomes.
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // With TRUE, jpeg_set_quality forces baseline quantisation tables; a negative quality keeps
    // the tables from jpeg_set_defaults.
    if (quality >= 0)
        jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, JDIMENSION(width * 3), 1);
    while (info.next_scanline < info.image_height)
    {
        // next_scanline starts at 0, so fillRow is asked for the picture's top row first.
        fillRow(int(info.next_scanline), row[0]);
        jpeg_write_scanlines(&info, row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// ---- PNG reading

struct PNGReadContext
{
    const uint8_t* data;
    size_t size;
    // The count of bytes already handed to libpng; PNGRead only ever advances it by checked
    // lengths, so it never passes size.
    size_t offset;
    // The row pointer array that DecodePNG mallocs; the caller frees it after the decode on both
    // outcomes, because the error paths do not.
    png_bytep* rows;
};

void PNGRead(png_structp png, png_bytep out, png_size_t length)
{
    PNGReadContext* context = static_cast<PNGReadContext*>(png_get_io_ptr(png));
    // A short read is an error: libpng must never decode bytes nobody wrote.
    if (length > context->size - context->offset)
        png_error(png, "PNG data ends early");
    std::memcpy(out, context->data + context->offset, length);
    context->offset += length;
}

void PNGIgnoreWarning(png_structp, png_const_charp) {}

// The message is dropped; png_longjmp returns to the setjmp in DecodePNG or EncodePNG.
void PNGSilentError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Decodes into the rows the target hands out for the picture's size (ARGB, 4 bytes a pixel); the
// target checks the size before it allocates anything and answers null when it cannot take it.
bool DecodePNG(PNGReadContext& context, const std::function<uint8_t*(int width, int height)>& prepare,
               bool bottomRowFirst)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PNGSilentError, PNGIgnoreWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &context, PNGRead);
    png_read_info(png, info);
    // Transformations keep the picture's size, so the destination is taken from the header's
    // numbers, before libpng sets up any rows: a size nothing may hold goes no further.
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    // These limits keep both numbers inside int before the casts; a width of 0x80000000 never
    // reaches prepare.
    uint8_t* pixels = width <= 0x7FFFFFFFu && height < (1u << 30) ? prepare(int(width), int(height)) : nullptr;
    if (!pixels)
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    const int colorType = png_get_color_type(png, info);
    // Taken from the header before any transformation, so a tRNS chunk also counts as alpha.
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    // Together, these steps turn any colour type and bit depth into 8-bit ARGB: 16-bit samples are
    // cut to 8, packed pixels and grey are unpacked, palettes and grey become RGB, and alpha is
    // moved to the front.
    png_set_strip_16(png);
    png_set_packing(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_swap_alpha(png);
    // Opaque pictures get a leading 0xFF byte, so every pixel is 4 bytes.
    if (!hasAlpha)
        png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    double fileGamma = 0;
    // Only files with a gAMA chunk are gamma-corrected; other files pass through unchanged.
    if (png_get_gAMA(png, info, &fileGamma))
        png_set_gamma(png, 2.0, fileGamma);
    // Needed so that png_read_image fills every row of an interlaced file across all its passes.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    // The rows are handed out only when the transformed row is exactly width * 4 bytes, matching
    // the buffer that prepare sized for ARGB.
    context.rows = png_get_rowbytes(png, info) == size_t(width) * 4
                       ? static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height))
                       : nullptr;
    if (!context.rows)
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    for (png_uint_32 i = 0; i < height; ++i)
        context.rows[i] = pixels + size_t(bottomRowFirst ? height - 1 - i : i) * width * 4;
    png_read_image(png, context.rows);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// ---- PNG writing

struct PNGWriteContext
{
    std::vector<uint8_t>* bytes;
    const ImageReference* image;
    bool rgb;
};

void PNGWrite(png_structp png, png_bytep data, png_size_t length)
{
    std::vector<uint8_t>& bytes = *static_cast<PNGWriteContext*>(png_get_io_ptr(png))->bytes;
    bytes.insert(bytes.end(), data, data + length);
}

// Nothing to flush, because the bytes go straight into memory.
void PNGFlush(png_structp) {}

bool EncodePNG(PNGWriteContext& context)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PNGSilentError, PNGIgnoreWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const ImageReference& image = *context.image;
    png_set_write_fn(png, &context, PNGWrite, PNGFlush);
    // zlib level 1 trades file size for encoding speed.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(image.GetWidth()), png_uint_32(image.GetHeight()), 8,
                 context.rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Images are stored bottom row first, so writing starts at the top row (y = height - 1) to
    // give a file that starts at the top.
    for (int y = image.GetHeight() - 1; y >= 0; --y)
        png_write_row(png, image.GetRowPtr(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
} // namespace

bool LoadJPEGIntoTexture(Texture2D& texture, const uint8_t* data, size_t size)
{
    // Only data that starts like a JPEG reaches libjpeg, which would print its complaint about
    // every PNG otherwise.
    if (!data || size < 2 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    jpeg_decompress_struct info;
    JPEGErrorManager errors;
    info.err = jpeg_std_error(&errors.pub);
    // jpeg_std_error fills in the default handlers first, so only error_exit is replaced.
    errors.pub.error_exit = JPEGErrorExit;
    return DecodeJPEG(info, texture, data, size);
}

bool LoadPNGIntoTexture(Texture2D& texture, const uint8_t* data, size_t size)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!data || size < 8 || std::memcmp(data, kSignature, 8) != 0)
        return false;
    // rows starts null so that the free below is harmless when DecodePNG fails before allocating
    // it.
    PNGReadContext context{data, size, 0, nullptr};
    const bool decoded = DecodePNG(
        context,
        [&](int width, int height) {
            // The texture's limits and the general size check both run before PrepareTexture can
            // re-initialise anything.
            return texture.CheckSizeInRange(uint32_t(width), uint32_t(height)) &&
                           IsImageSizeSafe(uint32_t(width), uint32_t(height))
                       ? PrepareTexture(texture, width, height, kTexFormatARGB32)
                       : nullptr;
        },
        true);
    std::free(context.rows);
    return decoded;
}

bool DecodePNGToRGBA(const uint8_t* data, size_t size, int& outWidth, int& outHeight, std::vector<uint8_t>& outRGBA)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The outputs are emptied first, so a failed signature check also leaves them empty.
    outWidth = outHeight = 0;
    outRGBA.clear();
    if (!data || size < 8 || std::memcmp(data, kSignature, 8) != 0)
        return false;
    PNGReadContext context{data, size, 0, nullptr};
    const bool decoded = DecodePNG(
        context,
        [&](int width, int height) -> uint8_t* {
            // Only the general size check applies here, since there is no texture with limits of
            // its own.
            if (!IsImageSizeSafe(uint32_t(width), uint32_t(height)))
                return nullptr;
            outRGBA.resize(size_t(width) * size_t(height) * 4);
            outWidth = width;
            outHeight = height;
            return outRGBA.data();
        },
        false);
    std::free(context.rows);
    if (!decoded)
    {
        // prepare may already have sized the outputs before a later failure, so they are reset
        // here.
        outWidth = outHeight = 0;
        outRGBA.clear();
        return false;
    }
    // The reader lays pixels out alpha first; pictures for drawing want it last.
    for (size_t i = 0; i + 3 < outRGBA.size(); i += 4)
    {
        // Rotates each ARGB pixel to RGBA: the bytes (0x80, 1, 2, 3) become (1, 2, 3, 0x80).
        const uint8_t alpha = outRGBA[i];
        outRGBA[i] = outRGBA[i + 1];
        outRGBA[i + 1] = outRGBA[i + 2];
        outRGBA[i + 2] = outRGBA[i + 3];
        outRGBA[i + 3] = alpha;
    }
    return true;
}

bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, bool)
{
    // JPEG is tried first; PNG data fails the two-byte JPEG check without reaching libjpeg.
    if (!LoadJPEGIntoTexture(texture, data, size) && !LoadPNGIntoTexture(texture, data, size))
    {
        // The error picture has no mip flags; if InitTexture fails, the texture is left as it is
        // and the call still answers true.
        if (texture.InitTexture(8, 8, kTexFormatRGB24, 0, 1))
            std::memcpy(texture.GetRawImageData(), kErrorPictureRGB24, sizeof kErrorPictureRGB24);
    }
    // Runs on every path, so the texture is uploaded whether it holds the decoded picture, the
    // error picture or storage that a failed decode re-initialised.
    texture.ApplyRebuildingMipMaps();
    return true;
}

bool EncodeImageToPNG(const ImageReference& image, std::vector<uint8_t>& outBytes)
{
    outBytes.clear();
    if (image.IsEmpty())
        return false;
    if (image.GetFormat() == kTexFormatARGBFloat)
    {
        ErrorString("Floating-point images cannot be saved as PNG");
        return false;
    }
    // Every format other than these two, and the float format refused above, is converted to
    // RGBA32 by the blit below.
    const bool rgb = image.GetFormat() == kTexFormatRGB24 || image.GetFormat() == kTexFormatRGB565;
    Image converted(image.GetWidth(), image.GetHeight(), rgb ? kTexFormatRGB24 : kTexFormatRGBA32);
    if (converted.IsEmpty())
        return false;
    // Source and destination have the same size, so the copy blit only converts the format.
    BlitImage(converted, image, kImageBlitCopy);
    outBytes.reserve(4096);
    PNGWriteContext context{&outBytes, &converted, rgb};
    // An encode that produced no bytes also counts as a failure.
    return EncodePNG(context) && !outBytes.empty();
}

bool SaveImageToPNGFile(const ImageReference& image, const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!EncodeImageToPNG(image, bytes))
        return false;
    std::string error;
    // The error text is not reported; the caller sees only false.
    return HostWriteFileAtomically(path, bytes.data(), bytes.size(), &error);
}

bool EncodeRGBToJPEG(int width, int height, int quality, const std::function<void(int y, uint8_t* rgbRow)>& fillRow,
                     std::vector<uint8_t>& outBytes)
{
    outBytes.clear();
    // 65500 is libjpeg's largest image dimension.
    if (width <= 0 || height <= 0 || width > 65500 || height > 65500)
        return false;
    jpeg_compress_struct info;
    JPEGErrorManager errors;
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = JPEGErrorExit;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool encoded = EncodeJPEG(info, width, height, quality, fillRow, &buffer, &size);
    // The bytes are copied out before the library-allocated buffer is freed; the free also runs
    // after a failure.
    if (encoded)
        outBytes.assign(buffer, buffer + size);
    std::free(buffer);
    return encoded;
}
