#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/ScriptObjectOperations.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// The owner of the receiving component; a dead receiver or one without a game object raises.
GameObject& ScriptingOwner(MonoObject* self)
{
    GameObject* owner = ScriptingSelf<Component>(self).GetGameObjectPtr();
    if (owner == nullptr)
        RaiseQuarnException("The component is not attached to any game object!");
    return *owner;
}

MonoObject* Component_Get_Custom_PropGameObject(MonoObject* self)
{
    return GetOrCreateManagedWrapper(ScriptingSelf<Component>(self).GetGameObjectPtr());
}

template<ClassID kClassID>
MonoObject* Component_GetComponentOfOwner(MonoObject* self)
{
    return GetOrCreateManagedWrapper(ScriptingOwner(self).GetComponentByClassID(kClassID));
}

MonoObject* Component_GetComponent(MonoObject* self, MonoObject* type)
{
    return GetComponentByType(ScriptingOwner(self), type);
}
} // namespace

// The small accessors scripts call every frame register raw: the runtime's thread-state transition
// around a call costs several times their own work. They may raise and create wrappers: the call
// wrapper still unwinds a raise, and the transition only matters to cooperative thread suspension,
// which the non-moving collector of this runtime does not use. Calls that run scripts stay normal.
void ExportComponentBindings(InternalCallList& list)
{
    list.AddRaw("Component", "get_gameObject", reinterpret_cast<const void*>(&Component_Get_Custom_PropGameObject));
    list.AddRaw("Component", "get_transform", reinterpret_cast<const void*>(&Component_GetComponentOfOwner<CLASS_Transform>));
    list.AddRaw("Component", "get_rigidbody", reinterpret_cast<const void*>(&Component_GetComponentOfOwner<CLASS_Rigidbody>));
    list.AddRaw("Component", "get_collider", reinterpret_cast<const void*>(&Component_GetComponentOfOwner<CLASS_Collider>));
    list.AddRaw("Component", "get_audio", reinterpret_cast<const void*>(&Component_GetComponentOfOwner<CLASS_AudioSource>));
    list.AddRaw("Component", "get_renderer", reinterpret_cast<const void*>(&Component_GetComponentOfOwner<CLASS_Renderer>));
    list.AddRaw("Component", "GetComponent", reinterpret_cast<const void*>(&Component_GetComponent));
}
