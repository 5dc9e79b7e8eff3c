/*
 * Checks PatchGLSLFog, which edits a vertex and a fragment GLSL text in place and reports success.
 * The vertex text is expected to gain fog uniform and varying declarations in front, plus
 * mode-specific fog-factor code after the gl_Position statement. The fragment text gains a fog
 * colour uniform and the varying, and its first colour write is redirected into a local that is
 * blended toward the fog colour before it reaches the real output. Golden strings pin the exact
 * text, and a parameterised table covers the inputs that must fail.
 */
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Shaders/GLSLFog.h"

namespace
{
const char kVertex[] =
    "attribute vec4 _glesVertex;\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "void main() {\n"
    "  gl_Position = glstate_matrix_mvp * _glesVertex;\n"
    "}\n";

const char kFragment[] =
    "uniform lowp vec4 _Color;\n"
    "void main() {\n"
    "  gl_FragColor = _Color;\n"
    "}\n";

// Expected patched vertex text up to the position statement; each mode's fog code and the closing
// brace are appended in the test.
const char kVertexHead[] =
    "uniform highp vec4 _quarn_FogParams;\n"
    "varying lowp float _quarn_FogVar;\n"
    "attribute vec4 _glesVertex;\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "void main() {\n"
    "  gl_Position = glstate_matrix_mvp * _glesVertex;\n";

// The same result is expected for all three modes, so the fragment edit does not depend on the fog
// mode. The local's declaration takes the place of the original write, after its indentation.
const char kPatchedFragment[] =
    "uniform lowp vec4 _quarn_FogColor;\n"
    "varying lowp float _quarn_FogVar;\n"
    "uniform lowp vec4 _Color;\n"
    "void main() {\n"
    "  lowp vec4 _patchFragColor;\n"
    "_patchFragColor = _Color;\n"
    "  _patchFragColor.rgb = mix (_quarn_FogColor.rgb, _patchFragColor.rgb, _quarn_FogVar); gl_FragColor = _patchFragColor;\n"
    "}\n";

struct FogCase
{
    int mode;
    // Lines expected right after the gl_Position statement; in exp mode, a y parameter times w
    // equal to 1 gives exp2(-1) = 0.5.
    const char* vertexFogCode;
};
}

class FogPatchGolden : public ::testing::TestWithParam<FogCase> {};

TEST_P(FogPatchGolden, PatchesBothPrograms)
{
    std::string vertex = kVertex, fragment = kFragment;
    ASSERT_TRUE(PatchGLSLFog(vertex, fragment, GetParam().mode));
    EXPECT_EQ(std::string(kVertexHead) + GetParam().vertexFogCode + "}\n", vertex);
    EXPECT_EQ(kPatchedFragment, fragment);
}

INSTANTIATE_TEST_SUITE_P(Modes, FogPatchGolden,
    ::testing::Values(
        FogCase{kFogLinear,
                "  _quarn_FogVar = clamp (_quarn_FogParams.z * gl_Position.w + _quarn_FogParams.w, 0.0, 1.0);\n"},
        FogCase{kFogExp,
                "  float _patchFog = _quarn_FogParams.y * gl_Position.w;\n"
                "  _quarn_FogVar = clamp (exp2(-_patchFog), 0.0, 1.0);\n"},
        FogCase{kFogExp2,
                "  float _patchFog = _quarn_FogParams.x * gl_Position.w;\n"
                "  _patchFog = _patchFog * _patchFog;\n"
                "  _quarn_FogVar = clamp (exp2(-_patchFog), 0.0, 1.0);\n"}));

// The renderer hands the device's fog state straight to the patch: one set of mode values.
TEST(FogPatch, TakesTheDeviceFogMode)
{
    FogParams fog;
    fog.mode = kFogExp2;
    std::string vertex = kVertex, fragment = kFragment;
    ASSERT_TRUE(PatchGLSLFog(vertex, fragment, fog.mode));
    EXPECT_EQ(kPatchedFragment, fragment);
}

TEST(FogPatch, FirstWriteIsBlendedLaterWritesStayLocal)
{
    std::string vertex = kVertex;
    // CRLF line breaks and tab indentation: the inserted lines still end in a bare newline, and
    // the blend goes after the whole "\r\n" of the first write.
    std::string fragment =
        "void main()\r\n{\r\n\tgl_FragColor = vec4(1.0);\r\n\tgl_FragColor.a = 0.5;\r\n}\r\n";
    ASSERT_TRUE(PatchGLSLFog(vertex, fragment, kFogLinear));
    EXPECT_EQ(
        "uniform lowp vec4 _quarn_FogColor;\nvarying lowp float _quarn_FogVar;\n"
        "void main()\r\n{\r\n\tlowp vec4 _patchFragColor;\n_patchFragColor = vec4(1.0);\r\n"
        "  _patchFragColor.rgb = mix (_quarn_FogColor.rgb, _patchFragColor.rgb, _quarn_FogVar); gl_FragColor = _patchFragColor;\n"
        "\t_patchFragColor.a = 0.5;\r\n}\r\n",
        fragment);
}

TEST(FogPatch, FragDataZeroWinsOverFragColor)
{
    std::string vertex = kVertex;
    // The earlier read of gl_FragColor is left as it is; with only a space after the semicolon,
    // the blend line is inserted straight after it.
    std::string fragment = "void main() { lowp vec4 c = gl_FragColor; gl_FragData[0] = c; }\n";
    ASSERT_TRUE(PatchGLSLFog(vertex, fragment, kFogExp));
    EXPECT_EQ(
        "uniform lowp vec4 _quarn_FogColor;\nvarying lowp float _quarn_FogVar;\n"
        "void main() { lowp vec4 c = gl_FragColor; lowp vec4 _patchFragColor;\n_patchFragColor = c;"
        "  _patchFragColor.rgb = mix (_quarn_FogColor.rgb, _patchFragColor.rgb, _quarn_FogVar); gl_FragData[0] = _patchFragColor;\n"
        " }\n",
        fragment);
}

struct FogFailure
{
    const char* name;
    const char* vertex;
    const char* fragment;
    int mode;
    // Compared only for the mode rejections; for the other failures the test makes no claim about
    // what was left in the texts.
    bool textsUntouched;
};

class FogPatchFailure : public ::testing::TestWithParam<FogFailure> {};

TEST_P(FogPatchFailure, ReportsFalse)
{
    const FogFailure& c = GetParam();
    std::string vertex = c.vertex, fragment = c.fragment;
    EXPECT_FALSE(PatchGLSLFog(vertex, fragment, c.mode));
    if (c.textsUntouched)
    {
        EXPECT_EQ(c.vertex, vertex);
        EXPECT_EQ(c.fragment, fragment);
    }
}

// Only the three modes used above are accepted: 0, 4 and kFogUnknown are rejected with both texts
// unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, FogPatchFailure,
    ::testing::Values(
        // Nothing follows the statement, so there is no place for the fog code.
        FogFailure{"PositionEndsText", "void main() { gl_Position = vec4(0.0);", kFragment, kFogLinear, false},
        FogFailure{"PositionEndsTextAfterBreaks", "void main() { gl_Position = vec4(0.0);\r\n", kFragment, kFogExp, false},
        FogFailure{"NoPosition", "void main() { }\n", kFragment, kFogExp2, false},
        FogFailure{"NoSemicolon", "void main() { gl_Position = vec4(0.0) }\n", kFragment, kFogExp2, false},
        FogFailure{"NoColourOutput", kVertex, "void main() { }\n", kFogLinear, false},
        FogFailure{"ColourEndsText", kVertex, "void main() { gl_FragColor = vec4(1.0);", kFogLinear, false},
        FogFailure{"UnknownMode", kVertex, kFragment, 0, true},
        FogFailure{"ModeOutOfRange", kVertex, kFragment, 4, true},
        FogFailure{"DeviceFogUnknown", kVertex, kFragment, kFogUnknown, true}),
    [](const auto& info) { return std::string(info.param.name); });
