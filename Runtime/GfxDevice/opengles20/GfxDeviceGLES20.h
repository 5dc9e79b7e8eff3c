#pragma once
// The OpenGL ES 2.0 device.
#include "Runtime/GfxDevice/GfxDeviceGLESBase.h"

class GfxDeviceGLES20 : public GfxDeviceGLESBase
{
public:
    explicit GfxDeviceGLES20(const HostGL::Functions& gl);
    bool IsProgrammable() const override { return true; }
};
