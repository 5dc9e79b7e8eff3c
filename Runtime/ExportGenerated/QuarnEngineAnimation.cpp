// Natives of the managed Animation, AnimationState, AnimationCurve and AnimationEvent classes.
// Curves and events are managed twins of native records: the managed object's first field holds
// the record's address. Natives raise by unwinding into managed code, so every check comes before
// any local that owns memory.
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/ScriptClassCache.h"
#include "Runtime/Mono/ScriptFinalizerQueue.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Scripting/ScriptingUtility.h"

#include <algorithm>

namespace
{
// The record behind a managed twin; a twin without one (never initialised, already released or
// outlived by its record) raises System.NullReferenceException instead of being read.
template<class T>
T& TwinRecord(MonoObject* self)
{
    // A missing managed object and a cleared record field raise the same exception. The cleanup
    // functions below clear the field, so a native call on a finalized twin raises instead of
    // reading the record. Because the raise unwinds, the return is reached only with a non-null
    // record.
    if (self == nullptr || *GetManagedRecordField(self) == nullptr)
        RaiseNullExceptionObject();
    return *static_cast<T*>(*GetManagedRecordField(self));
}

void CheckKeyIndex(AnimationCurve& curve, int index)
{
    // Valid indices run from 0 to count minus 1. With 3 keys, both -1 and 3 raise, and an empty
    // curve rejects every index. The message argument is an empty string, so the exception carries
    // no text.
    if (index < 0 || index >= curve.GetKeyCount())
        RaiseIndexOutOfRangeException("%s", "");
}

// --- Animation.

int Animation_GetStateCount(MonoObject* self)
{
    return ScriptingSelf<Animation>(self).GetStateCount();
}

MonoObject* Animation_GetStateAtIndex(MonoObject* self, int index)
{
    // Resolved before the bounds check, so the count and the later lookup come from the same
    // Animation.
    Animation& animation = ScriptingSelf<Animation>(self);
    const int count = animation.GetStateCount();
    // The bounds check comes before the class cache lookup. An out-of-range index therefore raises
    // even when the managed AnimationState class is not loaded.
    if (index < 0 || index >= count)
        RaiseQuarnException("%s", "Animation State out of bounds!");
    const ScriptClassCache* classes = GetScriptClassCacheIfLoaded();
    // Without the cached managed class no twin can be built, so the script gets null rather than
    // an exception.
    if (classes == nullptr || classes->animationState == nullptr)
        return nullptr;
    AnimationState* state = animation.GetAnimationStates()[(size_t)index];
    // The state's own handle slot is passed so that the managed object is tied to that state
    // record, not to the Animation that owns it.
    return GetOrCreateManagedTwin(state->GetWrapperHandleSlot(), classes->animationState, state);
}

// Plays the named state (the default clip for null) alone in its layer, or all others stopped.
bool Animation_Play(MonoObject* self, MonoString* name, int mode)
{
    Animation& animation = ScriptingSelf<Animation>(self);
    // A null name falls through to the default clip, and the result of PlayDefault is returned as
    // is.
    if (name == nullptr)
        return animation.PlayDefault(mode);
    AnimationState* state = animation.FindStateByName(MonoStringToStd(name));
    // An unknown name reports false and leaves playback untouched.
    if (state == nullptr)
        return false;
    animation.Play(*state, mode);
    // Play gives no result here, so every found state reports true.
    return true;
}

void Animation_CrossFade(MonoObject* self, MonoString* name, float fadeLength, int mode)
{
    Animation& animation = ScriptingSelf<Animation>(self);
    // Unlike Play there is no default clip here. A null or unknown name does nothing, and the
    // script gets no result either way.
    if (name == nullptr)
        return;
    if (AnimationState* state = animation.FindStateByName(MonoStringToStd(name)))
        animation.CrossFade(*state, fadeLength, mode, true);
}

void Animation_Stop(MonoObject* self)
{
    ScriptingSelf<Animation>(self).StopAll();
}

bool Animation_get_isPlaying(MonoObject* self)
{
    return ScriptingSelf<Animation>(self).IsPlaying();
}

// --- AnimationState.

MonoString* AnimationState_get_name(MonoObject* self)
{
    // Each call builds a new managed string from the state's name.
    return CreateMonoStringFromStd(TwinRecord<AnimationState>(self).GetName());
}
bool AnimationState_get_enabled(MonoObject* self) { return TwinRecord<AnimationState>(self).IsEnabled(); }
void AnimationState_set_enabled(MonoObject* self, bool value) { TwinRecord<AnimationState>(self).SetEnabled(value); }
float AnimationState_get_weight(MonoObject* self) { return TwinRecord<AnimationState>(self).GetWeight(); }
void AnimationState_set_weight(MonoObject* self, float value) { TwinRecord<AnimationState>(self).SetWeight(value); }
// The cast narrows whatever GetTime returns to the float the managed property uses.
float AnimationState_get_time(MonoObject* self) { return (float)TwinRecord<AnimationState>(self).GetTime(); }
void AnimationState_set_time(MonoObject* self, float value) { TwinRecord<AnimationState>(self).SetTime(value); }
float AnimationState_get_length(MonoObject* self) { return TwinRecord<AnimationState>(self).GetLength(); }

// --- AnimationCurve.

void ReleaseCurve(void* record)
{
    // Runs on the main thread from the release queue. It deletes through the same type that Init
    // allocated.
    delete static_cast<AnimationCurve*>(record);
}

void AnimationCurve_SetKeys(MonoObject* self, MonoArray* keys)
{
    // Resolving the record first means a dead twin raises before anything else is done.
    AnimationCurve& curve = TwinRecord<AnimationCurve>(self);
    const Keyframe* first = keys ? GetScriptArrayStart<Keyframe>(keys) : nullptr;
    const size_t count = GetScriptArrayLength(keys);
    // Keys from the managed array may arrive in any time order. They are sorted after the
    // assignment, and the cache is dropped after each change so evaluation never uses results from
    // the previous key set.
    curve.AssignKeys(first, first + count);
    curve.InvalidateCache();
    curve.Sort();
    curve.InvalidateCache();
}

void AnimationCurve_Init(MonoObject* self, MonoArray* keys)
{
    *GetManagedRecordField(self) = new AnimationCurve();
    // A null array leaves an empty curve with no keys.
    if (keys != nullptr)
        AnimationCurve_SetKeys(self, keys);
}

// Called by the finalizer thread: the curve is freed on the main thread.
void AnimationCurve_Cleanup(MonoObject* self)
{
    // The field is cleared before the release is queued. Any later native call on this object then
    // raises through TwinRecord. A second cleanup, or one after an Init that never ran, finds null
    // and queues nothing.
    void** field = GetManagedRecordField(self);
    void* record = *field;
    *field = nullptr;
    if (record)
        EnqueueMainThreadRelease(&ReleaseCurve, record);
}

MonoArray* AnimationCurve_GetKeys(MonoObject* self)
{
    AnimationCurve& curve = TwinRecord<AnimationCurve>(self);
    const ScriptClassCache* classes = GetScriptClassCacheIfLoaded();
    // If the class cache is not loaded, a null element class is passed along with the keys.
    return CreateScriptArrayFromBuffer(curve.GetKeys(), (size_t)curve.GetKeyCount(), classes ? classes->keyframe : nullptr);
}

int AnimationCurve_get_length(MonoObject* self)
{
    return TwinRecord<AnimationCurve>(self).GetKeyCount();
}

Keyframe AnimationCurve_GetKey_Internal(MonoObject* self, int index)
{
    AnimationCurve& curve = TwinRecord<AnimationCurve>(self);
    // Checked first, so the read below never sees an out-of-range index.
    CheckKeyIndex(curve, index);
    return curve.GetKey(index);
}

int AnimationCurve_AddKey_Internal(MonoObject* self, Keyframe* key)
{
    // The key arrives by pointer from managed code, and AddKey's result goes back unchanged.
    return TwinRecord<AnimationCurve>(self).AddKey(*key);
}

int AnimationCurve_AddKey(MonoObject* self, float time, float value)
{
    return TwinRecord<AnimationCurve>(self).AddKeySmoothed(time, value);
}

int AnimationCurve_MoveKey(MonoObject* self, int index, Keyframe* key)
{
    AnimationCurve& curve = TwinRecord<AnimationCurve>(self);
    CheckKeyIndex(curve, index);
    // The index is checked before the move, and MoveKey's result is returned to the script.
    return curve.MoveKey(index, *key);
}

void AnimationCurve_RemoveKey(MonoObject* self, int index)
{
    AnimationCurve& curve = TwinRecord<AnimationCurve>(self);
    CheckKeyIndex(curve, index);
    curve.RemoveKey(index);
}

void AnimationCurve_SmoothTangents(MonoObject* self, int index, float weight)
{
    AnimationCurve& curve = TwinRecord<AnimationCurve>(self);
    // Smoothing needs an existing key, so the same range rule as Get, Move and Remove applies.
    CheckKeyIndex(curve, index);
    curve.SmoothTangents(index, weight);
}

float AnimationCurve_Evaluate(MonoObject* self, float time)
{
    return TwinRecord<AnimationCurve>(self).Evaluate(time);
}

int AnimationCurve_get_preWrapMode(MonoObject* self) { return TwinRecord<AnimationCurve>(self).GetPreInfinity(); }
void AnimationCurve_set_preWrapMode(MonoObject* self, int mode) { TwinRecord<AnimationCurve>(self).SetPreInfinity(mode); }
int AnimationCurve_get_postWrapMode(MonoObject* self) { return TwinRecord<AnimationCurve>(self).GetPostInfinity(); }
void AnimationCurve_set_postWrapMode(MonoObject* self, int mode) { TwinRecord<AnimationCurve>(self).SetPostInfinity(mode); }

// --- AnimationEvent.

void ReleaseEvent(void* record)
{
    delete static_cast<AnimationEvent*>(record);
}

void AnimationEvent_Create(MonoObject* self)
{
    *GetManagedRecordField(self) = new AnimationEvent();
}

// Finalizer thread. Events handed to handlers during a dispatch have their field cleared after the
// call, so only records made by "Create" reach this.
void AnimationEvent_Destroy(MonoObject* self)
{
    // Same order as curve cleanup. The field is cleared first so later calls raise, and a null
    // field queues nothing.
    void** field = GetManagedRecordField(self);
    void* record = *field;
    *field = nullptr;
    if (record)
        EnqueueMainThreadRelease(&ReleaseEvent, record);
}

MonoString* AnimationEvent_get_stringParameter(MonoObject* self)
{
    return CreateMonoStringFromStd(TwinRecord<AnimationEvent>(self).data);
}
void AnimationEvent_set_stringParameter(MonoObject* self, MonoString* value)
{
    AnimationEvent& event = TwinRecord<AnimationEvent>(self);
    // A null managed string is stored as an empty string, so the getter later returns an empty
    // string, not null.
    event.data = value ? MonoStringToStd(value) : std::string();
}
float AnimationEvent_get_floatParameter(MonoObject* self) { return TwinRecord<AnimationEvent>(self).floatParameter; }
void AnimationEvent_set_floatParameter(MonoObject* self, float value) { TwinRecord<AnimationEvent>(self).floatParameter = value; }
int AnimationEvent_get_intParameter(MonoObject* self) { return TwinRecord<AnimationEvent>(self).intParameter; }
void AnimationEvent_set_intParameter(MonoObject* self, int value) { TwinRecord<AnimationEvent>(self).intParameter = value; }
float AnimationEvent_get_time(MonoObject* self) { return TwinRecord<AnimationEvent>(self).time; }
void AnimationEvent_set_time(MonoObject* self, float value) { TwinRecord<AnimationEvent>(self).time = value; }
MonoString* AnimationEvent_get_functionName(MonoObject* self)
{
    return CreateMonoStringFromStd(TwinRecord<AnimationEvent>(self).functionName);
}
void AnimationEvent_set_functionName(MonoObject* self, MonoString* value)
{
    AnimationEvent& event = TwinRecord<AnimationEvent>(self);
    event.functionName = value ? MonoStringToStd(value) : std::string();
}
// The state firing the event, during its call only.
MonoObject* AnimationEvent_get_animationState(MonoObject* self)
{
    AnimationEvent& event = TwinRecord<AnimationEvent>(self);
    const ScriptClassCache* classes = GetScriptClassCacheIfLoaded();
    // The firing state is null outside a dispatch, and a missing class cache also yields null
    // rather than an exception.
    if (event.firingState == nullptr || classes == nullptr || classes->animationState == nullptr)
        return nullptr;
    return GetOrCreateManagedTwin(event.firingState->GetWrapperHandleSlot(), classes->animationState, event.firingState);
}
} // namespace

// The macro relies on a parameter named list being in scope in each export function.
#define ADD(klass, name, function) list.Add(klass, name, &function)

void ExportAnimationBindings(InternalCallList& list)
{
    ADD("Animation", "GetStateCount", Animation_GetStateCount);
    ADD("Animation", "GetStateAtIndex", Animation_GetStateAtIndex);
    // The managed names differ from the native ones here: Internal_Play and Internal_CrossFade
    // bind to the plain natives.
    ADD("Animation", "Internal_Play", Animation_Play);
    ADD("Animation", "Internal_CrossFade", Animation_CrossFade);
    ADD("Animation", "Stop", Animation_Stop);
    ADD("Animation", "get_isPlaying", Animation_get_isPlaying);

    ADD("AnimationState", "get_name", AnimationState_get_name);
    ADD("AnimationState", "get_enabled", AnimationState_get_enabled);
    ADD("AnimationState", "set_enabled", AnimationState_set_enabled);
    ADD("AnimationState", "get_weight", AnimationState_get_weight);
    ADD("AnimationState", "set_weight", AnimationState_set_weight);
    ADD("AnimationState", "get_time", AnimationState_get_time);
    ADD("AnimationState", "set_time", AnimationState_set_time);
    ADD("AnimationState", "get_length", AnimationState_get_length);
}

void ExportAnimationCurveBindings(InternalCallList& list)
{
    ADD("AnimationCurve", "Init", AnimationCurve_Init);
    ADD("AnimationCurve", "Cleanup", AnimationCurve_Cleanup);
    ADD("AnimationCurve", "SetKeys", AnimationCurve_SetKeys);
    ADD("AnimationCurve", "GetKeys", AnimationCurve_GetKeys);
    ADD("AnimationCurve", "get_length", AnimationCurve_get_length);
    ADD("AnimationCurve", "GetKey_Internal", AnimationCurve_GetKey_Internal);
    // The INTERNAL_CALL_ names are the two natives that take their Keyframe by pointer.
    ADD("AnimationCurve", "INTERNAL_CALL_AddKey_Internal", AnimationCurve_AddKey_Internal);
    ADD("AnimationCurve", "AddKey", AnimationCurve_AddKey);
    ADD("AnimationCurve", "INTERNAL_CALL_MoveKey", AnimationCurve_MoveKey);
    ADD("AnimationCurve", "RemoveKey", AnimationCurve_RemoveKey);
    ADD("AnimationCurve", "SmoothTangents", AnimationCurve_SmoothTangents);
    ADD("AnimationCurve", "Evaluate", AnimationCurve_Evaluate);
    ADD("AnimationCurve", "get_preWrapMode", AnimationCurve_get_preWrapMode);
    ADD("AnimationCurve", "set_preWrapMode", AnimationCurve_set_preWrapMode);
    ADD("AnimationCurve", "get_postWrapMode", AnimationCurve_get_postWrapMode);
    ADD("AnimationCurve", "set_postWrapMode", AnimationCurve_set_postWrapMode);
}

void ExportAnimationEventBindings(InternalCallList& list)
{
    ADD("AnimationEvent", "Create", AnimationEvent_Create);
    ADD("AnimationEvent", "Destroy", AnimationEvent_Destroy);
    ADD("AnimationEvent", "get_stringParameter", AnimationEvent_get_stringParameter);
    ADD("AnimationEvent", "set_stringParameter", AnimationEvent_set_stringParameter);
    ADD("AnimationEvent", "get_floatParameter", AnimationEvent_get_floatParameter);
    ADD("AnimationEvent", "set_floatParameter", AnimationEvent_set_floatParameter);
    ADD("AnimationEvent", "get_intParameter", AnimationEvent_get_intParameter);
    ADD("AnimationEvent", "set_intParameter", AnimationEvent_set_intParameter);
    ADD("AnimationEvent", "get_time", AnimationEvent_get_time);
    ADD("AnimationEvent", "set_time", AnimationEvent_set_time);
    ADD("AnimationEvent", "get_functionName", AnimationEvent_get_functionName);
    ADD("AnimationEvent", "set_functionName", AnimationEvent_set_functionName);
    ADD("AnimationEvent", "get_animationState", AnimationEvent_get_animationState);
}
