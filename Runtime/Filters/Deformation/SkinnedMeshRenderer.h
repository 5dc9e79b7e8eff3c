#pragma once
// Draws a mesh whose vertices follow a list of bone transforms. The per-frame skinning fills the
// renderer's own device buffer (one job per renderer, run on the job scheduler); drawing then reads
// that buffer with the mesh's submeshes. The deformed vertices lie in the root's unscaled frame
// (bones carry any scale), so the object is drawn with the root's position and rotation only.
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Deformation/SkinnedMeshFilter.h"

class Mesh;

// Its persistent class number; no other class uses it.
enum : ClassID { kSkinnedMeshRendererClassID = 137 };

class SkinnedMeshRenderer : public Renderer, public SkinnedRendererSkinning
{
    REGISTER_DERIVED_CLASS_WITH_ID(SkinnedMeshRenderer, Renderer, kSkinnedMeshRendererClassID)
    DECLARE_OBJECT_SERIALIZE(SkinnedMeshRenderer)
public:
    SkinnedMeshRenderer(BaseAllocator* allocator, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;
    static void InitializeClass();

    void AwakeAfterLoad(int awakeMode) override;
    void Deactivate(int deactivateMode) override;

    // Renderer
    void Render(int subsetIndex, const VertexChannelBindings& bindings) override;
    void GetLocalAABB(AABB& outBounds) override;
    void UpdateTransformInfo(SceneNode& node, int flags) override;
    void UpdateRenderer() override;

    // SkinnedRendererSkinning
    Transform* GetRootTransform() const override;
    bool IsSkinningEnabled() const override { return GetEnabled(); }
    bool IsSkinningActive() const override { return IsActive(); }
    int GetContextInstanceID() const override { return GetInstanceID(); }
    void OnSkinnedBoundsChanged() override;

    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetSharedMesh() const { return m_SharedMesh; }
    void SetBoneTransforms(const std::vector<PPtr<Transform>>& bones);
    // 0 follows the quality level's blend weights; else 1, 2 or 4 bones per vertex.
    int GetQuality() const { return m_Quality; }
    void SetQuality(int quality);
    // Bounds follow the deformed vertices every frame, visible or not.
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    void SetUpdateWhenOffscreen(bool update);

private:
    void MeshChanged();
    void MeshDeleted();
    void MeshBoundsChanged();
    void ApplySettings();
    void AttachMesh();
    void DetachMesh();
    bool EnsureSkinnedFor(uint32_t channels);

    PPtr<Mesh> m_SharedMesh;
    std::vector<PPtr<Transform>> m_BoneList;
    int m_Quality = 0;
    bool m_UpdateWhenOffscreen = false;
    Mesh* m_AttachedMesh = nullptr;
    InstanceID m_AttachedMeshID = 0;
    bool m_HasSkinnedBounds = false;
};
