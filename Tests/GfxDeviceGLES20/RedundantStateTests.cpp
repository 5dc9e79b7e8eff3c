// A frame drawn twice through a GL table that flags every call setting a value GL already holds:
// the state caches must make the second frame free of such calls.
#include "Tests/GfxDeviceGLES20/DeviceFixture.h"


#include "External/shivra/Library/VertexChannelBindings.h"
#include "Kits/Host/HostGLContext.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Tests/Support/CountingGLTable.h"
#include "Tests/Support/MixedDrawingScene.h"

namespace
{
// Replaces the device the base fixture installs with one whose every GL call passes through a
// counting table, so tests can see each call it makes and which calls set a value GL already held.
class RedundantStateTest : public GLES20DeviceTest
{
protected:
    void SetUp() override
    {
        GLES20DeviceTest::SetUp();
        // The counting table wraps the shared host context's functions; it must exist before the
        // device that is built on its table.
        counting = std::make_unique<CountingGLTable>(HostGLContext::Shared()->GL());
        // The device under test issues every call through the counting table.
        SetGfxDevice(new GfxDeviceGLES20(counting->Table()));
        // Re-points the fixture's device pointer at the new device, so each device-> call in these
        // tests reaches the counted one.
        device = static_cast<GfxDeviceGLES20*>(&GetGfxDevice());
        // Built-in textures are reset and then made again, so the ones the tests use are created
        // through the counted device.
        ResetBuiltinTexturesForTests();
        InitializeBuiltinTextures();
    }
    void TearDown() override
    {
        // The scene is released first, while the device and the counting table it calls through
        // still exist.
        scene.Release();
        GLES20DeviceTest::TearDown();
        // The counting table goes last, after the base teardown, because the device may still
        // issue GL calls through it while being torn down.
        counting.reset();
    }

    // Loads the scene's shaders from the source tree's Content/Shaders folder and passes the
    // fixture's created list to the scene.
    void BuildScene() { scene.Build(std::string(QUARN_SOURCE_DIR) + "/Content/Shaders", created); }
    void DrawFrame() { scene.DrawFrame(kSize, kSize); }

    std::unique_ptr<CountingGLTable> counting;
    TestSupport::MixedDrawingScene scene;
};

// Formats each logged call on its own line, indented by two spaces, for the failure message; an
// empty list gives an empty string.
std::string Join(const std::vector<std::string>& calls)
{
    std::string text;
    for (const std::string& call : calls)
        text += "  " + call + "\n";
    return text;
}
}

// The first frame compiles, links and uploads everything, and also fills the state caches; counts
// are reset afterwards so only the second, identical frame is judged.
TEST_F(RedundantStateTest, SecondIdenticalFrameSetsNoValueGLAlreadyHolds)
{
    BuildScene();
    DrawFrame();
    ASSERT_GT(counting->Count("DrawElements"), 0);
    counting->ResetCounts();
    DrawFrame();
    EXPECT_TRUE(counting->RedundantCalls().empty()) << "calls that set what GL already held:\n"
                                                    << Join(counting->RedundantCalls());
    // The frame still draws: three indexed draws and one immediate quad batch.
    EXPECT_EQ(4, counting->Count("DrawElements"));
    // No compile or link in the second frame shows that generated programs are reused rather than
    // built again.
    EXPECT_EQ(0, counting->Count("CompileShader"));
    EXPECT_EQ(0, counting->Count("LinkProgram"));
}

// Checks the counting table's own model: the second Enable of blending is flagged, while the
// Disable that follows changes the value and is not.
TEST_F(RedundantStateTest, TheCountingTableFlagsRepeatedSettings)
{
    counting->ResetCounts();
    const HostGL::Functions& gl = counting->Table();
    gl.Enable(HostGL::GLES2::kBlend);
    gl.Enable(HostGL::GLES2::kBlend);
    gl.Disable(HostGL::GLES2::kBlend);
    const float value[4] = {1, 2, 3, 4};
    gl.UseProgram(0);
    gl.Uniform4fv(-1, 1, value);  // location -1 is ignored by GL and by the model
    ASSERT_EQ(1u, counting->RedundantCalls().size());
    EXPECT_EQ("glEnable(0xbe2)", counting->RedundantCalls()[0]);
    // Redundant calls are still counted: two Enables and one Disable make 3.
    EXPECT_EQ(3, counting->Count("Enable") + counting->Count("Disable"));
}

// A colour surface requested in a depth format gets no colour clear, so a combined colour and
// depth clear issues only the depth value and a single Clear.
TEST_F(RedundantStateTest, ColourClearOfADepthTargetClearsDepthOnly)
{
    const TextureID color = device->CreateTextureID();
    int colorBytes = 0, depthBytes = 0;
    RenderSurfaceHandle colorSurface =
        device->CreateRenderColorSurface(color, 8, 8, kRTFormatDepth, true, false, false, colorBytes);
    RenderSurfaceHandle depthSurface =
        device->CreateRenderDepthSurface(0, 8, 8, kDepthFormat16, true, false, depthBytes);
    ASSERT_NE(nullptr, colorSurface);
    // A depth-format colour surface is an RGBA4 buffer, accounted at 4 bytes a pixel.
    EXPECT_EQ(8 * 8 * 4, colorBytes);
    ASSERT_TRUE(device->SetRenderTargets(colorSurface, depthSurface, 0));
    counting->ResetCounts();
    const float red[4] = {1, 0, 0, 1};
    device->Clear(kClearColor | kClearDepth, red, 0.5f, 0);
    EXPECT_EQ(0, counting->Count("ClearColor"));
    EXPECT_EQ(1, counting->Count("ClearDepthf"));
    EXPECT_EQ(1, counting->Count("Clear"));
    // The render targets are reset to none before the surfaces are destroyed, so neither is bound
    // while it is deleted.
    device->SetRenderTargets(nullptr, nullptr, 0);
    device->DestroyRenderSurface(colorSurface, colorBytes);
    device->DestroyRenderSurface(depthSurface, depthBytes);
}

// Repeating the same depth state and scissor rectangle costs no GL calls at all. After a surface
// is created and destroyed, the same settings are issued again, one DepthFunc and one Scissor, so
// the caches no longer skip them.
TEST_F(RedundantStateTest, DestroyingASurfaceMakesTheNextSettingsApplyAgain)
{
    const DeviceDepthState* depth = device->MakeDepthState(DepthStateDesc());
    device->ApplyDepthState(depth);
    device->SetScissorRect(0, 0, 4, 4);
    counting->ResetCounts();
    device->ApplyDepthState(depth);
    device->SetScissorRect(0, 0, 4, 4);
    EXPECT_EQ(0, counting->TotalCalls());
    int bytes = 0;
    RenderSurfaceHandle surface = device->CreateRenderDepthSurface(0, 4, 4, kDepthFormat16, true, false, bytes);
    device->DestroyRenderSurface(surface, bytes);
    counting->ResetCounts();
    device->ApplyDepthState(depth);
    device->SetScissorRect(0, 0, 4, 4);
    EXPECT_EQ(1, counting->Count("DepthFunc"));
    EXPECT_EQ(1, counting->Count("Scissor"));
}

namespace
{
// Globals, because the build hook is a plain function pointer and cannot capture the test's state.
CountingGLTable* gReloadCounting = nullptr;
// Holds the call log's length at the first shader build; 0 means no build has been seen yet, so
// only the first build is recorded.
size_t gShaderBuiltAtCall = 0;
Shivra::IntShader* RecordShaderBuild(const std::string&, std::string& outName, Shivra::ShaderErrors&)
{
    // The hook returns no shader; it is there only to record when shaders are rebuilt during the
    // reload.
    outName = "Reloaded";
    if (gReloadCounting && !gShaderBuiltAtCall)
        gShaderBuiltAtCall = gReloadCounting->CallLog().size();
    return nullptr;
}

// Returns the index of the first log entry equal to entry, or size_t(-1) when that call was never
// made.
size_t FirstCall(const CountingGLTable& counting, const char* entry)
{
    const std::vector<std::string>& log = counting.CallLog();
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i] == entry)
            return i;
    return size_t(-1);
}
}

TEST_F(RedundantStateTest, ReloadRestoresBuffersThenTexturesThenShadersThenReleasesRenderTextures)
{
    BuildScene();
    DrawFrame();
    RenderTexture* target = CreateObject<RenderTexture>();
    created.push_back(target);
    target->SetWidth(8);
    target->SetHeight(8);
    ASSERT_TRUE(RenderTexture::SetActive(target));
    // Releasing the mesh's buffers forces the reload to upload them again with BufferData.
    scene.Mesh()->ReleaseBuffers();
    gReloadCounting = counting.get();
    gShaderBuiltAtCall = 0;
    Shader::SetBuildFunction(&RecordShaderBuild);
    counting->ResetCounts();
    device->ReloadResources();
    Shader::SetBuildFunction(nullptr);
    gReloadCounting = nullptr;

    const size_t buffers = FirstCall(*counting, "BufferData");
    const size_t textures = FirstCall(*counting, "TexImage2D");
    const size_t screen = FirstCall(*counting, "BindFramebuffer");
    ASSERT_NE(size_t(-1), buffers);
    ASSERT_NE(size_t(-1), textures);
    ASSERT_NE(size_t(-1), screen);
    // The value is the log size when the build ran, which is the index of the next call. Because
    // of that, the check against the first BindFramebuffer is less-or-equal: that call may come
    // right after the build.
    ASSERT_NE(0u, gShaderBuiltAtCall);
    EXPECT_LT(buffers, textures);
    EXPECT_LT(textures, gShaderBuiltAtCall);
    EXPECT_LE(gShaderBuiltAtCall, screen);
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    // After the reload no render texture stays active, and no generated program survives.
    EXPECT_EQ(0u, GfxDeviceGLES20::GetGeneratedProgramCount());
}

TEST_F(RedundantStateTest, SkippedLevelsUploadFromTheBaseLevel)
{
    // Levels of 4 x 4, 2 x 2 and 1 x 1 (RGBA 32): 84 bytes.
    std::vector<uint8_t> data(84, 0x80);
    // mipCount and skip describe the source data; uploadedSizes lists the expected GL level
    // widths, and maxLevel is the expected max-level parameter.
    struct Case
    {
        int mipCount, skip;
        std::vector<int> uploadedSizes;  // width of each GL level 0, 1, ...
        int maxLevel;
    };
    // Three cases. 3 mips skipping 0 upload 4, 2 and 1 with max level 2. Skipping 1 uploads 2 and
    // 1 with max level 1. 2 mips skipping 3 upload only the last one, 2 x 2, as level 0 with max
    // level 0.
    for (const Case& c : {Case{3, 0, {4, 2, 1}, 2}, Case{3, 1, {2, 1}, 1}, Case{2, 3, {2}, 0}})
    {
        const TextureID id = device->CreateTextureID();
        counting->ResetCounts();
        device->UploadTexture2D(id, kTexDim2D, data.data(), 4, 4, kTexFormatRGBA32, c.mipCount, 0, c.skip);
        std::vector<int> sizes;
        int maxLevel = -1;
        for (size_t i = 0; i < counting->CallLog().size(); ++i)
        {
            // For TexImage2D, a[1] is the level and a[3] is the width; for TexParameteri, a[1] is
            // the parameter name and a[2] is its value.
            const std::vector<double>& a = counting->ArgumentLog()[i];
            if (counting->CallLog()[i] == "TexImage2D")
            {
                EXPECT_EQ(int(sizes.size()), int(a[1])) << "GL level numbers follow the base level";
                sizes.push_back(int(a[3]));
            }
            else if (counting->CallLog()[i] == "TexParameteri" && a[1] == double(HostGL::GLES2::kTextureMaxLevelApple))
                maxLevel = int(a[2]);
        }
        EXPECT_EQ(c.uploadedSizes, sizes) << "mips " << c.mipCount << " skip " << c.skip;
        // The max-level parameter is only checked where the caps report support for it.
        if (gGraphicsCaps.hasTextureMaxLevel)
            EXPECT_EQ(c.maxLevel, maxLevel) << "mips " << c.mipCount << " skip " << c.skip;
        device->DeleteTexture(id);
    }
}

// A chunk reserved large and filled small uploads what it filled: drawn from client memory, or
// uploaded whole, the driver copies far more than the vertices drawn every frame.
TEST_F(RedundantStateTest, ADynamicChunkUploadsOnlyTheVerticesItUses)
{
    // The pass binds position and colour and combines the primary colour, so the quad is drawn in
    // its vertex colour, green.
    Quarn::Material* colours = MakeMaterial(MakeShader("Shader \"V\" { SubShader { Pass { Cull Off\n"
                                                       "BindChannels { Bind \"Vertex\", vertex Bind \"Color\", color }\n"
                                                       "SetTexture [_D] { combine primary } } } }"));
    const VertexChannelBindings* bindings = colours->SetPass(0);
    ASSERT_NE(nullptr, bindings);
    // 12 bytes of position plus 4 of colour give 16 bytes a vertex, so the quad is 64 bytes.
    struct Vertex
    {
        float x, y, z;
        uint8_t rgba[4];
    };
    const Vertex quad[4] = {{0, 0, 0, {0, 255, 0, 255}}, {1, 0, 0, {0, 255, 0, 255}},
                            {1, 1, 0, {0, 255, 0, 255}}, {0, 1, 0, {0, 255, 0, 255}}};
    DynamicVBO& dynamic = device->GetDynamicVBO();
    // A second frame checks that reusing the chunk also uploads only what was filled.
    for (int frame = 0; frame < 2; ++frame)
    {
        void* vertices = nullptr;
        void* indices = nullptr;
        // 1000 vertices are reserved, 16000 bytes, but only 4 are written and released.
        ASSERT_TRUE(dynamic.GetChunk(kVertexChannelMaskVertex | kVertexChannelMaskColor, 1000, 0, kChunkQuads, &vertices,
                                     &indices));
        std::memcpy(vertices, quad, sizeof quad);
        dynamic.ReleaseChunk(4, 0);
        ClearTo(0, 0, 0, 1);
        counting->ResetCounts();
        dynamic.DrawChunk(*bindings, 2);
        // The uploaded total is the sum of each BufferData size argument; it must lie between 64
        // and 128 bytes.
        long uploaded = 0;
        for (size_t i = 0; i < counting->CallLog().size(); ++i)
            if (counting->CallLog()[i] == "BufferData")
                uploaded += long(counting->ArgumentLog()[i][1]);
        EXPECT_GE(uploaded, long(sizeof quad)) << "frame " << frame;
        // A few bytes of lead-in are allowed; the thousand reserved vertices are not.
        EXPECT_LE(uploaded, long(sizeof quad) + 64) << "frame " << frame;
    }
    // The pixel read after the second frame shows the small upload still drew the green quad.
    EXPECT_TRUE(PixelNear(ReadPixel(24, 24), {0, 255, 0, 255}));
}
