#pragma once
// The interface the scene database and the render loops see of anything drawable. Renderer
// components implement it beside their component side; immediate draws (intermediate renderers)
// implement it alone.
#include <cstdint>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Math/Vector4.h"

namespace Quarn
{
class Material;
}
class VertexChannelBindings;
class Object;
class BatchRenderer;

enum RendererType
{
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererLine = 6,
    kRendererIntermediate = 7,
};

enum
{
    kNoLightmapIndex = 255,
    kFirstNonLightmappedIndex = 254,
};

class BaseRenderer
{
public:
    explicit BaseRenderer(int rendererType);
    virtual ~BaseRenderer();
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;

    virtual void Render(int subsetIndex, const VertexChannelBindings& bindings) = 0;
    // True when per-renderer values were applied before drawing material i.
    virtual bool ApplyCustomProperties(int materialIndex) { return false; }
    virtual void GetWorldMatrix(Matrix4x4f& outMatrix) const;
    virtual void GetWorldAABB(AABB& outBounds) = 0;
    virtual void GetLocalAABB(AABB& outBounds) = 0;
    // Refreshes the node's matrix (flag 4) and local bounds (flag 8).
    virtual void UpdateTransformInfo(SceneNode& node, int flags) = 0;
    virtual void RendererBecameVisible() {}
    virtual void RendererBecameInvisible() {}
    virtual int GetLayer() const = 0;
    virtual int GetMaterialCount() const = 0;
    virtual Quarn::Material* GetMaterial(int index) const = 0;
    virtual int GetSubsetIndex(int materialIndex) const { return materialIndex; }
    virtual int GetStaticBatchIndex() const { return 0; }
    // The component behind the interface, when there is one (messages, game object).
    virtual Object* GetOwnerObject() { return nullptr; }
    // What the render loops hand to dynamic batching; renderers that are never batched answer null.
    virtual BatchRenderer* GetBatchRenderer() { return nullptr; }

    // -1 and 0-255 are kept (-1 as 255); anything else is refused with an error and stores 255.
    void SetLightmapIndexInt(int index);
    int GetLightmapIndexInt() const { return m_LightmapIndex == kNoLightmapIndex ? -1 : m_LightmapIndex; }
    int GetLightmapIndex() const { return m_LightmapIndex; }
    bool IsLightmapped() const { return m_LightmapIndex < kFirstNonLightmappedIndex; }
    const Vector4f& GetLightmapTilingOffset() const { return m_LightmapTilingOffset; }
    void SetLightmapTilingOffset(const Vector4f& st) { m_LightmapTilingOffset = st; }
    bool IsVisibleInScene() const { return m_SceneEntry.node != nullptr; }
    bool IsInScene() const { return m_SceneEntry.sceneLink.IsInList(); }
    // Leaves the scene database; a renderer that was visible hears it became invisible.
    void RemoveFromScene();
    int GetRendererType() const { return m_RendererType; }
    SceneEntry& GetSceneEntry() { return m_SceneEntry; }

protected:
    SceneEntry m_SceneEntry;
    Vector4f m_LightmapTilingOffset;
    uint8_t m_RendererType;
    uint8_t m_LightmapIndex;
    bool m_CastShadows;
    bool m_ReceiveShadows;
};
