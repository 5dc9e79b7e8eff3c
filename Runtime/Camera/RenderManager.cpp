/*
 * Keeps two camera lists ordered by depth, one for cameras with a target texture and one for the
 * rest, and renders each list in its own pass. While a pass runs, AddCamera and RemoveCamera only
 * record requests in two pending lists. RenderList applies those requests when its walk ends, so
 * the live lists change only between passes. The manager also holds the window and capture
 * rectangles, the current viewport and camera, callbacks keyed by render-queue number, and the
 * receivers of OnRenderObject.
 */
#include "Runtime/Camera/RenderManager.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

IMPLEMENT_CLASS(RenderManager)

RenderManager::RenderManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_WindowRect(0, 0, 128, 128), m_CaptureRect(0, 0, 128, 128)
{
    m_CurrentViewport[0] = m_CurrentViewport[1] = 0;
    m_CurrentViewport[2] = m_CurrentViewport[3] = 128;
}

RenderManager::~RenderManager()
{
    m_RenderObjectReceivers.clear();
}

template<class TransferFunction>
void RenderManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_OBJECT_SERIALIZE(RenderManager)

namespace
{
// Removes every entry that refers to the camera, so after any add a camera appears in the lists at
// most once.
void EraseAll(RenderManager::CameraList& list, Camera* camera)
{
    const PPtr<Camera> reference(camera);
    list.erase(std::remove(list.begin(), list.end(), reference), list.end());
}
} // namespace

void RenderManager::AddCamera(Camera* camera)
{
    if (!camera)
        return;
    // Inside a pass the add only cancels a pending removal and is queued. Repeated queued adds are
    // harmless, because each direct add later erases the earlier copies.
    if (m_InsidePass)
    {
        EraseAll(m_PendingRemove, camera);
        m_PendingAdd.push_back(PPtr<Camera>(camera));
        return;
    }
    // Erasing from all four lists first turns the add into a move: a camera whose depth or target
    // texture changed ends up in exactly one list, at its new place.
    EraseAll(m_PendingAdd, camera);
    EraseAll(m_PendingRemove, camera);
    EraseAll(m_Onscreen, camera);
    EraseAll(m_Offscreen, camera);
    CameraList& list = camera->GetTargetTexture() ? m_Offscreen : m_Onscreen;
    const float depth = camera->GetDepth();
    // Inserts before the first camera with a greater depth, so equal depths keep the order they
    // were added in. For example, adding depth 1 to depths 0, 1, 2 puts it between the existing 1
    // and the 2. Null entries never stop the search.
    for (CameraList::iterator it = list.begin(); it != list.end(); ++it)
    {
        Camera* other = *it;
        if (other && other->GetDepth() > depth)
        {
            list.insert(it, PPtr<Camera>(camera));
            return;
        }
    }
    list.push_back(PPtr<Camera>(camera));
}

void RenderManager::RemoveCamera(Camera* camera)
{
    if (!camera)
        return;
    // A removal first cancels any pending add or removal, so a camera is never in both pending
    // lists.
    EraseAll(m_PendingAdd, camera);
    EraseAll(m_PendingRemove, camera);
    if (m_InsidePass)
        m_PendingRemove.push_back(PPtr<Camera>(camera));
    else
    {
        EraseAll(m_Onscreen, camera);
        EraseAll(m_Offscreen, camera);
    }
    // The new current camera is the first non-null onscreen entry. If that entry is the camera
    // being removed, which can still be listed during a pass, the current camera stays null.
    if (m_CurrentCamera == camera)
    {
        m_CurrentCamera = nullptr;
        for (const PPtr<Camera>& entry : m_Onscreen)
        {
            if (Camera* first = entry)
            {
                if (first != camera)
                    m_CurrentCamera = first;
                break;
            }
        }
    }
}

void RenderManager::ApplyPendingCameraChanges()
{
    // Both pending lists are swapped out before use because RemoveCamera and AddCamera erase from
    // them. m_InsidePass is already false here, so each call acts on the live lists, with removals
    // before additions.
    CameraList removals;
    removals.swap(m_PendingRemove);
    for (const PPtr<Camera>& camera : removals)
        RemoveCamera(camera);
    CameraList additions;
    additions.swap(m_PendingAdd);
    for (const PPtr<Camera>& camera : additions)
        AddCamera(camera);
}

void RenderManager::RenderList(CameraList& list)
{
    m_InsidePass = true;
    // A copy: scripts called during the pass only touch the pending lists, but the walk must not
    // depend on that.
    m_PassScratch.assign(list.begin(), list.end());
    // m_CurrentCamera is set even for null or disabled entries, so after the pass it names the
    // last entry of the list.
    for (const PPtr<Camera>& entry : m_PassScratch)
    {
        Camera* camera = entry;
        m_CurrentCamera = camera;
        if (!camera || !camera->GetEnabled())
            continue;
        camera->Cull();
        // The enabled state is read again after Cull, so a camera disabled during culling is not
        // rendered.
        if (camera->GetEnabled())
            camera->Render(Camera::kRenderFlagSetRenderTarget);
    }
    // The flag must be cleared before applying pending changes; otherwise AddCamera and
    // RemoveCamera would just queue them again.
    m_InsidePass = false;
    ApplyPendingCameraChanges();
}

void RenderManager::RenderCameras()
{
    RenderList(m_Onscreen);
}

void RenderManager::RenderOffscreenCameras()
{
    // The viewport in effect before the offscreen pass is saved here and restored after it.
    int saved[4];
    std::copy(m_CurrentViewport, m_CurrentViewport + 4, saved);
    RenderList(m_Offscreen);
    SetCurrentViewport(saved);
}

void RenderManager::SetCurrentViewport(const int viewport[4])
{
    std::copy(viewport, viewport + 4, m_CurrentViewport);
}

void RenderManager::SetWindowRect(const Rectf& rect, const Rectf* captureRect)
{
    m_WindowRect = rect;
    // Without a capture rectangle the capture area equals the window. Only onscreen cameras
    // recompute their aspect.
    m_CaptureRect = captureRect ? *captureRect : rect;
    for (const PPtr<Camera>& entry : m_Onscreen)
    {
        if (Camera* camera = entry)
            camera->ResetAspect();
    }
}

void RenderManager::AddQueueCallback(RenderQueueCallback* callback, int queue)
{
    // Because this is a multimap, several callbacks can share one queue number and one callback
    // can sit in several queues.
    m_QueueCallbacks.insert(std::make_pair(queue, callback));
}

void RenderManager::RemoveQueueCallback(RenderQueueCallback* callback)
{
    // Removes the callback from every queue it was added to. erase returns the next iterator, so
    // the walk stays valid.
    for (QueueCallbacks::iterator it = m_QueueCallbacks.begin(); it != m_QueueCallbacks.end();)
    {
        if (it->second == callback)
            it = m_QueueCallbacks.erase(it);
        else
            ++it;
    }
}

void RenderManager::InvokeOnRenderObjectCallbacks()
{
    if (m_RenderObjectReceivers.empty())
        return;
    List<ListNode<RenderObjectReceiver>> pending;
    pending.swap(m_RenderObjectReceivers);
    // Each node is put back on the live receiver list before its OnRenderObject runs.
    while (!pending.empty())
    {
        ListNode<RenderObjectReceiver>& node = pending.front();
        m_RenderObjectReceivers.push_back(node);
        (*node).OnRenderObject();
    }
}

RenderManager* GetRenderManagerPtr()
{
    Object* object = ManagerFromTable(kRenderManager);
    // Null when the manager table has no entry or the entry is not a RenderManager.
    return object && object->IsDerivedFrom(ClassID(RenderManager)) ? static_cast<RenderManager*>(object) : nullptr;
}

void RenderTextureTargetCameras(RenderManager& manager)
{
    manager.RenderOffscreenCameras();
}

void RenderAllCameras(RenderManager& manager)
{
    manager.RenderCameras();
}
