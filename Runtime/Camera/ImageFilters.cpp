#include "Runtime/Camera/ImageFilters.h"

#include <algorithm>
#include <cmath>

#include "External/shivra/Library/FastPropertyName.h"
#include "Runtime/Camera/BuiltinMaterials.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/CloneObject.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

using Quarn::Material;

namespace
{
const char kImageFiltersLogSource[] = "Runtime/Camera/ImageFilters";

PPtr<Material> gBlitMaterial;

bool FiltersSupported()
{
    return RenderTexture::IsEnabled() && gGraphicsCaps.npotSupport > 0;
}

// A texture of the current camera's pixel size from the pool; on devices that do not flip render
// targets its texel height is kept positive.
RenderTexture* TakeTemporary(int depthFormat)
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    RenderTexture* texture = pool ? pool->GetTempBuffer(-1, -1, depthFormat, 0) : nullptr;
    if (texture && IsGfxDevice() && GetGfxDevice().GetNoRenderTargetFlip() && texture->GetTexelSizeY() < 0)
        texture->SetTexelSize(texture->GetTexelSizeX(), -texture->GetTexelSizeY());
    return texture;
}

void Release(RenderTexture* texture)
{
    if (texture)
        if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
            pool->ReleaseTempBuffer(texture);
}

void DrawFullScreenQuad(bool flipped)
{
    GfxDevice& device = GetGfxDevice();
    const float v0 = flipped ? 1.0f : 0.0f;
    const float v1 = flipped ? 0.0f : 1.0f;
    device.BeginImmediateMode(kPrimitiveQuads);
    const float corners[4][4] = {{0, 0, 0, v0}, {0, 1, 0, v1}, {1, 1, 1, v1}, {1, 0, 1, v0}};
    for (const float* c : corners)
    {
        device.EmitImmediateColor(1, 1, 1, 1);
        device.EmitImmediateTexCoordAll(c[2], c[3]);
        device.EmitImmediateVertex(c[0], c[1], 0.1f);
    }
    device.EndImmediateMode();
}
} // namespace

void ImageFilters::AddImageFilter(const ImageFilter& filter)
{
    const int priority = filter.priority(filter.owner);
    auto it = m_Filters.end();
    while (it != m_Filters.begin())
    {
        auto previous = it - 1;
        if (previous->priority(previous->owner) <= priority)
            break;
        it = previous;
    }
    m_Filters.insert(it, filter);
}

void ImageFilters::RemoveImageFilter(const ImageFilter& filter)
{
    std::erase(m_Filters, filter);
}

RenderTexture* ImageFilters::Prepare(bool force)
{
    // A render that prepared but never ran its filters (a camera switched off mid-frame) must not
    // keep its texture from the pool.
    Release(m_FirstTarget);
    m_FirstTarget = nullptr;
    if (m_Filters.empty() && !force)
        return nullptr;
    if (!FiltersSupported())
    {
        static bool warned = false;
        if (!warned)
            LogMessage("can't use image filters (npot-RT are not supported or RT are disabled completely)", 0,
                       kImageFiltersLogSource, 93, kLogModeError);
        warned = true;
        return nullptr;
    }
    m_FirstTarget = TakeTemporary(2);
    return m_FirstTarget;
}

void ImageFilters::DoRender(RenderTexture* finalTarget, bool force)
{
    if (!FiltersSupported())
        return;
    // The two textures ping-pong: the first target and one more, taken when a second filter needs
    // it. Exactly these go back at the end, once each; the final target is never the pool's.
    RenderTexture* const first = m_FirstTarget;
    RenderTexture* extra = nullptr;
    RenderTexture* source = first;
    RenderTexture* spare = nullptr;
    // The filters are scripts: any of them may add, remove, disable or destroy filters (its own
    // included) while it runs. The walk goes over the list as it was, with each owner's instance
    // ID to find out whether it is still alive and still a filter when its turn comes.
    struct Planned
    {
        ImageFilter filter;
        InstanceID ownerID;
    };
    std::vector<Planned, TemporarySTLAllocator<Planned>> planned;
    planned.reserve(m_Filters.size());
    for (const ImageFilter& filter : m_Filters)
        planned.push_back({filter, filter.owner ? filter.owner->GetInstanceID() : 0});
    const size_t count = planned.size();
    for (size_t i = 0; i < count; ++i)
    {
        RenderTexture* destination = finalTarget;
        if (i + 1 < count)
        {
            if (!spare)
                spare = extra = TakeTemporary(0);
            destination = spare;
        }
        const ImageFilter& filter = planned[i].filter;
        const bool present = LookupObjectByInstanceID(planned[i].ownerID) == filter.owner &&
                             std::find(m_Filters.begin(), m_Filters.end(), filter) != m_Filters.end();
        // A filter gone meanwhile passes its image on unchanged, so the chain still ends on target.
        if (present)
            filter.filter(filter.owner, source, destination);
        else
            BlitCopy(source, destination);
        if (source && IsGfxDevice() && GetGfxDevice().GetNoRenderTargetFlip() && source->GetTexelSizeY() < 0)
            source->SetTexelSize(source->GetTexelSizeX(), -source->GetTexelSizeY());
        spare = source;
        source = destination;
    }
    if (force && count == 0 && first)
        BlitCopy(first, finalTarget);
    Release(first);
    Release(extra);
    m_FirstTarget = nullptr;
}

Material* ImageFilters::GetBlitCopyMaterial()
{
    return GetBuiltinShaderMaterial(gBlitMaterial, "Internal-BlitCopy.shader");
}

void ImageFilters::CleanupClass()
{
    gBlitMaterial = PPtr<Material>();
}

void ImageFilters::BlitCopy(Texture* source, RenderTexture* destination)
{
    Blit(source, destination, GetBlitCopyMaterial(), -1);
}

void ImageFilters::Blit(Texture* source, RenderTexture* destination, Material* material, int pass)
{
    if (!material)
        return;
    RenderTexture::SetActive(destination);
    bool flipped = false;
    if (source)
    {
        static const int mainTex = InternShaderPropertyName("_MainTex");
        if (material->HasProperty(mainTex))
            material->SetTexture(mainTex, source);
        flipped = source->GetTexelSizeY() < 0;
    }
    const int passes = material->GetPassCount();
    if (pass != -1 && (pass < 0 || pass >= passes))
    {
        LogMessage("Invalid pass number for Graphics.Blit", 0, kImageFiltersLogSource, 233, kLogModeError);
        return;
    }
    DeviceMatrices saved;
    SaveDeviceMatrices(saved);
    LoadFullScreenOrthoMatrix(-1, 100, false);
    for (int p = pass == -1 ? 0 : pass, last = pass == -1 ? passes - 1 : pass; p <= last; ++p)
        if (material->SetPass(p))
            DrawFullScreenQuad(flipped);
    LoadDeviceMatrices(saved);
}
