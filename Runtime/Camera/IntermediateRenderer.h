#pragma once
// Immediate draws queued for one frame (a mesh with a matrix and a material), culled and drawn like
// scene renderers. They bring their own scene node and are dropped when the frame's cameras are done.
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"

class Mesh;

class IntermediateRenderer final : public BaseRenderer
{
public:
    IntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, Quarn::Material* material, int subset, int layer);
    ~IntermediateRenderer() override;

    void Render(int subsetIndex, const VertexChannelBindings& bindings) override;
    void GetWorldAABB(AABB& outBounds) override { outBounds = m_SceneEntry.worldBounds; }
    void GetLocalAABB(AABB& outBounds) override { outBounds = m_Node.localBounds; }
    void UpdateTransformInfo(SceneNode& node, int flags) override {}
    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    Quarn::Material* GetMaterial(int index) const override;
    int GetSubsetIndex(int) const override { return m_Subset; }
    SceneNode& GetNode() { return m_Node; }

private:
    SceneNode m_Node;
    InstanceID m_Mesh;
    InstanceID m_Material;
    int m_Subset;
    int m_Layer;
};

class IntermediateRenderers
{
public:
    IntermediateRenderers() = default;
    ~IntermediateRenderers() { Clear(); }
    IntermediateRenderers(const IntermediateRenderers&) = delete;
    IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;

    // Records come from the "IntermediateRenderer" pool.
    IntermediateRenderer* Add(const Matrix4x4f& matrix, Mesh* mesh, Quarn::Material* material, int subset, int layer);
    void Clear();
    size_t Size() const { return m_Renderers.size(); }
    IntermediateRenderer& At(size_t index) { return *m_Renderers[index]; }

private:
    std::vector<IntermediateRenderer*> m_Renderers;
};
