#pragma once
// A recording device installed as the global one for the length of a test, with capabilities of
// an ES 2.0-like device and fresh shader-runtime globals.
#include <gtest/gtest.h>

#include "External/shivra/Library/FastPropertyName.h"
#include "External/shivra/Library/PassContext.h"
#include "External/shivra/Library/pass.h"
#include "External/shivra/Library/properties.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/CallRecordingGfxDevice.h"

class ShaderRuntimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.hasBlendColorFactors = true;
        gGraphicsCaps.hasSeparateAlphaBlend = true;
        gGraphicsCaps.hasRenderToTexture = true;
        gGraphicsCaps.npotSupport = 1;
        device = new CallRecordingGfxDevice();
        SetGfxDevice(device);
    }
    void TearDown() override
    {
        // The error shader's passes hold combiners of this test's device: they go with it.
        Shader::DeleteErrorShader();
        Shivra::ForgetGrabTextures();
        Shivra::SetPassContext(nullptr);
        Shivra::ReleasePropertyGlobals();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }
    static int Name(const char* text) { return InternShaderPropertyName(text); }

    CallRecordingGfxDevice* device = nullptr;

private:
    GraphicsCapabilities m_SavedCaps;
};
