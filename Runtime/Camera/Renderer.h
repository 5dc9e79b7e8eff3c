#pragma once
// The abstract renderer component: material list, lightmap placement, static-batch subsets, and
// its registration with the scene database, deferred to one update pass per frame.
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Math/AABB.h"

class Transform;
namespace Quarn
{
class Material;
}

// What the animation component answers for renderers that drive its visibility.
class RendererVisibilityListener
{
public:
    virtual ~RendererVisibilityListener() = default;
    virtual void SetVisibleByRenderers(bool visible) = 0;
    virtual void UpdateVisibilityFromRenderers() = 0;
    virtual void RemoveCullingRenderer(class Renderer& renderer) = 0;
};

class Renderer : public Quarn::Component, public BaseRenderer
{
    REGISTER_DERIVED_ABSTRACT_CLASS(Renderer, Quarn::Component)
    DECLARE_OBJECT_SERIALIZE(Renderer)
public:
    Renderer(BaseAllocator* allocator, ObjectCreationMode mode, int rendererType);
    ~Renderer() override;
    static void InitializeClass();

    void AwakeAfterLoad(int awakeMode) override;
    void CheckConsistency() override { EnsureSubsetIndices(); }
    void ResetWithContext() override;
    void Deactivate(int deactivateMode) override;
    void OnMessageInterestChanged(uint32_t combinedMask) override;
    uint32_t GetMessageInterestMask() const override;

    // BaseRenderer
    void GetWorldAABB(AABB& outBounds) override;
    void UpdateTransformInfo(SceneNode& node, int flags) override;
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    int GetLayer() const override;
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    Quarn::Material* GetMaterial(int index) const override;
    int GetSubsetIndex(int materialIndex) const override;
    Object* GetOwnerObject() override { return this; }
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;

    virtual void UpdateRenderer();

    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    void SetVisible(bool hasGeometry);
    void SetQueued(bool queued);
    bool IsQueued() const { return m_ChangedLink.IsInList(); }
    bool IsRegistrable() const;

    Transform& GetTransform() const;
    PPtr<Quarn::Material> GetMaterialPPtr(int index) const { return m_Materials[index]; }
    void SetMaterial(PPtr<Quarn::Material> material, int index);
    void SetMaterialCount(int count);
    void EnsureSubsetIndices();
    Quarn::Material* GetAndAssignInstantiatedMaterial(int index, bool suppressWarning);
    const std::vector<UInt32>& GetSubsetIndices() const { return m_SubsetIndices; }
    void SetSubsetIndices(const std::vector<UInt32>& indices) { m_SubsetIndices = indices; }
    bool IsStaticBatched() const { return !m_SubsetIndices.empty(); }
    void SetVisibilityListener(RendererVisibilityListener* listener) { m_CulledAnimation = listener; }

    void TransformChanged(int changeMask);
    void LayerChanged();

protected:
    std::vector<PPtr<Quarn::Material>> m_Materials;
    std::vector<UInt32> m_SubsetIndices;
    PPtr<Transform> m_StaticBatchRoot;

private:
    void TransformChangedMessage(MessagePayload& payload);

    ListNode<Renderer> m_ChangedLink;
    RendererVisibilityListener* m_CulledAnimation = nullptr;
    bool m_BoundsPending = false;
    bool m_LayerPending = false;
    bool m_Enabled = true;
    bool m_HasGeometry = true;
};

// The object as a renderer, or null when it is none.
Renderer* AsRenderer(Object* object);
// Brings every queued renderer's scene registration up to date (once per frame before cameras).
void UpdateChangedRenderers();
// Statically batched renderers without a root draw through this transform.
void CreateHiddenTransform();
void DestroyHiddenTransform();
// Colliders and joints size themselves by this: the renderer's local bounds, else the mesh's.
bool GetRendererOrMeshBounds(Quarn::GameObject& gameObject, AABB& outBounds);
