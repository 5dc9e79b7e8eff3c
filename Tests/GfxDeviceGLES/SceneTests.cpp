/*
 * Renders small scenes through the GLES1 device and checks the pixels read back from the 128 x 128
 * screen. The scenes cover fixed-function lighting with ambient, linear fog, and two quads drawn
 * two ways: one by one from a vertex buffer, or transformed on the CPU into one dynamic chunk.
 * SceneTest adds whole-frame and single-pixel readers, a translation-matrix builder and a lit quad
 * facing +z. The lighting and fog tests switch their state off again at the end.
 */
#include <vector>

#include "External/shivra/Library/VertexChannelBindings.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GfxDevice/DynamicBatch.h"
#include "Runtime/GfxDevice/opengles/VBOGLES.h"
#include "Tests/GfxDeviceGLES/GLES1TestFixture.h"

using namespace gles1_test;
using namespace HostGLES1;

namespace
{
const float* const kIdentity = kIdentityMatrix;

class SceneTest : public ScreenTest
{
protected:
    // Reads the whole 128 x 128 screen as RGBA, 65536 bytes, so two frames can be compared byte by
    // byte.
    std::vector<uint8_t> Frame()
    {
        std::vector<uint8_t> rgba(128 * 128 * 4);
        Device().ReadbackPixels(0, 0, 128, 128, rgba.data());
        return rgba;
    }
    // Drops alpha from the fixture's Pixel result, so tests compare colour only.
    std::vector<uint8_t> Rgb(int x, int y)
    {
        const std::vector<uint8_t> rgba = Pixel(x, y);
        return {rgba[0], rgba[1], rgba[2]};
    }
    // Builds a column-major translation, as OpenGL stores matrices: the offset goes into elements
    // 12 and 13. For example, Translation(-0.5, 0.1, m) moves x by -0.5 and y by 0.1.
    static void Translation(float x, float y, float m[16])
    {
        std::memcpy(m, kIdentityMatrix, sizeof kIdentityMatrix);
        m[12] = x;
        m[13] = y;
    }
    void DrawLitQuad()
    {
        Device().BeginImmediateMode(kPrimitiveQuads);
        // One normal emitted before the corners serves all four vertices and points along +z.
        Device().EmitImmediateNormal(0, 0, 1);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners)
            Device().EmitImmediateVertex(c[0], c[1], 0);
        Device().EndImmediateMode();
    }
};
}

// A directional light shining down -z onto a quad facing +z gives the full diffuse colour; with
// the light turned away only the ambient term is left.
TEST_F(SceneTest, DirectionalLightAndAmbient)
{
    const float red[4] = {1, 0, 0, 1}, black[4] = {0, 0, 0, 1}, grey[4] = {0.2f, 0.2f, 0.2f, 1};
    Device().SetLighting(true, false, kColorMatDisabled);
    Device().SetMaterial(red, red, black, black, 0.0f);
    Device().SetAmbient(black);
    VertexLightDesc light = {};
    light.position[2] = -1.0f;  // the direction the light travels; w = 0
    light.color[0] = light.color[1] = light.color[2] = light.color[3] = 1.0f;
    light.spotAngle = -1.0f;
    light.type = kLightDirectional;
    Device().SetLight(0, light);
    DrawLitQuad();
    // The light falls straight onto the face at full strength, so red reaches 255.
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0}), Rgb(64, 64));

    light.position[2] = 1.0f;  // now travelling away from the quad's face
    Device().SetLight(0, light);
    Device().SetAmbient(grey);
    DrawLitQuad();
    const std::vector<uint8_t> ambientOnly = Rgb(64, 64);
    // The grey ambient's 0.2 of 255 is 51 in red; the tolerance of 1 allows for rounding.
    EXPECT_NEAR(51, ambientOnly[0], 1);
    // The material is red only, so no green comes through the grey ambient.
    EXPECT_EQ(0, ambientOnly[1]);
    Device().DisableLights(0);
    Device().SetLighting(false, false, kColorMatDisabled);
}

TEST_F(SceneTest, LinearFogBlendsTowardsTheFogColour)
{
    FogParams fog;
    fog.mode = kFogLinear;
    fog.start = -1.0f;
    fog.end = 1.0f;
    fog.color[2] = fog.color[3] = 1.0f;  // blue
    Device().EnableFog(fog);
    EXPECT_TRUE(IsEnabled(kFog));
    // GL reports the fog mode as a float, so the enum is compared as one.
    EXPECT_EQ(float(kLinear), GetFloat(kFogMode));
    EXPECT_EQ(-1.0f, GetFloat(kFogStart));
    EXPECT_EQ(1.0f, GetFloat(kFogEnd));
    // The fog setters must leave no GL error behind.
    EXPECT_EQ(HostGL::kNoError, GL().GetError());
    Device().BeginImmediateMode(kPrimitiveQuads);
    Device().EmitImmediateColor(1, 0, 0, 1);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners)
        Device().EmitImmediateVertex(c[0], c[1], 0);
    Device().EndImmediateMode();
    // Eye distance 0 halfway between start -1 and end 1: half red, half blue.
    const std::vector<uint8_t> mixed = Rgb(64, 64);
    // The linear fog factor (end - z) / (end - start) = (1 - 0) / (1 - -1) = 0.5 mixes red and
    // blue to about 128 each. The tolerance of 3 allows for rounding.
    EXPECT_NEAR(128, mixed[0], 3);
    EXPECT_NEAR(128, mixed[2], 3);
    Device().DisableFog();
    EXPECT_FALSE(IsEnabled(kFog));
}

// Two quads drawn one by one with their world matrices and the same two quads appended to one
// dynamic chunk in world space give the same picture.
TEST_F(SceneTest, BatchedAndUnbatchedFramesMatch)
{
    // One quad 0.6 wide centred on the origin. Each world matrix moves a copy of it.
    std::vector<float> positions = {-0.3f, -0.3f, 0, 0.3f, -0.3f, 0, 0.3f, 0.3f, 0, -0.3f, 0.3f, 0};
    // Four vertex colours in RGBA, one per corner.
    std::vector<uint8_t> colors = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255};
    std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3};
    VBOSourceData source;
    source.channels[kVertexChannelVertex] = positions.data();
    source.channels[kVertexChannelColor] = colors.data();
    source.vertexCount = 4;
    source.indices = indices.data();
    source.indexCount = 6;
    VBO* vbo = Device().CreateVBO();
    vbo->SetVertexData(source);
    vbo->SetIndexData(source);
    SubMesh submesh;
    submesh.firstByte = 0;
    submesh.indexCount = 6;
    submesh.triangleCount = 2;
    submesh.firstVertex = 0;
    // The submesh spans the whole buffer: four vertices, six indices, two triangles.
    submesh.vertexCount = 4;

    VertexChannelBindings bindings;
    bindings.Bind(kSourceChannelVertex, kShaderInputVertex);
    bindings.Bind(kSourceChannelColor, kShaderInputColor);
    float left[16], right[16];
    Translation(-0.5f, 0.1f, left);
    // After translation the left quad spans x -0.8..-0.2 and y -0.2..0.4. The right quad spans x
    // 0.15..0.75 and y -0.5..0.1.
    Translation(0.45f, -0.2f, right);

    for (const float* world : {left, right})
    {
        Device().SetWorldMatrix(world);
        vbo->DrawSubmesh(bindings, 0, 6, false, 2, 0, 4, 0);
    }
    const std::vector<uint8_t> unbatched = Frame();

    const float black[4] = {0, 0, 0, 1};
    Device().Clear(kClearAll, black, 1.0f, 0);
    // The chunk's vertices are already in world space. The world matrix is set to identity so they
    // are not moved a second time.
    Device().SetWorldMatrix(kIdentity);
    DynamicVBO& chunk = Device().GetDynamicVBO();
    const uint32_t mask = kVertexChannelMaskVertex | kVertexChannelMaskColor;
    void* vertexArea = nullptr;
    void* indexArea = nullptr;
    // Room for both quads: 2 x 4 vertices and 2 x 6 indices.
    ASSERT_TRUE(chunk.GetChunk(mask, 8, 12, kChunkTriangles, &vertexArea, &indexArea));
    uint8_t* vertexOut = static_cast<uint8_t*>(vertexArea);
    uint16_t* indexOut = static_cast<uint16_t*>(indexArea);
    int vertexCount = 0, indexCount = 0;
    // Appends each quad transformed by its world matrix. The counts end at 8 vertices and 12
    // indices, as checked below.
    for (const float* world : {left, right})
        DynamicBatch::AppendVertices(vertexOut, indexOut, vertexCount, indexCount, world, *vbo, submesh, mask,
                                     GetVertexStrideForMask(mask));
    // Releases only what was written.
    chunk.ReleaseChunk(vertexCount, indexCount);
    // Four triangles, two for each quad.
    chunk.DrawChunk(bindings, 4);
    const std::vector<uint8_t> batched = Frame();

    EXPECT_EQ(8, vertexCount);
    EXPECT_EQ(12, indexCount);
    // Proves that the frames are not both empty: a pixel in the left quad must differ from the
    // corner background.
    EXPECT_NE(Rgb(0, 0), Rgb(40, 70)) << "the left quad was drawn";
    size_t differing = 0;
    for (size_t i = 0; i < batched.size(); ++i)
        differing += batched[i] != unbatched[i];
    // Any byte that differs anywhere in the frame fails the test.
    EXPECT_EQ(0u, differing);
    Device().DeleteVBO(vbo);
}
