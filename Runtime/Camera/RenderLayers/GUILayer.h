#pragma once
// The per-camera component that draws the registered GUI elements over the camera's image, the
// elements with the smallest local z first, skipping those on layers the camera does not see.
// Main thread only.
#include <cstddef>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GameCode/Behaviour.h"

class Camera;

class GUILayer : public Behaviour
{
    REGISTER_DERIVED_CLASS(GUILayer, Behaviour)
    DECLARE_OBJECT_SERIALIZE(GUILayer)
public:
    GUILayer(BaseAllocator* allocator, ObjectCreationMode mode);
    ~GUILayer() override;

    void RenderGUILayer();

    static void InitializeElementSet();
    static void CleanupElementSet();
};

// The shared element set: join and leave requests are queued and applied in order at the next draw.
void QueueGUIElementRequest(bool add, InstanceID element);
// Applies the queued requests; the IDs of the registered elements in ascending order (tests).
std::vector<InstanceID> ApplyGUIElementRequests();
