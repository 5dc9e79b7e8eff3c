// Render surfaces of the OpenGL ES 1.1 device: one OES framebuffer object gets the colour and depth
// surfaces of the active render texture attached; null surfaces are the screen.
#include "Classes/GlesSupport.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace HostGLES1;

// False with the screen (no colour surface); true only when the active colour surface has a depth
// render-texture format.
bool GfxDeviceGLES::ColorTargetIsDepth() const
{
    const RenderSurfaceBase* surface = m_ActiveColorSurface;
    return surface && IsDepthRTFormat(surface->format);
}

bool GfxDeviceGLES::IsRenderTextureFormatSupported(RenderTextureFormat format) const
{
    // The range check comes before indexing the caps table, so a negative or too-large format
    // reports unsupported instead of being read out of range.
    return format >= 0 && format < GraphicsCapabilities::kRenderTextureFormatCount &&
           gGraphicsCaps.supportsRenderTextureFormat[format];
}

RenderSurfaceHandle GfxDeviceGLES::CreateRenderColorSurface(TextureID textureID, int width, int height,
                                                            RenderTextureFormat format, bool powerOfTwo, bool cubemap,
                                                            bool mipMap, int& outMemorySize)
{
    outMemorySize = 0;
    // Non-positive or disallowed sizes, every cubemap, and formats that are neither depth formats
    // nor supported give no surface, with outMemorySize left at 0.
    if (width <= 0 || height <= 0 || !RenderSurfaceSizeAllowed(width, height, false) || cubemap ||
        !(IsDepthRTFormat(format) || IsRenderTextureFormatSupported(format)))
        return nullptr;
    RenderSurfaceBase* surface = new RenderSurfaceBase;
    surface->width = width;
    surface->height = height;
    surface->isPowerOfTwo = powerOfTwo;
    surface->isColor = true;
    surface->format = format;
    // Mip maps are kept only when the caps report render-texture mip maps.
    surface->mipMaps = mipMap && gGraphicsCaps.hasRenderTextureMipMaps;
    // A colour surface with a depth format gets no texture storage and no texture id here, and
    // adds 0 bytes to the statistics.
    if (!IsDepthRTFormat(format))
    {
        surface->textureId = textureID;
        // The storage is about to be replaced with undefined contents, so the texture's white
        // record is dropped and the units holding it get their combiners again before it is bound.
        m_WhiteTextures.Forget(textureID);
        RefreshWhiteUnits(textureID);
        // Binding on unit 0 makes the TexParameteri and TexImage2D calls below act on this
        // texture.
        SetTexture(0, textureID, kTexDim2D);
        m_GL1.TexParameteri(kTexture2D, kTextureMinFilter, kNearest);
        m_GL1.TexParameteri(kTexture2D, kTextureMagFilter, kNearest);
        m_GL1.TexParameteri(kTexture2D, kTextureWrapS, kClampToEdge);
        m_GL1.TexParameteri(kTexture2D, kTextureWrapT, kClampToEdge);
        // The default is RGBA with unsigned bytes at 4 bytes a texel; 4444, 1555 and 565 use
        // packed 16-bit types at 2 bytes. For example, 256 x 128 ARGB4444 counts 65536 bytes.
        Enum glFormat = HostGL::kRGBA, type = HostGL::kUnsignedByte;
        int bytes = 4;
        if (format == kRTFormatARGB4444)
            type = kUnsignedShort4444, bytes = 2;
        else if (format == kRTFormatARGB1555)
            type = kUnsignedShort5551, bytes = 2;
        else if (format == kRTFormatRGB565)
            glFormat = HostGL::kRGB, type = kUnsignedShort565, bytes = 2;
        m_GL1.TexImage2D(kTexture2D, 0, Int(glFormat), width, height, 0, glFormat, type, nullptr);
        outMemorySize = width * height * bytes;
        if (surface->mipMaps && m_GL1.GenerateMipmap)
        {
            m_GL1.GenerateMipmap(kTexture2D);
            // A third is added for the mip chain, since 1/4 + 1/16 + ... approaches 1/3; for
            // example, 65536 bytes becomes 87381.
            outMemorySize += outMemorySize / 3;
        }
    }
    m_Stats.renderTextureBytes += outMemorySize;
    return surface;
}

RenderSurfaceHandle GfxDeviceGLES::CreateRenderDepthSurface(TextureID textureID, int width, int height,
                                                            DepthBufferFormat depthFormat, bool powerOfTwo, bool,
                                                            int& outMemorySize)
{
    outMemorySize = 0;
    if (width <= 0 || height <= 0 || !RenderSurfaceSizeAllowed(width, height, false))
        return nullptr;
    RenderSurfaceBase* surface = new RenderSurfaceBase;
    surface->width = width;
    surface->height = height;
    surface->isPowerOfTwo = powerOfTwo;
    surface->format = depthFormat;
    // With a texture id, depth always goes into a 16-bit depth texture, whatever depthFormat asks.
    // Without one, a renderbuffer is made unless the format is none, in which case the surface has
    // neither and counts 0 bytes.
    if (textureID)
    {
        surface->textureId = textureID;
        m_WhiteTextures.Forget(textureID);
        RefreshWhiteUnits(textureID);
        SetTexture(0, textureID, kTexDim2D);
        m_GL1.TexImage2D(kTexture2D, 0, Int(HostGL::kDepthComponent16), width, height, 0, HostGL::kDepthComponent16,
                         kUnsignedShort, nullptr);
        outMemorySize = width * height * 2;
    }
    else if (depthFormat != kDepthFormatNone)
    {
        // 24-bit depth is used only when more than 16 bits are asked for and the caps report it.
        // It is counted at 4 bytes a texel (512 x 512 gives 1048576), and 16-bit depth at 2.
        const bool deep = depthFormat != kDepthFormat16 && gGraphicsCaps.gles11HasDepth24;
        m_GL1.GenRenderbuffers(1, &surface->renderbuffer);
        m_GL1.BindRenderbuffer(kRenderbuffer, surface->renderbuffer);
        m_GL1.RenderbufferStorage(kRenderbuffer, deep ? Enum(kDepthComponent24) : Enum(HostGL::kDepthComponent16), width, height);
        outMemorySize = width * height * (deep ? 4 : 2);
    }
    m_Stats.renderTextureBytes += outMemorySize;
    return surface;
}

bool GfxDeviceGLES::SetRenderTargets(RenderSurfaceHandle colorHandle, RenderSurfaceHandle depthHandle, int face)
{
    // The same surfaces and face mean no GL work, and false tells the caller nothing changed.
    if (colorHandle == m_ActiveColorSurface && depthHandle == m_ActiveDepthSurface && face == m_ActiveCubeFace)
        return false;
    const uint32_t screen = GetDeviceDefaultFramebuffer();
    RenderSurfaceBase* color = colorHandle;
    RenderSurfaceBase* depth = depthHandle;
    // The framebuffer object is used only when both surfaces are given and the functions exist;
    // otherwise the screen is bound. The single object is created once and gets its attachments
    // replaced on every switch.
    if (color && depth && m_GL.BindFramebuffer && m_GL1.GenFramebuffers)
    {
        if (!m_Framebuffer)
            m_GL1.GenFramebuffers(1, &m_Framebuffer);
        m_GL.BindFramebuffer(HostGL::kFramebuffer, m_Framebuffer);
        if (color->textureId)
            m_GL1.FramebufferTexture2D(HostGL::kFramebuffer, HostGL::kColorAttachment0, kTexture2D, Uint(color->textureId), 0);
        else
            m_GL1.FramebufferRenderbuffer(HostGL::kFramebuffer, HostGL::kColorAttachment0, kRenderbuffer, color->renderbuffer);
        if (depth->textureId)
            m_GL1.FramebufferTexture2D(HostGL::kFramebuffer, HostGL::kDepthAttachment, kTexture2D, Uint(depth->textureId), 0);
        else
            m_GL1.FramebufferRenderbuffer(HostGL::kFramebuffer, HostGL::kDepthAttachment, kRenderbuffer, depth->renderbuffer);
    }
    else if (m_GL.BindFramebuffer)
    {
        Int bound = Int(screen);
        // Pending errors are drained so that the check after GetIntegerv sees only that query; if
        // the query fails, the binding is taken to be the screen and nothing is detached.
        while (m_GL.GetError() != HostGL::kNoError)
        {
        }
        m_GL.GetIntegerv(HostGL::kFramebufferBinding, &bound);
        if (m_GL.GetError() != HostGL::kNoError)
            bound = Int(screen);
        // Only while this device's framebuffer object is still bound are its attachments detached.
        // The kind detached follows the previous surfaces; a null previous colour surface is
        // detached as a texture.
        if (Uint(bound) != screen && m_Framebuffer && Uint(bound) == m_Framebuffer)
        {
            const RenderSurfaceBase* previous = m_ActiveColorSurface;
            if (previous && !previous->textureId)
                m_GL1.FramebufferRenderbuffer(HostGL::kFramebuffer, HostGL::kColorAttachment0, kRenderbuffer, 0);
            else
                m_GL1.FramebufferTexture2D(HostGL::kFramebuffer, HostGL::kColorAttachment0, kTexture2D, 0, 0);
            // Depth may be a texture or a renderbuffer: detach whichever it is.
            const RenderSurfaceBase* previousDepth = m_ActiveDepthSurface;
            if (previousDepth && previousDepth->textureId)
                m_GL1.FramebufferTexture2D(HostGL::kFramebuffer, HostGL::kDepthAttachment, kTexture2D, 0, 0);
            else
                m_GL1.FramebufferRenderbuffer(HostGL::kFramebuffer, HostGL::kDepthAttachment, kRenderbuffer, 0);
        }
        // The device's default framebuffer is bound, and that name need not be 0.
        m_GL.BindFramebuffer(HostGL::kFramebuffer, screen);
    }
    FinishRenderTargetSwitch(color, depth, face);
    // The colour mask depends on the target (depth-only targets write no colour).
    m_CurrentBlend = nullptr;
    return true;
}

void GfxDeviceGLES::GenerateMipmapsOfTexture(TextureID texture)
{
    // Without GenerateMipmap the call does nothing, and the white record and the units stay
    // unchanged.
    if (!m_GL1.GenerateMipmap)
        return;
    SetTexture(0, texture, kTexDim2D);
    m_GL1.GenerateMipmap(kTexture2D);
    // The white record learns the mip chain exists, and the units sampling the texture get their
    // combiners re-read.
    m_WhiteTextures.MipmapsGenerated(texture);
    RefreshWhiteUnits(texture);
}

void GfxDeviceGLES::DeleteRenderbuffer(uint32_t renderbuffer)
{
    m_GL1.DeleteRenderbuffers(1, &renderbuffer);
}

RenderTextureFormat GfxDeviceGLES::GetDefaultRenderTextureFormat() const
{
    // With a render texture active, its format is returned. Otherwise the internal format of the
    // bound renderbuffer is read; if GetRenderbufferParameteriv is absent, that value stays 0.
    if (const RenderSurfaceBase* color = m_ActiveColorSurface)
        return color->format;
    Int internalFormat = 0;
    if (m_GL1.GetRenderbufferParameteriv)
        m_GL1.GetRenderbufferParameteriv(kRenderbuffer, kRenderbufferInternalFormat, &internalFormat);
    int format = 0;
    if (internalFormat == Int(kRGBA4))
        format = kRTFormatARGB4444;
    else if (internalFormat == Int(kRGB5A1))
        format = kRTFormatARGB1555;
    else if (internalFormat == Int(HostGL::kRGB565))
        format = kRTFormatRGB565;
    // Only the three packed formats can map to a nonzero result, and only when supported; anything
    // else gives 0.
    return IsRenderTextureFormatSupported(format) ? format : 0;
}

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceHandle colorHandle, RenderSurfaceHandle, int x, int y, int width,
                                          int height)
{
    const RenderSurfaceBase* color = colorHandle;
    // With no colour surface, or a renderbuffer colour surface, there is no texture to copy into.
    if (!color || !color->textureId)
        return;
    m_WhiteTextures.Forget(color->textureId);
    RefreshWhiteUnits(color->textureId);
    SetTexture(0, color->textureId, kTexDim2D);
    m_GL.PixelStorei(HostGL::kUnpackAlignment, 1);
    // The framebuffer rectangle at x, y is copied to the corner of level 0.
    m_GL1.CopyTexSubImage2D(kTexture2D, 0, 0, 0, x, y, width, height);
}
