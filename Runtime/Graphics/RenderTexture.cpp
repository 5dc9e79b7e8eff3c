/*
 * Manages a render texture's device surfaces and the single active render target. Create checks
 * the size and formats, shrinks power-of-two sizes the device refuses, and builds the colour and
 * depth surfaces. SetActive creates a texture on demand and binds it, tracking the active one in a
 * file-wide pointer that ReleaseSurfaces clears. Awoken textures join a static list so ReleaseAll
 * can drop their surfaces, and the setters refuse changes while surfaces exist.
 */
#include "Runtime/Graphics/RenderTexture.h"

#include <algorithm>

#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(RenderTexture)

namespace
{
// The texture whose surfaces SetActive last bound; null means the screen.
RenderTexture* gActiveRenderTexture = nullptr;

// Textures register here in AwakeAfterLoad and unlink in the destructor.
List<ListNode<RenderTexture>>& AllRenderTextures()
{
    static List<ListNode<RenderTexture>> list;
    return list;
}
} // namespace

// A second device texture ID is reserved for depth, used only when Create makes the depth surface
// sampleable.
RenderTexture::RenderTexture(BaseAllocator* allocator, ObjectCreationMode mode)
    : Texture(allocator, mode),
      m_Width(256),
      m_Height(256),
      m_ColorFormat(kRTFormatARGB32),
      m_DepthFormat(kDepthFormat24),
      m_IsCubemap(false),
      m_MipMap(false),
      m_DepthTexID(CreateTextureIDFromDevice()),
      m_ColorHandle(nullptr),
      m_DepthHandle(nullptr),
      m_ColorSurfaceSize(0),
      m_DepthSurfaceSize(0),
      m_RenderTexturesNode(this),
      m_DepthIsTexture(false),
      m_SurfaceFlagRequest(false)
{
    m_TextureSettings.m_WrapMode = kTexWrapClamp;
}

RenderTexture::~RenderTexture()
{
    // Surfaces are released before unlinking, and the active pointer is cleared if it refers to
    // this texture.
    ReleaseSurfaces();
    m_RenderTexturesNode.RemoveFromList();
}

bool RenderTexture::IsEnabled()
{
    return IsGfxDevice() && GetGfxDevice().HasRenderToTexture();
}

bool RenderTexture::IsPowerOfTwo() const
{
    return ::IsPowerOfTwo(uint32_t(m_Width)) && ::IsPowerOfTwo(uint32_t(m_Height));
}

bool RenderTexture::Create()
{
    if (!IsEnabled())
        return false;
    GfxDevice& device = GetGfxDevice();
    // Recreating the active target: the device must not stay bound to the surfaces destroyed here.
    if (gActiveRenderTexture == this)
        SetActive(nullptr, 0, 0);
    // Existing surfaces are destroyed first, so Create also rebuilds a texture; if a later check
    // fails, the texture is left without surfaces.
    device.DestroyRenderSurface(m_ColorHandle, m_ColorSurfaceSize);
    device.DestroyRenderSurface(m_DepthHandle, m_DepthSurfaceSize);
    m_ColorSurfaceSize = m_DepthSurfaceSize = 0;

    if (m_Width < 1 || m_Height < 1)
    {
        ErrorString("RenderTexture.Create failed: width & height must be larger than 0");
        return false;
    }
    if (m_IsCubemap && (!IsPowerOfTwo() || m_Width != m_Height))
    {
        ErrorString("RenderTexture.Create failed: cube maps must be power of two and width must match height");
        return false;
    }
    const DepthBufferFormat depthFormat = static_cast<DepthBufferFormat>(m_DepthFormat);
    // Only power-of-two sizes are shrunk. For example, 4096x2048, if refused, is tried as
    // 2048x1024, then 1024x512, and so on, while a refused 3000x3000 fails at once.
    if (!device.IsRenderTextureSizeSupported(m_Width, m_Height, m_ColorFormat, depthFormat))
    {
        if (!IsPowerOfTwo())
        {
            ErrorString("RenderTexture.Create failed: requested size is too large.");
            return false;
        }
        // A maximum below 4 could not hold even the 4x4 floor of the loop below.
        if (GetMaxRenderTextureSize() <= 3)
        {
            ErrorString("RenderTexture.Create failed: maxRenderTextureSize is too small");
            return false;
        }
        // Halve both sides together until the device takes the size; 4x4 always fits.
        do
        {
            m_Width = std::max(m_Width / 2, 4);
            m_Height = std::max(m_Height / 2, 4);
        } while (!device.IsRenderTextureSizeSupported(m_Width, m_Height, m_ColorFormat, depthFormat) &&
                 (m_Width > 4 || m_Height > 4));
    }
    if (!device.IsRenderTextureFormatSupported(m_ColorFormat))
    {
        ErrorString("RenderTexture.Create failed: format unsupported.");
        return false;
    }

    TextureID colorTexture = m_TexID, depthTexture = 0;
    m_DepthIsTexture = false;
    // A depth colour format puts the texture's own ID on the depth surface and builds no colour
    // texture. Otherwise, a non-cube texture with a depth buffer gets the separate depth texture
    // when the device can sample depth.
    if (m_ColorFormat == kRTFormatDepth && device.HasDepthTextureSupport())
    {
        colorTexture = 0;
        depthTexture = m_TexID;
    }
    else if (!m_IsCubemap && m_DepthFormat != kDepthFormatNone && device.HasDepthTextureSupport())
    {
        depthTexture = m_DepthTexID;
        m_DepthIsTexture = true;
    }
    m_ColorHandle = device.CreateRenderColorSurface(colorTexture, m_Width, m_Height, m_ColorFormat, IsPowerOfTwo(),
                                                    m_IsCubemap, m_MipMap, m_ColorSurfaceSize);
    m_DepthHandle = device.CreateRenderDepthSurface(depthTexture, m_Width, m_Height, depthFormat, IsPowerOfTwo(),
                                                    m_ColorFormat == kRTFormatShadowMap, m_DepthSurfaceSize);
    // One surface is enough for the texture to count as created, as in IsCreated.
    if (!m_ColorHandle && !m_DepthHandle)
    {
        ErrorString("RenderTexture.Create failed");
        return false;
    }
    if (m_SurfaceFlagRequest)
    {
        if (m_ColorHandle)
            device.SetRenderSurfaceFlags(m_ColorHandle, (device.GetRenderSurfaceFlags(m_ColorHandle) & ~3u) | 2u);
        if (m_DepthHandle)
            device.SetRenderSurfaceFlags(m_DepthHandle, (device.GetRenderSurfaceFlags(m_DepthHandle) & ~3u) | 2u);
    }
    // Sampler state and texel size follow the final size, which the shrinking above may have
    // changed.
    ApplySamplerSettings();
    UpdateTexelSize();
    return true;
}

bool RenderTexture::SetActive(RenderTexture* texture, int face, int flags)
{
    RenderSurfaceHandle color = nullptr, depth = nullptr;
    // A texture that cannot be created, or any texture when rendering to textures is unavailable,
    // is treated as the screen.
    if (IsEnabled() && texture)
    {
        if (!texture->IsCreated())
            texture->Create();
        if (texture->IsCreated())
        {
            color = texture->m_ColorHandle;
            depth = texture->m_DepthHandle;
        }
        else
            texture = nullptr;
    }
    else
        texture = nullptr;
    if (!IsGfxDevice())
        return false;
    GfxDevice& device = GetGfxDevice();
    const RenderSurfaceHandle previousColor = device.GetActiveRenderColorSurface();
    const RenderSurfaceHandle previousDepth = device.GetActiveRenderDepthSurface();
    // Only flag bits 0x2 and 0x4 reach the device, as its two render-target mode flags.
    const uint32_t mode = ((flags & 0x2) ? kRenderTargetModeFlag0 : 0) | ((flags & 0x4) ? kRenderTargetModeFlag1 : 0);
    device.SetRenderTarget(color, depth, face, mode);
    // The device target is set even when it is unchanged, but then neither the active pointer nor
    // the viewport is updated.
    if (color == previousColor && depth == previousDepth)
        return false;
    gActiveRenderTexture = texture;
    if (!(flags & 0x1))
    {
        // For example, a 256x256 target gets the viewport 0, 0, 256, 256.
        if (texture)
            device.SetViewport(0, 0, texture->m_Width, texture->m_Height);
        else
        {
            // The screen's viewport: the whole drawable in this player.
            const GfxDeviceStats& stats = device.GetFrameStats();
            device.SetViewport(0, 0, stats.screenWidth, stats.screenHeight);
        }
    }
    return true;
}

RenderTexture* RenderTexture::GetActive()
{
    return gActiveRenderTexture;
}

void RenderTexture::ReleaseSurfaces()
{
    // The error is reported and the pointer reset, so GetActive stops returning a texture without
    // surfaces.
    if (gActiveRenderTexture == this)
    {
        ErrorString("Releasing render texture that is set to be RenderTexture.active!");
        gActiveRenderTexture = nullptr;
    }
    // Without a device, the handles are only forgotten, not destroyed.
    if (IsCreated() && IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        device.DestroyRenderSurface(m_ColorHandle, m_ColorSurfaceSize);
        device.DestroyRenderSurface(m_DepthHandle, m_DepthSurfaceSize);
    }
    m_ColorHandle = m_DepthHandle = nullptr;
    m_ColorSurfaceSize = m_DepthSurfaceSize = 0;
}

void RenderTexture::ReleaseAll()
{
    SetActive(nullptr, -1, 0);
    // Cleared again because SetActive leaves the pointer untouched when there is no device or the
    // bound surfaces did not change.
    gActiveRenderTexture = nullptr;
    List<ListNode<RenderTexture>>& all = AllRenderTextures();
    for (auto it = all.begin(); it != all.end(); ++it)
        (*it)->ReleaseSurfaces();
}

void RenderTexture::SetWidth(int width)
{
    // Size, formats and cube mode are frozen while surfaces exist; release the surfaces first to
    // change them.
    if (IsCreated())
    {
        ErrorString("Resizing of render texture that is loaded not supported!");
        return;
    }
    m_Width = width;
    UpdateTexelSize();
}

void RenderTexture::SetHeight(int height)
{
    if (IsCreated())
    {
        ErrorString("Resizing of render texture that is loaded not supported!");
        return;
    }
    m_Height = height;
    UpdateTexelSize();
}

void RenderTexture::SetColorFormat(int format)
{
    if (IsCreated())
    {
        ErrorString("Changing format of render texture that is loaded not supported!");
        return;
    }
    // The default format is resolved now, to the device's default or to ARGB32 without a device.
    if (format == kRTFormatDefault)
        format = IsGfxDevice() ? GetGfxDevice().GetDefaultRenderTextureFormat() : kRTFormatARGB32;
    m_ColorFormat = format;
    if (IsDepthRTFormat(format))
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetDepthFormat(int format)
{
    if (IsCreated())
    {
        ErrorString("Setting depth of render texture that is loaded not supported!");
        return;
    }
    m_DepthFormat = format;
}

void RenderTexture::SetIsCubemap(bool cubemap)
{
    if (IsCreated())
    {
        ErrorString("Setting cubemap mode of render texture that is loaded not supported!");
        return;
    }
    m_IsCubemap = cubemap;
}

void RenderTexture::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Makes the loaded data consistent: sizes of at least 1, no mip maps for depth formats, square
    // cube maps with the width winning, and clamp instead of repeat for non-power-of-two or depth
    // textures.
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    if (IsDepthRTFormat(m_ColorFormat))
        m_MipMap = false;
    if (m_IsCubemap)
        m_Height = m_Width;
    if ((!IsPowerOfTwo() && m_TextureSettings.m_WrapMode == kTexWrapRepeat) || IsDepthRTFormat(m_ColorFormat))
        m_TextureSettings.m_WrapMode = kTexWrapClamp;
    AllRenderTextures().push_back(m_RenderTexturesNode);
    UpdateTexelSize();
}

void RenderTexture::ApplySamplerSettings()
{
    // Depth-sampled textures get anisotropy 0, and the depth texture ID receives the same sampler
    // settings as the main one.
    if (IsDepthRTFormat(m_ColorFormat) || m_DepthIsTexture)
        m_TextureSettings.m_Aniso = 0;
    m_TextureSettings.Apply(m_TexID, GetDimension(), m_MipMap);
    if (m_DepthIsTexture)
        m_TextureSettings.Apply(m_DepthTexID, GetDimension(), m_MipMap);
    NotifyMipBiasChanged();
}

void RenderTexture::UpdateTexelSize()
{
    m_UVScaleX = m_UVScaleY = 1.0f;
    NotifyUVScaleChanged();
    // A texture 256 wide gets a texel width of 1/256 = 0.00390625; a zero side skips the update.
    if (m_Width != 0 && m_Height != 0)
        SetTexelSize(1.0f / m_Width, 1.0f / m_Height);
}

void RenderTexture::GrabPixels(int x, int y, int width, int height)
{
    // A depth-only texture has nothing to grab into; a texture not yet created is created first.
    if (!m_ColorHandle)
    {
        if (m_DepthHandle)
            return;
        Create();
        if (!m_ColorHandle)
            return;
    }
    // A negative origin trims the rectangle: x = -10 with width 100 becomes x = 0 with width 90.
    // The sizes are then capped at the texture's.
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(m_Width, width);
    height = std::min(m_Height, height);
    if (width <= 0 || height <= 0)
        return;
    GfxDevice& device = GetGfxDevice();
    device.GrabIntoRenderTexture(m_ColorHandle, m_DepthHandle, x, y, width, height);
    // Counted here, once per grab: the devices' own copy paths do not count.
    ++device.GetFrameStats().renderTextureCopies;
}

template<class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    // The order is the serialized layout, with padding after the two bools; the explicit
    // instantiations below cover the four transfer kinds used with this class.
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width", 0);
    transfer.Transfer(m_Height, "m_Height", 0);
    transfer.Transfer(m_DepthFormat, "m_DepthFormat", 0);
    transfer.Transfer(m_ColorFormat, "m_ColorFormat", 0);
    transfer.Transfer(m_IsCubemap, "m_IsCubemap", 0);
    transfer.Transfer(m_MipMap, "m_MipMap", 0);
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings", 0);
}
IMPLEMENT_OBJECT_SERIALIZE(RenderTexture)
template void RenderTexture::Transfer(TypeDescriptionTransfer&);
template void RenderTexture::Transfer(BinaryWriteTransfer&);
template void RenderTexture::Transfer(BinaryReadTransfer&);
template void RenderTexture::Transfer(ReferenceRemapTransfer&);
