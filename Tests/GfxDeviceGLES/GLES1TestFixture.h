#pragma once
// One ES 1.1 context and device for the whole test binary. The device runs on a copy of the GL
// table whose selected entries count their calls before forwarding to GL.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Classes/GlesSupport.h"
#include "Kits/Host/HostGLContext.h"
#include "Kits/Host/HostOptions.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace gles1_test
{
struct CallCounts
{
    int blendFunc = 0;
    int texEnvi = 0;
    int lightf = 0;
    int bufferData = 0;
    int enableClientState = 0;
    int vertexPointer = 0;
    int drawElements = 0;
    int drawArrays = 0;
    int viewport = 0;
    int elementsDrawn = 0;
};
CallCounts& Counts();
const HostGLES1::Functions& RealGL1();

class GLES1Test : public testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    // Every device operation must leave GL without an error.
    void TearDown() override { EXPECT_EQ(HostGL::kNoError, GL().GetError()) << "GL error left behind"; }

    GfxDeviceGLES& Device() { return *s_Device; }
    const HostGLES1::Functions& GL1() { return RealGL1(); }
    const HostGL::Functions& GL() { return HostGLContext::Shared()->GL(); }
    bool IsEnabled(HostGL::Enum capability) { return GL1().IsEnabled(capability) != 0; }
    int GetInt(HostGL::Enum name)
    {
        int value = 0;
        GL().GetIntegerv(name, &value);
        return value;
    }
    float GetFloat(HostGL::Enum name)
    {
        float value[16] = {};
        GL1().GetFloatv(name, value);
        return value[0];
    }
    void DrainErrors()
    {
        while (GL().GetError() != HostGL::kNoError)
        {
        }
    }

    static GfxDeviceGLES* s_Device;
};

inline const float kIdentityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Draws in clip space on a black screen: identity projection and view, everything cleared.
class ScreenTest : public GLES1Test
{
protected:
    void SetUp() override
    {
        GLES1Test::SetUp();
        Device().SetProjectionMatrix(kIdentityMatrix);
        Device().SetViewMatrix(kIdentityMatrix);
        const float black[4] = {0, 0, 0, 1};
        Device().Clear(kClearAll, black, 1.0f, 0);
    }
    // RGBA of one screen pixel.
    std::vector<uint8_t> Pixel(int x, int y)
    {
        std::vector<uint8_t> rgba(4);
        Device().ReadbackPixels(x, y, 1, 1, rgba.data());
        return rgba;
    }
};
}
