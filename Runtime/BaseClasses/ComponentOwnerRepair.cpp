/*
 * Detaches a component whose named game object does not list it, and logs the error against the
 * component.
 */
#include "Runtime/BaseClasses/ComponentOwnerRepair.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

void DetachComponentNotListedByItsGameObject(Object& object)
{
    if (!object.IsDerivedFrom(CLASS_Component))
        return;
    Component& component = static_cast<Component&>(object);
    const InstanceID ownerID = component.GetGameObjectInstanceID();
    // With no owner ID, or an owner that is not loaded, there is nothing to check.
    if (ownerID == 0)
        return;
    Object* owner = DereferenceInstanceID(ownerID);
    if (owner == nullptr)
        return;
    // An owner that is not a GameObject lists nothing, so the component is detached.
    if (owner->IsDerivedFrom(CLASS_GameObject))
    {
        // The match is by instance ID, so only this exact component counts.
        for (const GameObject::ComponentPair& entry : static_cast<GameObject*>(owner)->GetComponentContainer())
            if (entry.second.GetInstanceID() == component.GetInstanceID())
                return;
    }
    ErrorStringObject(Format("The %s component is not among the components of the object it names as its game object. "
                             "Detaching it!",
                             component.GetClassName()),
                      component.GetInstanceID());
    component.SetGameObjectInternal(nullptr);
}
