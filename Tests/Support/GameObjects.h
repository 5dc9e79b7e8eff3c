#pragma once
// Scene clean-up for tests that build game objects by hand.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include <string>
#include <vector>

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

// Deletes every live object and empties the manager table. Game objects go first: they take their
// components with them, so no component is left with a deleted owner.
inline void DeleteAllObjectsAndManagers()
{
    for (ClassID classID : {(ClassID)CLASS_GameObject, (ClassID)CLASS_Object})
    {
        std::vector<Object*> objects;
        Object::CollectDerivedObjects(classID, &objects);
        // Deleting one object may delete later ones of the list (a game object's components), so
        // they are looked up again by ID, never touched through a pointer that may be stale.
        std::vector<InstanceID> ids;
        ids.reserve(objects.size());
        for (Object* object : objects)
            ids.push_back(object->GetInstanceID());
        for (InstanceID id : ids)
            if (Object* object = LookupObjectByInstanceID(id))
                DeleteObject(object);
    }
    for (int slot = 0; slot < kManagerCount; ++slot)
        SetManagerInTable(slot, nullptr);
}

// An active game object with a reset transform, under `parent`'s transform when one is given.
inline Quarn::GameObject& NewGameObjectWithTransform(const std::string& name, Quarn::GameObject* parent = nullptr)
{
    Quarn::GameObject* go = CreateObject<Quarn::GameObject>();
    go->SetName(name.c_str());
    Transform* transform = CreateObject<Transform>();
    transform->Reset();
    go->AddComponentInternal(transform);
    if (parent)
        transform->SetParent(parent->QueryComponent<Transform>());
    go->Activate();
    return *go;
}
} // namespace TestSupport
