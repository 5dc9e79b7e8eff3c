#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/CloneObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Mono/ScriptObjectOperations.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Scripting/ScriptingUtility.h"

#include <map>
#include <mutex>
#include <string>
#include <string_view>

// Natives raise by unwinding straight into managed code: no native object with a destructor may
// be alive at a raise, so every check comes before any local that owns memory.
namespace
{
mono_bool Object_CompareBaseObjects(MonoObject* lhs, MonoObject* rhs)
{
    return CompareBaseObjects(lhs, rhs);
}

MonoObject* Object_Internal_CloneSingle(MonoObject* source)
{
    Object& original = ScriptingSelf<Object>(source);
    return GetOrCreateManagedWrapper(InstantiateObject(&original));
}

MonoObject* Object_INTERNAL_CALL_Internal_InstantiateSingle(MonoObject* source, const Vector3f* position,
                                                           const Quaternionf* rotation)
{
    Object& original = ScriptingSelf<Object>(source);
    return GetOrCreateManagedWrapper(InstantiateObjectWithPose(&original, *position, *rotation));
}

// By identity: a null wrapper names no object and nothing happens.
void Object_Destroy(MonoObject* object, float delay)
{
    DestroyObjectFromScripting(InstanceIDFromScriptingWrapper(object), delay);
}

void Object_DestroyImmediate(MonoObject* object, mono_bool allowAssets)
{
    DestroyObjectImmediateFromScripting(InstanceIDFromScriptingWrapper(object), allowAssets != 0);
}

// A null or destroyed target is ignored without raising. A component stands for its game object:
// the level switch keeps what the marked object references, and a component does not hold its game
// object that way, so keeping only the component would leave it without one in the new level.
void Object_DontDestroyOnLoad(MonoObject* target)
{
    Object* object = ObjectFromScriptingWrapper(target);
    if (object == nullptr)
        return;
    if (object->IsDerivedFrom(ClassID(Component)))
        if (Quarn::GameObject* go = static_cast<Quarn::Component*>(object)->GetGameObjectPtr())
            object = go;
    DontDestroyOnLoad(*object);
}

// Scripts read names far more often than names change: the game's collision handlers match a part
// of the other object's name on every contact. One string per distinct name is handed out again
// rather than a new one per read, so play does not feed the collector. Strings cannot be changed,
// so sharing one is invisible to scripts. The count is bounded: a held ball's name carries changing
// fields, and past the bound a name is read into a fresh string as before.
constexpr size_t kMaxSharedObjectNames = 4096;
std::mutex gSharedObjectNamesLock;
std::map<std::string, uint32_t, std::less<>> gSharedObjectNames;

MonoString* SharedObjectName(const char* name)
{
    std::lock_guard<std::mutex> lock(gSharedObjectNamesLock);
    const auto found = gSharedObjectNames.find(std::string_view(name));
    if (found != gSharedObjectNames.end())
        return reinterpret_cast<MonoString*>(mono_gchandle_get_target(found->second));
    MonoString* text = CreateMonoString(name);
    if (text != nullptr && gSharedObjectNames.size() < kMaxSharedObjectNames)
        gSharedObjectNames.emplace(name, mono_gchandle_new(reinterpret_cast<MonoObject*>(text), false));
    return text;
}

MonoString* Object_Get_Custom_PropName(MonoObject* self)
{
    const char* name = ScriptingSelf<Object>(self).GetName();
    return SharedObjectName(name);
}

void Object_Set_Custom_PropName(MonoObject* self, MonoString* value)
{
    Object& object = ScriptingSelf<Object>(self);
    object.SetName(MonoStringToStd(value).c_str());
}

void Object_Set_Custom_PropHideFlags(MonoObject* self, int value)
{
    ScriptingSelf<Object>(self).SetHideFlags(value);
}

MonoString* Object_ToString(MonoObject* self)
{
    return CreateMonoStringFromStd(DescribeObject(ObjectFromScriptingWrapper(self)));
}
} // namespace

void ExportObjectBindings(InternalCallList& list)
{
    list.Add("Object", "CompareBaseObjects", &Object_CompareBaseObjects);
    list.Add("Object", "get_name", &Object_Get_Custom_PropName);
    list.Add("Object", "set_name", &Object_Set_Custom_PropName);
    list.Add("Object", "set_hideFlags", &Object_Set_Custom_PropHideFlags);
    list.Add("Object", "ToString", &Object_ToString);
    list.Add("Object", "Internal_CloneSingle", &Object_Internal_CloneSingle);
    list.Add("Object", "INTERNAL_CALL_Internal_InstantiateSingle",
             &Object_INTERNAL_CALL_Internal_InstantiateSingle);
    list.Add("Object", "Destroy", &Object_Destroy);
    list.Add("Object", "DestroyImmediate", &Object_DestroyImmediate);
    list.Add("Object", "DontDestroyOnLoad", &Object_DontDestroyOnLoad);
    // The same operation under the application's name.
    list.Add("Application", "DontDestroyOnLoad", &Object_DontDestroyOnLoad);
}
