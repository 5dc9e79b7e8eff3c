#pragma once
// Screen-space components (text and textures) drawn over a camera's image by its GUI layer. An
// element asks to join or leave the shared element set while it is enabled on an active game
// object; the requests are applied by the next layer that draws, so toggling costs nothing until then.
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Rect.h"

class GUIElement : public Behaviour
{
    REGISTER_DERIVED_ABSTRACT_CLASS(GUIElement, Behaviour)
    DECLARE_OBJECT_SERIALIZE(GUIElement)
public:
    GUIElement(BaseAllocator* allocator, ObjectCreationMode mode);
    ~GUIElement() override;

    void RegisterWithUpdateManagers() override;
    void UnregisterFromUpdateManagers() override;

    // Draws the element into a camera whose pixel rectangle is given.
    virtual void RenderGUIElement(const Rectf& cameraRect) = 0;
    // The element's rectangle in pixels, from the camera's lower-left corner.
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;
};
