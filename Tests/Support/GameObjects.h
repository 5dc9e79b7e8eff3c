#pragma once
// Scene clean-up for tests that build game objects by hand.
#include "Runtime/BaseClasses/GameObject.h"

namespace TestSupport
{
// Destroys the game object at once, not through the deferred queue: it is told it is being destroyed
// (so its components deactivate), then its components go last first, then the game object itself.
inline void DestroyGameObjectAndComponents(Quarn::GameObject* go)
{
    go->WillDestroyGameObject();
    while (go->GetComponentCount() > 0)
    {
        Quarn::Component* c = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
        go->RemoveComponentAtIndex(go->GetComponentCount() - 1);
        DeleteObject(c);
    }
    DeleteObject(go);
}
} // namespace TestSupport
