/*
 * Calls the method named by an animation event on each script component of the animated object,
 * passing at most one argument taken from the event. ArgumentKindOf decides from the method's
 * parameter list which event field to pass. Fire gathers the behaviours first, then for each one
 * builds the argument, invokes the method, logs any managed exception and hands a returned object
 * to CreateCoroutine. A managed AnimationEvent argument is linked to the native event and its
 * firing state only while the call runs.
 */
#include "Runtime/Animation/AnimationEvent.h"

#include <string>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/ScriptClassCache.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kEventLogSource = "Runtime/Animation/AnimationEvent";

enum class ArgumentKind
{
    None,
    Int,
    Float,
    String,
    Event,
    Object,
    Unsupported,
};

// A null signature gives a count of −1 and so Unsupported; only zero parameters or exactly one
// parameter of a listed type is accepted.
ArgumentKind ArgumentKindOf(MonoMethod* method, const ScriptClassCache* classes)
{
    MonoMethodSignature* signature = mono_method_signature(method);
    const int count = signature ? (int)mono_signature_get_param_count(signature) : -1;
    if (count == 0)
        return ArgumentKind::None;
    if (count != 1)
        return ArgumentKind::Unsupported;
    void* iterator = nullptr;
    MonoType* type = mono_signature_get_params(signature, &iterator);
    if (type == nullptr)
        return ArgumentKind::Unsupported;
    switch (mono_type_get_type(type))
    {
    case MONO_TYPE_I4:
        return ArgumentKind::Int;
    case MONO_TYPE_R4:
        return ArgumentKind::Float;
    case MONO_TYPE_STRING:
        return ArgumentKind::String;
    case MONO_TYPE_VALUETYPE:
        // Enum parameters are filled from intParameter, the same as int.
        return mono_class_is_enum(mono_class_from_mono_type(type)) ? ArgumentKind::Int : ArgumentKind::Unsupported;
    case MONO_TYPE_CLASS:
    {
        MonoClass* klass = mono_class_from_mono_type(type);
        // Without a loaded class cache, both AnimationEvent and Object parameters fall to
        // Unsupported, so the Event case below never reads a null classes pointer.
        if (classes && klass == classes->animationEvent)
            return ArgumentKind::Event;
        if (classes && classes->engineObject &&
            (klass == classes->engineObject || mono_class_is_subclass_of(klass, classes->engineObject, false)))
            return ArgumentKind::Object;
        return ArgumentKind::Unsupported;
    }
    default:
        return ArgumentKind::Unsupported;
    }
}
} // namespace

// Returns false only when the object is missing or inactive; it returns true even when no
// component has a matching method.
bool AnimationEvent::Fire(AnimationEvent& event, AnimationState& state, Animation& owner)
{
    GameObject* go = owner.GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return false;
    const ScriptClassCache* classes = GetScriptClassCacheIfLoaded();

    // Components are collected first: a handler may add or remove components.
    std::vector<PPtr<MonoBehaviour>> behaviours;
    for (int i = 0; i < go->GetComponentCount(); ++i)
        if (go->GetComponentClassIDAtIndex(i) == kMonoBehaviourClassID)
            behaviours.push_back(static_cast<MonoBehaviour*>(&go->GetComponentAtIndex(i)));

    for (PPtr<MonoBehaviour>& reference : behaviours)
    {
        // The reference is resolved again here, so a behaviour destroyed by an earlier handler
        // comes back null and is skipped.
        MonoBehaviour* behaviour = reference;
        if (behaviour == nullptr)
            continue;
        MonoObject* instance = behaviour->GetInstance();
        if (instance == nullptr)
            continue;
        MonoMethod* method = behaviour->FindMethod(event.functionName.c_str());
        if (method == nullptr)
            continue;

        void* args[1] = {nullptr};
        // A parameterless method gets a null argument list instead of a one-slot array.
        void** argumentList = args;
        MonoObject* managedEvent = nullptr;
        switch (ArgumentKindOf(method, classes))
        {
        case ArgumentKind::None:
            argumentList = nullptr;
            break;
        case ArgumentKind::Int:
            // Int and float arguments are passed as pointers to the event's own fields, following
            // the runtime's convention for value types.
            args[0] = &event.intParameter;
            break;
        case ArgumentKind::Float:
            args[0] = &event.floatParameter;
            break;
        case ArgumentKind::String:
            args[0] = mono_string_new(mono_domain_get(), event.data.c_str());
            break;
        case ArgumentKind::Event:
            // The new managed object points at the native event, and firingState lets the handler
            // reach the playing state during the call.
            managedEvent = mono_object_new(mono_domain_get(), classes->animationEvent);
            *GetManagedRecordField(managedEvent) = &event;
            event.firingState = &state;
            args[0] = managedEvent;
            break;
        case ArgumentKind::Object:
            args[0] = GetOrCreateManagedWrapper(event.objectReferenceParameter);
            break;
        case ArgumentKind::Unsupported:
            LogMessageString("Failed to call AnimationEvent " + std::string(mono_method_get_name(method)) + " of class " +
                                 behaviour->GetScriptClassName() +
                                 ".\nThe function must have either 0 or 1 parameters and the parameter can only be: "
                                 "string, float, int, enum, Object and AnimationEvent.",
                             0, kEventLogSource, 117, kLogModeError, behaviour->GetInstanceID());
            // An unsupported signature is logged against the behaviour's instance ID and not
            // invoked.
            continue;
        }

        MonoObject* exception = nullptr;
        // A handler's exception is returned through the last argument rather than thrown onward.
        MonoObject* result = mono_runtime_invoke(method, instance, argumentList, &exception);
        if (managedEvent)
        {
            // The managed event must not reach the clip's record once the call is over.
            event.firingState = nullptr;
            *GetManagedRecordField(managedEvent) = nullptr;
        }
        // The handler may have destroyed the behaviour.
        behaviour = reference;
        // If the handler destroyed the behaviour, the exception is logged with instance ID 0, and
        // no coroutine is started.
        if (exception)
            LogManagedException(exception, behaviour ? behaviour->GetInstanceID() : 0);
        else if (result && behaviour)
            behaviour->CreateCoroutine(method, result);
    }
    return true;
}
