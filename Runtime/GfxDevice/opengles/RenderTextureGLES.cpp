// Render surfaces of the OpenGL ES 1.1 device: one OES framebuffer object gets the colour and depth
// surfaces of the active render texture attached; null surfaces are the screen.
#include "Classes/GlesSupport.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
using namespace HostGLES1;

// The record behind a RenderSurfaceHandle of this device.
struct SurfaceGLES1
{
    TextureID texture = 0;  // 0: no texture (a renderbuffer or nothing)
    int width = 0;
    int height = 0;
    bool powerOfTwo = false;
    bool color = false;
    Uint renderbuffer = 0;
    int format = 0;  // RenderTextureFormat for colour, DepthBufferFormat for depth
    bool cube = false;
    bool mipMap = false;
};

SurfaceGLES1* Surface(RenderSurfaceHandle handle)
{
    return reinterpret_cast<SurfaceGLES1*>(handle);
}
RenderSurfaceHandle Handle(SurfaceGLES1* surface)
{
    return reinterpret_cast<RenderSurfaceHandle>(surface);
}

bool SizeAllowed(int width, int height)
{
    if (!gGraphicsCaps.hasRenderToTexture)
        return false;
    const bool pot = IsPowerOfTwo(uint32_t(width)) && IsPowerOfTwo(uint32_t(height));
    return pot || gGraphicsCaps.npotSupport != 0;
}
}

bool GfxDeviceGLES::ColorTargetIsDepth() const
{
    const SurfaceGLES1* surface = Surface(m_ActiveColor);
    return surface && IsDepthRTFormat(surface->format);
}

bool GfxDeviceGLES::IsRenderTextureFormatSupported(RenderTextureFormat format) const
{
    return format >= 0 && format < GraphicsCapabilities::kRenderTextureFormatCount &&
           gGraphicsCaps.supportsRenderTextureFormat[format];
}

RenderSurfaceHandle GfxDeviceGLES::CreateRenderColorSurface(TextureID textureID, int width, int height,
                                                            RenderTextureFormat format, bool powerOfTwo, bool cubemap,
                                                            bool mipMap, int& outMemorySize)
{
    outMemorySize = 0;
    if (width <= 0 || height <= 0 || !SizeAllowed(width, height) || cubemap ||
        !(IsDepthRTFormat(format) || IsRenderTextureFormatSupported(format)))
        return nullptr;
    SurfaceGLES1* surface = new SurfaceGLES1;
    surface->width = width;
    surface->height = height;
    surface->powerOfTwo = powerOfTwo;
    surface->color = true;
    surface->format = format;
    surface->mipMap = mipMap && gGraphicsCaps.hasRenderTextureMipMaps;
    if (!IsDepthRTFormat(format))
    {
        surface->texture = textureID;
        SetTexture(0, textureID, kTexDim2D);
        m_GL1.TexParameteri(kTexture2D, kTextureMinFilter, kNearest);
        m_GL1.TexParameteri(kTexture2D, kTextureMagFilter, kNearest);
        m_GL1.TexParameteri(kTexture2D, kTextureWrapS, kClampToEdge);
        m_GL1.TexParameteri(kTexture2D, kTextureWrapT, kClampToEdge);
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
        if (surface->mipMap && m_GL1.GenerateMipmap)
        {
            m_GL1.GenerateMipmap(kTexture2D);
            outMemorySize += outMemorySize / 3;
        }
    }
    m_Stats.renderTextureBytes += outMemorySize;
    return Handle(surface);
}

RenderSurfaceHandle GfxDeviceGLES::CreateRenderDepthSurface(TextureID textureID, int width, int height,
                                                            DepthBufferFormat depthFormat, bool powerOfTwo, bool,
                                                            int& outMemorySize)
{
    outMemorySize = 0;
    if (width <= 0 || height <= 0 || !SizeAllowed(width, height))
        return nullptr;
    SurfaceGLES1* surface = new SurfaceGLES1;
    surface->width = width;
    surface->height = height;
    surface->powerOfTwo = powerOfTwo;
    surface->format = depthFormat;
    if (textureID)
    {
        surface->texture = textureID;
        SetTexture(0, textureID, kTexDim2D);
        m_GL1.TexImage2D(kTexture2D, 0, Int(HostGL::kDepthComponent16), width, height, 0, HostGL::kDepthComponent16,
                         kUnsignedShort, nullptr);
        outMemorySize = width * height * 2;
    }
    else if (depthFormat != kDepthFormatNone)
    {
        const bool deep = depthFormat != kDepthFormat16 && gGraphicsCaps.gles11HasDepth24;
        m_GL1.GenRenderbuffers(1, &surface->renderbuffer);
        m_GL1.BindRenderbuffer(kRenderbuffer, surface->renderbuffer);
        m_GL1.RenderbufferStorage(kRenderbuffer, deep ? Enum(kDepthComponent24) : Enum(HostGL::kDepthComponent16), width, height);
        outMemorySize = width * height * (deep ? 4 : 2);
    }
    m_Stats.renderTextureBytes += outMemorySize;
    return Handle(surface);
}

bool GfxDeviceGLES::SetRenderTargets(RenderSurfaceHandle colorHandle, RenderSurfaceHandle depthHandle, int face)
{
    if (colorHandle == m_ActiveColor && depthHandle == m_ActiveDepth && face == m_ActiveFace)
        return false;
    ++m_RenderTargetSwitches;
    const uint32_t screen = GetDeviceDefaultFramebuffer();
    SurfaceGLES1* color = Surface(colorHandle);
    SurfaceGLES1* depth = Surface(depthHandle);
    if (color && depth && m_GL.BindFramebuffer && m_GL1.GenFramebuffers)
    {
        if (!m_Framebuffer)
            m_GL1.GenFramebuffers(1, &m_Framebuffer);
        m_GL.BindFramebuffer(HostGL::kFramebuffer, m_Framebuffer);
        if (color->texture)
            m_GL1.FramebufferTexture2D(HostGL::kFramebuffer, HostGL::kColorAttachment0, kTexture2D, Uint(color->texture), 0);
        else
            m_GL1.FramebufferRenderbuffer(HostGL::kFramebuffer, HostGL::kColorAttachment0, kRenderbuffer, color->renderbuffer);
        if (depth->texture)
            m_GL1.FramebufferTexture2D(HostGL::kFramebuffer, HostGL::kDepthAttachment, kTexture2D, Uint(depth->texture), 0);
        else
            m_GL1.FramebufferRenderbuffer(HostGL::kFramebuffer, HostGL::kDepthAttachment, kRenderbuffer, depth->renderbuffer);
    }
    else if (m_GL.BindFramebuffer)
    {
        Int bound = Int(screen);
        while (m_GL.GetError() != HostGL::kNoError)
        {
        }
        m_GL.GetIntegerv(HostGL::kFramebufferBinding, &bound);
        if (m_GL.GetError() != HostGL::kNoError)
            bound = Int(screen);
        if (Uint(bound) != screen && m_Framebuffer && Uint(bound) == m_Framebuffer)
        {
            const SurfaceGLES1* previous = Surface(m_ActiveColor);
            if (previous && !previous->texture)
                m_GL1.FramebufferRenderbuffer(HostGL::kFramebuffer, HostGL::kColorAttachment0, kRenderbuffer, 0);
            else
                m_GL1.FramebufferTexture2D(HostGL::kFramebuffer, HostGL::kColorAttachment0, kTexture2D, 0, 0);
            // Depth may be a texture or a renderbuffer: detach whichever it is.
            const SurfaceGLES1* previousDepth = Surface(m_ActiveDepth);
            if (previousDepth && previousDepth->texture)
                m_GL1.FramebufferTexture2D(HostGL::kFramebuffer, HostGL::kDepthAttachment, kTexture2D, 0, 0);
            else
                m_GL1.FramebufferRenderbuffer(HostGL::kFramebuffer, HostGL::kDepthAttachment, kRenderbuffer, 0);
        }
        m_GL.BindFramebuffer(HostGL::kFramebuffer, screen);
    }
    const SurfaceGLES1* previous = Surface(m_ActiveColor);
    if (previous && previous->powerOfTwo && previous->mipMap && previous->texture && m_GL1.GenerateMipmap)
    {
        SetTexture(0, previous->texture, kTexDim2D);
        m_GL1.GenerateMipmap(kTexture2D);
    }
    m_ActiveColor = colorHandle;
    m_ActiveDepth = depthHandle;
    m_ActiveFace = face;
    // The colour mask depends on the target (depth-only targets write no colour).
    m_CurrentBlend = nullptr;
    return true;
}

void GfxDeviceGLES::DestroyRenderSurface(RenderSurfaceHandle& handle, int memorySize)
{
    SurfaceGLES1* surface = Surface(handle);
    if (!surface)
        return;
    if (surface->texture)
        DeleteTexture(surface->texture);
    if (handle == m_ActiveColor || handle == m_ActiveDepth)
    {
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        SetRenderTargets(nullptr, nullptr, 0);
    }
    if (surface->renderbuffer)
        m_GL1.DeleteRenderbuffers(1, &surface->renderbuffer);
    delete surface;
    handle = nullptr;
    m_Stats.renderTextureBytes -= memorySize;
    InvalidateState();
}

RenderTextureFormat GfxDeviceGLES::GetDefaultRenderTextureFormat() const
{
    if (const SurfaceGLES1* color = Surface(m_ActiveColor))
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
    return IsRenderTextureFormatSupported(format) ? format : 0;
}

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceHandle colorHandle, RenderSurfaceHandle, int x, int y, int width,
                                          int height)
{
    const SurfaceGLES1* color = Surface(colorHandle);
    if (!color || !color->texture)
        return;
    SetTexture(0, color->texture, kTexDim2D);
    m_GL.PixelStorei(HostGL::kUnpackAlignment, 1);
    m_GL1.CopyTexSubImage2D(kTexture2D, 0, 0, 0, x, y, width, height);
    ++m_Stats.renderTextureCopies;
}
