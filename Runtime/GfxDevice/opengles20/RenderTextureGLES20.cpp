// Render surfaces of the ES 2.0 device, render-target switching through one framebuffer object,
// read-back and grabbing the current target into a render texture.
#include <cstring>
#include <vector>

#include "Classes/GlesSupport.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace HostGL::GLES2;

namespace
{
// The screen's framebuffer, read from GL on the first switch.
long gScreenFramebuffer = -1;


// Bytes per pixel for memory accounting. The 24-bit depth formats and kRGBA8 count 4, and every
// other format (kDepthComponent16, for instance) counts 2. A 256x256 kDepthComponent24 buffer is
// therefore booked as 262144 bytes.
int RenderbufferBytes(unsigned format)
{
    switch (format)
    {
    case kDepth24Stencil8:
    case kDepthComponent24:
    case kRGBA8: return 4;
    default: return 2;
    }
}
}

// Returns null with outMemorySize 0 when the size or format is refused. Otherwise the caller owns
// the new surface and releases it through DestroyRenderSurface with the same byte count. That
// count is also added to m_Stats.renderTextureBytes.
RenderSurfaceHandle GfxDeviceGLES20::CreateRenderColorSurface(TextureID textureID, int width, int height,
                                                              RenderTextureFormat format, bool powerOfTwo,
                                                              bool cubemap, bool mipMap, int& outMemorySize)
{
    outMemorySize = 0;
    if (!RenderSurfaceSizeAllowed(width, height, powerOfTwo) || !IsRenderTextureFormatSupported(format))
        return nullptr;
    EnsureFramebuffer();
    auto* s = new RenderSurfaceBase;
    s->textureId = textureID;
    s->width = width;
    s->height = height;
    s->isPowerOfTwo = powerOfTwo;
    s->isColor = 1;
    s->format = format;
    s->isCube = cubemap;
    // The stored flag records only the mip maps actually made, so a request on hardware without
    // the capability builds a single level.
    s->mipMaps = mipMap && gGraphicsCaps.hasRenderTextureMipMaps;
    if (IsDepthRTFormat(format))
    {
        // Depth-only targets still need a colour attachment to be complete.
        m_GL.GenRenderbuffers(1, &s->renderbuffer);
        m_GL.BindRenderbuffer(kRenderbuffer, s->renderbuffer);
        // A depth-format colour surface gets only this renderbuffer and no texture storage.
        // SetRenderTargets attaches it as the colour attachment.
        m_GL.RenderbufferStorage(kRenderbuffer, kRGBA4, width, height);
        outMemorySize += width * height * 4;
    }
    else
    {
        unsigned glFormat = kRGBA, glType = kUnsignedByte;
        int bytes = 4;
        // Formats 4, 5 and 6 pick the 16-bit packed layouts (565 RGB, 4444 and 5551 RGBA) at 2
        // bytes per pixel. Every other format stays RGBA with unsigned bytes at 4 bytes per pixel.
        if (format == 4)
            glFormat = kRGB, glType = kUnsignedShort565, bytes = 2;
        else if (format == 5)
            glType = kUnsignedShort4444, bytes = 2;
        else if (format == 6)
            glType = kUnsignedShort5551, bytes = 2;
        // The texture's storage is about to be replaced, so it leaves the white-texture tracking
        // and the units that sample it are refreshed before rebinding.
        m_WhiteTextures.Forget(textureID);
        RefreshWhiteUnits(textureID);
        // Binding on unit 0 makes the TexParameteri and TexImage2D calls below act on this
        // texture.
        SetTexture(0, textureID, cubemap ? kTexDimCUBE : kTexDim2D);
        if (!cubemap)
        {
            m_GL.TexParameteri(kTexture2D, kTextureMinFilter, kNearest);
            m_GL.TexParameteri(kTexture2D, kTextureMagFilter, kNearest);
            m_GL.TexParameteri(kTexture2D, kTextureWrapS, kClampToEdge);
            m_GL.TexParameteri(kTexture2D, kTextureWrapT, kClampToEdge);
            // Null data allocates the level without uploading anything.
            m_GL.TexImage2D(kTexture2D, 0, glFormat, width, height, 0, glFormat, glType, nullptr);
            outMemorySize += width * height * bytes;
            if (s->mipMaps)
            {
                ConsolePrintf("WARNING: Render target created with mip-map chain - potential performance penalty!\n");
                m_GL.GenerateMipmap(kTexture2D);
                // The chain is booked at a third of the base level. For 256x256 at 4 bytes that is
                // 262144 plus 87381 (integer division).
                outMemorySize += width * height * bytes / 3;
            }
        }
        else
        {
            // Cube faces get storage but no filter or wrap parameters. Each face is booked at full
            // size: 128x128 RGBA gives 6 * 65536 = 393216 bytes.
            for (int face = 0; face < 6; ++face)
                m_GL.TexImage2D(kTextureCubeMapPositiveX + face, 0, glFormat, width, height, 0, glFormat, glType,
                                nullptr);
            outMemorySize += 6 * width * height * bytes;
        }
    }
    m_Stats.renderTextureBytes += outMemorySize;
    return s;
}

// The unnamed bool is ignored. A zero textureID yields a renderbuffer, and a non-zero one makes
// the texture itself the depth store. With kDepthFormatNone and no texture, the surface carries no
// GL object and books 0 bytes.
RenderSurfaceHandle GfxDeviceGLES20::CreateRenderDepthSurface(TextureID textureID, int width, int height,
                                                              DepthBufferFormat depthFormat, bool powerOfTwo, bool,
                                                              int& outMemorySize)
{
    outMemorySize = 0;
    if (!RenderSurfaceSizeAllowed(width, height, powerOfTwo))
        return nullptr;
    EnsureFramebuffer();
    auto* s = new RenderSurfaceBase;
    s->textureId = textureID;
    s->width = width;
    s->height = height;
    s->isPowerOfTwo = powerOfTwo;
    s->isColor = 0;
    s->format = depthFormat;
    unsigned storage = kDepthComponent16, texFormat = kDepthComponent, texType = kUnsignedInt;
    // 24-bit requests use packed depth-stencil when available, which also marks the surface as
    // having stencil. Otherwise they use plain 24-bit depth when supported, and fall back to the
    // 16-bit default.
    if (depthFormat == kDepthFormat24 && gGraphicsCaps.hasPackedDepthStencil)
    {
        storage = kDepth24Stencil8, texFormat = kDepthStencil, texType = kUnsignedInt248;
        s->hasStencil = 1;
    }
    else if (depthFormat == kDepthFormat24 && gGraphicsCaps.hasDepth24)
        storage = kDepthComponent24;
    if (!textureID)
    {
        // Returns before the accounting, so outMemorySize stays 0 for this case.
        if (depthFormat == kDepthFormatNone)
            return s;
        m_GL.GenRenderbuffers(1, &s->renderbuffer);
        m_GL.BindRenderbuffer(kRenderbuffer, s->renderbuffer);
        m_GL.RenderbufferStorage(kRenderbuffer, storage, width, height);
    }
    else
    {
        m_WhiteTextures.Forget(textureID);
        RefreshWhiteUnits(textureID);
        SetTexture(0, textureID, kTexDim2D);
        // The texture path always uses texFormat and texType, which stay depth-component with
        // unsigned int unless packed depth-stencil was chosen.
        m_GL.TexImage2D(kTexture2D, 0, texFormat, width, height, 0, texFormat, texType, nullptr);
        m_GL.TexParameteri(kTexture2D, kTextureMinFilter, kLinear);
        m_GL.TexParameteri(kTexture2D, kTextureMagFilter, kLinear);
        m_GL.TexParameteri(kTexture2D, kTextureWrapS, kClampToEdge);
        m_GL.TexParameteri(kTexture2D, kTextureWrapT, kClampToEdge);
    }
    // The byte count follows the chosen storage, not the request. A 512x512 surface that fell back
    // to 16-bit books 524288 bytes.
    outMemorySize += width * height * RenderbufferBytes(storage);
    m_Stats.renderTextureBytes += outMemorySize;
    return s;
}

// Binds as 2D on unit 0 and then updates the white-texture tracking, since the texture's levels
// just changed.
void GfxDeviceGLES20::GenerateMipmapsOfTexture(TextureID texture)
{
    SetTexture(0, texture, kTexDim2D);
    m_GL.GenerateMipmap(kTexture2D);
    m_WhiteTextures.MipmapsGenerated(texture);
    RefreshWhiteUnits(texture);
}

void GfxDeviceGLES20::DeleteRenderbuffer(uint32_t renderbuffer)
{
    m_GL.DeleteRenderbuffers(1, &renderbuffer);
}

// Returns false, touching no GL state, when the same colour, depth and face are already active.
// Only a call with both surfaces non-null renders into the device's single framebuffer object. Any
// other call goes back to the screen.
bool GfxDeviceGLES20::SetRenderTargets(RenderSurfaceHandle colorHandle, RenderSurfaceHandle depthHandle, int face)
{
    RenderSurfaceBase* color = colorHandle;
    RenderSurfaceBase* depth = depthHandle;
    if (color == m_ActiveColorSurface && depth == m_ActiveDepthSurface && face == m_ActiveCubeFace)
        return false;
    // The first switch records whatever framebuffer is bound then as the screen's. It must
    // therefore happen while the screen framebuffer is still bound.
    if (gScreenFramebuffer == -1)
    {
        HostGL::Int bound = 0;
        m_GL.GetIntegerv(kFramebufferBinding, &bound);
        gScreenFramebuffer = bound;
    }
    const unsigned framebuffer = EnsureFramebuffer();
    if (color && depth)
    {
        m_GL.BindFramebuffer(kFramebuffer, framebuffer);
        // Non-depth colour textures attach directly, and for a cube map a negative face means +X.
        // Depth-format colour surfaces attach their placeholder renderbuffer instead.
        if (color->textureId && !IsDepthRTFormat(color->format))
            m_GL.FramebufferTexture2D(kFramebuffer, kColorAttachment0,
                                      color->isCube ? kTextureCubeMapPositiveX + (face < 0 ? 0 : face) : kTexture2D,
                                      color->textureId, 0);
        else if (color->renderbuffer)
            m_GL.FramebufferRenderbuffer(kFramebuffer, kColorAttachment0, kRenderbuffer, color->renderbuffer);
        if (!depth->textureId)
            m_GL.FramebufferRenderbuffer(kFramebuffer, kDepthAttachment, kRenderbuffer, depth->renderbuffer);
        else
            m_GL.FramebufferTexture2D(kFramebuffer, kDepthAttachment, kTexture2D, depth->textureId, 0);
        // A packed buffer's stencil half must be attached too, or stencil tests see no buffer.
        if (depth->hasStencil && depth->textureId)
            m_GL.FramebufferTexture2D(kFramebuffer, kStencilAttachment, kTexture2D, depth->textureId, 0);
        else
            m_GL.FramebufferRenderbuffer(kFramebuffer, kStencilAttachment, kRenderbuffer,
                                         depth->hasStencil ? depth->renderbuffer : 0);
    }
    else
    {
        // If the bound framebuffer is not the screen's, it is the device's object. Its attachments
        // are cleared first so no texture or renderbuffer stays attached while the screen is in
        // use.
        HostGL::Int bound = 0;
        m_GL.GetIntegerv(kFramebufferBinding, &bound);
        if (bound != gScreenFramebuffer)
        {
            m_GL.FramebufferTexture2D(kFramebuffer, kColorAttachment0, kTexture2D, 0, 0);
            m_GL.FramebufferRenderbuffer(kFramebuffer, kDepthAttachment, kRenderbuffer, 0);
            m_GL.FramebufferRenderbuffer(kFramebuffer, kStencilAttachment, kRenderbuffer, 0);
            m_GL.FramebufferTexture2D(kFramebuffer, kStencilAttachment, kTexture2D, 0, 0);
        }
        m_GL.BindFramebuffer(kFramebuffer, HostGL::Uint(gScreenFramebuffer));
    }
    // The blend reset follows the bookkeeping, so the next draw re-applies the blend state.
    FinishRenderTargetSwitch(color, depth, face);
    // A blend state may mask colour differently on the new target.
    m_CurrentBlend = nullptr;
    return true;
}

// Returns false for an empty or non-positive request, for formats other than the four accepted, or
// when the destination rectangle falls outside the image. Pack alignment 1 makes GL write rows
// without padding.
bool GfxDeviceGLES20::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY)
{
    const int format = image.GetFormat();
    if (width <= 0 || height <= 0 || image.IsEmpty())
        return false;
    if (format != kTexFormatRGBA32 && format != kTexFormatAlpha8 && format != kTexFormatRGB24 &&
        format != kTexFormatARGB32)
        return false;
    if (destX < 0 || destY < 0 || destX + width > image.GetWidth() || destY + height > image.GetHeight())
        return false;
    m_GL.PixelStorei(kPackAlignment, 1);
    ImageView destination = SubRect(image, destX, destY, width, height);
    // The direct read needs tightly packed rows. A 64-pixel-wide rectangle inside a 128-wide
    // RGBA32 image has 512-byte rows, not 256, so it takes the converting path below.
    if (format == kTexFormatRGBA32 && destination.GetRowBytes() == width * 4)
    {
        m_GL.ReadPixels(x, y, width, height, kRGBA, kUnsignedByte, destination.GetImageData());
        return true;
    }
    // Other layouts: read RGBA (the one pair every context accepts; Mesa prefers BGRA) and convert.
    Image pixels(width, height, kTexFormatRGBA32);
    if (pixels.IsEmpty())
        return false;
    m_GL.ReadPixels(x, y, width, height, kRGBA, kUnsignedByte, pixels.GetImageData());
    BlitImage(destination, pixels, kImageBlitCopy);
    return true;
}

// Copies the rectangle at (x, y) of the bound framebuffer into the colour surface's texture at its
// origin. A null colour handle does nothing. Multisampled framebuffers must be resolved before the
// copy.
void GfxDeviceGLES20::GrabIntoRenderTexture(RenderSurfaceHandle colorHandle, RenderSurfaceHandle depthHandle, int x,
                                            int y, int width, int height)
{
    RenderSurfaceBase* color = colorHandle;
    if (!color)
        return;
    // The texture's contents are about to be overwritten, so it can no longer count as white.
    m_WhiteTextures.Forget(color->textureId);
    RefreshWhiteUnits(color->textureId);
    const unsigned framebuffer = EnsureFramebuffer();
    if (!GlesNeedsMSAAResolve(framebuffer))
    {
        SetTexture(0, color->textureId, kTexDim2D);
        m_GL.PixelStorei(kUnpackAlignment, 1);
        m_GL.CopyTexSubImage2D(kTexture2D, 0, 0, 0, x, y, width, height);
        return;
    }
    RenderSurfaceBase* depth = depthHandle;
    const bool depthColor = IsDepthRTFormat(color->format);
    const Resolution screen = GetScreenManager().GetCurrentResolution();
    // A full-screen grab resolves straight into the target surfaces. Depth-format colour surfaces
    // pass no texture, only their renderbuffer.
    if (x == 0 && y == 0 && width == screen.width && height == screen.height)
    {
        GlesResolveMSAAIntoTarget(framebuffer, depthColor ? 0 : color->textureId, color->renderbuffer,
                                  depth ? depth->textureId : 0, depth ? depth->renderbuffer : 0);
        return;
    }
    // Partial grabs resolve into screen-sized temporaries first. These get their own texture names
    // and are sized from the current resolution, not from the grab rectangle.
    HostGL::Uint textures[2] = {0, 0};
    m_GL.GenTextures(2, textures);
    int memory = 0;
    RenderSurfaceHandle tempColor = CreateRenderColorSurface(int(textures[0]), screen.width, screen.height,
                                                             color->format, false, false, false, memory);
    int depthMemory = 0;
    RenderSurfaceHandle tempDepth =
        CreateRenderDepthSurface(int(textures[1]), screen.width, screen.height,
                                 depth ? DepthBufferFormat(depth->format) : kDepthFormatNone, false, false, depthMemory);
    // If either temporary could not be created, nothing is copied. Both handles still go to
    // DestroyRenderSurface below with their booked sizes.
    if (tempColor && tempDepth)
    {
        RenderSurfaceBase* c = tempColor;
        RenderSurfaceBase* d = tempDepth;
        GlesResolveMSAAIntoTarget(framebuffer, depthColor ? 0 : c->textureId, c->renderbuffer, d->textureId,
                                  d->renderbuffer);
        HostGL::Int bound = 0;
        m_GL.GetIntegerv(kFramebufferBinding, &bound);
        // The current binding and active surfaces are saved here because SetRenderTargets below
        // changes both. They are restored in reverse order after the copy.
        RenderSurfaceHandle oldColor = m_ActiveColorSurface, oldDepth = m_ActiveDepthSurface;
        m_GL.BindFramebuffer(kFramebuffer, framebuffer);
        SetRenderTargets(tempColor, tempDepth, -1);
        SetTexture(0, color->textureId, kTexDim2D);
        m_GL.PixelStorei(kUnpackAlignment, 1);
        m_GL.CopyTexSubImage2D(kTexture2D, 0, 0, 0, x, y, width, height);
        m_GL.BindFramebuffer(kFramebuffer, HostGL::Uint(bound));
        SetRenderTargets(oldColor, oldDepth, -1);
    }
    DestroyRenderSurface(tempColor, memory);
    DestroyRenderSurface(tempDepth, depthMemory);
}
