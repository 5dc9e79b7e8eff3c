#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Kits/Host/HostGLContext.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"

GfxDeviceGLES::GfxDeviceGLES(const HostGL::Functions& gl) : GfxDeviceGLESBase(gl, kGfxRendererOpenGLES)
{
    InvalidateState();
}

namespace
{
const HostGL::Enum kMaxTextureUnits = 0x84E2;
const HostGL::Enum kMaxRenderbufferSize = 0x84E8;

int ClampUnits(int units)
{
    return units < 1 ? 1 : (units > 8 ? 8 : units);
}

void FillCapabilitiesGLES11(const HostGL::Functions& gl)
{
    FillCommonGLESCapabilities(gl, "OpenGLES", "MBXlite");
    GraphicsCapabilities& caps = gGraphicsCaps;
    caps.shaderLevel = 6;
    caps.floatLimit = 24;
    caps.maxLights = 8;
    caps.maxTextureImageUnits = 0;
    caps.maxTexCoords = 2;
    caps.maxTextureUnits = ClampUnits(QueryGLInteger(gl, kMaxTextureUnits, 1));
    caps.maxCubeMapSize = 0;
    // Render textures on ES 1.1 need the OES framebuffer extension, which the GL table drops
    // when the context lacks it.
    caps.hasRenderToTexture = gl.BindFramebuffer != nullptr;
    caps.maxRenderTextureSize = caps.hasRenderToTexture ? QueryGLInteger(gl, kMaxRenderbufferSize, 1024) : 0;
    caps.npotSupport = 0;
    if (IsGLExtensionSupported("GL_APPLE_texture_2D_limited_npot") || IsGLExtensionSupported("GL_IMG_texture_npot"))
        caps.npotSupport = 1;
    if (IsGLExtensionSupported("GL_OES_texture_npot") || IsGLExtensionSupported("GL_ARB_texture_non_power_of_two"))
        caps.npotSupport = 2;
    caps.supportsRenderTextureFormat[0] = true;
    caps.supportsRenderTextureFormat[1] = false;
    caps.gles11HasVertexArrayObjects = IsGLExtensionSupported("GL_OES_vertex_array_object");
    caps.gles11HasDepth24 = IsGLExtensionSupported("GL_OES_depth24");
    caps.gles11IsPowerVR = caps.rendererString.find("PowerVR") != std::string::npos;
}
}

GfxDevice* CreateGfxDeviceGLES()
{
    HostGLContext* context = HostGLContext::Shared();
    if (!context || context->GetAPILevel() != 1 || !context->MakeCurrent())
    {
        ErrorString("CreateGfxDeviceGLES: no current OpenGL ES 1.1 context");
        return nullptr;
    }
    const HostGL::Functions& gl = context->GL();
    FillCapabilitiesGLES11(gl);
    return new GfxDeviceGLES(gl);
}
