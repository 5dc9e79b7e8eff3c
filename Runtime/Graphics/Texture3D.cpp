/*
 * Texture3D reuses Texture2D's single memory block and treats its image count as the depth.
 * InitTexture accepts only power-of-two width, height and depth before handing depth to the base
 * as the image count, and UploadTexture sends the whole block to the device as one volume.
 */
#include "Runtime/Graphics/Texture3D.h"

#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(Texture3D)

Texture3D::Texture3D(BaseAllocator* allocator, ObjectCreationMode mode) : Texture2D(allocator, mode)
{
}

Texture3D::~Texture3D()
{
}

bool Texture3D::InitTexture(int width, int height, int format, int flags, int depth)
{
    if (!IsPowerOfTwo(uint32_t(width)) || !IsPowerOfTwo(uint32_t(height)) || !IsPowerOfTwo(uint32_t(depth)))
    {
        ErrorStringObject("Texture has non-power of two size", GetInstanceID());
        return false;
    }
    return Texture2D::InitTexture(width, height, format, flags, depth);
}

void Texture3D::UploadTexture(bool forceNew)
{
    // Without pixels or a device nothing is sent and m_TextureUploaded keeps its value.
    if (!m_ImageData || !IsGfxDevice())
        return;
    // Depth counts in the mip count, so a volume deeper than it is wide gets more levels than its
    // width and height alone give.
    const int mipCount = m_MipMap ? MipLevelCount(GetGLWidth(), GetGLHeight(), m_ImageCount) : 1;
    GetGfxDevice().UploadTexture3D(m_TexID, m_ImageData, GetGLWidth(), GetGLHeight(), m_ImageCount, m_TextureFormat,
                                   mipCount, forceNew ? 1 : 0);
    ApplySamplerSettings();
    m_TextureUploaded = true;
}
