// Vertex buffers, render-surface edge cases and state rules of the ES 2.0 device on a real context.
#include "Tests/GfxDeviceGLES20/DeviceFixture.h"

#include <cstring>
#include <functional>

#include "External/shivra/Library/VertexChannelBindings.h"
#include "Kits/Host/HostGLContext.h"
#include "Runtime/GfxDevice/opengles20/VBOGLES20.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/Support/CountingGLTable.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Most buffer tests use this shader. It binds position and colour, passes the vertex colour
// through and turns culling off, so a pixel takes the colour stored in the buffer whichever way
// its triangle winds.
const char* const kVertexColors = "Shader \"V\" { SubShader { Pass { Cull Off\n"
                                  "BindChannels { Bind \"Vertex\", vertex Bind \"Color\", color }\n"
                                  "SetTexture [_D] { combine primary } } } }";

// A full-screen quad of two triangles, coloured per vertex.
struct QuadMesh
{
    // The corners of clip space in counter-clockwise order, so the quad covers the whole viewport.
    float positions[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    // All four vertices are red, stored as RGBA bytes.
    uint8_t colors[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    uint16_t indices16[6] = {0, 1, 2, 0, 2, 3};
    // The same two triangles as indices16, used when the 32-bit index path is tested.
    uint32_t indices32[6] = {0, 1, 2, 0, 2, 3};

    // Points the channels and indices at this object's own arrays, so the QuadMesh must stay alive
    // while the source is being consumed.
    VBOSourceData Source(bool wideIndices)
    {
        VBOSourceData source;
        source.channels[kVertexChannelVertex] = positions;
        source.channels[kVertexChannelColor] = colors;
        source.indices = wideIndices ? static_cast<void*>(indices32) : static_cast<void*>(indices16);
        // The index size in bytes must match the chosen array: 4 for uint32_t, 2 for uint16_t.
        source.indexSize = wideIndices ? 4 : 2;
        source.vertexCount = 4;
        source.indexCount = 6;
        return source;
    }
};
}

class GLES20BufferTest : public GLES20DeviceTest
{
protected:
    // Deletes every VBO made through MakeVBO before the base fixture tears down the device.
    void TearDown() override
    {
        for (VBO* vbo : vbos)
            device->DeleteVBO(vbo);
        GLES20DeviceTest::TearDown();
    }
    // Creates a VBO, registers it for deletion and fills its vertex and index data from one
    // source. The cast to GLES2VBO gives access to the members only that class has, such as
    // GetStride and GetVertexArrayObjectCount.
    GLES2VBO* MakeVBO(QuadMesh& mesh, bool wideIndices)
    {
        auto* vbo = static_cast<GLES2VBO*>(device->CreateVBO());
        vbos.push_back(vbo);
        const VBOSourceData source = mesh.Source(wideIndices);
        vbo->SetVertexData(source);
        vbo->SetIndexData(source);
        return vbo;
    }
    std::vector<VBO*> vbos;
};

TEST_F(GLES20BufferTest, IndexSizesDrawTheSameMesh)
{
    Quarn::Material* material = MakeMaterial(MakeShader(kVertexColors));
    for (bool wide : {false, true})
    {
        QuadMesh mesh;
        GLES2VBO* vbo = MakeVBO(mesh, wide);
        // Cleared to black on each round, so red can only come from this round's draw.
        ClearTo(0, 0, 0, 1);
        const VertexChannelBindings* bindings = material->SetPass(0);
        // A null binding set from SetPass stops the test before any draw.
        ASSERT_NE(nullptr, bindings);
        // Both index widths describe the same six indices: two triangles over four vertices.
        vbo->DrawSubmesh(*bindings, 0, 6, false, 2, 0, 4, 0);
        EXPECT_TRUE(PixelNear(ReadPixel(16, 16), {255, 0, 0, 255})) << (wide ? "32-bit" : "16-bit");
        EXPECT_TRUE(PixelNear(ReadPixel(2, 30), {255, 0, 0, 255})) << (wide ? "32-bit" : "16-bit");
    }
}

TEST_F(GLES20BufferTest, VertexArrayObjectIsMadeOnceAndSkippedForGeneratedCoordinates)
{
    if (!gGraphicsCaps.hasVertexArrayObjects)
        GTEST_SKIP() << "no vertex array objects on this context";
    QuadMesh mesh;
    GLES2VBO* vbo = MakeVBO(mesh, false);
    Quarn::Material* material = MakeMaterial(MakeShader(kVertexColors));
    const VertexChannelBindings* bindings = material->SetPass(0);
    vbo->DrawSubmesh(*bindings, 0, 6, false, 2, 0, 4, 0);
    vbo->DrawSubmesh(*bindings, 0, 6, false, 2, 0, 4, 0);
    // The second draw with the same bindings reuses the first draw's vertex array object.
    EXPECT_EQ(1u, vbo->GetVertexArrayObjectCount());

    // Sphere-map generation feeds normals to the coordinate attribute: no vertex array object.
    GLES2VBO* other = MakeVBO(mesh, false);
    Quarn::Material* sphere = MakeMaterial(MakeShader(
        "Shader \"S\" { Properties { _T (\"T\", 2D) = \"white\" { TexGen SphereMap } }\n"
        "SubShader { Pass { Cull Off SetTexture [_T] { combine texture } } } }"));
    bindings = sphere->SetPass(0);
    // Confirms the sphere-map pass set up the condition under test before the draw.
    ASSERT_TRUE(device->IsNormalRequiredForTexGen());
    other->DrawSubmesh(*bindings, 0, 6, false, 2, 0, 4, 0);
    EXPECT_EQ(0u, other->GetVertexArrayObjectCount());
}

TEST_F(GLES20BufferTest, ReleasedBuffersAreRestoredFromTheirCopy)
{
    QuadMesh mesh;
    GLES2VBO* vbo = MakeVBO(mesh, false);
    EXPECT_FALSE(vbo->NeedsRestore());
    // 108 bytes in all. Of these, 4 * 16 matches four vertices of three position floats plus four
    // colour bytes, and 12 matches six 16-bit indices.
    EXPECT_EQ(32 + 4 * 16 + 12, vbo->GetDeviceMemorySize());
    vbo->ReleaseBuffers();
    EXPECT_TRUE(vbo->NeedsRestore());
    // The device's reload restores every live buffer first.
    device->ReloadResources();
    EXPECT_FALSE(vbo->NeedsRestore());
    // The reload empties the cache of generated programs.
    EXPECT_EQ(0u, GfxDeviceGLES20::GetGeneratedProgramCount());
    // Matrices and viewport are set again, so the draw does not depend on the state the reload
    // left behind.
    ResetMatrices();
    device->SetViewport(0, 0, kSize, kSize);
    Quarn::Material* material = MakeMaterial(MakeShader(kVertexColors));
    ClearTo(0, 0, 0, 1);
    vbo->DrawSubmesh(*material->SetPass(0), 0, 6, false, 2, 0, 4, 0);
    EXPECT_TRUE(PixelNear(ReadPixel(16, 16), {255, 0, 0, 255}));
}

TEST_F(GLES20BufferTest, WriteLockUploadsTheRetainedCopy)
{
    QuadMesh mesh;
    GLES2VBO* vbo = MakeVBO(mesh, false);
    VBOSourceData locked;
    // Locks the retained vertex copy. The channel pointers point into interleaved vertex data.
    ASSERT_TRUE(vbo->LockForWrite(locked));
    EXPECT_TRUE(vbo->IsLocked());
    uint8_t* color = static_cast<uint8_t*>(locked.channels[kVertexChannelColor]);
    for (int v = 0; v < 4; ++v)
    {
        // Channels are interleaved, so each vertex's colour lies GetStride() bytes after the
        // previous one's. Bytes 0 and 1 are red and green, and writing them turns every vertex
        // green.
        color[v * vbo->GetStride() + 0] = 0;
        color[v * vbo->GetStride() + 1] = 255;
    }
    // Unlocking uploads the edited copy, which the draw below must show.
    vbo->Unlock();
    EXPECT_FALSE(vbo->IsLocked());
    Quarn::Material* material = MakeMaterial(MakeShader(kVertexColors));
    ClearTo(0, 0, 0, 1);
    vbo->DrawSubmesh(*material->SetPass(0), 0, 6, false, 2, 0, 4, 0);
    EXPECT_TRUE(PixelNear(ReadPixel(16, 16), {0, 255, 0, 255}));

    VBOSourceData read;
    // The read lock returns 16, the size of a vertex with a position and a colour.
    EXPECT_EQ(16, vbo->LockForRead(read));
    // 0.5 * 2 - 2 is -1, the x of the first corner.
    EXPECT_EQ(0.5f * 2 - 2, static_cast<float*>(read.channels[kVertexChannelVertex])[0]);
    vbo->Unlock();
    vbo->FinishRead();
}

TEST_F(GLES20BufferTest, DynamicChunks)
{
    DynamicVBO& dynamic = device->GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    // Zero vertices still reserve room for eight.
    ASSERT_TRUE(dynamic.GetChunk(kVertexChannelMaskVertex, 0, 0, kChunkQuads, &vertices, &indices));
    // 8u * 12u is 96 bytes: eight vertices of 12 position bytes each.
    EXPECT_GE(static_cast<DynamicGLES2VBO&>(dynamic).GetVertexCapacity(), 8u * 12u);
    // Each GetChunk is paired with a ReleaseChunk before the next GetChunk.
    dynamic.ReleaseChunk(0, 0);

    // A quad chunk beyond one index list (65520 vertices) is drawn in pieces: its last quad shows.
    Quarn::Material* material = MakeMaterial(MakeShader(kVertexColors));
    const VertexChannelBindings* bindings = material->SetPass(0);
    // 16400 quads make 65600 vertices, 80 more than the 65520 one index list holds, so the last
    // quad falls into a second piece.
    const int quads = 16400;
    const uint32_t mask = kVertexChannelMaskVertex | kVertexChannelMaskColor;
    ASSERT_TRUE(dynamic.GetChunk(mask, quads * 4, 0, kChunkQuads, &vertices, &indices));
    // Matches the interleaved layout of the mask: 12 bytes of position, then 4 colour bytes, 16
    // bytes per vertex.
    struct Vertex
    {
        float x, y, z;
        uint8_t rgba[4];
    };
    Vertex* out = static_cast<Vertex*>(vertices);
    for (int q = 0; q < quads; ++q)
    {
        // Every quad but the last is off screen.
        const float x0 = q == quads - 1 ? 0.0f : 5.0f, x1 = q == quads - 1 ? 1.0f : 6.0f;
        const Vertex corners[4] = {{x0, 0, 0, {0, 0, 255, 255}},
                                   {x1, 0, 0, {0, 0, 255, 255}},
                                   {x1, 1, 0, {0, 0, 255, 255}},
                                   {x0, 1, 0, {0, 0, 255, 255}}};
        std::memcpy(out + q * 4, corners, sizeof corners);
    }
    dynamic.ReleaseChunk(quads * 4, 0);
    ClearTo(0, 0, 0, 1);
    // quads * 2 = 32800 triangles, two for each quad.
    dynamic.DrawChunk(*bindings, quads * 2);
    EXPECT_TRUE(PixelNear(ReadPixel(24, 24), {0, 0, 255, 255}));

    // An indexed chunk released without indices draws nothing.
    ASSERT_TRUE(dynamic.GetChunk(mask, 4, 6, kChunkTriangles, &vertices, &indices));
    std::memcpy(vertices, out + (quads - 1) * 4, 4 * sizeof(Vertex));
    // Four vertices are released but no indices, so the indexed draw has nothing to draw and the
    // pixel stays black.
    dynamic.ReleaseChunk(4, 0);
    ClearTo(0, 0, 0, 1);
    dynamic.DrawChunk(*bindings, 2);
    EXPECT_TRUE(PixelNear(ReadPixel(24, 24), {0, 0, 0, 255}));
}

TEST_F(GLES20DeviceTest, PowerVRSkipsNearZeroGreaterAlphaTests)
{
    // The capability is global, so it is restored after the cases.
    const bool saved = gGraphicsCaps.isPowerVR;
    BlendStateDesc desc;
    desc.alphaTest = kFuncGreater;
    const DeviceBlendState* state = device->MakeBlendState(desc);
    struct Case
    {
        bool powerVR;
        float reference;
        int keyAlphaTest;
    };
    // On PowerVR, a reference of 0.01 drops the alpha test from the key while 0.02 keeps it.
    // Without PowerVR, 0.01 keeps it.
    for (const Case& c : {Case{true, 0.01f, 0}, Case{true, 0.02f, kFuncGreater}, Case{false, 0.01f, kFuncGreater}})
    {
        gGraphicsCaps.isPowerVR = c.powerVR;
        device->ApplyBlendState(nullptr, 0);
        device->ApplyBlendState(state, c.reference);
        EXPECT_EQ(c.keyAlphaTest, device->BuildFixedFunctionKey().alphaTest)
            << "PowerVR " << c.powerVR << " reference " << c.reference;
    }
    gGraphicsCaps.isPowerVR = saved;
}

// The device reuses the previous draw's program until a setter reports a changed key value: a
// setter that changes one without saying so would draw with a stale program.
TEST_F(GLES20DeviceTest, EveryChangeOfAKeyValueReachesTheNextDraw)
{
    BlendStateDesc alphaTested;
    alphaTested.alphaTest = kFuncGreater;
    const DeviceBlendState* alphaState = device->MakeBlendState(alphaTested);
    // A default BlendStateDesc gives the state without the alpha test.
    const DeviceBlendState* opaqueState = device->MakeBlendState(BlendStateDesc());
    VertexLightDesc directional{};
    directional.position[2] = 1;
    directional.color[0] = 1;
    directional.spotAngle = -1;
    directional.type = kLightDirectional;
    VertexLightDesc point = directional;
    // w = 1 turns the same light into a positional one.
    point.position[3] = 1;
    point.type = kLightPoint;
    FogParams fog;
    fog.mode = kFogExp;
    fog.density = 0.5f;
    // cube never gets an upload. It is only bound as a cube map and then deleted while still
    // bound.
    const TextureID flat = device->CreateTextureID(), cube = device->CreateTextureID();
    const uint8_t texel[4] = {255, 255, 255, 255};
    device->UploadTexture2D(flat, kTexDim2D, texel, 1, 1, kTexFormatRGBA32, 1, 0, 0);
    Quarn::Material* multiply = MakeMaterial(MakeShader(
        "Shader \"M\" { SubShader { Pass { Cull Off SetTexture [_MainTex] { combine texture * primary } } } }"));
    Quarn::Material* add = MakeMaterial(MakeShader(
        "Shader \"A\" { SubShader { Pass { Cull Off SetTexture [_MainTex] { combine texture + primary } } } }"));

    struct Case
    {
        const char* change;
        std::function<void()> apply;
    };
    const float* identity = Matrix4x4f::identity.GetPtr();
    // The cases run in order on shared device state, and each builds on the ones before it. For
    // example, the cube map replaces flat on unit 1, the sphere map is applied to that unit, and
    // then cube is deleted.
    const Case cases[] = {
        {"combiner pass", [&] { multiply->SetPass(0); }},
        {"other combiner", [&] { add->SetPass(0); }},
        {"lighting on", [&] { device->SetLighting(true, false, kColorMatDisabled); }},
        {"specular", [&] { device->SetLighting(true, true, kColorMatDisabled); }},
        {"colour material", [&] { device->SetLighting(true, true, kColorMatEmission); }},
        {"a directional light", [&] { device->SetLight(0, directional); }},
        {"a point light", [&] { device->SetLight(0, point); }},
        {"second light", [&] { device->SetLight(1, directional); }},
        {"lights off", [&] { device->DisableLights(0); }},
        {"texture unit added", [&] { device->SetTexture(1, flat, kTexDim2D); }},
        {"cube map", [&] { device->SetTexture(1, cube, kTexDimCUBE); }},
        {"sphere map", [&] { device->SetTextureTransform(1, kTexDimCUBE, kTexGenSphereMap, true, identity); }},
        {"texture deleted", [&] { device->DeleteTexture(cube); }},
        {"fog", [&] { device->EnableFog(fog); }},
        {"fog off", [&] { device->DisableFog(); }},
        {"alpha test", [&] { device->ApplyBlendState(alphaState, 0.5f); }},
        {"alpha test off", [&] { device->ApplyBlendState(opaqueState, 0.5f); }},
        {"invalidated", [&] { device->InvalidateState(); }},
    };
    // A first draw sets the last drawn key that the first case is compared with.
    DrawFullQuad();
    for (const Case& c : cases)
    {
        c.apply();
        DrawFullQuad();
        // The key the device would build now must equal the key of the program it has just drawn
        // with. A change that was not reported makes them differ.
        const FixedFunctionStateGLES20 current = device->BuildFixedFunctionKey();
        EXPECT_EQ(0, std::memcmp(&current, &GfxDeviceGLES20::GetLastDrawnKey(), sizeof current)) << c.change;
    }
    device->DeleteTexture(flat);
}

// Draws skip sending a generated program's values while no built-in value was written: every way
// of writing one (the device's setters, a caller holding the value table) must reach the next draw.
TEST_F(GLES20DeviceTest, BuiltinValueWritesReachTheNextDraw)
{
    Quarn::Material* lit = MakeMaterial(MakeShader(
        "Shader \"L\" { SubShader { Pass { Cull Off Lighting On Material { Ambient (1,1,1,1) } } } }"));
    ASSERT_NE(nullptr, lit->SetPass(0));
    device->DisableLights(0);
    struct Case
    {
        const char* write;
        std::function<void()> apply;
        Pixel expected;
    };
    const float black[4] = {0, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    // The cases run in order: a black setter, a green write into the table, black written into the
    // device-owned entry (the device overwrites it, so green stays), then the black setter again.
    const Case cases[] = {
        {"setter", [&] { device->SetAmbient(black); }, {0, 0, 0, 255}},
        {"value table", [&] { std::memcpy(device->GetBuiltinParamValues().vectors[16], green, sizeof green); },
         {0, 255, 0, 255}},
        // The device stores the material's ambient into the table itself: a caller's write to that
        // entry must not outlive the next draw.
        {"material entry written through the table",
         [&] { std::memcpy(device->GetBuiltinParamValues().vectors[84], black, sizeof black); }, {0, 255, 0, 255}},
        {"setter again", [&] { device->SetAmbient(black); }, {0, 0, 0, 255}},
    };
    for (const Case& c : cases)
    {
        c.apply();
        // A blue background, so a draw that did not happen would show blue rather than the
        // expected colour.
        ClearTo(0, 0, 1);
        DrawFullQuad();
        EXPECT_TRUE(PixelNear(ReadPixel(16, 16), c.expected)) << c.write;
    }
}

TEST_F(GLES20DeviceTest, TexturesForgetTheirUnitsAndRedundantBindsAreCounted)
{
    const TextureID id = device->CreateTextureID();
    const uint8_t texel[4] = {1, 2, 3, 4};
    device->UploadTexture2D(id, kTexDim2D, texel, 1, 1, kTexFormatRGBA32, 1, 0, 0);
    EXPECT_TRUE(device->IsTexture(id));
    const int redundantBefore = device->GetFrameStats().stateChanges.values[GfxDeviceStats::kStatRedundantTextureBinds];
    device->SetTexture(0, id, kTexDim2D);
    // The bind counts as redundant, so the upload left id bound on unit 0.
    EXPECT_EQ(redundantBefore + 1, device->GetFrameStats().stateChanges.values[GfxDeviceStats::kStatRedundantTextureBinds]);
    device->DeleteTexture(id);
    EXPECT_FALSE(device->IsTexture(id));
    // -1 shows that unit 0 no longer holds the deleted texture.
    EXPECT_EQ(-1, device->GetState().units[0].textureId);

    TestSupport::LogCapture log;
    // Three misuses, each logging one message in this order: a cube dimension passed to the 2D
    // upload, a 3D upload, and a texture coordinate for unit 8.
    device->UploadTexture2D(id, kTexDimCUBE, texel, 1, 1, kTexFormatRGBA32, 1, 0, 0);
    device->UploadTexture3D(id, texel, 1, 1, 1, kTexFormatRGBA32, 1, 0);
    device->EmitImmediateTexCoord(8, 0, 0);
    ASSERT_EQ(3u, log.Messages().size());
    EXPECT_EQ("Incorrect texture dimension! (dimension = 4)", log.Messages()[0]);
    EXPECT_EQ("3D textures are not supported by OpenGLES!", log.Messages()[1]);
    EXPECT_EQ("Invalid unit for texcoord", log.Messages()[2]);
}

TEST_F(GLES20DeviceTest, CompressedFormatsWithoutHardwareSupportAreDecompressed)
{
    // A DXT1 block of solid red (colour 0 = 0xF800, every index 0).
    const uint8_t block[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    const bool saved = gGraphicsCaps.supportsTextureFormat[kTexFormatDXT1];
    // Makes the device report no DXT1 support, so the upload must decompress.
    gGraphicsCaps.supportsTextureFormat[kTexFormatDXT1] = false;
    // The decompression warning is checked in the captured console output, so stdout and stderr
    // are captured around the upload.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Texture2D* texture = NewTexture2D(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // Registered in the fixture's created list.
    created.push_back(texture);
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatDXT1, 0, 1));
    std::memcpy(texture->GetRawImageData(), block, sizeof block);
    texture->UploadTexture(true);
    const std::string output = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    // Restored before the checks that follow, so a failing expectation below leaves the capability
    // as it was.
    gGraphicsCaps.supportsTextureFormat[kTexFormatDXT1] = saved;
    EXPECT_NE(std::string::npos, output.find("WARNING: DXT texture format is not supported, decompressing texture\n"));
    Quarn::Material* material = MakeMaterial(MakeShader(
        "Shader \"T\" { Properties { _MainTex (\"B\", 2D) = \"white\" {} }\n"
        "SubShader { Pass { Cull Off SetTexture [_MainTex] { combine texture } } } }"));
    material->SetTexture(InternShaderPropertyName("_MainTex"), texture);
    ClearTo(0, 0, 0, 0);
    ASSERT_NE(nullptr, material->SetPass(0));
    DrawFullQuad();
    // The decompressed block samples as solid red.
    EXPECT_TRUE(PixelNear(ReadPixel(16, 16), {255, 0, 0, 255}));
}

TEST_F(GLES20DeviceTest, DestroyingTheActiveSurfaceWarnsAndForgetsCachedState)
{
    const TextureID color = device->CreateTextureID();
    int colorBytes = 0, depthBytes = 0;
    RenderSurfaceHandle colorSurface =
        device->CreateRenderColorSurface(color, 8, 8, 0, true, false, false, colorBytes);
    RenderSurfaceHandle depthSurface =
        device->CreateRenderDepthSurface(0, 8, 8, kDepthFormat16, true, false, depthBytes);
    ASSERT_NE(nullptr, colorSurface);
    EXPECT_EQ(8 * 8 * 4, colorBytes);
    EXPECT_EQ(8 * 8 * 2, depthBytes);
    EXPECT_TRUE(device->SetRenderTargets(colorSurface, depthSurface, 0));
    EXPECT_FALSE(device->SetRenderTargets(colorSurface, depthSurface, 0));
    device->DisableScissor();
    // The cached scissor state is 0 before the destroy.
    ASSERT_EQ(0, device->GetState().scissorState);
    TestSupport::LogCapture log;
    // Takes the handle by reference and clears it, as the next check shows.
    device->DestroyRenderSurface(colorSurface, colorBytes);
    EXPECT_EQ(nullptr, colorSurface);
    ASSERT_FALSE(log.Messages().empty());
    EXPECT_EQ("RenderTexture warning: Destroying active render texture. Switching to main context.",
              log.Messages()[0]);
    EXPECT_EQ(nullptr, device->GetActiveRenderColorSurface());
    // The cached scissor state changes from 0 to -1: the destroy dropped it.
    EXPECT_EQ(-1, device->GetState().scissorState);
    device->DestroyRenderSurface(depthSurface, depthBytes);
}

// A colour-material mode the generated programs cannot follow lights without it and says so, under
// the log line number readers match on.
TEST_F(GLES20DeviceTest, UnknownColorMaterialModeIsLoggedAndIgnored)
{
    // 3 is no mode, but a value the type can hold (a larger one would be undefined behaviour).
    device->SetLighting(true, false, ColorMaterialMode(3));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Only this call is captured, because building the key is what logs the message.
    const FixedFunctionStateGLES20 key = device->BuildFixedFunctionKey();
    std::string console = testing::internal::GetCapturedStdout();
    console += testing::internal::GetCapturedStderr();
    EXPECT_EQ(1, key.lightingEnabled);
    // Lighting stays on, and both colour-material flags stay off.
    EXPECT_EQ(0, key.colorMaterialEmission);
    EXPECT_EQ(0, key.colorMaterialAmbientDiffuse);
    EXPECT_NE(std::string::npos, console.find("Unsupported color material mode")) << console;
    EXPECT_NE(std::string::npos, console.find("Line: 394")) << console;
}
