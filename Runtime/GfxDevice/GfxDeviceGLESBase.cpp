/*
 * Holds the GL ES behaviour shared by both ES devices: stored matrices, cached GL state (viewport,
 * scissor, colour and depth writes, clear values), interned state objects, render-surface
 * teardown, immediate-mode batching, pixel read-back and capability probing. Each cache keeps the
 * last value sent to GL, with -1 or null meaning unknown, so a setter calls GL only when the value
 * differs; InvalidateState and ForgetStateCaches reset them so the next set always reaches GL.
 * Immediate mode runs as BeginImmediateMode, then Emit calls that fill a vertex template, each
 * vertex copying it, then EndImmediateMode. FillCommonGLESCapabilities writes the global
 * capability record from the current context.
 */
#include "Runtime/GfxDevice/GfxDeviceGLESBase.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Classes/GlesSupport.h"
#include "External/shivra/Library/texenv.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>

// Writes the 4x4 identity: indices 0, 5, 10 and 15 (i % 5 == 0) are the diagonal, every other
// index is 0.
static void SetIdentity(float m[16])
{
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

GfxDeviceGLESBase::GfxDeviceGLESBase(const HostGL::Functions& gl, int rendererId) : m_GL(gl)
{
    m_RendererId = rendererId;
    m_NoRenderTargetFlip = 1;
    m_HalfPixelOffset = 0;
    SetIdentity(m_World);
    SetIdentity(m_View);
    SetIdentity(m_Projection);
    // The built-in texture properties ("white", "black", "bump"...) resolve to these environments;
    // the built-in texture set-up shows its textures in them.
    for (int i = 0; i < BuiltinShaderParamValues::kTexEnvCount; ++i)
        m_BuiltinParams.texEnvs[i] = m_OwnTexEnvs[i] = new TexEnv();
    // Zeroing the whole template leaves normals, texture coordinates and padding at 0 until an
    // Emit call sets them.
    std::memset(static_cast<void*>(&m_ImmediateTemplate), 0, sizeof m_ImmediateTemplate);
    // Immediate vertices default to opaque white, so a batch without EmitImmediateColor draws
    // unmodulated.
    std::memset(m_ImmediateTemplate.color, 255, sizeof m_ImmediateTemplate.color);
    m_ImmediateVertices.reserve(256);
    // Exactly fills the table below: 1024 / 4 = 256 quads, six indices each.
    m_ImmediateQuadIndices.reserve(256 * 6);
    // Each quad v..v+3 becomes the triangles (v+1, v+2, v) and (v+2, v+3, v); for v = 4 that is 5,
    // 6, 4, 6, 7, 4. The table covers 1024 vertices, well above the 254 that EmitImmediateVertex
    // lets a batch reach.
    for (int v = 0; v < 1024; v += 4)
        for (int offset : {1, 2, 0, 2, 3, 0})
            m_ImmediateQuadIndices.push_back(static_cast<uint16_t>(v + offset));
}

// Deletes the environments this device made. A shared slot is cleared only while it still holds
// this device's environment, so the one a newer device put there survives.
GfxDeviceGLESBase::~GfxDeviceGLESBase()
{
    for (int i = 0; i < BuiltinShaderParamValues::kTexEnvCount; ++i)
    {
        // A newer device may have put its own in the slot already.
        if (m_BuiltinParams.texEnvs[i] == m_OwnTexEnvs[i])
            m_BuiltinParams.texEnvs[i] = nullptr;
        delete m_OwnTexEnvs[i];  // leaves its texture's users list
        m_OwnTexEnvs[i] = nullptr;
    }
}

// Besides the state-object caches, marks viewport, scissor rectangle, scissor enable and fog as
// unknown. The next SetViewport, SetScissorRect or DisableScissor then reaches GL whatever its
// arguments.
void GfxDeviceGLESBase::InvalidateState()
{
    ForgetStateCaches();
    for (int i = 0; i < 4; ++i)
        m_Viewport[i] = m_Scissor[i] = -1;
    m_ScissorEnabled = -1;
    m_Fog.mode = kFogUnknown;
}

// Null state pointers and -1 values never equal a real state object, mask or reference, so the
// next Apply call or Clear re-sends its value to GL.
void GfxDeviceGLESBase::ForgetStateCaches()
{
    m_CurrentBlend = nullptr;
    m_CurrentAlphaRef = -1;
    m_CurrentDepth = nullptr;
    m_CurrentStencil = nullptr;
    m_CurrentStencilRef = -1;
    m_CurrentRaster = nullptr;
    m_ColorWriteMask = -1;
    m_DepthWrite = -1;
    for (float& c : m_ClearColor)
        c = -1;
    m_ClearDepth = -1;
    m_ClearStencil = -1;
}

// The mask bits are 8 red, 4 green, 2 blue, 1 alpha; mask 12 enables only red and green.
void GfxDeviceGLESBase::ApplyColorWrites(uint32_t mask)
{
    if (m_ColorWriteMask == static_cast<int>(mask))
        return;
    m_GL.ColorMask((mask & 8) ? 1 : 0, (mask & 4) ? 1 : 0, (mask & 2) ? 1 : 0, (mask & 1) ? 1 : 0);
    m_ColorWriteMask = static_cast<int>(mask);
}

// m_DepthWrite is -1 (unknown), 0 or 1; -1 matches neither, so the first call after a reset always
// calls DepthMask.
void GfxDeviceGLESBase::ApplyDepthWrite(bool on)
{
    if (m_DepthWrite == (on ? 1 : 0))
        return;
    m_GL.DepthMask(on ? 1 : 0);
    m_DepthWrite = on ? 1 : 0;
}

void GfxDeviceGLESBase::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    // A depth-only target has no colour to clear.
    if (m_ActiveColorSurface && IsDepthRTFormat(m_ActiveColorSurface->format))
        clearFlags &= ~uint32_t(kClearColor);
    HostGL::Bitfield mask = 0;
    if (clearFlags & kClearColor)
    {
        // A clear must reach every channel whatever the last blend state masked out.
        ApplyColorWrites(15);
        if (std::memcmp(m_ClearColor, color, sizeof m_ClearColor) != 0)
        {
            m_GL.ClearColor(color[0], color[1], color[2], color[3]);
            std::memcpy(m_ClearColor, color, sizeof m_ClearColor);
        }
        mask |= HostGL::kColorBufferBit;
    }
    if (clearFlags & kClearDepth)
    {
        ApplyDepthWrite(true);
        // The clear forced depth writes on, so forgetting the depth state object makes the next
        // ApplyDepthState re-apply its own depthWrite setting.
        m_CurrentDepth = nullptr;
        if (m_ClearDepth != depth)
        {
            m_GL.ClearDepthf(depth);
            m_ClearDepth = depth;
        }
        mask |= HostGL::kDepthBufferBit;
    }
    if (clearFlags & kClearStencil)
    {
        if (m_ClearStencil != stencil)
        {
            m_GL.ClearStencil(stencil);
            m_ClearStencil = stencil;
        }
        mask |= HostGL::kStencilBufferBit;
    }
    if (mask)
        m_GL.Clear(mask);
    // The blend state's write mask must be applied again before the next draw.
    if (clearFlags & kClearColor)
        m_CurrentBlend = nullptr;
}

// Interns a description: an equal description returns the object made for the first one, so state
// objects can be compared by pointer. A new entry is default-built and then given a copy of the
// description.
template <typename Map, typename Desc>
static auto* MakeState(Map& map, const Desc& desc)
{
    auto it = map.find(desc);
    if (it == map.end())
    {
        it = map.emplace(desc, typename Map::mapped_type()).first;
        it->second.sourceState = desc;
    }
    return &it->second;
}

DeviceBlendState* GfxDeviceGLESBase::MakeBlendState(const BlendStateDesc& state)
{
    return MakeState(m_BlendStates, state);
}

DeviceDepthState* GfxDeviceGLESBase::MakeDepthState(const DepthStateDesc& state)
{
    return MakeState(m_DepthStates, state);
}

DeviceStencilState* GfxDeviceGLESBase::MakeStencilState(const StencilStateDesc& state)
{
    return MakeState(m_StencilStates, state);
}

DeviceRasterState* GfxDeviceGLESBase::MakeRasterState(const RasterStateDesc& state)
{
    return MakeState(m_RasterStates, state);
}

void GfxDeviceGLESBase::SetWorldMatrix(const float matrix[16])
{
    std::memcpy(m_World, matrix, sizeof m_World);
}

// Setting the view also resets the world matrix to identity, so a caller sets the view first and
// the world after it.
void GfxDeviceGLESBase::SetViewMatrix(const float matrix[16])
{
    std::memcpy(m_View, matrix, sizeof m_View);
    SetIdentity(m_World);
}

void GfxDeviceGLESBase::SetProjectionMatrix(const float matrix[16])
{
    std::memcpy(m_Projection, matrix, sizeof m_Projection);
}

void GfxDeviceGLESBase::SetColor(const float color[4])
{
    std::memcpy(m_Color, color, sizeof m_Color);
}

void GfxDeviceGLESBase::SetViewport(int x, int y, int width, int height)
{
    const int v[4] = {x, y, width, height};
    if (std::memcmp(v, m_Viewport, sizeof v) == 0)
        return;
    m_GL.Viewport(x, y, width, height);
    std::memcpy(m_Viewport, v, sizeof v);
}

void GfxDeviceGLESBase::GetViewport(int outValues[4]) const
{
    std::memcpy(outValues, m_Viewport, sizeof m_Viewport);
}

// The scissor test is enabled even when the rectangle equals the cached one, since DisableScissor
// leaves m_Scissor unchanged.
void GfxDeviceGLESBase::SetScissorRect(int x, int y, int width, int height)
{
    if (m_ScissorEnabled != 1)
    {
        m_GL.Enable(HostGL::kScissorTest);
        m_ScissorEnabled = 1;
    }
    const int v[4] = {x, y, width, height};
    if (std::memcmp(v, m_Scissor, sizeof v) == 0)
        return;
    m_GL.Scissor(x, y, width, height);
    std::memcpy(m_Scissor, v, sizeof v);
}

void GfxDeviceGLESBase::DisableScissor()
{
    if (m_ScissorEnabled != 0)
    {
        m_GL.Disable(HostGL::kScissorTest);
        m_ScissorEnabled = 0;
    }
}

void GfxDeviceGLESBase::GetScissorRect(int outValues[4]) const
{
    std::memcpy(outValues, m_Scissor, sizeof m_Scissor);
}

// A null handle is a no-op. The handle is taken by reference and set to null, and the surface's
// memory is taken off the render-texture byte count.
void GfxDeviceGLESBase::DestroyRenderSurface(RenderSurfaceHandle& surface, int memorySize)
{
    if (!surface)
        return;
    if (surface->textureId)
        DeleteTexture(surface->textureId);
    if (surface == m_ActiveColorSurface || surface == m_ActiveDepthSurface)
    {
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        SetRenderTargets(nullptr, nullptr, 0);
        // Cleared again after SetRenderTargets so that neither active pointer still refers to the
        // surface about to be deleted.
        if (m_ActiveColorSurface == surface)
            m_ActiveColorSurface = nullptr;
        if (m_ActiveDepthSurface == surface)
            m_ActiveDepthSurface = nullptr;
    }
    if (surface->renderbuffer)
        DeleteRenderbuffer(surface->renderbuffer);
    delete surface;
    surface = nullptr;
    m_Stats.renderTextureBytes -= memorySize;
    // Invalidated because the target switch and the deletions leave GL state the caches no longer
    // describe.
    InvalidateState();
}

// Example: 300x200 with powerOfTwo false is allowed only when the capabilities report
// non-power-of-two support; 256x128 is always allowed when render-to-texture exists.
bool GfxDeviceGLESBase::RenderSurfaceSizeAllowed(int width, int height, bool powerOfTwo)
{
    if (!gGraphicsCaps.hasRenderToTexture || width <= 0 || height <= 0)
        return false;
    const bool sizesArePowersOfTwo = IsPowerOfTwo(uint32_t(width)) && IsPowerOfTwo(uint32_t(height));
    return powerOfTwo || sizesArePowersOfTwo || gGraphicsCaps.npotSupport != 0;
}

void GfxDeviceGLESBase::FinishRenderTargetSwitch(RenderSurfaceBase* color, RenderSurfaceBase* depth, int face)
{
    // The texture just rendered into is read next: its mip chain must show what was drawn.
    RenderSurfaceBase* previous = m_ActiveColorSurface;
    if (previous && previous != color && previous->isPowerOfTwo && previous->mipMaps && previous->textureId)
        GenerateMipmapsOfTexture(previous->textureId);
    m_ActiveColorSurface = color;
    m_ActiveDepthSurface = depth;
    m_ActiveCubeFace = face;
    // Counted on each call, including a switch to the target that is already active.
    ++m_Stats.stateChanges.values[GfxDeviceStats::kStatRenderTargetSwitches];
}


TextureID GfxDeviceGLESBase::CreateTextureID()
{
    // fetch_add returns the old value, so each call hands out the counter plus one; being atomic,
    // concurrent calls get distinct IDs.
    return m_TextureIDCounter.fetch_add(1, std::memory_order_acq_rel) + 1;
}

// Only logs an error; Has3DTextureSupport reports false on these devices.
void GfxDeviceGLESBase::UploadTexture3D(TextureID, const uint8_t*, int, int, int, TextureFormat, int, uint32_t)
{
    ErrorString("3D textures are not supported by OpenGLES!");
}

// Qualified with :: so the call reaches the platform's free function, not this member.
void GfxDeviceGLESBase::PresentFrame()
{
    ::PresentFrame();
}

void GfxDeviceGLESBase::FinishRendering()
{
    // Blocks until GL has completed every command issued so far.
    m_GL.Finish();
}

void GfxDeviceGLESBase::BeginImmediateMode(ImmediatePrimitive type)
{
    // The vertex template is not reset, so colour, normal and coordinates carry over from the
    // previous batch.
    m_ImmediatePrimitive = type;
    m_ImmediateVertices.clear();
}

// Once 252 vertices are held, the batch is drawn at the next whole primitive. Triangles flush as
// the 253rd vertex arrives (84 triangles), quads likewise (63 quads). A strip at 252 is drawn, and
// the new batch starts with its vertices 250 and 251 before this one.
void GfxDeviceGLESBase::EmitImmediateVertex(float x, float y, float z)
{
    const size_t count = m_ImmediateVertices.size();
    if (count > 251)
    {
        if (m_ImmediatePrimitive == kPrimitiveTriangleStripDeprecated)
        {
            // A strip is cut at an even count and continues from its last two vertices, so no
            // triangle is lost at the cut and the winding stays the same.
            if (count % 2 == 0)
            {
                const ImmediateVertex a = m_ImmediateVertices[count - 2], b = m_ImmediateVertices[count - 1];
                EndImmediateMode();
                m_ImmediateVertices.push_back(a);
                m_ImmediateVertices.push_back(b);
            }
        }
        else if (count % (m_ImmediatePrimitive == kPrimitiveTriangles ? 3 : 4) == 0)
            EndImmediateMode();
    }
    m_ImmediateTemplate.position[0] = x;
    m_ImmediateTemplate.position[1] = y;
    m_ImmediateTemplate.position[2] = z;
    // The vertex copies the current template, taking whatever normal, colour and coordinates were
    // last emitted.
    m_ImmediateVertices.push_back(m_ImmediateTemplate);
}

void GfxDeviceGLESBase::EmitImmediateNormal(float x, float y, float z)
{
    m_ImmediateTemplate.normal[0] = x;
    m_ImmediateTemplate.normal[1] = y;
    m_ImmediateTemplate.normal[2] = z;
}

// Clamped to 0..1 and truncated: 0.5 becomes 127, 1.2 becomes 255, -0.3 becomes 0.
void GfxDeviceGLESBase::EmitImmediateColor(float r, float g, float b, float a)
{
    const float rgba[4] = {r, g, b, a};
    for (int i = 0; i < 4; ++i)
        m_ImmediateTemplate.color[i] = static_cast<uint8_t>(std::clamp(rgba[i], 0.0f, 1.0f) * 255.0f);
}

void GfxDeviceGLESBase::EmitImmediateTexCoordAll(float u, float v)
{
    for (auto& coord : m_ImmediateTemplate.texCoords)
    {
        coord[0] = u;
        coord[1] = v;
    }
}

void GfxDeviceGLESBase::EmitImmediateTexCoord(int unit, float u, float v)
{
    // Units 0 to 7 are accepted; any other unit logs an error and leaves the template unchanged.
    if (unit < 0 || unit >= 8)
    {
        ErrorString("Invalid unit for texcoord");
        return;
    }
    m_ImmediateTemplate.texCoords[unit][0] = u;
    m_ImmediateTemplate.texCoords[unit][1] = v;
}

bool GfxDeviceGLESBase::ReadbackPixels(int x, int y, int width, int height, uint8_t* outRGBA8)
{
    if (!outRGBA8 || width <= 0 || height <= 0)
        return false;
    // Drains errors left by earlier calls, so the GetError after ReadPixels reports only this
    // read.
    while (m_GL.GetError() != HostGL::kNoError)
    {
    }
    // RGBA with unsigned bytes is the one read format every ES context must accept,
    // whatever layout the driver prefers.
    m_GL.PixelStorei(HostGL::kPackAlignment, 1);
    // outRGBA8 receives width * height * 4 bytes, rows packed with no padding.
    m_GL.ReadPixels(x, y, width, height, HostGL::kRGBA, HostGL::kUnsignedByte, outRGBA8);
    return m_GL.GetError() == HostGL::kNoError;
}

bool GfxDeviceGLESBase::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX,
                                      int destY)
{
    // Read as RGBA (the one format every context accepts), then convert into the image's format.
    Image pixels(width, height, kTexFormatRGBA32);
    // Fails when the temporary image could not be made or the read reports a GL error; the target
    // image is then untouched.
    if (pixels.IsEmpty() || !ReadbackPixels(x, y, width, height, pixels.GetImageData()))
        return false;
    // Copies the rectangle into the image at (destX, destY), converting from RGBA into the image's
    // format.
    BlitImage(SubRect(image, destX, destY, width, height), pixels, kImageBlitCopy);
    return true;
}

namespace
{
const HostGL::Enum kMaxTextureSizeQuery = 0x0D33;
const HostGL::Enum kMaxAnisotropyQuery = 0x84FF;

// Falls back when the entry point is missing or GetString returns null.
std::string GLText(const HostGL::Functions& gl, HostGL::Enum name, const char* fallback)
{
    const unsigned char* text = gl.GetString ? gl.GetString(name) : nullptr;
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string(fallback);
}
}

// The value starts as the fallback, so a missing entry point, or a query GL rejects without
// writing, returns valueWhenUnwritten.
int QueryGLInteger(const HostGL::Functions& gl, HostGL::Enum name, int valueWhenUnwritten)
{
    int value = valueWhenUnwritten;
    if (gl.GetIntegerv)
        gl.GetIntegerv(name, &value);
    return value;
}

void FillCommonGLESCapabilities(const HostGL::Functions& gl, const char* defaultRenderer, const char* defaultVersion)
{
    GraphicsCapabilities& caps = gGraphicsCaps;
    // Cleared first so the extension checks below read this context's extension list.
    ResetGLExtensionListCache();
    caps.rendererString = GLText(gl, HostGL::kRenderer, defaultRenderer);
    caps.vendorString = GLText(gl, HostGL::kVendor, "POWERVR");
    caps.versionString = GLText(gl, HostGL::kVersion, defaultVersion);
    caps.driverVersionString = caps.versionString;

    caps.hasAnisotropicFilter = IsGLExtensionSupported("GL_EXT_texture_filter_anisotropic");
    // Anisotropy 1 means no anisotropic filtering; it is also the fallback when the query does not
    // answer.
    caps.maxAnisotropy = caps.hasAnisotropicFilter ? QueryGLInteger(gl, kMaxAnisotropyQuery, 1) : 1;
    caps.hasMipLevelBias = IsGLExtensionSupported("GL_EXT_texture_lod_bias");
    caps.hasTextureMaxLevel = IsGLExtensionSupported("GL_APPLE_texture_max_level");
    // 1024 is used when the size query does not answer.
    caps.maxTextureSize = QueryGLInteger(gl, kMaxTextureSizeQuery, 1024);

    caps.hasBlendColorFactors = true;
    const bool furtherFlags[6] = {true, false, true, false, false, true};
    for (int i = 0; i < 6; ++i)
        caps.furtherFlags[i] = furtherFlags[i];

    bool* formats = caps.supportsTextureFormat;
    // Sets the indices that are always supported; the compressed entries below depend on their
    // extensions, and s3tc alone also enables index 10.
    for (int i = 0; i < GraphicsCapabilities::kTextureFormatCount; ++i)
        formats[i] = (i >= 1 && i <= 4) || i == 6 || i == 7;
    const bool s3tc = IsGLExtensionSupported("GL_EXT_texture_compression_s3tc");
    formats[10] = s3tc || IsGLExtensionSupported("GL_EXT_texture_compression_dxt1");
    formats[11] = formats[12] = s3tc;
    const bool pvrtc = IsGLExtensionSupported("GL_IMG_texture_compression_pvrtc");
    for (int i = 30; i <= 33; ++i)
        formats[i] = pvrtc;
    formats[34] = IsGLExtensionSupported("GL_OES_compressed_ETC1_RGB8_texture");
    formats[35] = formats[36] = IsGLExtensionSupported("GL_AMD_compressed_ATC_texture") ||
                                IsGLExtensionSupported("GL_ATI_texture_compression_atitc");

    caps.hasRenderToTexture = true;
    caps.usesRenderLoop = false;
    ConsolePrintf("Renderer: %s\n", caps.rendererString.c_str());
    ConsolePrintf("Vendor:   %s\n", caps.vendorString.c_str());
    ConsolePrintf("Version:  %s\n", caps.versionString.c_str());
    // Only logged; the extension checks above go through the extension list cache instead.
    const unsigned char* extensions = gl.GetString ? gl.GetString(HostGL::kExtensions) : nullptr;
    if (extensions)
        ConsolePrintf("%s\n", reinterpret_cast<const char*>(extensions));
    else
        ConsolePrintf("glGetString(GL_EXTENSIONS) - failure\n");
}

void GfxDeviceGLESBase::ReloadResources()
{
    // Invalidated first so the reloads below do not rely on cached state the context may have
    // lost.
    InvalidateState();
    // Shaders after textures: a rebuilt pass looks its textures up again. Render textures go last
    // and are re-created on demand.
    Texture::ReloadAll();
    Shader::ReloadAll();
    RenderTexture::ReleaseAll();
}
