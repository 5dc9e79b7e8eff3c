// Texture uploads of the ES 1.1 device, over the upload table both devices share.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/TextureUploadGLES.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using namespace HostGLES1;

void GfxDeviceGLES::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int width,
                                    int height, TextureFormat format, int mipCount, uint32_t, int skipMipLevels)
{
    // Only 2D textures are taken; any other dimension is logged and nothing changes.
    if (dimension != kTexDim2D)
    {
        ErrorString(Format("Incorrect texture dimension! (dimension = %d)", int(dimension)));
        return;
    }
    // Null data, a zero size or no levels: nothing is uploaded and the white record stays as it
    // was.
    if (!data || width <= 0 || height <= 0 || mipCount <= 0)
        return;
    const UploadFormatChoice upload = ChooseGLESUploadFormat(format);
    SetTexture(0, texture, kTexDim2D);
    m_GL.PixelStorei(HostGL::kUnpackAlignment, 1);
    // The clamp leaves at least one level; for example, mipCount 5 with skipMipLevels 7 skips 4,
    // so the last level becomes GL level 0.
    const int skipped = std::clamp(skipMipLevels, 0, mipCount - 1);
    // The maximum level stops sampling at the last uploaded level: mipCount 5 with one level
    // skipped gives 3.
    if (gGraphicsCaps.hasTextureMaxLevel)
        m_GL1.TexParameteri(kTexture2D, kTextureMaxLevelApple, mipCount - 1 - skipped);
    const int maxSize = std::max(gGraphicsCaps.maxTextureSize, 1);
    // The deepest GL level index allowed; maxTextureSize 2048 gives 11.
    const int largestLevel = int(std::floor(std::log2(double(maxSize))));
    const GLESTextureFormat& gl = GetGLESTextureFormat(upload.format);

    std::vector<uint8_t> work;
    const uint8_t* source = data;
    // Whether every level GL holds is white: only 8-bit RGB(A) texels are looked at.
    const int texelBytes =
        gl.type == HostGL::kUnsignedByte ? (gl.format == HostGL::kRGBA ? 4 : (gl.format == HostGL::kRGB ? 3 : 0)) : 0;
    // Only uncompressed 8-bit RGB or RGBA can be recorded as white; every other format starts as
    // not white.
    bool white = !upload.compressed && texelBytes != 0;
    bool everyLevel = true;
    int lastWidth = 0, lastHeight = 0;
    for (int level = 0; level < mipCount; ++level)
    {
        const int glLevel = level - skipped;
        // The source advances past every level, including skipped ones, so each level starts right
        // after the previous one in the data.
        const size_t levelBytes = CalculateImageSize(width, height, format);
        // A level past the skipped ones that is larger than the maximum size, or deeper than
        // largestLevel, is left out and clears everyLevel.
        if (level >= skipped && width <= maxSize && height <= maxSize && glLevel <= largestLevel)
        {
            // The internal format is the same for every level, so this fails at the first eligible
            // level, before anything is uploaded; the white record is dropped.
            if (gl.internalFormat == 0)
            {
                ErrorString(Format("Format not supported: %d!", upload.format));
                m_WhiteTextures.Forget(texture);
                RefreshWhiteUnits(texture);
                return;
            }
            const uint8_t* pixels = PrepareGLESUploadLevel(source, width, height, format, upload, work);
            if (upload.compressed)
                m_GL1.CompressedTexImage2D(kTexture2D, glLevel, gl.internalFormat, width, height, 0,
                                           Sizei(GLESCompressedLevelSize(format, width, height)), pixels);
            else
                m_GL1.TexImage2D(kTexture2D, glLevel, Int(gl.internalFormat), width, height, 0, gl.format, gl.type, pixels);
            white = white && WhiteTextures::PixelsAreWhite(pixels, size_t(width) * size_t(height) * size_t(texelBytes));
            lastWidth = width;
            lastHeight = height;
        }
        else if (level >= skipped)
            everyLevel = false;
        source += levelBytes;
        // Halving stops at 1 per side: 8 x 2 becomes 4 x 1, then 2 x 1, then 1 x 1.
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
    // Mipmapped sampling needs the chain down to 1 x 1, unless the maximum level stops it earlier.
    const bool chainComplete = everyLevel && (gGraphicsCaps.hasTextureMaxLevel || (lastWidth == 1 && lastHeight == 1));
    // White is recorded only when at least one level was uploaded, no eligible level was left out,
    // and every uploaded level was white.
    m_WhiteTextures.Uploaded(texture, white && everyLevel && lastWidth > 0, chainComplete);
    RefreshWhiteUnits(texture);
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int mipLevel, int x, int y, int width,
                                           int height, TextureFormat format)
{
    if (!data || width <= 0 || height <= 0)
        return;
    const UploadFormatChoice upload = ChooseGLESUploadFormat(format);
    const GLESTextureFormat& gl = GetGLESTextureFormat(upload.format);
    // Partial uploads cannot decode, so formats that need decompression, or that have no GL
    // format, are refused.
    if (upload.decompress || gl.internalFormat == 0)
    {
        ErrorString(Format("Format not supported: %d!", upload.format));
        return;
    }
    // A partial upload may change whether the texture is white; the record is dropped instead of
    // checked again.
    m_WhiteTextures.Forget(texture);
    RefreshWhiteUnits(texture);
    SetTexture(0, texture, kTexDim2D);
    m_GL.PixelStorei(HostGL::kUnpackAlignment, 1);
    std::vector<uint8_t> work;
    const uint8_t* pixels = PrepareGLESUploadLevel(data, width, height, format, upload, work);
    m_GL1.TexSubImage2D(kTexture2D, mipLevel, x, y, width, height, gl.format, gl.type, pixels);
}
