#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Kits/Host/HostGLContext.h"
#include "Runtime/Utilities/LogAssert.h"

GfxDeviceGLES20::GfxDeviceGLES20(const HostGL::Functions& gl) : GfxDeviceGLESBase(gl, kGfxRendererOpenGLES20)
{
    InvalidateState();
}

static const HostGL::Enum kMaxTextureSize = 0x0D33;

GfxDevice* CreateGfxDeviceGLES20()
{
    HostGLContext* context = HostGLContext::Shared();
    if (!context || context->GetAPILevel() != 2 || !context->MakeCurrent())
    {
        ErrorString("CreateGfxDeviceGLES20: no current OpenGL ES 2.0 context");
        return nullptr;
    }
    const HostGL::Functions& gl = context->GL();
    int maxSize = 0;
    gl.GetIntegerv(kMaxTextureSize, &maxSize);
    SetMaxRenderTextureSize(maxSize);
    return new GfxDeviceGLES20(gl);
}
