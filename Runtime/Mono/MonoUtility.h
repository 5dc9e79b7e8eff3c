#pragma once
// The bridge between engine objects and their managed wrappers, managed strings, and calling
// managed code from native code with every managed exception caught and logged.
#include <string>
#include <vector>

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/BaseClasses/ScriptingHost.h"

class Object;
typedef int ClassID;

// --- Wrapper link.
// The link fields sit right after the managed object header of every QuarnEngine.Object.
inline ManagedObjectLink* GetManagedObjectLink(MonoObject* wrapper)
{
    return reinterpret_cast<ManagedObjectLink*>(reinterpret_cast<char*>(wrapper) + sizeof(MonoObject));
}
inline Object* GetCachedNativeObject(MonoObject* wrapper)
{
    return wrapper ? GetManagedObjectLink(wrapper)->cachedPtr : nullptr;
}
inline int GetWrapperInstanceID(MonoObject* wrapper)
{
    return wrapper ? GetManagedObjectLink(wrapper)->instanceID : 0;
}
// Managed handles of native records (coroutines, asynchronous operations, curves, ...) keep the
// record's address as their first field, right after the object header.
inline void** GetManagedRecordField(MonoObject* handle)
{
    return reinterpret_cast<void**>(reinterpret_cast<char*>(handle) + sizeof(MonoObject));
}

// The object's live wrapper, creating and attaching one when it has none; null for null, for a
// script component (its wrapper is its script instance) and for a class without a wrapper class.
MonoObject* GetOrCreateManagedWrapper(Object* object);
// Links the new wrapper to the object under the object-table lock; returns the wrapper to use,
// which is an earlier one when another thread attached first.
MonoObject* AttachManagedWrapper(MonoObject* wrapper, Object* object);
// The object's wrapper while it is still alive (its weak handle's target); null otherwise.
MonoObject* GetLiveManagedWrapper(Object* object);
MonoObject* PPtrToManagedWrapper(int instanceID);
MonoObject* InstanceIDToManagedWrapper(int instanceID, bool threaded);

// Threads other than the main thread must be known to the runtime before they touch managed
// objects. Cheap after the first call on a thread.
void AttachCurrentThreadToScriptRuntime();
// A thread that attached must detach before it ends.
void DetachCurrentThreadFromScriptRuntime();

// --- Class-ID tables, published by the manager so that wrapper creation needs no lookup.
void PublishClassIDTables(const std::vector<MonoClass*>* classes, const std::vector<MonoVTable*>* vtables);
// A new object of the class ID's wrapper class, constructor not run; null without one.
MonoObject* InstantiateWrapperForClassID(ClassID classID);
// Plain allocation in the current domain, constructor not run; null for a null class.
MonoObject* CreateManagedObject(MonoClass* klass);

// --- Classes and types.
MonoClass* ReflectionTypeToClass(MonoObject* systemType);
std::string MonoClassNameToStd(MonoClass* klass);
ClassID ClassIDFromScriptClass(MonoClass* klass);
bool IsEngineNativeClass(MonoClass* klass);
bool IsManagedTrue(MonoObject* object);
// The element storage and the count of a List<T> instance class (found by name); null for any
// other class.
MonoClassField* GetListItemsField(MonoClass* listClass);
MonoClassField* GetListSizeField(MonoClass* listClass);

// --- Strings.
// Invalid UTF-8 gives the empty managed string, never null.
MonoString* CreateMonoString(const char* utf8);
MonoString* CreateMonoStringFromStd(const std::string& text);
// Null gives the empty string.
std::string MonoStringToStd(MonoString* string);

// --- Invocation.
typedef void* (*CompiledMethodEntry)(MonoObject* instance, MonoException** exception);
// Direct calls go through a compiled entry of the method instead of the runtime's invoke. The
// entries are for instance methods without parameters (the per-frame script messages); callers
// cache them per method.
void SetDirectCompiledCallsEnabled(bool enabled);
bool GetDirectCompiledCallsEnabled();
CompiledMethodEntry GetCompiledMethodPointer(MonoDomain* domain, MonoMethod* method);
MonoObject* InvokeMethodDirect(MonoMethod* method, CompiledMethodEntry entry, MonoObject* instance, MonoException** exception);
bool InvokeBoolMethodDirect(MonoMethod* method, CompiledMethodEntry entry, MonoObject* instance, MonoException** exception);

void InvokeDefaultConstructor(MonoObject* object, MonoObject** exception);
void InvokeDefaultConstructorLogged(MonoObject* object);

// Calls method on instance (or statically) with at most one argument, converting through the
// managed reflection helpers when the argument's type does not match. Null on any failure;
// failures and managed exceptions are logged with the context object.
MonoObject* InvokeScriptMethod(MonoClass* klass, MonoObject* instance, MonoMethod* method,
                               MonoObject* argument, Object* context);
MonoObject* InvokeScriptMethodByName(MonoObject* instance, const char* methodName, MonoObject* argument, Object* context);
MonoMethod* FindScriptMethodByName(MonoClass* klass, const char* name);

MonoObject* CallStaticMonoMethodEx(MonoMethod* method, void** arguments, MonoObject** exception);
MonoObject* CallStaticMonoMethod(MonoMethod* method, void** arguments);

// --- Exceptions.
void LogManagedException(MonoObject* exception, int contextInstanceID = 0, const char* prefix = "");
std::string PostprocessStackTraceText(MonoString* rawStackTrace);
// The file and line of the first script frame of a processed trace; line -1 when none.
void FindScriptStackFrameLocation(const std::string& processedTrace, std::string& file, int& line);
bool IsProjectScriptPath(const std::string& path);
