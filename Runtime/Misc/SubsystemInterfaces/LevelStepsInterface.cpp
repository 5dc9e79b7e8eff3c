/*
 * Keeps the level-steps connection and gives the base CollectReferencedIDs its walk: the object,
 * its game object if it is a component, then that game object's components and transform
 * descendants.
 */
#include "Runtime/Misc/SubsystemInterfaces/LevelStepsInterface.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"

using Quarn::Component;
using Quarn::GameObject;

namespace
{
LevelStepsInterface gDoNothing;

void CollectHierarchyIDs(Object& object, std::set<InstanceID>& ids)
{
    // An ID already in the set means this object was walked, which stops cycles and repeat visits.
    if (!ids.insert(object.GetInstanceID()).second)
        return;
    if (!object.IsDerivedFrom(ClassID(GameObject)))
    {
        // A component climbs to its game object, so it gathers its siblings and the children
        // below, never the parents.
        if (object.IsDerivedFrom(ClassID(Component)))
            if (GameObject* go = static_cast<Component&>(object).GetGameObjectPtr())
                CollectHierarchyIDs(*go, ids);
        return;
    }
    GameObject& go = static_cast<GameObject&>(object);
    // Components are only inserted, not walked, since walking one would just climb back to this
    // game object.
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (Component* c = go.GetComponentPtrAtIndex(i))
            ids.insert(c->GetInstanceID());
    if (Transform* transform = go.QueryComponent<Transform>())
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                CollectHierarchyIDs(*child, ids);
}

}

void LevelStepsInterface::CollectReferencedIDs(Object& object, std::set<InstanceID>& ids)
{
    CollectHierarchyIDs(object, ids);
}

SubsystemConnection<LevelStepsInterface>& LevelStepsConnection()
{
    static SubsystemConnection<LevelStepsInterface> connection("level steps", gDoNothing);
    return connection;
}

LevelStepsInterface& GetLevelSteps()
{
    return LevelStepsConnection().Get();
}

void SetLevelSteps(LevelStepsInterface* steps, const char* implementationName)
{
    LevelStepsConnection().Install(steps, implementationName);
}
