/*
 * Maps texture format numbers to OpenGL ES upload parameters and prepares each level's bytes for
 * GL. ChooseGLESUploadFormat combines the table row from GetGLESTextureFormat with the context's
 * capability flags, deciding once per texture whether to upload natively, convert to a fallback
 * format or decode a compressed format on the CPU. PrepareGLESUploadLevel then applies that choice
 * to every level. It returns either the caller's own data or the reused scratch vector, which
 * stays valid until the caller next touches it. GLESCompressedLevelSize gives the byte count of
 * levels uploaded still compressed.
 */
#include "Runtime/GfxDevice/TextureUploadGLES.h"

#include <cstring>

#include "Kits/Host/HostGLES20.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// One row per format number from 0 to 36; any other number gets the empty row.
const int kFormatRows = 37;
}

const GLESTextureFormat& GetGLESTextureFormat(int format)
{
    static const GLESTextureFormat kNone = {0, 0, 0, 0};
    namespace gl = HostGL::GLES2;
    // A row whose internalFormat is 0 either names a fallback format to convert into or, with
    // fallback 0 as well, converts to RGBA 32.
    static const GLESTextureFormat kTable[kFormatRows] = {
        kNone,
        {gl::kAlpha, gl::kAlpha, gl::kUnsignedByte, 0},      // 1 alpha 8
        {gl::kRGBA, gl::kRGBA, gl::kUnsignedShort4444, 0},   // 2 ARGB 4444 (turned alpha-last on upload)
        {gl::kRGB, gl::kRGB, gl::kUnsignedByte, 0},          // 3 RGB 24
        {gl::kRGBA, gl::kRGBA, gl::kUnsignedByte, 0},        // 4 RGBA 32
        {0, 0, 0, kTexFormatRGBA32},                         // 5 ARGB 32
        {0, 0, 0, kTexFormatRGBA32},                         // 6 float RGBA
        {gl::kRGB, gl::kRGB, gl::kUnsignedShort565, 0},      // 7 RGB 565
        {0, 0, 0, kTexFormatRGB24},                          // 8 BGR 24
        {0, 0, 0, kTexFormatAlpha8},                         // 9 alpha-luminance 16
        {gl::kCompressedRGBDXT1, 0, 0, 0},                   // 10 DXT1
        {gl::kCompressedRGBADXT3, 0, 0, 0},                  // 11 DXT3
        {gl::kCompressedRGBADXT5, 0, 0, 0},                  // 12 DXT5
        kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
        kNone, kNone,
        {gl::kCompressedRGBPVRTC2, 0, 0, 0},                 // 30
        {gl::kCompressedRGBAPVRTC2, 0, 0, 0},                // 31
        {gl::kCompressedRGBPVRTC4, 0, 0, 0},                 // 32
        {gl::kCompressedRGBAPVRTC4, 0, 0, 0},                // 33
        {gl::kETC1RGB8, 0, 0, 0},                            // 34 ETC1
        kNone,                                               // 35 ATC RGB: no GL format here
        kNone,                                               // 36 ATC RGBA
    };
    return format >= 0 && format < kFormatRows ? kTable[format] : kNone;
}

UploadFormatChoice ChooseGLESUploadFormat(int format)
{
    const GLESTextureFormat& entry = GetGLESTextureFormat(format);
    UploadFormatChoice choice;
    choice.format = format;
    choice.compressed = IsCompressedTextureFormat(format);
    // Format numbers beyond the capability array count as unsupported, so they never index past
    // it.
    const bool supported = format >= 0 && format < GraphicsCapabilities::kTextureFormatCount &&
                           gGraphicsCaps.supportsTextureFormat[format];
    // A native upload needs both a GL format in the table and the context's support; if either is
    // missing, the code below picks a fallback.
    if (entry.internalFormat != 0 && supported)
        return choice;
    if (choice.compressed)
    {
        // Compressed data GL cannot take is decoded on the CPU. Compressed rows carry fallback 0,
        // so the code below makes the target RGBA 32.
        choice.decompress = true;
        choice.compressed = false;
        if (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4)
            ConsolePrintf("WARNING: PVRTC texture format is not supported, decompressing texture\n");
        else if (format >= kTexFormatDXT1 && format <= kTexFormatDXT5)
            ConsolePrintf("WARNING: DXT texture format is not supported, decompressing texture\n");
        else if (format == kTexFormatETC_RGB4)
            ConsolePrintf("WARNING: ETC texture format is not supported, decompressing texture\n");
        else if (format == kTexFormatATC_RGB4 || format == kTexFormatATC_RGBA8)
            ConsolePrintf("WARNING: ATC texture format is not supported, decompressing texture\n");
    }
    // Example: ARGB 32 (row 5) has no GL format and converts to RGBA 32. RGB 565 on a context
    // without support has fallback 0 and also becomes RGBA 32.
    choice.format = entry.fallback ? entry.fallback : kTexFormatRGBA32;
    return choice;
}

int GLESCompressedLevelSize(int format, int width, int height)
{
    // Counts 4x4 blocks, rounding partial blocks up: a 5x3 DXT1 level is 2x1 blocks, or 16 bytes.
    const int blocks = ((width + 3) / 4) * ((height + 3) / 4);
    switch (format)
    {
    case kTexFormatDXT1: case kTexFormatETC_RGB4: case kTexFormatATC_RGB4: return blocks * 8;
    case kTexFormatDXT3: case kTexFormatDXT5: case kTexFormatATC_RGBA8: return blocks * 16;
    // 2-bit PVRTC counts at least 16x8 texels: a 4x4 level still costs 16*8*2/8 = 32 bytes.
    case kTexFormatPVRTC_RGB2: case kTexFormatPVRTC_RGBA2: return (width > 16 ? width : 16) * (height > 8 ? height : 8) * 2 / 8;
    // 4-bit PVRTC has an 8x8 minimum: anything smaller costs 8*8*4/8 = 32 bytes.
    case kTexFormatPVRTC_RGB4: case kTexFormatPVRTC_RGBA4: return (width > 8 ? width : 8) * (height > 8 ? height : 8) * 4 / 8;
    default: return int(CalculateImageSize(width, height, format));
    }
}

const uint8_t* PrepareGLESUploadLevel(const uint8_t* data, int width, int height, int format,
                                      const UploadFormatChoice& choice, std::vector<uint8_t>& scratch)
{
    if (choice.decompress)
    {
        // Decoders work on whole 4x4 blocks.
        const int w = width > 4 ? width : 4, h = height > 4 ? height : 4;
        // The buffer is zero-filled and sized for the padded w and h at four bytes per texel, the
        // same dimensions passed to the decoder.
        scratch.assign(size_t(w) * h * 4, 0);
        if (!DecompressNativeTextureFormat(format, width, height, data, w, h, scratch.data()))
        {
            // ATC has no software decoder: an opaque placeholder is clearer than garbage.
            if (format == kTexFormatATC_RGB4 || format == kTexFormatATC_RGBA8)
                ErrorString("ATC texture could not be decompressed; uploading a placeholder");
            // A failed decode fills every texel with opaque mid grey (128, 128, 128, 255).
            for (size_t i = 0; i < scratch.size(); i += 4)
            {
                scratch[i] = scratch[i + 1] = scratch[i + 2] = 128;
                scratch[i + 3] = 255;
            }
        }
        // Decoded rows are max(width, 4) wide; a narrower level takes its own corner.
        if (w != width)
            for (int y = 1; y < height; ++y)
                std::memmove(scratch.data() + size_t(y) * width * 4, scratch.data() + size_t(y) * w * 4, size_t(width) * 4);
        // Rows handed back are width*4 bytes apart. Example: a 2x2 level decodes into 4x4, and row
        // 1 moves from byte 16 to byte 8; memmove copes with the overlap. When only the height is
        // padded, the rows are already in place.
        return scratch.data();
    }
    if (choice.format == format)
    {
        // Any other native format goes to GL straight from the caller's memory, with no copy.
        if (format != kTexFormatARGB4444)
            return data;
        // ARGB 4444 keeps alpha in the top nibble; GL's 4444 wants it in the bottom one.
        const size_t texels = size_t(width) * height;
        scratch.resize(texels * 2);
        for (size_t i = 0; i < texels; ++i)
        {
            uint16_t t;
            std::memcpy(&t, data + i * 2, 2);
            // Rotates left by four bits: 0xF123 (A=F, R=1, G=2, B=3) becomes 0x123F.
            t = uint16_t((t << 4) | (t >> 12));
            std::memcpy(scratch.data() + i * 2, &t, 2);
        }
        return scratch.data();
    }
    // Zero-filled first: a conversion that cannot write a texel leaves black, not old memory.
    scratch.assign(CalculateImageSize(width, height, choice.format), 0);
    // Destination first, source second; each side's row pitch comes from its own format.
    BlitImage(ImageView(width, height, GetRowBytesFromWidthAndFormat(width, choice.format), choice.format, scratch.data()),
              ImageView(width, height, GetRowBytesFromWidthAndFormat(width, format), format, const_cast<uint8_t*>(data)),
              kImageBlitCopy);
    return scratch.data();
}
