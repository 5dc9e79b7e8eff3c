#pragma once
// Draws the mesh its game object's mesh filter hands it, one submesh per material. A non-uniform
// object scale is baked into a private scaled copy so the device draws with a rigid matrix.
#include <memory>

#include "Runtime/Camera/Renderer.h"

class Mesh;

class MeshRenderer : public Renderer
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

    Mesh* m_CachedMesh = nullptr;
    PPtr<Mesh> m_SharedMesh;
    std::unique_ptr<ScaledMesh> m_Scaled;
    bool m_TransformDirty = true;
    bool m_MeshDirty = false;
};

