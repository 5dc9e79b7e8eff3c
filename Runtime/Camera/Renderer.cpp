/*
 * Implements the renderer component's scene registration, material bookkeeping and transform
 * lookup. A change to the enabled, active or geometry state that needs the renderer added queues
 * it on a shared static list through m_ChangedLink. UpdateChangedRenderers later calls
 * UpdateRenderer on each queued renderer to add, remove or refresh its scene entry, while removals
 * for disable or deactivate happen at once. Transform and layer changes update the scene directly
 * when the renderer is registered; otherwise they are remembered as pending flags for that later
 * update. Statically batched renderers take their transform from a batch root or from one hidden
 * transform shared by all of them.
 */
#include "Runtime/Camera/Renderer.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// Game objects whose components want "OnWillRenderObject" have this interest bit.
const uint32_t kWillRenderInterest = 16;

// A function-local static list of renderers waiting for UpdateRenderer; SetQueued links into it
// and unlinks from it.
List<ListNode<Renderer>>& ChangedRenderers()
{
    static List<ListNode<Renderer>> changed;
    return changed;
}

// Instance ID of the shared hidden transform; 0 when none has been created or after it is
// destroyed.
InstanceID gHiddenTransform = 0;

// Material curves write into the renderer's own copy of the material, made on first use; an index
// past the renderer's materials binds nothing.
Quarn::Material* AnimatedMaterial(Object* object, int materialIndex)
{
    Renderer* renderer = AsRenderer(object);
    if (!renderer || materialIndex < 0 || materialIndex >= renderer->GetMaterialCount())
        return nullptr;
    return renderer->GetAndAssignInstantiatedMaterial(materialIndex, true);
}

// Anything that is not a renderer answers false.
bool IsRendererVisible(Object* object)
{
    Renderer* renderer = AsRenderer(object);
    return renderer && renderer->IsVisibleInScene();
}
} // namespace

IMPLEMENT_CLASS_FULL(Renderer, nullptr, &Renderer::InitializeClass, nullptr)

void Renderer::InitializeClass()
{
    REGISTER_MESSAGE(Renderer, kOnTransformChanged, TransformChangedMessage, 0);
    REGISTER_MESSAGE_VOID(Renderer, kOnLayersChanged, LayerChanged);
    // Animation reaches renderers only through these two answers.
    SetBoundMaterialProvider(&AnimatedMaterial);
    // Both hooks are installed once, when the class is initialized.
    Animation::SetRendererVisibleQuery(&IsRendererVisible);
}

Renderer::Renderer(BaseAllocator* allocator, ObjectCreationMode mode, int rendererType)
    : Super(allocator, mode), BaseRenderer(rendererType), m_ChangedLink(this)
{
}

// Detaches from the animation listener, the changed list and the scene, in that order. This way no
// list or listener keeps a link to the destroyed renderer.
Renderer::~Renderer()
{
    if (m_CulledAnimation)
        m_CulledAnimation->RemoveCullingRenderer(*this);
    m_ChangedLink.RemoveFromList();
    // No messages from a destructor: the game object may already be gone.
    if (IsInScene())
    {
        // Without a scene the node is unlinked from its scene list directly.
        if (Quarn::Scene* scene = GetScenePtr())
            scene->RemoveRenderer(m_SceneEntry);
        else
            m_SceneEntry.sceneLink.RemoveFromList();
    }
}

template<class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    // Binary reads expect fields in the same order that writes produced them, so this order must
    // stay fixed.
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", 1);
    transfer.Transfer(m_CastShadows, "m_CastShadows", 0);
    transfer.Transfer(m_ReceiveShadows, "m_ReceiveShadows", 0);
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", 1);
    transfer.Transfer(m_LightmapTilingOffset, "m_LightmapTilingOffset", 1);
    transfer.Transfer(m_Materials, "m_Materials", 2);
    transfer.Transfer(m_SubsetIndices, "m_SubsetIndices", 1);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", 1);
}
IMPLEMENT_OBJECT_SERIALIZE(Renderer)
// Derived renderers transfer through these.
template void Renderer::Transfer(TypeDescriptionTransfer&);
template void Renderer::Transfer(BinaryWriteTransfer&);
template void Renderer::Transfer(BinaryReadTransfer&);
template void Renderer::Transfer(ReferenceRemapTransfer&);

void Renderer::ResetWithContext()
{
    Super::ResetWithContext();
    // A freshly reset renderer starts with one material slot.
    SetMaterialCount(1);
}

bool Renderer::IsRegistrable() const
{
    // All three conditions are required: a disabled, geometry-less or inactive renderer is kept
    // out of the scene.
    return m_Enabled && m_HasGeometry && IsActive();
}

void Renderer::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Objects not loaded from disk re-run SetVisible so their registration matches the current
    // flags. Every active renderer is then queued, so the next UpdateChangedRenderers reconciles
    // it.
    if (!(awakeMode & kDidLoadFromDisk))
        SetVisible(m_HasGeometry);
    SetQueued(IsActive());
}

void Renderer::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    // Deactivation removes the scene entry now and drops any queued update, since nothing is left
    // to register.
    RemoveFromScene();
    SetQueued(false);
}

uint32_t Renderer::GetMessageInterestMask() const
{
    return kTransformChangedInterest;
}

void Renderer::OnMessageInterestChanged(uint32_t combinedMask)
{
    // The node exists only while the renderer is in the scene. Without it, UpdateTransformInfo
    // picks up the interest bit later.
    if (m_SceneEntry.node)
        m_SceneEntry.node->willRender = (combinedMask & kWillRenderInterest) ? 1 : 0;
}

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    // Re-running SetVisible with the unchanged geometry flag re-evaluates registration for the new
    // enabled state.
    SetVisible(m_HasGeometry);
}

void Renderer::SetVisible(bool hasGeometry)
{
    m_HasGeometry = hasGeometry;
    const bool registrable = IsRegistrable();
    const bool present = IsInScene();
    // Nothing happens when registration already matches. Adding is deferred through the queue, but
    // removal is immediate. For example, a registered renderer whose geometry goes away is removed
    // now, dequeued, and the animation listener recomputes visibility.
    if (registrable == present)
        return;
    if (registrable)
        SetQueued(true);
    else
    {
        RemoveFromScene();
        SetQueued(false);
        if (m_CulledAnimation)
            m_CulledAnimation->UpdateVisibilityFromRenderers();
    }
}

void Renderer::SetQueued(bool queued)
{
    // Idempotent: queuing an already queued renderer or dequeuing an unqueued one does nothing.
    if (queued == m_ChangedLink.IsInList())
        return;
    if (queued)
        ChangedRenderers().push_front(m_ChangedLink);
    else
        m_ChangedLink.RemoveFromList();
}

void Renderer::UpdateRenderer()
{
    Quarn::Scene* scene = GetScenePtr();
    // Three cases: a renderer that is not registrable leaves the scene, one that is registrable
    // but absent is added, and one already present applies only its pending bounds or layer
    // updates. Both pending flags are cleared in every case, even when there is no scene.
    if (!IsRegistrable())
        RemoveFromScene();
    else if (scene && !IsInScene())
    {
        m_SceneEntry.renderer = this;
        scene->AddRenderer(m_SceneEntry);
    }
    else if (scene)
    {
        if (m_BoundsPending)
            scene->UpdateRendererBounds(m_SceneEntry);
        if (m_LayerPending)
            scene->UpdateRendererLayer(m_SceneEntry);
    }
    m_BoundsPending = m_LayerPending = false;
}

void UpdateChangedRenderers()
{
    // Renderers queued during the walk go to the front and wait for the next frame.
    List<ListNode<Renderer>> pending;
    pending.swap(ChangedRenderers());
    while (!pending.empty())
    {
        Renderer& renderer = *pending.front();
        // Unlinking before UpdateRenderer lets the renderer queue itself again from inside the
        // call.
        pending.front().RemoveFromList();
        renderer.UpdateRenderer();
    }
}

void Renderer::TransformChangedMessage(MessagePayload& payload)
{
    TransformChanged(payload.GetInt());
}

void Renderer::TransformChanged(int)
{
    Quarn::Scene* scene = GetScenePtr();
    // Bounds go to the scene at once only for a registered renderer. Otherwise the flag waits for
    // UpdateRenderer.
    if (IsRegistrable() && IsInScene() && scene)
    {
        scene->UpdateRendererBounds(m_SceneEntry);
        m_BoundsPending = false;
    }
    else
        m_BoundsPending = true;
}

void Renderer::LayerChanged()
{
    Quarn::Scene* scene = GetScenePtr();
    if (IsRegistrable() && IsInScene() && scene)
    {
        scene->UpdateRendererLayer(m_SceneEntry);
        m_LayerPending = false;
    }
    else
        m_LayerPending = true;
}

Transform& Renderer::GetTransform() const
{
    // A renderer with no subset indices uses its game object's transform. A batched renderer uses
    // its batch root, else the shared hidden transform, created on first need.
    if (m_SubsetIndices.empty())
        return *GetGameObject().QueryComponent<Transform>();
    if (Transform* root = m_StaticBatchRoot)
        return *root;
    Transform* hidden = PPtr<Transform>::FromInstanceID(gHiddenTransform).Dereference();
    if (!hidden)
    {
        CreateHiddenTransform();
        hidden = PPtr<Transform>::FromInstanceID(gHiddenTransform).Dereference();
    }
    return *hidden;
}

void CreateHiddenTransform()
{
    if (PPtr<Transform>::FromInstanceID(gHiddenTransform).Dereference())
        return;
    Transform* object = CreateObject<Transform>();
    if (!object)
        return;
    object->Reset();
    object->SetHideFlags(13);
    object->AwakeAfterLoad(kDefaultAwakeFromLoad);
    // Storing only the ID lets later lookups notice if the object was deleted and create a new
    // one.
    gHiddenTransform = object->GetInstanceID();
}

void DestroyHiddenTransform()
{
    if (Object* hidden = LookupObjectByInstanceID(gHiddenTransform))
        DeleteObject(hidden);
    // The ID is reset even when no object was found.
    gHiddenTransform = 0;
}

int Renderer::GetLayer() const
{
    const Quarn::GameObject* go = GetGameObjectPtr();
    // A renderer without a game object reports layer 0.
    return go ? (int)go->GetLayer() : 0;
}

Quarn::Material* Renderer::GetMaterial(int index) const
{
    return m_Materials[index];
}

int Renderer::GetSubsetIndex(int materialIndex) const
{
    // With no subset indices, material indices map to themselves, so material 2 draws subset 2.
    if (m_SubsetIndices.empty())
        return materialIndex;
    return (int)m_SubsetIndices[materialIndex];
}

void Renderer::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    GetTransform().GetPositionAndRotation(position, rotation);
}

void Renderer::GetWorldAABB(AABB& outBounds)
{
    AABB local;
    GetLocalAABB(local);
    TransformAABB(local, GetTransform().GetLocalToWorldMatrix(), outBounds);
}

void Renderer::UpdateTransformInfo(SceneNode& node, int flags)
{
    Transform& transform = GetTransform();
    // flags select which parts are refreshed. A zero scale falls back to an inverse of 1, while a
    // scale of 2 gives 0.5.
    if (flags & kSceneNodeMatrixDirty)
    {
        float scale = 1.0f;
        const int type = transform.GetWorldMatrixAndScale(node.matrix, scale);
        node.inverseScale = scale != 0 ? 1.0f / scale : 1.0f;
        node.transformType = uint16_t(type);
    }
    if (flags & kSceneNodeBoundsDirty)
    {
        AABB local;
        GetLocalAABB(local);
        Matrix4x4f scaleMatrix;
        // Non-uniform world scale is baked into the local bounds, while uniform scale is left to
        // the matrix.
        if (transform.GetWorldScaleMatrixIfNonUniform(scaleMatrix) & kNonUniformScaleTransform)
            TransformAABB(local, scaleMatrix, local);
        node.localBounds = local;
    }
    if (Quarn::GameObject* go = GetGameObjectPtr())
        node.willRender = (go->GetMessageInterest() & kWillRenderInterest) ? 1 : 0;
}

void Renderer::RendererBecameVisible()
{
    // Animation hears about visibility before the game object's message is sent. On becoming
    // invisible the order is reversed.
    if (m_CulledAnimation)
        m_CulledAnimation->SetVisibleByRenderers(true);
    SendMessageToGameObject(kOnBecameVisible);
}

void Renderer::RendererBecameInvisible()
{
    SendMessageToGameObject(kOnBecameInvisible);
    if (m_CulledAnimation)
        m_CulledAnimation->UpdateVisibilityFromRenderers();
}

void Renderer::SetMaterial(PPtr<Quarn::Material> material, int index)
{
    // An index outside the material list is ignored.
    if (index >= 0 && index < (int)m_Materials.size())
        m_Materials[index] = material;
}

void Renderer::SetMaterialCount(int count)
{
    // Negative counts clamp to 0, and an unchanged count skips the subset fix-up.
    if (count < 0)
        count = 0;
    if ((int)m_Materials.size() == count)
        return;
    m_Materials.resize(count);
    EnsureSubsetIndices();
}

void Renderer::EnsureSubsetIndices()
{
    // Subset indices are only adjusted when present and of a different length. New slots get their
    // own index: subsets 5, 7 with four materials become 5, 7, 2, 3. A shorter material list
    // truncates them.
    if (m_SubsetIndices.empty() || m_SubsetIndices.size() == m_Materials.size())
        return;
    const size_t old = m_SubsetIndices.size();
    m_SubsetIndices.resize(m_Materials.size());
    for (size_t i = old; i < m_SubsetIndices.size(); ++i)
        m_SubsetIndices[i] = UInt32(i);
}

Quarn::Material* Renderer::GetAndAssignInstantiatedMaterial(int index, bool suppressWarning)
{
    // An index outside the list asks for a copy of no material.
    Quarn::Material* current = index >= 0 && index < (int)m_Materials.size() ? (Quarn::Material*)m_Materials[index] : nullptr;
    Quarn::Material* copy = Quarn::Material::GetInstantiatedMaterial(current, this);
    if (copy && copy != current && index >= 0)
    {
        // A copy for an index past the end grows the list first: index 3 with one material sets
        // the count to 4.
        if ((int)m_Materials.size() < index + 1)
            SetMaterialCount(index + 1);
        m_Materials[index] = copy;
    }
    return copy;
}

Renderer* AsRenderer(Object* object)
{
    return object && object->IsDerivedFrom(ClassID(Renderer)) ? static_cast<Renderer*>(object) : nullptr;
}

bool GetRendererOrMeshBounds(Quarn::GameObject& gameObject, AABB& outBounds)
{
    // An inactive renderer is skipped. The mesh filter's shared mesh is tried next, and failing
    // both the bounds become an empty box at the origin and the result is false.
    if (Renderer* renderer = static_cast<Renderer*>(gameObject.GetComponentByClassID(ClassID(Renderer))))
    {
        if (renderer->IsActive())
        {
            renderer->GetLocalAABB(outBounds);
            return true;
        }
    }
    if (MeshFilter* filter = gameObject.QueryComponent<MeshFilter>())
    {
        if (Mesh* mesh = filter->GetSharedMesh())
        {
            outBounds = mesh->m_LocalAABB;
            return true;
        }
    }
    outBounds = AABB(Vector3f::zero, Vector3f::zero);
    return false;
}
