/*
 * Base class of the screen-space GUI elements. Its serialization adds nothing beyond Behaviour's.
 * Enabling or disabling an element only queues a join or leave request, keyed by instance ID, on
 * the GUI layer's shared element set.
 */
#include "Runtime/Camera/RenderLayers/GUIElement.h"

#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

IMPLEMENT_CLASS(GUIElement)

GUIElement::GUIElement(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode)
{
}

GUIElement::~GUIElement() = default;

template<class TransferFunction>
void GUIElement::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_OBJECT_SERIALIZE(GUIElement)
// The concrete elements in other files run this routine first: every kind is instantiated here.
template void GUIElement::Transfer(TypeDescriptionTransfer&);
template void GUIElement::Transfer(BinaryWriteTransfer&);
template void GUIElement::Transfer(BinaryReadTransfer&);
template void GUIElement::Transfer(ReferenceRemapTransfer&);

void GUIElement::RegisterWithUpdateManagers()
{
    // The request is queued, not applied: the set changes only when a layer next draws or
    // ApplyGUIElementRequests runs.
    QueueGUIElementRequest(true, GetInstanceID());
}

void GUIElement::UnregisterFromUpdateManagers()
{
    QueueGUIElementRequest(false, GetInstanceID());
}
