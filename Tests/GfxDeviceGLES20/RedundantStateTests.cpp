// A frame drawn twice through a GL table that flags every call setting a value GL already holds:
// the state caches must make the second frame free of such calls.
#include "Tests/GfxDeviceGLES20/DeviceFixture.h"

#include <fstream>
#include <sstream>

#include "External/shivra/Library/VertexChannelBindings.h"
#include "Kits/Host/HostGLContext.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Tests/Support/CountingGLTable.h"

namespace
{
std::string ReadContentShader(const char* file)
{
    std::ifstream in(std::string(QUARN_SOURCE_DIR) + "/Content/Shaders/" + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const char* const kFoggedAlphaTested =
    "Shader \"Test/Fogged\" {\n"
    "Properties { _MainTex (\"Base\", 2D) = \"white\" {} }\n"
    "SubShader { Pass {\n"
    "  Cull Back\n"
    "  Fog { Mode Linear Color (0.2, 0.3, 0.4, 1) Range 0, 4 }\n"
    "  AlphaTest Greater 0.25\n"
    "  BindChannels { Bind \"Vertex\", vertex Bind \"TexCoord\", texcoord }\n"
    "  SetTexture [_MainTex] { combine texture }\n"
    "} } }\n";

class RedundantStateTest : public GLES20DeviceTest
{
protected:
    void SetUp() override
    {
        GLES20DeviceTest::SetUp();
        counting = std::make_unique<CountingGLTable>(HostGLContext::Shared()->GL());
        // The device under test issues every call through the counting table.
        SetGfxDevice(new GfxDeviceGLES20(counting->Table()));
        device = static_cast<GfxDeviceGLES20*>(&GetGfxDevice());
        ResetBuiltinTexturesForTests();
        InitializeBuiltinTextures();
    }
    void TearDown() override
    {
        if (vbo)
            device->DeleteVBO(vbo);
        GLES20DeviceTest::TearDown();
        counting.reset();
    }

    void BuildScene()
    {
        lit = MakeMaterial(MakeShader(ReadContentShader("Normal-VertexLit.shader").c_str()));
        particles = MakeMaterial(MakeShader(ReadContentShader("Particle Alpha Blend.shader").c_str()));
        fogged = MakeMaterial(MakeShader(kFoggedAlphaTested));
        Texture2D* texture = NewTexture2D(kInstantiateOrCreateFromCodeAwakeFromLoad);
        created.push_back(texture);
        texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1);
        texture->Apply(false, false);
        lit->SetTexture(InternShaderPropertyName("_MainTex"), texture);
        fogged->SetTexture(InternShaderPropertyName("_MainTex"), texture);

        static const float positions[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
        static const float normals[] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
        static const float uvs[] = {0, 0, 1, 0, 1, 1, 0, 1};
        static const uint8_t colors[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        static const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        VBOSourceData source;
        source.channels[kVertexChannelVertex] = const_cast<float*>(positions);
        source.channels[kVertexChannelNormal] = const_cast<float*>(normals);
        source.channels[kVertexChannelColor] = const_cast<uint8_t*>(colors);
        source.channels[kVertexChannelUV0] = const_cast<float*>(uvs);
        source.indices = const_cast<uint16_t*>(indices);
        source.indexSize = 2;
        source.vertexCount = 4;
        source.indexCount = 6;
        vbo = device->CreateVBO();
        vbo->SetVertexData(source);
        vbo->SetIndexData(source);
        meshMask = GetChannelMaskOfSource(source);
    }

    void DrawFrame()
    {
        ClearTo(0.1f, 0.1f, 0.1f);
        device->SetViewport(0, 0, kSize, kSize);
        ResetMatrices();
        Matrix4x4f world;
        world.SetTranslate(Vector3f(0.1f, 0, 0.5f));
        VertexLightDesc light = {};
        light.position[2] = -1;
        light.color[0] = light.color[1] = light.color[2] = light.color[3] = 1;
        light.spotAngle = -1;
        light.type = kLightDirectional;
        device->SetLight(0, light);
        VertexLightDesc point = light;
        point.position[0] = 1;
        point.position[3] = 1;
        point.type = kLightPoint;
        device->SetLight(1, point);
        device->DisableLights(2);
        const float ambient[4] = {0.2f, 0.2f, 0.2f, 1};
        device->SetAmbient(ambient);

        // A mesh with the lit material.
        const VertexChannelBindings* bindings = lit->SetPass(0);
        ASSERT_NE(nullptr, bindings);
        device->SetWorldMatrix(world.GetPtr());
        vbo->DrawSubmesh(*bindings, 0, 6, false, 2, 0, 4, bindings->GetSourceMask() & ~meshMask);

        // A dynamic chunk with the particle material.
        bindings = particles->SetPass(0);
        ASSERT_NE(nullptr, bindings);
        device->SetWorldMatrix(Matrix4x4f::identity.GetPtr());
        DynamicVBO& dynamic = device->GetDynamicVBO();
        void* vertices = nullptr;
        void* chunkIndices = nullptr;
        const uint32_t mask = kVertexChannelMaskVertex | kVertexChannelMaskColor | kVertexChannelMaskUV0;
        ASSERT_TRUE(dynamic.GetChunk(mask, 4, 0, kChunkQuads, &vertices, &chunkIndices));
        struct Vertex
        {
            float x, y, z;
            uint8_t rgba[4];
            float u, v;
        };
        Vertex* out = static_cast<Vertex*>(vertices);
        const Vertex quad[4] = {{-1, -1, 0, {255, 255, 255, 128}, 0, 0},
                                {0, -1, 0, {255, 255, 255, 128}, 1, 0},
                                {0, 0, 0, {255, 255, 255, 128}, 1, 1},
                                {-1, 0, 0, {255, 255, 255, 128}, 0, 1}};
        std::memcpy(out, quad, sizeof quad);
        dynamic.ReleaseChunk(4, 0);
        dynamic.DrawChunk(*bindings, 2);

        // Immediate quads with the fogged, alpha-tested material.
        ASSERT_NE(nullptr, fogged->SetPass(0));
        DrawQuad(0, 0, 1, 1, 0.5f);
        // And the mesh again with the first material: every state flips back.
        ASSERT_NE(nullptr, lit->SetPass(0));
        device->SetWorldMatrix(world.GetPtr());
        vbo->DrawSubmesh(*bindings, 0, 6, false, 2, 0, 4, 0);
    }

    std::unique_ptr<CountingGLTable> counting;
    Quarn::Material* lit = nullptr;
    Quarn::Material* particles = nullptr;
    Quarn::Material* fogged = nullptr;
    VBO* vbo = nullptr;
    uint32_t meshMask = 0;
};

std::string Join(const std::vector<std::string>& calls)
{
    std::string text;
    for (const std::string& call : calls)
        text += "  " + call + "\n";
    return text;
}
}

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
    EXPECT_EQ(0, counting->Count("CompileShader"));
    EXPECT_EQ(0, counting->Count("LinkProgram"));
}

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
    EXPECT_EQ(3, counting->Count("Enable") + counting->Count("Disable"));
}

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
    device->SetRenderTargets(nullptr, nullptr, 0);
    device->DestroyRenderSurface(colorSurface, colorBytes);
    device->DestroyRenderSurface(depthSurface, depthBytes);
}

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
CountingGLTable* gReloadCounting = nullptr;
size_t gShaderBuiltAtCall = 0;
Shivra::IntShader* RecordShaderBuild(const std::string&, std::string& outName, Shivra::ShaderErrors&)
{
    outName = "Reloaded";
    if (gReloadCounting && !gShaderBuiltAtCall)
        gShaderBuiltAtCall = gReloadCounting->CallLog().size();
    return nullptr;
}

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
    vbo->ReleaseBuffers();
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
    ASSERT_NE(0u, gShaderBuiltAtCall);
    EXPECT_LT(buffers, textures);
    EXPECT_LT(textures, gShaderBuiltAtCall);
    EXPECT_LE(gShaderBuiltAtCall, screen);
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    EXPECT_EQ(0u, GfxDeviceGLES20::GetGeneratedProgramCount());
}

TEST_F(RedundantStateTest, SkippedLevelsUploadFromTheBaseLevel)
{
    // Levels of 4 x 4, 2 x 2 and 1 x 1 (RGBA 32): 84 bytes.
    std::vector<uint8_t> data(84, 0x80);
    struct Case
    {
        int mipCount, skip;
        std::vector<int> uploadedSizes;  // width of each GL level 0, 1, ...
        int maxLevel;
    };
    for (const Case& c : {Case{3, 0, {4, 2, 1}, 2}, Case{3, 1, {2, 1}, 1}, Case{2, 3, {2}, 0}})
    {
        const TextureID id = device->CreateTextureID();
        counting->ResetCounts();
        device->UploadTexture2D(id, kTexDim2D, data.data(), 4, 4, kTexFormatRGBA32, c.mipCount, 0, c.skip);
        std::vector<int> sizes;
        int maxLevel = -1;
        for (size_t i = 0; i < counting->CallLog().size(); ++i)
        {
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
        if (gGraphicsCaps.hasTextureMaxLevel)
            EXPECT_EQ(c.maxLevel, maxLevel) << "mips " << c.mipCount << " skip " << c.skip;
        device->DeleteTexture(id);
    }
}

// A chunk reserved large and filled small uploads what it filled: drawn from client memory, or
// uploaded whole, the driver copies far more than the vertices drawn every frame.
TEST_F(RedundantStateTest, ADynamicChunkUploadsOnlyTheVerticesItUses)
{
    Quarn::Material* colours = MakeMaterial(MakeShader("Shader \"V\" { SubShader { Pass { Cull Off\n"
                                                       "BindChannels { Bind \"Vertex\", vertex Bind \"Color\", color }\n"
                                                       "SetTexture [_D] { combine primary } } } }"));
    const VertexChannelBindings* bindings = colours->SetPass(0);
    ASSERT_NE(nullptr, bindings);
    struct Vertex
    {
        float x, y, z;
        uint8_t rgba[4];
    };
    const Vertex quad[4] = {{0, 0, 0, {0, 255, 0, 255}}, {1, 0, 0, {0, 255, 0, 255}},
                            {1, 1, 0, {0, 255, 0, 255}}, {0, 1, 0, {0, 255, 0, 255}}};
    DynamicVBO& dynamic = device->GetDynamicVBO();
    for (int frame = 0; frame < 2; ++frame)
    {
        void* vertices = nullptr;
        void* indices = nullptr;
        ASSERT_TRUE(dynamic.GetChunk(kVertexChannelMaskVertex | kVertexChannelMaskColor, 1000, 0, kChunkQuads, &vertices,
                                     &indices));
        std::memcpy(vertices, quad, sizeof quad);
        dynamic.ReleaseChunk(4, 0);
        ClearTo(0, 0, 0, 1);
        counting->ResetCounts();
        dynamic.DrawChunk(*bindings, 2);
        long uploaded = 0;
        for (size_t i = 0; i < counting->CallLog().size(); ++i)
            if (counting->CallLog()[i] == "BufferData")
                uploaded += long(counting->ArgumentLog()[i][1]);
        EXPECT_GE(uploaded, long(sizeof quad)) << "frame " << frame;
        // A few bytes of lead-in are allowed; the thousand reserved vertices are not.
        EXPECT_LE(uploaded, long(sizeof quad) + 64) << "frame " << frame;
    }
    EXPECT_TRUE(PixelNear(ReadPixel(24, 24), {0, 255, 0, 255}));
}
