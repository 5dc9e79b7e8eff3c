#include "Runtime/GfxDevice/opengles/TexturesGLES.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
using namespace HostGLES1;

struct FormatEntry
{
    Enum internalFormat, format, type;
    int fallback;  // 0: none
};

FormatEntry LookUp(int format)
{
    switch (format)
    {
    case kTexFormatAlpha8: return {kAlpha, kAlpha, HostGL::kUnsignedByte, 0};
    case kTexFormatARGB4444: return {HostGL::kRGBA, HostGL::kRGBA, kUnsignedShort4444, 0};
    case kTexFormatRGB24: return {HostGL::kRGB, HostGL::kRGB, HostGL::kUnsignedByte, 0};
    case kTexFormatRGBA32: return {HostGL::kRGBA, HostGL::kRGBA, HostGL::kUnsignedByte, 0};
    case kTexFormatARGB32: return {0, 0, 0, kTexFormatRGBA32};
    case kTexFormatARGBFloat: return {0, 0, 0, kTexFormatRGBA32};
    case kTexFormatRGB565: return {HostGL::kRGB, HostGL::kRGB, kUnsignedShort565, 0};
    case kTexFormatBGR24: return {0, 0, 0, kTexFormatRGB24};
    case kTexFormatAlphaLum16: return {0, 0, 0, kTexFormatAlpha8};
    case kTexFormatDXT1: return {kCompressedRGBDXT1, 0, 0, 0};
    case kTexFormatDXT3: return {kCompressedRGBADXT3, 0, 0, 0};
    case kTexFormatDXT5: return {kCompressedRGBADXT5, 0, 0, 0};
    case kTexFormatPVRTC_RGB2: return {kCompressedRGBPVRTC2, 0, 0, 0};
    case kTexFormatPVRTC_RGBA2: return {kCompressedRGBAPVRTC2, 0, 0, 0};
    case kTexFormatPVRTC_RGB4: return {kCompressedRGBPVRTC4, 0, 0, 0};
    case kTexFormatPVRTC_RGBA4: return {kCompressedRGBAPVRTC4, 0, 0, 0};
    case kTexFormatETC_RGB4: return {kETC1RGB8, 0, 0, 0};
    default: return {0, 0, 0, 0};
    }
}

// 4:4:4:4 texels are stored with alpha first; GL wants it last.
void RotateARGB4444(const uint8_t* source, uint8_t* destination, size_t texels)
{
    for (size_t i = 0; i < texels; ++i)
    {
        uint16_t v;
        std::memcpy(&v, source + 2 * i, 2);
        v = uint16_t((v << 4) | (v >> 12));
        std::memcpy(destination + 2 * i, &v, 2);
    }
}

// The pixels GL receives for an uncompressed level: the source itself, 4:4:4:4 reordered, or the
// source converted into the upload format (work is zero-filled first, so a conversion that cannot
// write never leaves unwritten memory to upload).
const uint8_t* PrepareUncompressed(const uint8_t* source, int width, int height, int format, int uploadFormat,
                                   std::vector<uint8_t>& work)
{
    if (uploadFormat == format && format == kTexFormatARGB4444)
    {
        work.resize(size_t(width) * height * 2);
        RotateARGB4444(source, work.data(), size_t(width) * height);
        return work.data();
    }
    if (uploadFormat == format)
        return source;
    work.assign(CalculateImageSize(width, height, uploadFormat), 0);
    BlitImage(ImageView(width, height, GetRowBytesFromWidthAndFormat(width, uploadFormat), uploadFormat, work.data()),
              ImageView(width, height, GetRowBytesFromWidthAndFormat(width, format), format, const_cast<uint8_t*>(source)),
              kImageBlitCopy);
    return work.data();
}
}

bool GetGLTextureFormatGLES1(int format, HostGL::Enum& internalFormat, HostGL::Enum& glFormat, HostGL::Enum& type)
{
    const FormatEntry entry = LookUp(format);
    internalFormat = entry.internalFormat;
    glFormat = entry.format;
    type = entry.type;
    return entry.internalFormat != 0;
}

UploadFormatChoice ChooseUploadFormatGLES1(int format)
{
    const FormatEntry entry = LookUp(format);
    return ChooseGLESUploadFormat(format, entry.internalFormat != 0, entry.fallback);
}

void GfxDeviceGLES::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int width,
                                    int height, TextureFormat format, int mipCount, uint32_t, int skipMipLevels)
{
    if (dimension != kTexDim2D)
    {
        ErrorString(Format("Incorrect texture dimension! (dimension = %d)", int(dimension)));
        return;
    }
    if (!data || width <= 0 || height <= 0 || mipCount <= 0)
        return;
    const UploadFormatChoice upload = ChooseUploadFormatGLES1(format);
    SetTexture(0, texture, kTexDim2D);
    m_GL.PixelStorei(HostGL::kUnpackAlignment, 1);
    const int skipped = std::clamp(skipMipLevels, 0, mipCount - 1);
    if (gGraphicsCaps.hasTextureMaxLevel)
        m_GL1.TexParameteri(kTexture2D, kTextureMaxLevelApple, mipCount - 1);
    const int maxSize = std::max(gGraphicsCaps.maxTextureSize, 1);
    const int largestLevel = int(std::floor(std::log2(double(maxSize))));
    Enum internalFormat = 0, glFormat = 0, type = 0;
    const bool hasGLFormat = GetGLTextureFormatGLES1(upload.format, internalFormat, glFormat, type);

    std::vector<uint8_t> work;
    const uint8_t* source = data;
    for (int level = 0; level < mipCount; ++level)
    {
        const int glLevel = level - skipped;
        const size_t levelBytes = CalculateImageSize(width, height, format);
        const bool uploadThis = level >= skipped && width <= maxSize && height <= maxSize;
        if (uploadThis)
        {
            const uint8_t* pixels = source;
            if (upload.decompress)
            {
                // Decoders work on whole 4x4 blocks; the buffer is zeroed by the decoder where the
                // level does not reach, so nothing unwritten is ever uploaded.
                const int areaWidth = std::max(width, 4), areaHeight = std::max(height, 4);
                work.assign(size_t(areaWidth) * areaHeight * 4, 0);
                DecompressNativeTextureFormat(format, width, height, source, areaWidth, areaHeight, work.data());
                if (areaWidth != width)
                    for (int row = 1; row < height; ++row)
                        std::memmove(&work[size_t(row) * width * 4], &work[size_t(row) * areaWidth * 4], size_t(width) * 4);
                pixels = work.data();
            }
            else
                pixels = PrepareUncompressed(source, width, height, format, upload.format, work);
            if (glLevel <= largestLevel)
            {
                if (!hasGLFormat)
                {
                    ErrorString(Format("Format not supported: %d!", upload.format));
                    return;
                }
                if (upload.compressed)
                    m_GL1.CompressedTexImage2D(kTexture2D, glLevel, internalFormat, width, height, 0,
                                               Sizei(CalculateImageSize(width, height, upload.format)), pixels);
                else
                    m_GL1.TexImage2D(kTexture2D, glLevel, Int(internalFormat), width, height, 0, glFormat, type, pixels);
            }
        }
        source += levelBytes;
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int mipLevel, int x, int y, int width,
                                           int height, TextureFormat format)
{
    if (!data || width <= 0 || height <= 0)
        return;
    const UploadFormatChoice upload = ChooseUploadFormatGLES1(format);
    Enum internalFormat = 0, glFormat = 0, type = 0;
    if (upload.decompress || !GetGLTextureFormatGLES1(upload.format, internalFormat, glFormat, type))
    {
        ErrorString(Format("Format not supported: %d!", upload.format));
        return;
    }
    SetTexture(0, texture, kTexDim2D);
    m_GL.PixelStorei(HostGL::kUnpackAlignment, 1);
    std::vector<uint8_t> work;
    const uint8_t* pixels = PrepareUncompressed(data, width, height, format, upload.format, work);
    m_GL1.TexSubImage2D(kTexture2D, mipLevel, x, y, width, height, glFormat, type, pixels);
}
