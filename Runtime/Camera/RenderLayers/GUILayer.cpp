/*
 * Holds the process-wide set of registered GUI element instance IDs and draws them for one camera.
 * Elements queue join and leave requests, and each draw first replays the queue in order, so the
 * latest request for an ID wins. RenderGUILayer then resolves the IDs to live elements, sorts them
 * by local z, and draws those on layers the camera sees. The set is created on first use and
 * deleted by the class clean-up.
 */
#include "Runtime/Camera/RenderLayers/GUILayer.h"

#include <algorithm>
#include <set>

#include "Runtime/Allocator/BlockArena.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Camera/RenderLayers/GUINodePool.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
struct ElementRequest
{
    bool add;
    InstanceID instanceID;
};

struct GUIElementSet
{
    // Nodes come from the shared node pool. Because this is a set, adding the same ID twice keeps
    // it only once, and removing an absent ID does nothing.
    std::set<InstanceID, std::less<InstanceID>, MemPoolAllocator<InstanceID>> elements;
    std::vector<ElementRequest> pending;
};

GUIElementSet* gElementSet = nullptr;

GUIElementSet& ElementSet()
{
    // Elements may register before the class callbacks ran (tests, tools): make the set on demand.
    if (!gElementSet)
        gElementSet = new GUIElementSet;
    return *gElementSet;
}

void ApplyPending(GUIElementSet& set)
{
    for (const ElementRequest& request : set.pending)
    {
        if (request.add)
            set.elements.insert(request.instanceID);
        else
            set.elements.erase(request.instanceID);
    }
    set.pending.clear();
}

float LocalZ(GUIElement* element)
{
    Transform* transform = element->QueryComponent<Transform>();
    // An element without a Transform sorts as if at z 0.
    return transform ? transform->GetLocalPosition().z : 0.0f;
}
} // namespace

IMPLEMENT_CLASS_FULL(GUILayer, nullptr, &GUILayer::InitializeElementSet, &GUILayer::CleanupElementSet)

GUILayer::GUILayer(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode)
{
}

GUILayer::~GUILayer() = default;

template<class TransferFunction>
void GUILayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_OBJECT_SERIALIZE(GUILayer)

void GUILayer::InitializeElementSet()
{
    ElementSet();
}

void GUILayer::CleanupElementSet()
{
    delete gElementSet;
    gElementSet = nullptr;
}

void QueueGUIElementRequest(bool add, InstanceID element)
{
    ElementSet().pending.push_back({add, element});
}

std::vector<InstanceID> ApplyGUIElementRequests()
{
    GUIElementSet& set = ElementSet();
    ApplyPending(set);
    return std::vector<InstanceID>(set.elements.begin(), set.elements.end());
}

void GUILayer::RenderGUILayer()
{
    GUIElementSet& set = ElementSet();
    ApplyPending(set);
    if (set.elements.empty())
        return;

    // The draw list lives in the frame arena: nothing to free, nothing kept between frames.
    GUIElement** list = static_cast<GUIElement**>(
        GetFrameArena().Allocate(sizeof(GUIElement*) * set.elements.size(), alignof(GUIElement*)));
    size_t count = 0;
    for (InstanceID id : set.elements)
    {
        // An element queues its removal before it goes, so a dead ID is only ever skipped.
        Object* object = DereferenceInstanceID(id);
        if (object && object->IsDerivedFrom(ClassID(GUIElement)))
            list[count++] = static_cast<GUIElement*>(object);
    }
    // std::sort is not stable, so the draw order of elements with equal local z is left
    // unspecified.
    std::sort(list, list + count, [](GUIElement* a, GUIElement* b) { return LocalZ(a) < LocalZ(b); });

    Camera* camera = QueryComponent<Camera>();
    // Without a Camera on the same object nothing is drawn, although the queued requests have
    // already been applied.
    if (!camera)
        return;
    const uint32_t cullingMask = camera->GetCullingMask();
    const Rectf cameraRect = camera->GetPixelRect();
    for (size_t i = 0; i < count; ++i)
    {
        Quarn::GameObject* go = list[i]->GetGameObjectPtr();
        // An element not attached to a game object is never drawn.
        if (go && (go->GetLayerMask() & cullingMask))
            list[i]->RenderGUIElement(cameraRect);
    }
}
