#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Kits/Host/HostGLContext.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"

GfxDeviceGLES20::GfxDeviceGLES20(const HostGL::Functions& gl) : GfxDeviceGLESBase(gl, kGfxRendererOpenGLES20)
{
    InvalidateState();
}

namespace
{
const HostGL::Enum kMaxCombinedTextureImageUnits = 0x8B4D;
const HostGL::Enum kMaxCubeMapTextureSize = 0x851C;
const HostGL::Enum kMaxRenderbufferSize = 0x84E8;
const HostGL::Enum kMaxVertexAttribs = 0x8869;

void FillCapabilitiesGLES20(const HostGL::Functions& gl)
{
    FillCommonGLESCapabilities(gl, "OpenGLES2.0", "OpenGL ES 2.0");
    GraphicsCapabilities& caps = gGraphicsCaps;
    caps.shaderLevel = 30;
    caps.floatLimit = 24;
    caps.maxLights = 4;
    int units = QueryGLInteger(gl, kMaxCombinedTextureImageUnits, 1);
    units = units < 1 ? 1 : (units > 8 ? 8 : units);
    caps.maxTextureImageUnits = caps.maxTexCoords = caps.maxTextureUnits = units;
    caps.maxCubeMapSize = QueryGLInteger(gl, kMaxCubeMapTextureSize, 0);
    caps.maxRenderTextureSize = QueryGLInteger(gl, kMaxRenderbufferSize, 1024);
    caps.hasVertexPrograms = caps.hasFragmentPrograms = true;
    caps.hasMultisampling = IsGLExtensionSupported("GL_APPLE_framebuffer_multisample");
    caps.hasSeparateAlphaBlend = true;
    caps.hasTwoSidedStencil = true;
    caps.hasCubeMaps = true;
    caps.npotSupport = 1;
    if (IsGLExtensionSupported("GL_OES_texture_npot") || IsGLExtensionSupported("GL_ARB_texture_non_power_of_two"))
        caps.npotSupport = 2;
    caps.hasRenderTextureMipMaps = true;
    caps.hasPackedDepthStencil = IsGLExtensionSupported("GL_OES_packed_depth_stencil");
    caps.hasDepthTexture =
        IsGLExtensionSupported("GL_OES_depth_texture") || IsGLExtensionSupported("GL_GOOGLE_depth_texture");
    caps.hasDepthStencilTexture = caps.hasPackedDepthStencil && caps.hasDepthTexture;
    caps.hasStencil = caps.hasPackedDepthStencil;
    caps.supportsRenderTextureFormat[0] = true;
    caps.supportsRenderTextureFormat[1] = caps.hasDepthTexture;
    caps.hasShaders = true;
    caps.maxVertexAttribs = QueryGLInteger(gl, kMaxVertexAttribs, 16);
    caps.hasDepth24 = IsGLExtensionSupported("GL_OES_depth24");
    caps.hasVertexArrayObjects = IsGLExtensionSupported("GL_OES_vertex_array_object");
    caps.hasMapBuffer = IsGLExtensionSupported("GL_OES_mapbuffer");
    caps.isPowerVR = caps.rendererString.find("PowerVR") != std::string::npos;
}
}

GfxDevice* CreateGfxDeviceGLES20()
{
    HostGLContext* context = HostGLContext::Shared();
    if (!context || context->GetAPILevel() != 2 || !context->MakeCurrent())
    {
        ErrorString("CreateGfxDeviceGLES20: no current OpenGL ES 2.0 context");
        return nullptr;
    }
    const HostGL::Functions& gl = context->GL();
    FillCapabilitiesGLES20(gl);
    return new GfxDeviceGLES20(gl);
}
