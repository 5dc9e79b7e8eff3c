#pragma once
// Draws the mesh its game object's mesh filter hands it, one submesh per material. A non-uniform
// object scale is baked into a private scaled copy so the device draws with a rigid matrix.
#include <memory>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/GfxDevice/DynamicBatch.h"

class Mesh;

class MeshRenderer : public Renderer, public BatchRenderer
{
    REGISTER_DERIVED_CLASS(MeshRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE(MeshRenderer)
public:
    MeshRenderer(BaseAllocator* allocator, ObjectCreationMode mode);
    ~MeshRenderer() override;
    static void InitializeClass();

    void AwakeAfterLoad(int awakeMode) override;

    void Render(int subsetIndex, const VertexChannelBindings& bindings) override;
    void GetLocalAABB(AABB& outBounds) override;
    int GetStaticBatchIndex() const override;
    BatchRenderer* GetBatchRenderer() override { return this; }

    // BatchRenderer
    int GetBatchRendererType() const override { return DynamicBatch::kMeshRendererType; }
    void RenderSubmesh(int submeshIndex, const VertexChannelBindings& pass) override { Render(submeshIndex, pass); }

    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetSharedMesh() const { return m_SharedMesh; }
    void UpdateCachedMesh();
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Mesh* GetMeshUsedForRendering();
    bool HasScaledCopy() const { return m_Scaled != nullptr; }

private:
    void MeshTransformChanged(MessagePayload& payload);
    void MeshBoundsChanged();
    void MeshDeleted();
    void MeshChanged();
    void DestroyScaledCopy();

    struct ScaledMesh
    {
        Matrix4x4f matrix;
        InstanceID mesh = 0;
    };

    void LeaveCachedMesh();

    Mesh* m_CachedMesh = nullptr;
    // The cached mesh's instance ID, to leave its user list only while it exists.
    InstanceID m_CachedMeshID = 0;
    PPtr<Mesh> m_SharedMesh;
    std::unique_ptr<ScaledMesh> m_Scaled;
    bool m_TransformDirty = true;
    bool m_MeshDirty = false;
};


// Draws a run of queued mesh-renderer submeshes with as few draw calls as it can: consecutive
// ranges of one statically combined mesh through one index list, small meshes transformed into one
// chunk of the device's dynamic buffer. Records that cannot join are drawn one by one; nothing is
// dropped. Always answers true.
bool RenderMeshRendererBatch(const DynamicBatchEntry* entries, int count, const VertexChannelBindings& pass);
