// Program kinds, the shared program cache and section extraction: all text, no GL.
#include <gtest/gtest.h>

#include "External/shivra/Library/ShaderErrors.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles20/GpuProgramsGLES20.h"
#include "External/shivra/Library/TextureStage.h"
#include "Tests/Support/CallRecordingGfxDevice.h"

namespace
{
// Reports whichever renderer id it was built with and otherwise records calls, so a test can
// choose which program kinds the cache treats as supported.
class DeviceWithRenderer : public CallRecordingGfxDevice
{
public:
    explicit DeviceWithRenderer(int renderer) { m_RendererId = renderer; }
};

// Stands in for a compiled GLES program: the shared alive count goes up in the constructor and
// down in the destructor, so a test can tell when the cache really deletes a program and not just
// a reference.
class FakeGLESProgram : public GpuProgram
{
public:
    explicit FakeGLESProgram(const std::string& text) : text(text) { ++alive; }
    ~FakeGLESProgram() override { --alive; }
    std::string text;
    static int alive;
};
int FakeGLESProgram::alive = 0;

class ProgramKindTest : public testing::Test
{
protected:
    // Each call installs a new device with the given renderer and sends GLES program creation to
    // FakeGLESProgram, so no GL context is needed.
    void UseRenderer(int renderer)
    {
        SetGfxDevice(new DeviceWithRenderer(renderer));
        SetGLESProgramConstructor([](const std::string& text) -> GpuProgram* { return new FakeGLESProgram(text); });
    }
    void TearDown() override
    {
        // Both hooks are cleared so later tests neither build fakes nor see this test's renderer.
        SetGLESProgramConstructor(nullptr);
        SetGfxDevice(nullptr);
    }
};
}

TEST_F(ProgramKindTest, KindsByLeadingCharacters)
{
    UseRenderer(kGfxRendererOpenGLES20);
    struct Case
    {
        const char* text;
        bool supported;
    };
    // On the ES 2.0 renderer, texts with a known non-GLES prefix are refused, while "!!GLES" text,
    // unrecognized text and empty text all count as supported; the same GLES text is refused once
    // the fixed-function renderer is active.
    const Case cases[] = {
        {"!!ARBvp1.0 x", false}, {"3.0-!!ARBfp1.0", false}, {"!!GLSL", false},  {"!!GLES void main(){}", true},
        {"vs_2_0 dcl", false},   {"ps_3_0", false},         {"agal_ps", false}, {"sce_fp_rsx", false},
        {"something else", true}, {"", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.supported, IsGpuProgramSupported(c.text)) << c.text;
    UseRenderer(kGfxRendererOpenGLES);
    EXPECT_FALSE(IsGpuProgramSupported("!!GLES void main(){}"));
}

TEST_F(ProgramKindTest, SameTextSharesOneProgramUntilTheLastRelease)
{
    UseRenderer(kGfxRendererOpenGLES20);
    // Taken first so the last check only needs both releases to remove the entry, whatever the
    // cache held before.
    const size_t before = GetGpuProgramCacheSize();
    Shivra::ShaderErrors errors;
    GpuProgram* a = CreateGpuProgram("!!GLESshared text", &errors);
    GpuProgram* b = CreateGpuProgram("!!GLESshared text", &errors);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(2, a->GetRefCount());
    // The "!!GLES" prefix is stripped before the text reaches the constructor.
    EXPECT_EQ("shared text", static_cast<FakeGLESProgram*>(a)->text);
    ReleaseGpuProgram(a);
    // One release of two leaves the shared program alive; only the second deletes it.
    EXPECT_EQ(1, FakeGLESProgram::alive);
    ReleaseGpuProgram(b);
    EXPECT_EQ(0, FakeGLESProgram::alive);
    EXPECT_EQ(before, GetGpuProgramCacheSize());
    EXPECT_TRUE(errors.GetEntries().empty());
}

TEST_F(ProgramKindTest, TextsWithoutProgramAreJudgedOnceAndReported)
{
    struct Case
    {
        int renderer;
        const char* text;
        const char* error;  // null: none
    };
    // Text of another kind, and GLES text on the fixed-function renderer, give null without a
    // message; unrecognized text is reported with its first ten characters followed by " ...", and
    // empty text has a message of its own.
    const Case cases[] = {
        {kGfxRendererOpenGLES20, "vs_2_0 mov oPos, v0", nullptr},
        {kGfxRendererOpenGLES, "!!GLES on the fixed-function device", nullptr},
        {kGfxRendererOpenGLES20, "0123456789abcdefghijklmno", "Unrecognized program string: 0123456789 ..."},
        {kGfxRendererOpenGLES20, "", "Empty program string"},
    };
    for (const Case& c : cases)
    {
        UseRenderer(c.renderer);
        // Asking twice shows the verdict is cached: the second request must also return null but
        // add no error.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            Shivra::ShaderErrors errors;
            EXPECT_EQ(nullptr, CreateGpuProgram(c.text, &errors)) << c.text;
            // The message comes with the first request only: the cache remembers the verdict.
            const bool expectError = c.error && attempt == 0;
            ASSERT_EQ(expectError ? 1u : 0u, errors.GetEntries().size()) << c.text << " attempt " << attempt;
            if (expectError)
            {
                EXPECT_EQ(c.error, errors.GetEntries().begin()->message);
                EXPECT_FALSE(errors.GetEntries().begin()->warning);
            }
        }
    }
}

TEST(ExtractSection, BlocksAndTheRestAroundThem)
{
    struct Case
    {
        const char* name;
        const char* keyword;
        const char* text;
        const char* section;
        const char* rest;
    };
    // The section starts right after the keyword, so it keeps the newline after "#ifdef VERTEX",
    // and ends before the matching "#endif", with nested #if/#endif pairs kept inside; rest is the
    // text with the whole block taken out. An absent or unterminated block gives an empty section
    // and leaves the text whole, and "VERTEXLIT" does not count as "VERTEX".
    const Case cases[] = {
        {"plain block", "VERTEX", "shared\n#ifdef VERTEX\nv\n#endif\ntail", "\nv\n", "shared\n\ntail"},
        {"nested conditionals stay inside", "VERTEX", "#ifdef VERTEX\n#if A\na\n#endif\nv\n#endif\n",
         "\n#if A\na\n#endif\nv\n", "\n"},
        {"absent block", "FRAGMENT", "#ifdef VERTEX\nv\n#endif\n", "", "#ifdef VERTEX\nv\n#endif\n"},
        {"unterminated block", "VERTEX", "#ifdef VERTEX\nv\n", "", "#ifdef VERTEX\nv\n"},
        {"longer keyword is another block", "VERTEX", "#ifdef VERTEXLIT\nx\n#endif\n#ifdef VERTEX\nv\n#endif",
         "\nv\n", "#ifdef VERTEXLIT\nx\n#endif\n"},
        {"block at the very end", "FRAGMENT", "s#ifdef FRAGMENT f#endif", " f", "s"},
    };
    for (const Case& c : cases)
    {
        std::string rest;
        EXPECT_EQ(c.section, ExtractSection(c.keyword, c.text, rest)) << c.name;
        EXPECT_EQ(c.rest, rest) << c.name;
    }
}
