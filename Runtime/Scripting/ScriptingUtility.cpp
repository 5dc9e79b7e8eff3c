/*
 * Turns managed wrappers back into engine objects and builds managed arrays from native buffers or
 * object lists. It also keeps the managed twins of native records, each reached through a weak
 * handle stored in the record.
 */
#include "Runtime/Scripting/ScriptingUtility.h"

#include <cstring>

#include "Runtime/Mono/MonoManager.h"

Object* CastToObject(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(CLASS_Object) ? object : nullptr;
}

Object* ObjectFromScriptingWrapper(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    // A cached pointer is returned without any class test. Only the instance-ID fallback goes
    // through CastToObject.
    ManagedObjectLink* link = GetManagedObjectLink(wrapper);
    if (link->cachedPtr != nullptr)
        return link->cachedPtr;
    return CastToObject(DereferenceInstanceID(link->instanceID));
}

Object* ObjectFromScriptingWrapperOfClass(MonoObject* wrapper, ClassID classID)
{
    Object* object = ObjectFromScriptingWrapper(wrapper);
    if (object == nullptr)
        return nullptr;
    // CLASS_Object accepts any engine object.
    if (classID != CLASS_Object && !object->IsDerivedFrom(classID))
        return nullptr;
    return object;
}

MonoArray* CreateScriptArray(size_t count, MonoClass* elementClass)
{
    return mono_array_new(mono_domain_get(), elementClass, (uintptr_t)count);
}

MonoArray* CreateScriptArrayFromBuffer(const void* buffer, size_t count, MonoClass* elementClass)
{
    // A null buffer forces an empty array, so memcpy never reads from it.
    if (buffer == nullptr)
        count = 0;
    MonoArray* array = CreateScriptArray(count, elementClass);
    if (count != 0)
    {
        // The element size comes from the array's class, not from the caller: ten 12-byte elements
        // copy 120 bytes, so the buffer must hold elements in that managed layout.
        int elementSize = mono_array_element_size(mono_object_get_class(reinterpret_cast<MonoObject*>(array)));
        memcpy(mono_array_addr_with_size(array, elementSize, 0), buffer, count * (size_t)elementSize);
    }
    return array;
}

MonoArray* CreateScriptArrayOfObjects(const std::vector<Object*>& objects, ClassID classID)
{
    MonoManager* manager = GetMonoManagerIfExists();
    MonoClass* klass = manager ? manager->GetClassForClassID(classID) : nullptr;
    // Falls back to the runtime's object class when there is no manager or the class ID has no
    // wrapper class.
    if (klass == nullptr)
        klass = mono_get_object_class();
    MonoArray* array = mono_array_new(mono_domain_get(), klass, (uintptr_t)objects.size());
    for (size_t i = 0; i < objects.size(); i++)
        mono_array_setref(array, i, GetOrCreateManagedWrapper(objects[i]));
    return array;
}

MonoObject* GetOrCreateManagedTwin(uint32_t* weakHandleSlot, MonoClass* klass, void* nativeRecord)
{
    // A slot whose target has been collected is freed and zeroed before a new twin is made.
    if (*weakHandleSlot != 0)
    {
        if (MonoObject* live = mono_gchandle_get_target(*weakHandleSlot))
            return live;
        mono_gchandle_free(*weakHandleSlot);
        *weakHandleSlot = 0;
    }
    MonoObject* twin = CreateManagedObject(klass);
    // On failure the slot stays 0, so the next call tries to create the twin again.
    if (twin == nullptr)
        return nullptr;
    *GetManagedRecordField(twin) = nativeRecord;
    *weakHandleSlot = mono_gchandle_new_weakref(twin, true);
    // The weak handle tracks resurrection, so it still reaches the twin while its finalizer runs.
    return twin;
}
