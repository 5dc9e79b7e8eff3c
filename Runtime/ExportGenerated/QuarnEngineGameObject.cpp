/*
 * Binds the managed GameObject methods to native game objects. Most entry points resolve the
 * receiver with ScriptingSelf, forward to component lookup, messaging, tag, layer and activity
 * helpers, and wrap any native result in its managed object. Primitive creation and animation
 * sampling go through function pointers that start null and are installed with
 * SetCreatePrimitiveFunction and SetSampleAnimationFunction; until then both calls log an error
 * and return. Searches that return many tagged objects share one process-wide buffer, which each
 * call empties before and after use.
 */
#include <cstdio>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/CloneObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptObjectOperations.h"
#include "Runtime/Scripting/ObjectModelServices.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

// Natives raise by unwinding straight into managed code: no native object with a destructor may
// be alive at a raise, so every check comes before any local that owns memory.
namespace
{
// Reported as the source file of the messages that StopAnimation and PlayAnimation log.
const char* const kGameObjectSource = "Runtime/ExportGenerated/iPhonePlayer-armv7/QuarnEngineGameObject";

// Both stay null until installed. While null, the matching call logs an error and returns instead
// of calling through the pointer.
CreatePrimitiveFunction gCreatePrimitive = nullptr;
SampleAnimationFunction gSampleAnimation = nullptr;


// A null name gives the default name, and the new object always starts with a Transform. With a
// null managed object the game object is still created, but no wrapper is attached here.
void Internal_CreateGameObject(MonoObject* self, MonoString* name)
{
    GameObject& go = CreateGameObjectWithComponents(name ? MonoStringToStd(name) : std::string("New Game Object"),
                                                    std::vector<std::string>{"Transform"});
    // The script's own object becomes the wrapper.
    if (self != nullptr)
        AttachManagedWrapper(self, &go);
}

MonoObject* GameObject_CreatePrimitive(int type)
{
    // Five values, 0 to 4, are accepted. Anything else, say 5 or -1, returns null before the
    // installed-function check, so nothing is logged.
    if (type < 0 || type > 4)
        return nullptr;
    if (gCreatePrimitive == nullptr)
    {
        ErrorString("GameObject.CreatePrimitive is not available: no primitive meshes are installed");
        return nullptr;
    }
    return GetOrCreateManagedWrapper(gCreatePrimitive(type));
}

MonoObject* GameObject_Find(MonoString* name)
{
    // The name is treated as a path. A miss returns null rather than raising.
    Transform* found = FindGameObjectByPath(MonoStringToStd(name).c_str());
    return found ? GetOrCreateManagedWrapper(found->GetGameObjectPtr()) : nullptr;
}

MonoObject* GameObject_FindGameObjectWithTag(MonoString* tag)
{
    // The tag is resolved before the search. Whatever FindGameObjectWithTag returns is handed
    // straight to GetOrCreateManagedWrapper.
    return GetOrCreateManagedWrapper(FindGameObjectWithTag(TagIndexFromScriptString(tag)));
}

// One buffer for the whole process; each call empties it first.
std::vector<GameObject*>& TagResultBuffer()
{
    static std::vector<GameObject*> buffer;
    return buffer;
}

MonoArray* GameObject_FindGameObjectsWithTag(MonoString* tag)
{
    // The tag is resolved before the shared buffer is touched, so a raise for an undefined tag
    // happens with no results gathered and no owning local alive.
    const int tagIndex = TagIndexFromScriptString(tag);
    std::vector<GameObject*>& found = TagResultBuffer();
    found.clear();
    FindGameObjectsWithTag(tagIndex, found);
    MonoManager* manager = GetMonoManagerIfExists();
    MonoClass* klass = manager ? manager->GetClassForClassID(CLASS_GameObject) : nullptr;
    // The element class falls back to the plain object class when no manager exists or the manager
    // knows no GameObject class. The array length equals the number found, so no matches give an
    // empty array, not null.
    MonoArray* array = mono_array_new(mono_domain_get(), klass ? klass : mono_get_object_class(), (uintptr_t)found.size());
    // Each wrapper goes into the array as soon as it exists, where the collector sees it.
    for (size_t i = 0; i < found.size(); i++)
        mono_array_setref(array, i, GetOrCreateManagedWrapper(found[i]));
    // Emptied again so the shared buffer holds no game object pointers between calls.
    found.clear();
    return array;
}

template<ClassID kClassID>
MonoObject* GameObject_GetComponentOfClass(MonoObject* self)
{
    // There is one instantiation per class ID. Each component getter registered below is this
    // function with a different ID, wrapping what GetComponentByClassID returns.
    return GetOrCreateManagedWrapper(ScriptingSelf<GameObject>(self).GetComponentByClassID(kClassID));
}

MonoObject* GameObject_GetComponent(MonoObject* self, MonoObject* type)
{
    return GetComponentByType(ScriptingSelf<GameObject>(self), type);
}

MonoObject* GameObject_GetComponentByName(MonoObject* self, MonoString* type)
{
    return GetComponentByName(ScriptingSelf<GameObject>(self), type);
}

MonoArray* GameObject_GetComponents(MonoObject* self, MonoObject* type)
{
    // GetComponents and GetComponentsWithCorrectReturnType differ only in the flag passed as the
    // third argument to GetComponentsByType.
    return GetComponentsByType(ScriptingSelf<GameObject>(self), type, false);
}

MonoArray* GameObject_GetComponentsWithCorrectReturnType(MonoObject* self, MonoObject* type)
{
    return GetComponentsByType(ScriptingSelf<GameObject>(self), type, true);
}

MonoObject* GameObject_Internal_AddComponentWithType(MonoObject* self, MonoObject* type)
{
    return AddComponentWithTypeFromScript(ScriptingSelf<GameObject>(self), type);
}

MonoObject* GameObject_AddComponent(MonoObject* self, MonoString* className)
{
    return AddComponentWithNameFromScript(ScriptingSelf<GameObject>(self), className);
}

// The trailing int argument is accepted but ignored, as it is in the upwards and broadcast
// variants.
void GameObject_SendMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int)
{
    GameObject& go = ScriptingSelf<GameObject>(self);
    SendMonoMessage(go, MonoStringToStd(methodName).c_str(), value);
}

void GameObject_SendMessageUpwards(MonoObject* self, MonoString* methodName, MonoObject* value, int)
{
    SendMonoMessageUpwards(ScriptingSelf<GameObject>(self), MonoStringToStd(methodName).c_str(), value);
}

void GameObject_BroadcastMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int)
{
    BroadcastMonoMessage(ScriptingSelf<GameObject>(self), MonoStringToStd(methodName).c_str(), value);
}

MonoString* GameObject_Get_Custom_PropTag(MonoObject* self)
{
    // A tag index with no name, which gives an empty string, raises instead of returning an empty
    // tag.
    const std::string& name = TagManager::TagNameFromIndex(ScriptingSelf<GameObject>(self).GetTag());
    if (name.empty())
        RaiseQuarnException("GameObject has undefined tag!");
    return CreateMonoStringFromStd(name);
}

void GameObject_Set_Custom_PropTag(MonoObject* self, MonoString* tag)
{
    GameObject& go = ScriptingSelf<GameObject>(self);
    go.SetTag((uint16_t)TagIndexFromScriptString(tag));
}

// The tag is checked first: an undefined tag raises even for a dead receiver.
mono_bool GameObject_CompareTag(MonoObject* self, MonoString* tag)
{
    const int tagIndex = TagIndexFromScriptString(tag);
    return ScriptingSelf<GameObject>(self).GetTag() == tagIndex;
}

mono_bool GameObject_Get_Custom_PropActive(MonoObject* self)
{
    return ScriptingSelf<GameObject>(self).IsActive();
}

void GameObject_Set_Custom_PropActive(MonoObject* self, mono_bool value)
{
    GameObject& go = ScriptingSelf<GameObject>(self);
    if (value)
        go.Activate();
    else
        go.Deactivate();
}

int GameObject_Get_Custom_PropLayer(MonoObject* self)
{
    return (int)ScriptingSelf<GameObject>(self).GetLayer();
}

void GameObject_Set_Custom_PropLayer(MonoObject* self, int value)
{
    ScriptingSelf<GameObject>(self).SetLayer(value);
}

mono_bool GameObject_Get_Custom_PropIsStatic(MonoObject* self)
{
    return ScriptingSelf<GameObject>(self).IsStatic();
}

void GameObject_Set_Custom_PropIsStatic(MonoObject* self, mono_bool value)
{
    ScriptingSelf<GameObject>(self).SetIsStatic(value != 0);
}

void GameObject_SampleAnimation(MonoObject* self, MonoObject* clipWrapper, float time)
{
    // The receiver is resolved before the clip, so a dead receiver raises first. A missing clip
    // raises even when no animation support is installed, because that check comes before the
    // installed-function check.
    GameObject& go = ScriptingSelf<GameObject>(self);
    Object* clip = ObjectFromScriptingWrapperOfClass(clipWrapper, CLASS_AnimationClip);
    if (clip == nullptr)
        RaiseNullExceptionObject();
    if (gSampleAnimation == nullptr)
    {
        ErrorString("GameObject.SampleAnimation is not available: no animation support is installed");
        return;
    }
    gSampleAnimation(go, *clip, time);
}

// Only logs an error; the receiver is ignored and nothing else happens.
void GameObject_StopAnimation(MonoObject*)
{
    LogMessageString("gameObject.StopAnimation(); is not supported anymore. Use animation.Stop();", 0, kGameObjectSource, 317,
                     kLogModeError, 0);
}

// Like StopAnimation, ignores both arguments and only logs an error.
void GameObject_PlayAnimation(MonoObject*, MonoObject*)
{
    LogMessageString("gameObject.PlayAnimation(); is not supported anymore. Use animation.Stop();", 0, kGameObjectSource, 312,
                     kLogModeError, 0);
}
} // namespace

// Passing null uninstalls the primitive factory, so CreatePrimitive logs the error again.
void SetCreatePrimitiveFunction(CreatePrimitiveFunction function) { gCreatePrimitive = function; }
// Passing null uninstalls animation sampling, so SampleAnimation logs the error again after its
// receiver and clip checks.
void SetSampleAnimationFunction(SampleAnimationFunction function) { gSampleAnimation = function; }

// Each component getter binds one instantiation of GameObject_GetComponentOfClass; the native
// class ID is its template argument.
void ExportGameObjectBindings(InternalCallList& list)
{
    list.Add("GameObject", "Internal_CreateGameObject", &Internal_CreateGameObject);
    list.Add("GameObject", "CreatePrimitive", &GameObject_CreatePrimitive);
    list.Add("GameObject", "Internal_GetTransform", &GameObject_GetComponentOfClass<CLASS_Transform>);
    list.Add("GameObject", "get_rigidbody", &GameObject_GetComponentOfClass<CLASS_Rigidbody>);
    list.Add("GameObject", "get_camera", &GameObject_GetComponentOfClass<CLASS_Camera>);
    list.Add("GameObject", "get_light", &GameObject_GetComponentOfClass<CLASS_Light>);
    list.Add("GameObject", "get_animation", &GameObject_GetComponentOfClass<CLASS_Animation>);
    list.Add("GameObject", "get_constantForce", &GameObject_GetComponentOfClass<CLASS_ConstantForce>);
    list.Add("GameObject", "get_renderer", &GameObject_GetComponentOfClass<CLASS_Renderer>);
    list.Add("GameObject", "get_audio", &GameObject_GetComponentOfClass<CLASS_AudioSource>);
    list.Add("GameObject", "get_guiText", &GameObject_GetComponentOfClass<CLASS_GUIText>);
    list.Add("GameObject", "get_networkView", &GameObject_GetComponentOfClass<CLASS_NetworkView>);
    list.Add("GameObject", "get_guiElement", &GameObject_GetComponentOfClass<CLASS_GUIElement>);
    list.Add("GameObject", "get_guiTexture", &GameObject_GetComponentOfClass<CLASS_GUITexture>);
    list.Add("GameObject", "get_collider", &GameObject_GetComponentOfClass<CLASS_Collider>);
    list.Add("GameObject", "get_particleEmitter", &GameObject_GetComponentOfClass<CLASS_ParticleEmitter>);
    list.Add("GameObject", "get_hingeJoint", &GameObject_GetComponentOfClass<CLASS_HingeJoint>);
    list.Add("GameObject", "GetComponent", &GameObject_GetComponent);
    list.Add("GameObject", "GetComponentByName", &GameObject_GetComponentByName);
    list.Add("GameObject", "GetComponents", &GameObject_GetComponents);
    list.Add("GameObject", "GetComponentsWithCorrectReturnType", &GameObject_GetComponentsWithCorrectReturnType);
    list.Add("GameObject", "Internal_AddComponentWithType", &GameObject_Internal_AddComponentWithType);
    list.Add("GameObject", "AddComponent", &GameObject_AddComponent);
    list.Add("GameObject", "get_active", &GameObject_Get_Custom_PropActive);
    list.Add("GameObject", "set_active", &GameObject_Set_Custom_PropActive);
    list.Add("GameObject", "get_layer", &GameObject_Get_Custom_PropLayer);
    list.Add("GameObject", "set_layer", &GameObject_Set_Custom_PropLayer);
    list.Add("GameObject", "get_isStatic", &GameObject_Get_Custom_PropIsStatic);
    list.Add("GameObject", "set_isStatic", &GameObject_Set_Custom_PropIsStatic);
    list.Add("GameObject", "get_tag", &GameObject_Get_Custom_PropTag);
    list.Add("GameObject", "set_tag", &GameObject_Set_Custom_PropTag);
    list.Add("GameObject", "CompareTag", &GameObject_CompareTag);
    list.Add("GameObject", "Find", &GameObject_Find);
    list.Add("GameObject", "FindGameObjectWithTag", &GameObject_FindGameObjectWithTag);
    list.Add("GameObject", "FindGameObjectsWithTag", &GameObject_FindGameObjectsWithTag);
    list.Add("GameObject", "SendMessage", &GameObject_SendMessage);
    list.Add("GameObject", "SendMessageUpwards", &GameObject_SendMessageUpwards);
    list.Add("GameObject", "BroadcastMessage", &GameObject_BroadcastMessage);
    list.Add("GameObject", "SampleAnimation", &GameObject_SampleAnimation);
    list.Add("GameObject", "StopAnimation", &GameObject_StopAnimation);
    list.Add("GameObject", "PlayAnimation", &GameObject_PlayAnimation);
}
