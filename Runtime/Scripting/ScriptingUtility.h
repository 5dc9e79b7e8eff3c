#pragma once
// Unwrapping managed references into engine objects for internal calls.
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/MonoScriptingRuntime.h"
#include "Runtime/Mono/MonoUtility.h"

// The pointer as an engine object: itself when it is one (its class derives from Object), else null.
Object* CastToObject(Object* object);

// The engine object of a wrapper, whatever its class: null for a null wrapper; the linked object;
// else the object its instance ID names (loaded when persistent and not loaded yet).
Object* ObjectFromScriptingWrapper(MonoObject* wrapper);

// The same, accepted only when the object is of the class or derived from it. The linked object
// is tested too: a wrapper of another engine class passed where this class is expected gives null.
Object* ObjectFromScriptingWrapperOfClass(MonoObject* wrapper, ClassID classID);

template<class T>
T* ObjectFromScriptingWrapper(MonoObject* wrapper)
{
    return static_cast<T*>(ObjectFromScriptingWrapperOfClass(wrapper, T::GetClassIDStatic()));
}

// The receiver of an instance internal call; a missing or destroyed receiver, or an unlinked one
// whose object is of another class, raises System.NullReferenceException with an empty message and
// does not return.
template<class T>
T& ScriptingSelf(MonoObject* self)
{
    // A receiver's managed class is the class of the call or derived from it, and a wrapper is
    // made for its object's class, so a linked receiver needs no class test (the hot path of every
    // instance call).
    if (self != nullptr)
        if (Object* linked = GetManagedObjectLink(self)->cachedPtr)
            return *static_cast<T*>(linked);
    T* object = ObjectFromScriptingWrapper<T>(self);
    if (object == nullptr)
        RaiseNullExceptionObject();
    return *object;
}

// Identity operations read the instance ID straight from the link (0 for null).
inline InstanceID InstanceIDFromScriptingWrapper(MonoObject* wrapper) { return GetWrapperInstanceID(wrapper); }

// --- Arrays.
// A managed array of count value-type elements copied from buffer (an empty array for a null
// buffer); the element layout must be the managed one (see the shared layout checks).
MonoArray* CreateScriptArrayFromBuffer(const void* buffer, size_t count, MonoClass* elementClass);
// A zeroed managed array of count elements, for callers that fill it in place (large pixel
// arrays: no native copy is built first).
MonoArray* CreateScriptArray(size_t count, MonoClass* elementClass);
// The wrappers of the objects, typed as the class ID's wrapper class.
MonoArray* CreateScriptArrayOfObjects(const std::vector<Object*>& objects, ClassID classID);
inline size_t GetScriptArrayLength(MonoArray* array) { return array ? mono_array_length(array) : 0; }
template<class T>
T* GetScriptArrayStart(MonoArray* array)
{
    return reinterpret_cast<T*>(mono_array_addr_with_size(array, sizeof(T), 0));
}

// --- Managed twins of native records (curves, styles, downloads, ...).
// The record's live managed object, or a new one (constructor not run) whose first field holds
// the record's address; the record keeps only a weak handle to it in *weakHandleSlot.
MonoObject* GetOrCreateManagedTwin(uint32_t* weakHandleSlot, MonoClass* klass, void* nativeRecord);
// The record address a twin holds (null once disposed).
inline void* GetManagedTwinRecord(MonoObject* twin)
{
    return twin ? *GetManagedRecordField(twin) : nullptr;
}
