/*
 * Draws one frame that mixes three drawing paths on the graphics device: a static VBO with the lit
 * material, a dynamic-VBO quad with the particle material, and an immediate-mode quad with the
 * inline fogged, alpha-tested shader. Build must run before DrawFrame. It creates the materials,
 * the shared texture and the VBO, and appends each created object to the caller's list for the
 * caller to destroy; Release deletes only the VBO. DrawFrame ends by drawing the lit mesh again
 * after the other two paths.
 */
#include "Tests/Support/MixedDrawingScene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "External/shivra/Library/VertexChannelBindings.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace TestSupport
{
namespace
{
// Linear fog over the range 0 to 4, an alpha test that keeps only alpha above 0.25, and only
// position and texcoord bound from the vertex data.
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

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The shader and the material are appended to created in creation order, so the caller can destroy
// them.
Quarn::Material* MakeMaterial(const std::string& text, std::vector<Object*>& created)
{
    Shader* shader = CreateObject<Shader>();
    created.push_back(shader);
    shader->SetScript(text);
    Quarn::Material* material = Quarn::Material::CreateMaterial(shader, 0);
    created.push_back(material);
    return material;
}

void DrawQuad(GfxDevice& device, float x0, float y0, float x1, float y1, float z)
{
    device.BeginImmediateMode(kPrimitiveQuads);
    // Each corner holds x, y, then u, v; the quad's winding follows the order x0y0, x1y0, x1y1,
    // x0y1.
    const float corners[4][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
    for (const auto& c : corners)
    {
        device.EmitImmediateTexCoordAll(c[2], c[3]);
        device.EmitImmediateNormal(0, 0, -1);
        device.EmitImmediateVertex(c[0], c[1], z);
    }
    device.EndImmediateMode();
}
}

void MixedDrawingScene::Build(const std::string& shaderFolder, std::vector<Object*>& created)
{
    m_Lit = MakeMaterial(ReadFile(shaderFolder + "/Normal-VertexLit.shader"), created);
    m_Particles = MakeMaterial(ReadFile(shaderFolder + "/Particle Alpha Blend.shader"), created);
    m_Fogged = MakeMaterial(kFoggedAlphaTested, created);
    Texture2D* texture = NewTexture2D(kInstantiateOrCreateFromCodeAwakeFromLoad);
    created.push_back(texture);
    // Apply uploads the texture before both materials bind it as _MainTex.
    texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1);
    texture->Apply(false, false);
    m_Lit->SetTexture(InternShaderPropertyName("_MainTex"), texture);
    m_Fogged->SetTexture(InternShaderPropertyName("_MainTex"), texture);

    static const float positions[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
    static const float normals[] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    static const float uvs[] = {0, 0, 1, 0, 1, 1, 0, 1};
    // One RGBA colour of four bytes per vertex: red, green, blue, then white.
    static const uint8_t colors[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    // Two triangles that share vertices 0 and 2 make the quad.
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
    m_VBO = GetGfxDevice().CreateVBO();
    m_VBO->SetVertexData(source);
    m_VBO->SetIndexData(source);
    // This records the channels the mesh supplies; each DrawSubmesh call passes the channels a
    // pass binds but the mesh lacks.
    m_MeshMask = GetChannelMaskOfSource(source);
}

void MixedDrawingScene::Release()
{
    if (m_VBO)
        GetGfxDevice().DeleteVBO(m_VBO);
    m_VBO = nullptr;
}

void MixedDrawingScene::DrawFrame(int width, int height)
{
    GfxDevice& device = GetGfxDevice();
    const float grey[4] = {0.1f, 0.1f, 0.1f, 1};
    device.Clear(kClearAll, grey, 1.0f, 0);
    device.SetViewport(0, 0, width, height);
    const float* identity = Matrix4x4f::identity.GetPtr();
    device.SetProjectionMatrix(identity);
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);
    Matrix4x4f world;
    world.SetTranslate(Vector3f(0.1f, 0, 0.5f));
    VertexLightDesc light = {};
    light.position[2] = -1;
    light.color[0] = light.color[1] = light.color[2] = light.color[3] = 1;
    light.spotAngle = -1;
    light.type = kLightDirectional;
    device.SetLight(0, light);
    VertexLightDesc point = light;
    point.position[0] = 1;
    // Copied from the directional light, so it sits at (1, 0, -1) with w set to 1.
    point.position[3] = 1;
    point.quadraticAttenuation = 0.5f;
    point.type = kLightPoint;
    device.SetLight(1, point);
    device.DisableLights(2);
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    device.SetAmbient(ambient);

    const VertexChannelBindings* bindings = m_Lit->SetPass(0);
    // ASSERT_ macros return from this void function on failure, so the draws after a failed
    // SetPass are skipped.
    ASSERT_NE(nullptr, bindings);
    device.SetWorldMatrix(world.GetPtr());
    // The missing-channel mask is the pass's source mask with the mesh's own channels removed.
    m_VBO->DrawSubmesh(*bindings, 0, 6, false, 2, 0, 4, bindings->GetSourceMask() & ~m_MeshMask);

    bindings = m_Particles->SetPass(0);
    ASSERT_NE(nullptr, bindings);
    device.SetWorldMatrix(identity);
    DynamicVBO& dynamic = device.GetDynamicVBO();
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
    // The quad covers the bottom-left quarter of clip space, white at alpha 128, laid out as
    // position, colour and UV0 to match the mask.
    const Vertex quad[4] = {{-1, -1, 0, {255, 255, 255, 128}, 0, 0},
                            {0, -1, 0, {255, 255, 255, 128}, 1, 0},
                            {0, 0, 0, {255, 255, 255, 128}, 1, 1},
                            {-1, 0, 0, {255, 255, 255, 128}, 0, 1}};
    std::memcpy(vertices, quad, sizeof quad);
    // Commits the 4 vertices and 0 indices written into the chunk before it is drawn.
    dynamic.ReleaseChunk(4, 0);
    dynamic.DrawChunk(*bindings, 2);

    ASSERT_NE(nullptr, m_Fogged->SetPass(0));
    // Covers the top-right quarter of clip space at depth 0.5.
    DrawQuad(device, 0, 0, 1, 1, 0.5f);

    // Repeats the first lit draw after the particle and immediate-mode paths have changed the
    // device state.
    bindings = m_Lit->SetPass(0);
    ASSERT_NE(nullptr, bindings);
    device.SetWorldMatrix(world.GetPtr());
    m_VBO->DrawSubmesh(*bindings, 0, 6, false, 2, 0, 4, bindings->GetSourceMask() & ~m_MeshMask);
}
}
