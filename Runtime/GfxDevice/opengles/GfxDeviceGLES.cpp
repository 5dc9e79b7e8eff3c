#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Kits/Host/HostGLContext.h"
#include "Runtime/Utilities/LogAssert.h"

GfxDeviceGLES::GfxDeviceGLES(const HostGL::Functions& gl) : GfxDeviceGLESBase(gl, kGfxRendererOpenGLES)
{
    InvalidateState();
}

static const HostGL::Enum kMaxTextureSize = 0x0D33;

GfxDevice* CreateGfxDeviceGLES()
{
    HostGLContext* context = HostGLContext::Shared();
    if (!context || context->GetAPILevel() != 1 || !context->MakeCurrent())
    {
        ErrorString("CreateGfxDeviceGLES: no current OpenGL ES 1.1 context");
        return nullptr;
    }
    const HostGL::Functions& gl = context->GL();
    int maxSize = 0;
    gl.GetIntegerv(kMaxTextureSize, &maxSize);
    // Render textures on ES 1.1 need the OES framebuffer extension.
    SetMaxRenderTextureSize(gl.BindFramebuffer ? maxSize : 0);
    return new GfxDeviceGLES(gl);
}
