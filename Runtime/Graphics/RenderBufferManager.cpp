/*
 * Pools temporary render textures by instance ID. GetTempBuffer moves a matching free entry to the
 * sorted taken list or creates a new texture, and ReleaseTempBuffer moves it back, stamped with
 * the current frame. GarbageCollect advances that frame counter and deletes free entries left
 * unused too long. Cleanup deletes everything, and the manager itself is a singleton created on
 * first use.
 */
#include "Runtime/Graphics/RenderBufferManager.h"

#include <algorithm>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
RenderBufferManager* gRenderBufferManager = nullptr;
RenderBufferManager::CurrentCameraPixelSize gCameraPixelSize = nullptr;
const int kMaxFramesUnused = 15;

// Yields null when the ID names no object, or names one that is not a render texture.
RenderTexture* Resolve(InstanceID id)
{
    Object* object = LookupObjectByInstanceID(id);
    return object && object->IsDerivedFrom(CLASS_RenderTexture) ? static_cast<RenderTexture*>(object) : nullptr;
}
} // namespace

void RenderBufferManager::SetCurrentCameraPixelSizeProvider(CurrentCameraPixelSize provider)
{
    gCameraPixelSize = provider;
}

RenderTexture* RenderBufferManager::GetTempBuffer(int width, int height, int depthFormat, int colorFormat,
                                                  bool isCubemap, bool surfaceFlagRequest)
{
    if (colorFormat == kRTFormatDefault)
        colorFormat = IsGfxDevice() ? GetGfxDevice().GetDefaultRenderTextureFormat() : kRTFormatARGB32;
    // Non-positive sizes mean the camera's size, but only -1 is replaced, rounded to nearest: a
    // camera 799.6 pixels wide gives 800.
    if (width <= 0 || height <= 0)
    {
        if (isCubemap)
            return nullptr;
        float cameraWidth = 0, cameraHeight = 0;
        if (!gCameraPixelSize || !gCameraPixelSize(cameraWidth, cameraHeight))
            return nullptr;
        if (width == -1)
            width = int(cameraWidth + 0.5f);
        if (height == -1)
            height = int(cameraHeight + 0.5f);
    }
    else if (isCubemap && (!IsPowerOfTwo(uint32_t(width)) || width != height))
        return nullptr;

    // The first free texture that matches every property exactly is reused; its sampler settings
    // are reset to defaults with clamped wrapping.
    for (auto it = m_Free.begin(); it != m_Free.end(); ++it)
    {
        RenderTexture* texture = Resolve(it->texture);
        if (!texture || texture->GetDepthFormat() != depthFormat || texture->GetColorFormat() != colorFormat ||
            texture->GetIsCubemap() != isCubemap || texture->GetWidth() != width || texture->GetHeight() != height)
            continue;
        m_Free.erase(it);
        // Inserted at its sorted position so that ReleaseTempBuffer can binary-search m_Taken.
        m_Taken.insert(std::lower_bound(m_Taken.begin(), m_Taken.end(), texture->GetInstanceID()),
                       texture->GetInstanceID());
        texture->GetSettings().Reset();
        texture->GetSettings().m_WrapMode = kTexWrapClamp;
        texture->SetSurfaceFlagRequest(surfaceFlagRequest);
        return texture;
    }

    // The counter only numbers the names and never decreases.
    ++m_CreatedCount;
    RenderTexture* texture = CreateObject<RenderTexture>(&QuarnDefaultAllocator);
    texture->Reset();
    texture->SetHideFlags(4);
    texture->SetName(FormatString("TempBuffer %d", m_CreatedCount).c_str());
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(colorFormat);
    texture->SetDepthFormat(depthFormat);
    texture->SetIsCubemap(isCubemap);
    texture->SetSurfaceFlagRequest(surfaceFlagRequest);
    texture->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    m_Taken.insert(std::lower_bound(m_Taken.begin(), m_Taken.end(), texture->GetInstanceID()),
                   texture->GetInstanceID());
    return texture;
}

void RenderBufferManager::ReleaseTempBuffer(RenderTexture* texture)
{
    if (!texture)
        return;
    const InstanceID id = texture->GetInstanceID();
    // A texture not in m_Taken, including one released twice, is reported and left alone.
    auto it = std::lower_bound(m_Taken.begin(), m_Taken.end(), id);
    if (it == m_Taken.end() || *it != id)
    {
        ErrorStringObject("Attempting to release RenderTexture that were not gotten as a temp buffer", id);
        return;
    }
    m_Taken.erase(it);
    // Appending keeps m_Free in release order, each entry with the frame it was freed.
    m_Free.push_back({m_FrameCount, id});
}

void RenderBufferManager::GarbageCollect()
{
    ++m_FrameCount;
    size_t kept = 0;
    for (size_t i = 0; i < m_Free.size(); ++i)
    {
        const FreeEntry entry = m_Free[i];
        // A free entry lasts at most 15 frames: one released at frame 10 survives until the
        // counter reaches 26, since 26 - 10 = 16 > 15. An entry stamped later than the current
        // frame is also deleted.
        if (m_FrameCount - entry.releaseFrame > kMaxFramesUnused || m_FrameCount < entry.releaseFrame)
            DeleteObject(Resolve(entry.texture));
        else
            m_Free[kept++] = entry;
    }
    // Survivors were compacted to the front in their old order; the rest is dropped.
    m_Free.resize(kept);
}

void RenderBufferManager::Cleanup()
{
    // Both vectors are emptied before any deletion, so the manager lists none of the textures
    // being destroyed.
    std::vector<InstanceID> taken;
    taken.swap(m_Taken);
    std::vector<FreeEntry> free;
    free.swap(m_Free);
    for (InstanceID id : taken)
        DeleteObject(Resolve(id));
    for (const FreeEntry& entry : free)
        DeleteObject(Resolve(entry.texture));
}

void CreateRenderBufferManager()
{
    if (!gRenderBufferManager)
        gRenderBufferManager = new RenderBufferManager;
}

void DestroyRenderBufferManager()
{
    delete gRenderBufferManager;
    gRenderBufferManager = nullptr;
}

// Creates the manager on first use; GetRenderBufferManagerPtr instead returns null until then.
RenderBufferManager& GetRenderBufferManager()
{
    CreateRenderBufferManager();
    return *gRenderBufferManager;
}

RenderBufferManager* GetRenderBufferManagerPtr()
{
    return gRenderBufferManager;
}
