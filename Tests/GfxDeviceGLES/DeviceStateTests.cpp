/*
 * Checks how the fixed-function ES 1.1 device turns its state objects and setters into GL state,
 * by reading GL back after each device call against the shared live context. Most cases call
 * InvalidateState first so the device's cache cannot skip the GL call under test. Refusals of
 * unsupported features are checked through LogCapture message counts, and call counts from the
 * fixture's counting GL table show which calls the cache skipped. The covered areas are
 * capabilities, blending, alpha test, winding, depth and raster state, lights, material, texture
 * filtering and texture-generation matrices.
 */
#include <cmath>

#include "Tests/GfxDeviceGLES/GLES1TestFixture.h"
#include "Tests/Support/LogCapture.h"

using namespace gles1_test;
using namespace HostGLES1;

namespace
{
// Sets the colour and alpha factors to the same pair, so one src/dst pair describes the whole
// blend state. The alpha test is off unless a function is given.
BlendStateDesc Blend(BlendMode src, BlendMode dst, CompareFunction alphaTest = kFuncDisabled)
{
    BlendStateDesc desc;
    desc.srcBlend = desc.srcBlendAlpha = src;
    desc.dstBlend = desc.dstBlendAlpha = dst;
    desc.alphaTest = alphaTest;
    return desc;
}
}

TEST_F(GLES1Test, CreationAnnouncesTheDeviceAndFillsFixedFunctionCapabilities)
{
    EXPECT_EQ(kGfxRendererOpenGLES, Device().GetRenderer());
    EXPECT_FALSE(Device().IsProgrammable());
    EXPECT_EQ(8, gGraphicsCaps.maxLights);
    // A cube map size of zero goes with the cube texture refusal that
    // RefusalsOfMissingFeaturesAreLogged expects.
    EXPECT_EQ(0, gGraphicsCaps.maxCubeMapSize);
    EXPECT_GE(gGraphicsCaps.maxTextureUnits, 1);
    EXPECT_LE(gGraphicsCaps.maxTextureUnits, 8);
    EXPECT_TRUE(gGraphicsCaps.supportsRenderTextureFormat[0]);
    // Mesa's ES 1.1 offers DXT1 at most: the full S3TC family is absent.
    EXPECT_FALSE(gGraphicsCaps.supportsTextureFormat[5]);
}

TEST_F(GLES1Test, BlendFactorsAndRefusals)
{
    struct Case
    {
        BlendMode src, dst;
        bool blending;
        Enum glSrc, glDst;
        const char* message;
    };
    // A row with blending false and zero factors expects GL blending disabled; for One/Zero that
    // is the replace case, not a refusal. A null message means no refusal may be logged. In the
    // last row only the destination message is counted, so SrcAlphaSaturate is accepted as a
    // source factor.
    const Case cases[] = {
        {kBlendOne, kBlendZero, false, 0, 0, nullptr},
        {kBlendSrcAlpha, kBlendOneMinusSrcAlpha, true, kSrcAlpha, kOneMinusSrcAlpha, nullptr},
        {kBlendOne, kBlendOne, true, kOne, kOne, nullptr},
        {kBlendDstColor, kBlendZero, true, kDstColor, kZero, nullptr},
        {kBlendSrcColor, kBlendZero, false, 0, 0, "Blend mode not supported by OpenGLES! Check source factor"},
        {kBlendOne, kBlendDstColor, false, 0, 0, "Blend mode not supported by OpenGLES! Check destination factor"},
        {kBlendSrcAlphaSaturate, kBlendSrcAlphaSaturate, false, 0, 0,
         "Blend mode not supported by OpenGLES! Check destination factor"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "src " << c.src << " dst " << c.dst);
        // Drops the cached state so the previous case's blend setting cannot make this apply a
        // no-op.
        Device().InvalidateState();
        // Created inside the loop so each case counts only its own messages.
        TestSupport::LogCapture log;
        Device().ApplyBlendState(Device().MakeBlendState(Blend(c.src, c.dst)), 0.0f);
        EXPECT_EQ(c.blending, IsEnabled(kBlend));
        if (c.blending)
        {
            EXPECT_EQ(int(c.glSrc), GetInt(kBlendSrc));
            EXPECT_EQ(int(c.glDst), GetInt(kBlendDst));
        }
        // With an expected message, that exact text must appear once. Without one, no message
        // containing the shared refusal prefix may appear at all.
        EXPECT_EQ(c.message ? 1 : 0, c.message ? log.Count(c.message) : log.Count("Blend mode not supported"));
    }
}

TEST_F(GLES1Test, UnchangedStateIsSkippedUntilInvalidated)
{
    DeviceBlendState* alphaBlend = Device().MakeBlendState(Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha));
    DeviceBlendState* additive = Device().MakeBlendState(Blend(kBlendOne, kBlendOne));
    Device().ApplyBlendState(alphaBlend, 0.0f);
    Device().ApplyBlendState(alphaBlend, 0.0f);
    // Applying the same state object twice sends BlendFunc only once.
    EXPECT_EQ(1, Counts().blendFunc);
    Device().ApplyBlendState(additive, 0.0f);
    Device().ApplyBlendState(alphaBlend, 0.0f);
    // Each switch between different states is sent: additive, then alpha blend again, for 3 in
    // total.
    EXPECT_EQ(3, Counts().blendFunc);
    // After invalidation GL may hold anything: the same value is sent again.
    Device().InvalidateState();
    Device().ApplyBlendState(alphaBlend, 0.0f);
    EXPECT_EQ(4, Counts().blendFunc);

    // The viewport is cached too, so a frame drawn twice sets it once.
    Device().SetViewport(0, 0, 64, 64);
    Device().SetViewport(0, 0, 64, 64);
    EXPECT_EQ(1, Counts().viewport);
}

// With the PowerVR flag, a Greater alpha test at reference 0.01 is left disabled while 0.02 keeps
// it. Without the flag, the test stays on even at reference 0.
TEST_F(GLES1Test, PowerVRDropsNearZeroGreaterAlphaTest)
{
    struct Case
    {
        bool powerVR;
        float reference;
        bool alphaTest;
    };
    const Case cases[] = {{true, 0.01f, false}, {true, 0.02f, true}, {false, 0.01f, true}, {false, 0.0f, true}};
    // gGraphicsCaps is global to the whole test binary, so the flag is restored after the loop for
    // the tests that follow.
    const bool saved = gGraphicsCaps.gles11IsPowerVR;
    // One state object serves every case; only the reference value and the flag change.
    DeviceBlendState* state = Device().MakeBlendState(Blend(kBlendOne, kBlendZero, kFuncGreater));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "PowerVR " << c.powerVR << " reference " << c.reference);
        gGraphicsCaps.gles11IsPowerVR = c.powerVR;
        Device().InvalidateState();
        Device().ApplyBlendState(state, c.reference);
        EXPECT_EQ(c.alphaTest, IsEnabled(kAlphaTest));
        if (c.alphaTest)
        {
            // The expected value is the compare function's offset from 1 added to GL's first
            // comparison enum, so compare functions must keep GL's order.
            EXPECT_EQ(int(kNever) + int(kFuncGreater) - 1, GetInt(kAlphaTestFunc));
            EXPECT_FLOAT_EQ(c.reference, GetFloat(kAlphaTestRef));
        }
    }
    gGraphicsCaps.gles11IsPowerVR = saved;
}

TEST_F(GLES1Test, WindingFollowsMirroringAndProjectionFlip)
{
    struct Case
    {
        bool mirrored, flipped;
        Enum frontFace;
    };
    // Mirroring and projection flip each invert the winding. CW is expected when both or neither
    // are set, and CCW when exactly one is.
    const Case cases[] = {{false, false, kCW}, {true, true, kCW}, {true, false, kCCW}, {false, true, kCCW}};
    for (const Case& c : cases)
    {
        Device().InvalidateState();
        Device().SetNormalScalingAndWinding(kNormalizationDisabled, c.mirrored);
        Device().SetProjectionFlip(c.flipped);
        EXPECT_EQ(int(c.frontFace), GetInt(kFrontFace)) << "mirrored " << c.mirrored << " flipped " << c.flipped;
    }
}

TEST_F(GLES1Test, DepthStencilAndRasterStates)
{
    DepthStateDesc depth;
    depth.depthFunc = kFuncLess;
    depth.depthWrite = false;
    Device().ApplyDepthState(Device().MakeDepthState(depth));
    EXPECT_TRUE(IsEnabled(HostGL::kDepthTest));
    // Uses the same offset from GL's first comparison enum as the alpha test.
    EXPECT_EQ(int(kNever + 1), GetInt(kDepthFunc));
    depth.depthFunc = kFuncDisabled;
    Device().ApplyDepthState(Device().MakeDepthState(depth));
    // kFuncDisabled turns the depth test off rather than sending a compare function.
    EXPECT_FALSE(IsEnabled(HostGL::kDepthTest));

    RasterStateDesc raster;
    raster.cullMode = kCullFront;
    raster.depthBias = 2;
    raster.slopeScaledDepthBias = 1.5f;
    // slopeScaledDepthBias becomes the polygon offset factor (1.5) and depthBias becomes the units
    // (2).
    Device().ApplyRasterState(Device().MakeRasterState(raster));
    EXPECT_TRUE(IsEnabled(kCullFace));
    EXPECT_EQ(int(kFront), GetInt(kCullFaceMode));
    EXPECT_TRUE(IsEnabled(kPolygonOffsetFill));
    EXPECT_FLOAT_EQ(1.5f, GetFloat(kPolygonOffsetFactor));
    EXPECT_FLOAT_EQ(2.0f, GetFloat(kPolygonOffsetUnits));
    // Resetting to defaults leaves no depth bias, which must disable polygon offset fill as well
    // as culling.
    raster = RasterStateDesc();
    raster.cullMode = kCullOff;
    Device().ApplyRasterState(Device().MakeRasterState(raster));
    EXPECT_FALSE(IsEnabled(kCullFace));
    EXPECT_FALSE(IsEnabled(kPolygonOffsetFill));
}

TEST_F(GLES1Test, SpotLightConeAndShininessAreMappedIntoGLRanges)
{
    struct Case
    {
        float angle;
        float cutoff, exponent;
    };
    // Angle -1 is a point light. Angles above 180 would give GL errors that keep the previous
    // light's cone: they are clamped into GL's ranges instead.
    const Case cases[] = {{30.0f, 15.0f, 15.0f}, {90.0f, 45.0f, 9.0f}, {-1.0f, 180.0f, -1.0f}, {240.0f, 90.0f, 0.0f}};
    // The cutoff is half the cone angle: 30 gives 15 and 90 gives 45. Angle -1 sends GL's
    // point-light cutoff of 180, and its exponent is not checked. Angle 240 is clamped to the spot
    // maximum of 90 with exponent 0.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.angle);
        Device().InvalidateState();
        VertexLightDesc light = {};
        light.position[2] = 1.0f;
        light.position[3] = 1.0f;
        light.spotDirection[2] = -1.0f;
        light.color[0] = light.color[1] = light.color[2] = light.color[3] = 1.0f;
        light.spotAngle = c.angle;
        light.quadraticAttenuation = 0.5f;
        Device().SetLight(1, light);
        // Clears the error queue before the readbacks, so the GetError check below covers only
        // those queries.
        DrainErrors();
        // An exponent of -1 in a row means the exponent is not read back.
        float cutoff = 0, exponent = -1;
        GL1().GetLightfv(kLight0 + 1, kSpotCutoff, &cutoff);
        EXPECT_FLOAT_EQ(c.cutoff, cutoff);
        if (c.exponent >= 0)
        {
            GL1().GetLightfv(kLight0 + 1, kSpotExponent, &exponent);
            EXPECT_FLOAT_EQ(c.exponent, exponent);
        }
        // SetLight also enables the light it sets.
        EXPECT_TRUE(IsEnabled(kLight0 + 1));
        EXPECT_EQ(HostGL::kNoError, GL().GetError());
    }

    const float black[4] = {0, 0, 0, 1};
    // Shininess is scaled by 128 and clamped into GL's range: 0.5 gives 64, 2.0 gives 256 clamped
    // to 128, and -1 gives 0.
    for (auto [shininess, sent] : {std::pair{2.0f, 128.0f}, std::pair{-1.0f, 0.0f}, std::pair{0.5f, 64.0f}})
    {
        Device().InvalidateState();
        Device().SetMaterial(black, black, black, black, shininess);
        // A sentinel outside the expected values, so a query that writes nothing fails the check.
        float value = -5;
        GL1().GetMaterialfv(kFront, kShininess, &value);
        EXPECT_FLOAT_EQ(sent, value) << "shininess " << shininess;
    }
}

TEST_F(GLES1Test, DirectionalLightPointsAlongTheNegatedDirection)
{
    VertexLightDesc light = {};
    light.position[0] = 0.0f;
    light.position[1] = -1.0f;
    light.position[2] = 0.0f;
    light.position[3] = 0.0f;
    light.spotAngle = -1.0f;
    // An identity view means the readback shows the device's own handling of the direction, not a
    // view transform.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Device().SetViewMatrix(identity);
    Device().SetLight(0, light);
    float position[4] = {};
    GL1().GetLightfv(kLight0, kPosition, position);
    // The light was given y = -1 and is read back as +1: the direction is negated, and w stays 0
    // so the light stays directional.
    EXPECT_FLOAT_EQ(1.0f, position[1]);
    EXPECT_FLOAT_EQ(0.0f, position[3]);
    // DisableLights(0) must leave GL_LIGHT0 off.
    Device().DisableLights(0);
    EXPECT_FALSE(IsEnabled(kLight0));
}

TEST_F(GLES1Test, RefusalsOfMissingFeaturesAreLogged)
{
    TestSupport::LogCapture log;
    // The program only has to be non-null. The single expected message shows that setting null
    // shaders is not refused.
    GpuProgram* program = reinterpret_cast<GpuProgram*>(&log);
    Device().SetShaders(program, nullptr, nullptr);
    Device().SetShaders(nullptr, nullptr, nullptr);
    Device().UploadTextureCube(1, nullptr, 0, 4, 4, 1);
    // Unit 8 is at or beyond every texture unit count the caps test allows, so it is rejected with
    // a log message.
    Device().EmitImmediateTexCoord(8, 0, 0);
    EXPECT_EQ(1, log.Count("Shaders are not supported by OpenGLES!"));
    EXPECT_EQ(1, log.Count("Cube textures are not supported by OpenGLES!"));
    EXPECT_EQ(1, log.Count("Invalid unit for texcoord"));
}

TEST_F(GLES1Test, TextureFilteringFollowsMipMaps)
{
    struct Case
    {
        TextureFilterMode filter;
        bool mipMaps;
        Enum minFilter, magFilter;
    };
    // Trilinear filtering of a texture without mip maps samples linearly both ways.
    const Case cases[] = {
        {kTexFilterNearest, false, kNearest, kNearest},          {kTexFilterBilinear, false, kLinear, kLinear},
        {kTexFilterTrilinear, false, kLinear, kLinear},          {kTexFilterNearest, true, kNearestMipmapNearest, kNearest},
        {kTexFilterBilinear, true, kLinearMipmapNearest, kLinear}, {kTexFilterTrilinear, true, kLinearMipmapLinear, kLinear},
    };
    // One texture takes every case, so each SetTextureParams call must overwrite the previous
    // filters.
    const TextureID texture = Device().CreateTextureID();
    for (const Case& c : cases)
    {
        Device().SetTextureParams(texture, kTexDim2D, c.filter, kTexWrapClamp, 1, c.mipMaps);
        int minFilter = 0, magFilter = 0, wrap = 0;
        GL1().GetTexParameteriv(kTexture2D, kTextureMinFilter, &minFilter);
        GL1().GetTexParameteriv(kTexture2D, kTextureMagFilter, &magFilter);
        GL1().GetTexParameteriv(kTexture2D, kTextureWrapS, &wrap);
        EXPECT_EQ(int(c.minFilter), minFilter) << "filter " << c.filter << " mip maps " << c.mipMaps;
        EXPECT_EQ(int(c.magFilter), magFilter) << "filter " << c.filter << " mip maps " << c.mipMaps;
        // kTexWrapClamp is always sent as clamp-to-edge.
        EXPECT_EQ(int(kClampToEdge), wrap);
    }
    Device().DeleteTexture(texture);
}

TEST_F(GLES1Test, TextureGenerationLoadsTheTextureMatrixBeforeDrawing)
{
    // Column-major: x is scaled by 2, y by 3, and an x offset of 0.5 sits at index 12.
    float unitMatrix[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};
    Device().SetViewMatrix(view);
    Device().SetTexture(0, 0, kTexDim2D);
    // Reads the texture matrix and then restores modelview mode, so the GL_MATRIX_MODE check below
    // sees only what the device left set.
    auto textureMatrix = [&] {
        std::vector<float> m(16);
        GL1().MatrixMode(kTexture);
        GL1().GetFloatv(kTextureMatrix, m.data());
        GL1().MatrixMode(kModelview);
        return m;
    };
    struct Case
    {
        TexGenMode mode;
        bool positions, normals;
    };
    // Object and eye-linear generation need positions. Sphere mapping needs normals.
    for (const Case& c : {Case{kTexGenObject, true, false}, Case{kTexGenEyeLinear, true, false}, Case{kTexGenSphereMap, false, true}})
    {
        SCOPED_TRACE(c.mode);
        Device().SetTextureTransform(0, kTexDim2D, c.mode, false, unitMatrix);
        EXPECT_EQ(c.positions, Device().IsPositionRequiredForTexGen());
        EXPECT_EQ(c.normals, Device().IsNormalRequiredForTexGen());
        // The texture matrix is loaded here, not by SetTextureTransform.
        Device().BeforeDrawCall(false);
        const std::vector<float> m = textureMatrix();
        if (c.mode == kTexGenObject)
        {
            EXPECT_EQ(std::vector<float>(unitMatrix, unitMatrix + 16), m);
        }
        else if (c.mode == kTexGenEyeLinear)
        {
            // unit matrix x view: the view's translation scaled by the unit's matrix, plus its offset.
            EXPECT_FLOAT_EQ(2 * 7 + 0.5f, m[12]);
            // Eye linear: m[12] = 2 * 7 + 0.5 = 14.5 and m[13] = 3 * 8 = 24.
            EXPECT_FLOAT_EQ(3 * 8, m[13]);
        }
        else
        {
            // Sphere map: half-scale and a 0.5 offset, the view's translation dropped.
            EXPECT_FLOAT_EQ(2 * 0.5f, m[0]);
            // Sphere map: m[0] = 2 * 0.5 = 1, m[12] = 2 * 0.5 + 0.5 = 1.5, and m[13] = 3 * 0.5 =
            // 1.5.
            EXPECT_FLOAT_EQ(2 * 0.5f + 0.5f, m[12]);
            EXPECT_FLOAT_EQ(3 * 0.5f, m[13]);
        }
        EXPECT_EQ(int(kModelview), GetInt(0x0BA0 /* GL_MATRIX_MODE */));
    }
    TestSupport::LogCapture log;
    // Cube reflection is refused at draw time and leaves an identity texture matrix.
    Device().SetTextureTransform(0, kTexDim2D, kTexGenCubeReflect, false, unitMatrix);
    Device().BeforeDrawCall(false);
    EXPECT_EQ(1, log.Count("TexGen cube modes are not supported by OpenGLES!"));
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(identity, textureMatrix());
    // Turns generation off with the identity flag set and no matrix, so later tests start without
    // a texture transform.
    Device().SetTextureTransform(0, kTexDim2D, kTexGenDisabled, true, nullptr);
}
