/*
 * Binds managed Component members that reach the owning game object and its components.
 * ScriptingOwner resolves the receiver's game object and raises when there is none. The
 * fixed-class properties (transform, rigidbody, collider, audio, renderer) share one template
 * instantiated per ClassID. The ComponentLookup entries forward to the TryGetHeld functions, and
 * they take native pointers rather than managed wrappers.
 */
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

// Unlike ScriptingOwner, this getter does not raise when the component has no game object.
MonoObject* Component_Get_Custom_PropGameObject(MonoObject* self)
{
    return GetOrCreateManagedWrapper(ScriptingSelf<Component>(self).GetGameObjectPtr());
}

// The template is instantiated once per ClassID at registration, giving each fixed-class property
// its own native function.
template<ClassID kClassID>
MonoObject* Component_GetComponentOfOwner(MonoObject* self)
{
    return GetOrCreateManagedWrapper(ScriptingOwner(self).GetComponentByClassID(kClassID));
}

// Lookup by managed type goes through the owner, so it raises like the fixed-class getters when
// the component is detached.
MonoObject* Component_GetComponent(MonoObject* self, MonoObject* type)
{
    return GetComponentByType(ScriptingOwner(self), type);
}

int ComponentLookup_GetTypeKey(MonoObject* type)
{
    return GetComponentTypeKey(type);
}

// These three lookups receive native GameObject or Component pointers directly, and they report
// success through the returned boolean with the found object written through result.
mono_bool ComponentLookup_TryGetHeldOnObject(GameObject* gameObject, int key, MonoObject** result)
{
    return TryGetHeldComponentOnObject(gameObject, key, result);
}

mono_bool ComponentLookup_TryGetHeldOnOwner(Component* component, int key, MonoObject** result)
{
    return TryGetHeldComponentOnOwner(component, key, result);
}

mono_bool ComponentLookup_TryGetHeldOwner(Component* component, MonoObject** result)
{
    return TryGetHeldOwner(component, result);
}
} // namespace

void ExportComponentBindings(InternalCallList& list)
{
    list.Add("Component", "Internal_GetGameObject", &Component_Get_Custom_PropGameObject);
    // Each fixed-class property is the same template with a different ClassID.
    list.Add("Component", "Internal_GetTransform", &Component_GetComponentOfOwner<CLASS_Transform>);
    list.Add("Component", "get_rigidbody", &Component_GetComponentOfOwner<CLASS_Rigidbody>);
    list.Add("Component", "get_collider", &Component_GetComponentOfOwner<CLASS_Collider>);
    list.Add("Component", "get_audio", &Component_GetComponentOfOwner<CLASS_AudioSource>);
    list.Add("Component", "get_renderer", &Component_GetComponentOfOwner<CLASS_Renderer>);
    list.Add("Component", "GetComponent", &Component_GetComponent);
    list.Add("ComponentLookup", "Internal_GetTypeKey", &ComponentLookup_GetTypeKey);
    list.AddRaw("ComponentLookup", "Internal_TryGetHeldOnObject", &ComponentLookup_TryGetHeldOnObject);
    list.AddRaw("ComponentLookup", "Internal_TryGetHeldOnOwner", &ComponentLookup_TryGetHeldOnOwner);
    list.AddRaw("ComponentLookup", "Internal_TryGetHeldOwner", &ComponentLookup_TryGetHeldOwner);
}
