#pragma once
// Turns a camera's visible list into draw calls: one render object per material slot, split into
// opaque and transparent queues, passes selected per object, sorted, and drawn by the forward or
// the vertex-lit loop.
#include <cstdint>
#include <vector>

#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/GfxDevice/DynamicBatch.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class Shader;
class BaseRenderer;
namespace Quarn
{
class Material;
}

enum RenderingPath
{
    kRenderPathVertexLitLoop = 0,
    kRenderPathForwardLoop = 1,
    kRenderPathDeferredLoop = 2,
};

enum
{
    kOpaqueQueueEnd = 2501,   // queues 0-2500 are opaque
    kTransparentQueueEnd = 5000,
};

struct RenderObjectData
{
    Quarn::Material* material;
    int16_t queue;
    uint16_t subset;
    int materialSlot;
    int staticBatchIndex;
    float sortDistance;  // larger is nearer
    SceneNode* node;
    Shader* shader;
};

// One pass of one object, as the loops sort and draw them.
struct RenderPassEntry
{
    uint32_t objectIndex;
    uint32_t passWord;
};

struct RenderLoopContext;

class LoopDrawer
{
public:
    explicit LoopDrawer(bool vertexLit) : m_VertexLit(vertexLit) {}
    void Run(RenderLoopContext& context, std::vector<RenderObjectData>& objects, bool opaque);

private:
    struct ObjectInfo
    {
        float inverseScale;
        size_t lightOffset;
        int subShader;
        bool lightmapped;
    };
    void SelectPasses(RenderLoopContext& context, std::vector<RenderObjectData>& objects);
    void Sort(const std::vector<RenderObjectData>& objects, bool opaque);
    void Draw(RenderLoopContext& context, std::vector<RenderObjectData>& objects);
    // Queues the draw for dynamic batching; renderers that are never batched draw at once.
    void BatchEntry(const RenderObjectData& object, const VertexChannelBindings& bindings);

    bool m_VertexLit;
    DynamicBatch m_Batch;
    std::vector<ObjectInfo> m_Objects;
    std::vector<RenderPassEntry> m_Passes;
    LightBuffer m_Lights;
    LightBuffer m_Temporary;
};

struct RenderLoopContext
{
    RenderLoopContext();
    Camera* camera = nullptr;
    Matrix4x4f worldToCamera;
    Vector3f position;
    bool orthographic = false;
    int firstQueue = 0;
    int endQueue = kOpaqueQueueEnd;
    std::vector<RenderObjectData> opaque;
    std::vector<RenderObjectData> transparent;
    LoopDrawer forward;
    LoopDrawer vertexLit;
};

void RunRenderLoop(Camera& camera, RenderLoopContext& context, int renderingPath, const VisibleNodes& visible);
// Puts the node's drawing matrix on the device with its scaling and winding.
void SetupObjectMatrix(const Matrix4x4f& matrix, int transformType);
