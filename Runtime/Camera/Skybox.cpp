/*
 * Draws a skybox material as a cube centred on the camera. The cube is scaled to ten times the far
 * distance, under a projection whose depth terms are replaced so the cube is never clipped. A
 * shader whose first subshader has six passes gets one face quad per pass. Any other shader gets a
 * single quad drawn with pass 0, under an identity view and a scale-only world matrix. The device
 * matrices are saved before drawing and restored afterwards. The material itself is a serialised
 * field with plain get and set accessors.
 */
#include "Runtime/Camera/Skybox.h"

#include <cstring>

#include "External/shivra/Library/VertexChannelBindings.h"
#include "External/shivra/Library/intshader.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// The layout must match kSkyChannels: position, then one UV set.
struct SkyVertex
{
    float position[3];
    float uv[2];
};

const float kFaceUVs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
// The row order is the pass order: face i is drawn with pass i.
const float kFaces[6][4][3] = {
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},         // +z
    {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},     // -z
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},         // +x
    {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},     // -x
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},         // +y
    {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},     // -y
};
const float kSinglePassQuad[4][3] = {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}};
const uint32_t kSkyChannels = kVertexChannelMaskVertex | kVertexChannelMaskUV0;

// Writes four vertices into a quad chunk of the device's dynamic buffer. Returns false only when
// no chunk is available; if the pass cannot be set, nothing is drawn but true is still returned.
bool DrawQuad(const float positions[4][3], Quarn::Material& material, Shader* shader, int pass)
{
    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    if (!vbo.GetChunk(kSkyChannels, 4, 0, kChunkQuads, &vertices, &indices))
        return false;
    SkyVertex* out = static_cast<SkyVertex*>(vertices);
    for (int v = 0; v < 4; ++v)
    {
        std::memcpy(out[v].position, positions[v], sizeof out[v].position);
        std::memcpy(out[v].uv, kFaceUVs[v], sizeof out[v].uv);
    }
    vbo.ReleaseChunk(4, 0);
    if (const VertexChannelBindings* bindings = material.SetPassWithShader(pass, shader, 0))
        vbo.DrawChunk(*bindings, 2);
    return true;
}
} // namespace

IMPLEMENT_CLASS(Skybox)

Skybox::Skybox(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode)
{
}

Skybox::~Skybox() = default;

template<class TransferFunction>
void Skybox::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CustomSkybox, "m_CustomSkybox", 2048);
}
IMPLEMENT_OBJECT_SERIALIZE(Skybox)

Quarn::Material* Skybox::GetMaterial() const
{
    return m_CustomSkybox;
}

void Skybox::SetMaterial(Quarn::Material* material)
{
    m_CustomSkybox = material;
}

void Skybox::RenderSkybox(Quarn::Material* material, const Camera& camera)
{
    if (!material || !IsGfxDevice())
        return;
    Shader* shader = material->GetShader();
    GfxDevice& device = GetGfxDevice();
    DeviceMatrices saved;
    // Everything set below is undone by LoadDeviceMatrices at the end.
    SaveDeviceMatrices(saved);

    // A camera with near 0.3 and far 1000 gives n = 0.003 and a cube radius of 10000.
    const float n = camera.GetNear() * 0.01f;
    const float radius = camera.GetFar() * 10.0f;
    // An infinite far plane: the cube sits far beyond the camera's far plane yet never clips.
    Matrix4x4f projection = camera.GetOrthographic() ? Matrix4x4f() : camera.CalculateProjectionWithNear(n);
    // Only these three elements are overwritten; the rest keep the values from the near-plane
    // projection.
    projection[10] = -0.999999f;
    projection[11] = -1.0f;
    projection[14] = -1.999999f * n;
    Matrix4x4f world;
    world.SetScale(Vector3f(radius, radius, radius));
    world.SetPosition(camera.GetPosition());
    device.SetWorldMatrix(world.GetPtr());
    device.SetProjectionMatrix(projection.GetPtr());

    const Shivra::IntShader* runtime = shader ? shader->GetRuntimeShader() : nullptr;
    // Six faces need a runtime shader with at least one subshader, whose first subshader has
    // exactly six passes.
    const bool sixSided = runtime && runtime->GetSubShaderCount() > 0 && runtime->GetSubShader(0).GetPassCount() == 6;
    if (sixSided)
    {
        for (int face = 0; face < 6; ++face)
            DrawQuad(kFaces[face], *material, shader, face);
    }
    else
    {
        const Matrix4x4f identity;
        // Here the view matrix is identity and the world matrix carries no position, so the quad
        // stays fixed relative to the camera.
        device.SetViewMatrix(identity.GetPtr());
        Matrix4x4f scale;
        scale.SetScale(Vector3f(radius, radius, radius));
        device.SetWorldMatrix(scale.GetPtr());
        DrawQuad(kSinglePassQuad, *material, shader, 0);
    }
    LoadDeviceMatrices(saved);
}
