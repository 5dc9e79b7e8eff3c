#pragma once
// Knows every active camera (screen cameras and render-texture cameras, each ordered by depth) and
// runs the per-frame camera passes. Changes that arrive during a pass wait until it ends.
#include <map>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/IntrusiveList.h"
#include "Runtime/Math/Rect.h"

class Camera;

// Something drawn when the render loop reaches its queue (halos at 3000).
class RenderQueueCallback
{
public:
    virtual ~RenderQueueCallback() = default;
    virtual void RenderQueue() = 0;
};

// A script component that wants "OnRenderObject" after each camera's scene.
class RenderObjectReceiver
{
public:
    RenderObjectReceiver() : renderObjectLink(this) {}
    virtual ~RenderObjectReceiver() = default;
    virtual void OnRenderObject() = 0;
    ListNode<RenderObjectReceiver> renderObjectLink;
};

class RenderManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(RenderManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE(RenderManager)
public:
    typedef std::vector<PPtr<Camera>> CameraList;
    typedef std::multimap<int, RenderQueueCallback*> QueueCallbacks;

    RenderManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~RenderManager() override;

    void AddCamera(Camera* camera);
    void RemoveCamera(Camera* camera);
    void ApplyPendingCameraChanges();
    void RenderCameras();
    void RenderOffscreenCameras();

    void SetWindowRect(const Rectf& rect, const Rectf* captureRect = nullptr);
    const Rectf& GetWindowRect() const { return m_WindowRect; }
    const Rectf& GetCaptureRect() const { return m_CaptureRect; }
    Camera* GetCurrentCamera() const { return m_CurrentCamera; }
    void SetCurrentCamera(Camera* camera) { m_CurrentCamera = camera; }
    const int* GetCurrentViewport() const { return m_CurrentViewport; }
    void SetCurrentViewport(const int viewport[4]);

    void AddQueueCallback(RenderQueueCallback* callback, int queue);
    void RemoveQueueCallback(RenderQueueCallback* callback);
    QueueCallbacks& GetQueueCallbacks() { return m_QueueCallbacks; }

    void AddRenderObjectReceiver(RenderObjectReceiver& receiver) { m_RenderObjectReceivers.push_back(receiver.renderObjectLink); }
    void InvokeOnRenderObjectCallbacks();

    const CameraList& GetOnscreenCameras() const { return m_Onscreen; }
    const CameraList& GetOffscreenCameras() const { return m_Offscreen; }
    bool IsInsideCameraPass() const { return m_InsidePass; }

private:
    void RenderList(CameraList& list);

    Camera* m_CurrentCamera = nullptr;
    CameraList m_Onscreen;
    CameraList m_Offscreen;
    CameraList m_PendingAdd;
    CameraList m_PendingRemove;
    bool m_InsidePass = false;
    Rectf m_WindowRect;
    Rectf m_CaptureRect;
    int m_CurrentViewport[4];
    QueueCallbacks m_QueueCallbacks;
    List<ListNode<RenderObjectReceiver>> m_RenderObjectReceivers;
    // Receivers being called; kept between calls so a frame allocates nothing.
    std::vector<PPtr<Camera>> m_PassScratch;
};

RenderManager* GetRenderManagerPtr();
void RenderTextureTargetCameras(RenderManager& manager);
void RenderAllCameras(RenderManager& manager);
