// Texture uploads of the ES 2.0 device. Formats the GPU cannot take are converted or decompressed
// on the CPU into a format it can, with a console warning for compressed families.
#include "Runtime/GfxDevice/opengles20/TexturesGLES20.h"

#include <cstring>

#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace HostGL::GLES2;

const TextureFormatGLES20& GetTextureFormatGLES20(int format)
{
    static const TextureFormatGLES20 kNone = {0, 0, 0, kTexFormatRGBA32};
    static const TextureFormatGLES20 kTable[37] = {
        kNone,
        {int(kAlpha), kAlpha, kUnsignedByte, 0},                 // 1 alpha 8
        {int(kRGBA), kRGBA, kUnsignedShort4444, 0},              // 2 ARGB 4444 (rotated on upload)
        {int(kRGB), kRGB, kUnsignedByte, 0},                     // 3 RGB 24
        {int(kRGBA), kRGBA, kUnsignedByte, 0},                   // 4 RGBA 32
        {-1, 0, 0, kTexFormatRGBA32},                            // 5 ARGB 32
        {0, 0, 0, kTexFormatRGBA32},                             // 6 float RGBA
        {int(kRGB), kRGB, kUnsignedShort565, 0},                 // 7 RGB 565
        {-1, 0, 0, kTexFormatRGB24},                             // 8
        {-1, 0, 0, kTexFormatAlpha8},                            // 9
        {int(kCompressedRGBDXT1), 0, 0, 0},                      // 10 DXT1
        {int(kCompressedRGBADXT3), 0, 0, 0},                     // 11 DXT3
        {int(kCompressedRGBADXT5), 0, 0, 0},                     // 12 DXT5
        kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
        kNone, kNone,
        {int(kCompressedRGBPVRTC2), 0, 0, 0},                    // 30
        {int(kCompressedRGBAPVRTC2), 0, 0, 0},                   // 31
        {int(kCompressedRGBPVRTC4), 0, 0, 0},                    // 32
        {int(kCompressedRGBAPVRTC4), 0, 0, 0},                   // 33
        {int(kETC1RGB8), 0, 0, 0},                               // 34 ETC1
        {-1, 0, 0, 0},                                           // 35 ATC RGB
        {-1, 0, 0, 0},                                           // 36 ATC RGBA
    };
    return format >= 0 && format < 37 ? kTable[format] : kNone;
}

UploadFormatChoice ChooseUploadFormat(int format)
{
    const TextureFormatGLES20& entry = GetTextureFormatGLES20(format);
    return ChooseGLESUploadFormat(format, entry.internalFormat > 0, entry.fallback);
}

int CompressedLevelSizeGLES20(int format, int width, int height)
{
    const int blocks = ((width + 3) / 4) * ((height + 3) / 4);
    switch (format)
    {
    case 10: case 34: case 35: return blocks * 8;
    case 11: case 12: case 36: return blocks * 16;
    case 30: case 31: return (width > 16 ? width : 16) * (height > 8 ? height : 8) * 2 / 8;
    case 32: case 33: return (width > 8 ? width : 8) * (height > 8 ? height : 8) * 4 / 8;
    default: return int(CalculateImageSize(width, height, format));
    }
}

const uint8_t* GfxDeviceGLES20::PrepareUploadLevel(const uint8_t* data, int width, int height, int format,
                                                   int uploadFormat, bool decompress, std::vector<uint8_t>& scratch)
{
    if (decompress)
    {
        const int w = width > 4 ? width : 4, h = height > 4 ? height : 4;
        scratch.resize(size_t(w) * h * 4);
        if (!DecompressNativeTextureFormat(format, width, height, data, w, h, scratch.data()))
        {
            // ATC has no software decoder: an opaque placeholder is clearer than garbage.
            if (format == kTexFormatATC_RGB4 || format == kTexFormatATC_RGBA8)
                ErrorString("ATC texture could not be decompressed; uploading a placeholder");
            for (size_t i = 0; i < scratch.size(); i += 4)
            {
                scratch[i] = scratch[i + 1] = scratch[i + 2] = 128;
                scratch[i + 3] = 255;
            }
        }
        // Level rows are max(w, 4) wide; narrower levels take their own corner.
        if (w != width || h != height)
        {
            for (int y = 0; y < height; ++y)
                std::memmove(scratch.data() + size_t(y) * width * 4, scratch.data() + size_t(y) * w * 4,
                             size_t(width) * 4);
        }
        return scratch.data();
    }
    if (uploadFormat == format)
    {
        if (format != kTexFormatARGB4444)
            return data;
        // ARGB 4444 keeps alpha in the top nibble; GL's 4444 wants it in the bottom one.
        scratch.resize(size_t(width) * height * 2);
        const uint8_t* src = data;
        uint16_t* dst = reinterpret_cast<uint16_t*>(scratch.data());
        for (int i = 0; i < width * height; ++i)
        {
            uint16_t t;
            std::memcpy(&t, src + i * 2, 2);
            dst[i] = uint16_t((t << 4) | (t >> 12));
        }
        return scratch.data();
    }
    scratch.resize(size_t(CalculateImageSize(width, height, uploadFormat)) + 4);
    ImageView source(width, height, GetRowBytesFromWidthAndFormat(width, format), format, const_cast<uint8_t*>(data));
    ImageView destination(width, height, GetRowBytesFromWidthAndFormat(width, uploadFormat), uploadFormat,
                          scratch.data());
    BlitImage(destination, source, kImageBlitCopy);
    return scratch.data();
}

namespace
{
void UploadLevel(const HostGL::Functions& gl, unsigned target, int level, int format, const UploadFormatChoice& choice,
                 int width, int height, const uint8_t* pixels)
{
    const TextureFormatGLES20& entry = GetTextureFormatGLES20(choice.format);
    if (choice.compressed)
        gl.CompressedTexImage2D(target, level, entry.internalFormat, width, height, 0,
                                CompressedLevelSizeGLES20(format, width, height), pixels);
    else
        gl.TexImage2D(target, level, entry.internalFormat, width, height, 0, entry.format, entry.type, pixels);
}
}

void GfxDeviceGLES20::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int width,
                                      int height, TextureFormat format, int mipCount, uint32_t, int skipMipLevels)
{
    if (dimension != kTexDim2D)
    {
        char message[64];
        std::snprintf(message, sizeof message, "Incorrect texture dimension! (dimension = %d)", int(dimension));
        ErrorString(message);
        return;
    }
    const UploadFormatChoice choice = ChooseUploadFormat(format);
    SetTexture(0, texture, kTexDim2D);
    m_GL.PixelStorei(kUnpackAlignment, 1);
    if (mipCount < 1)
        mipCount = 1;
    const int baseLevel = mipCount - 1 < skipMipLevels ? mipCount - 1 : (skipMipLevels > 0 ? skipMipLevels : 0);
    // GL holds the levels from the base level on: a larger maximum would leave the texture
    // incomplete (sampled black) whenever levels are skipped.
    if (gGraphicsCaps.hasTextureMaxLevel)
        m_GL.TexParameteri(kTexture2D, kTextureMaxLevelApple, mipCount - 1 - baseLevel);
    std::vector<uint8_t> scratch;
    const uint8_t* source = data;
    int w = width, h = height;
    for (int level = 0; level < mipCount; ++level)
    {
        if (level >= baseLevel && w <= gGraphicsCaps.maxTextureSize && h <= gGraphicsCaps.maxTextureSize)
        {
            if (GetTextureFormatGLES20(choice.format).internalFormat <= 0)
            {
                char message[64];
                std::snprintf(message, sizeof message, "Format not supported: %u!", unsigned(choice.format));
                ErrorString(message);
                return;
            }
            const uint8_t* pixels = PrepareUploadLevel(source, w, h, format, choice.format, choice.decompress, scratch);
            UploadLevel(m_GL, kTexture2D, level - baseLevel, format, choice, w, h, pixels);
        }
        source += CalculateImageSize(w, h, format);
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
}

void GfxDeviceGLES20::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int mipLevel, int x, int y,
                                             int width, int height, TextureFormat format)
{
    const UploadFormatChoice choice = ChooseUploadFormat(format);
    SetTexture(0, texture, kTexDim2D);
    m_GL.PixelStorei(kUnpackAlignment, 1);
    const TextureFormatGLES20& entry = GetTextureFormatGLES20(choice.format);
    if (choice.compressed || entry.internalFormat <= 0)
        return;
    std::vector<uint8_t> scratch;
    const uint8_t* pixels = PrepareUploadLevel(data, width, height, format, choice.format, choice.decompress, scratch);
    m_GL.TexSubImage2D(kTexture2D, mipLevel, x, y, width, height, entry.format, entry.type, pixels);
}

void GfxDeviceGLES20::UploadTextureCube(TextureID texture, const uint8_t* data, int faceDataSize, int size,
                                        TextureFormat format, int mipCount)
{
    const UploadFormatChoice choice = ChooseUploadFormat(format);
    SetTexture(0, texture, kTexDimCUBE);
    m_GL.PixelStorei(kUnpackAlignment, 1);
    if (GetTextureFormatGLES20(choice.format).internalFormat <= 0)
        return;
    std::vector<uint8_t> scratch;
    for (int face = 0; face < 6; ++face)
    {
        const uint8_t* source = data + size_t(face) * faceDataSize;
        int s = size;
        for (int level = 0; level < (mipCount < 1 ? 1 : mipCount); ++level)
        {
            const uint8_t* pixels = PrepareUploadLevel(source, s, s, format, choice.format, choice.decompress, scratch);
            UploadLevel(m_GL, kTextureCubeMapPositiveX + face, level, format, choice, s, s, pixels);
            source += CalculateImageSize(s, s, format);
            s = s > 1 ? s / 2 : 1;
        }
    }
}
