#pragma once
// The OpenGL ES 1.1 device (fixed function).
#include "Runtime/GfxDevice/GfxDeviceGLESBase.h"

class GfxDeviceGLES : public GfxDeviceGLESBase
{
public:
    explicit GfxDeviceGLES(const HostGL::Functions& gl);
    bool IsProgrammable() const override { return false; }
};
