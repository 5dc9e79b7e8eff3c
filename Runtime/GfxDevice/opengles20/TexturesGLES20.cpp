// Texture uploads of the ES 2.0 device, over the upload table both devices share.
#include <cstring>

#include "Runtime/GfxDevice/TextureUploadGLES.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace HostGL::GLES2;

namespace
{
// Chooses the upload call from the format choice. Compressed data goes through
// CompressedTexImage2D with a byte size computed from the original format and the level size.
// Other data goes through TexImage2D with the internal format, format and type from the
// upload-table entry of the chosen format.
void UploadLevel(const HostGL::Functions& gl, unsigned target, int level, int format, const UploadFormatChoice& choice,
                 int width, int height, const uint8_t* pixels)
{
    const GLESTextureFormat& entry = GetGLESTextureFormat(choice.format);
    if (choice.compressed)
        gl.CompressedTexImage2D(target, level, entry.internalFormat, width, height, 0,
                                GLESCompressedLevelSize(format, width, height), pixels);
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
    const UploadFormatChoice choice = ChooseGLESUploadFormat(format);
    SetTexture(0, texture, kTexDim2D);
    // Alignment 1 makes GL read rows tightly packed, so 3-byte RGB rows and odd widths are not
    // padded.
    m_GL.PixelStorei(kUnpackAlignment, 1);
    if (mipCount < 1)
        mipCount = 1;
    // Clamps skipMipLevels into 0..mipCount-1. With mipCount 3, a skip of 5 gives 2 and a skip of
    // -1 gives 0, so at least the last level is always a candidate for upload.
    const int baseLevel = mipCount - 1 < skipMipLevels ? mipCount - 1 : (skipMipLevels > 0 ? skipMipLevels : 0);
    // GL holds the levels from the base level on: a larger maximum would leave the texture
    // incomplete (sampled black) whenever levels are skipped.
    if (gGraphicsCaps.hasTextureMaxLevel)
        m_GL.TexParameteri(kTexture2D, kTextureMaxLevelApple, mipCount - 1 - baseLevel);
    std::vector<uint8_t> scratch;
    const uint8_t* source = data;
    int w = width, h = height;
    // Whether every level GL holds is white: only 8-bit RGB(A) texels are looked at.
    const GLESTextureFormat& entry = GetGLESTextureFormat(choice.format);
    // Texel size for the whiteness test: 4 for 8-bit RGBA, 3 for 8-bit RGB, 0 otherwise. A value
    // of 0 turns the test off from the start.
    const int texelBytes = entry.type == kUnsignedByte ? (entry.format == kRGBA ? 4 : (entry.format == kRGB ? 3 : 0)) : 0;
    bool white = !choice.compressed && texelBytes != 0;
    bool everyLevel = true;
    int lastWidth = 0, lastHeight = 0;
    for (int level = 0; level < mipCount; ++level)
    {
        // A level larger than maxTextureSize is not uploaded. A level at or past the base that is
        // skipped this way clears everyLevel, so the texture is never reported white or complete.
        if (level >= baseLevel && w <= gGraphicsCaps.maxTextureSize && h <= gGraphicsCaps.maxTextureSize)
        {
            // The format is checked only once a level would really be uploaded. On failure the
            // texture leaves the white set and the units are refreshed, so no earlier white status
            // stays attached to it.
            if (entry.internalFormat == 0)
            {
                char message[64];
                std::snprintf(message, sizeof message, "Format not supported: %u!", unsigned(choice.format));
                ErrorString(message);
                m_WhiteTextures.Forget(texture);
                RefreshWhiteUnits(texture);
                return;
            }
            // Returns the bytes to upload for this level, possibly converted into scratch. They
            // are the bytes the whiteness test reads as well.
            const uint8_t* pixels = PrepareGLESUploadLevel(source, w, h, format, choice, scratch);
            UploadLevel(m_GL, kTexture2D, level - baseLevel, format, choice, w, h, pixels);
            // Tests w*h*texelBytes bytes of the prepared level. A single non-white level makes the
            // whole texture non-white.
            white = white && WhiteTextures::PixelsAreWhite(pixels, size_t(w) * size_t(h) * size_t(texelBytes));
            lastWidth = w;
            lastHeight = h;
        }
        else if (level >= baseLevel)
            everyLevel = false;
        // Advances by the level's size in the source format even for skipped levels, so the next
        // level is read from the right place.
        source += CalculateImageSize(w, h, format);
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    // Mipmapped sampling needs the chain down to 1 x 1, unless the maximum level stops it earlier.
    const bool chainComplete = everyLevel && (gGraphicsCaps.hasTextureMaxLevel || (lastWidth == 1 && lastHeight == 1));
    // White needs every held level to be uploaded and white, and at least one level uploaded
    // (lastWidth > 0).
    m_WhiteTextures.Uploaded(texture, white && everyLevel && lastWidth > 0, chainComplete);
    RefreshWhiteUnits(texture);
}

// Any partial write can change texel colours, so the white status is dropped before anything else.
// Compressed or unsupported formats then return after binding, with nothing uploaded.
void GfxDeviceGLES20::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int mipLevel, int x, int y,
                                             int width, int height, TextureFormat format)
{
    const UploadFormatChoice choice = ChooseGLESUploadFormat(format);
    m_WhiteTextures.Forget(texture);
    SetTexture(0, texture, kTexDim2D);
    RefreshWhiteUnits(texture);
    m_GL.PixelStorei(kUnpackAlignment, 1);
    const GLESTextureFormat& entry = GetGLESTextureFormat(choice.format);
    if (choice.compressed || entry.internalFormat == 0)
        return;
    std::vector<uint8_t> scratch;
    const uint8_t* pixels = PrepareGLESUploadLevel(data, width, height, format, choice, scratch);
    m_GL.TexSubImage2D(kTexture2D, mipLevel, x, y, width, height, entry.format, entry.type, pixels);
}

// Faces sit faceDataSize bytes apart in data, in GL's face order starting at positive X. Each face
// walks its own mip chain, with levels halving down to 1. Cube textures are never recorded as
// white. A mipCount below 1 uploads one level.
void GfxDeviceGLES20::UploadTextureCube(TextureID texture, const uint8_t* data, int faceDataSize, int size,
                                        TextureFormat format, int mipCount)
{
    const UploadFormatChoice choice = ChooseGLESUploadFormat(format);
    m_WhiteTextures.Forget(texture);
    RefreshWhiteUnits(texture);
    SetTexture(0, texture, kTexDimCUBE);
    m_GL.PixelStorei(kUnpackAlignment, 1);
    if (GetGLESTextureFormat(choice.format).internalFormat == 0)
        return;
    std::vector<uint8_t> scratch;
    for (int face = 0; face < 6; ++face)
    {
        const uint8_t* source = data + size_t(face) * faceDataSize;
        int s = size;
        for (int level = 0; level < (mipCount < 1 ? 1 : mipCount); ++level)
        {
            const uint8_t* pixels = PrepareGLESUploadLevel(source, s, s, format, choice, scratch);
            UploadLevel(m_GL, kTextureCubeMapPositiveX + face, level, format, choice, s, s, pixels);
            source += CalculateImageSize(s, s, format);
            s = s > 1 ? s / 2 : 1;
        }
    }
}
