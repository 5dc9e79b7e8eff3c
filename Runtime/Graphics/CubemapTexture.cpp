/*
 * Cubemap type that checks its faces are square powers of two, stores them as six images of one
 * Texture2D allocation and uploads all six in a single device call. InitTexture validates the size
 * and delegates storage to Texture2D; UploadTexture sends the data and forces clamp wrapping.
 */
#include "Runtime/Graphics/CubemapTexture.h"

#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(Cubemap)

Cubemap::Cubemap(BaseAllocator* allocator, ObjectCreationMode mode) : Texture2D(allocator, mode)
{
}

Cubemap::~Cubemap()
{
}

// The imageCount argument is ignored: six images are always requested. Both checks return false
// before any storage is made.
bool Cubemap::InitTexture(int width, int height, int format, int flags, int)
{
    if (!IsPowerOfTwo(uint32_t(width)) || !IsPowerOfTwo(uint32_t(height)))
    {
        ErrorStringObject("Texture has non-power of two size", GetInstanceID());
        return false;
    }
    if (width != height)
    {
        ErrorString("Cubemap faces must be square");
        return false;
    }
    return Texture2D::InitTexture(width, width, format, flags, 6);
}

void Cubemap::UploadTexture(bool forceNew)
{
    if (!IsGfxDevice() || !GetGfxDevice().HasCubemapSupport())
        return;
    // Mismatched sides are only reported; the upload continues as long as at least six images
    // exist.
    if (GetGLWidth() != GetGLHeight() || m_ImageCount != 6)
    {
        ErrorString("GetGLWidth() != GetGLHeight() || m_ImageCount != 6");
        // The device reads six faces: with fewer, it would read past the data.
        if (m_ImageCount < 6)
            return;
    }
    if (!m_ImageData)
    {
        ErrorString("No Texture memory available to upload");
        return;
    }
    GetGfxDevice().UploadTextureCube(m_TexID, m_ImageData, m_CompleteImageSize, GetGLWidth(), m_TextureFormat,
                                     DeviceMipCount());
    // Clamp is forced on every upload and takes effect through the sampler settings.
    m_TextureSettings.m_WrapMode = kTexWrapClamp;
    m_TextureUploaded = true;
    ApplySamplerSettings();
}
