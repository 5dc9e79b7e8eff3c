/*
 * Connects engine objects to the embedded script runtime: it finds or creates the managed wrapper
 * of a native object, converts strings both ways, calls managed methods and logs the exceptions
 * they raise. Some process-wide state is set from outside and only read here: the class-ID vtable
 * table from PublishClassIDTables, the script class cache from SetScriptClassCache, and the
 * direct-call switch; each thread also remembers whether it was attached to the root domain. A
 * wrapper is found through the object's weak GC handle, and is otherwise created from its class's
 * vtable and linked under the object table lock. A managed exception from a call ends in
 * LogManagedException, which uses cached managed helpers for message, trace and source location.
 */
#include "Runtime/Mono/MonoUtility.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/MonoScriptingRuntime.h"
#include "Runtime/Mono/ScriptClassCache.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Borrowed pointers indexed by ClassID; the vectors belong to whoever called PublishClassIDTables
// and must outlive every wrapper created from them. Null until published.
const std::vector<MonoClass*>* gClassTable = nullptr;
const std::vector<MonoVTable*>* gVTableTable = nullptr;
// Off by default; while it is off GetCompiledMethodPointer returns null, so every call goes
// through the runtime's invoke.
bool gDirectCompiledCalls = false;
// Per thread, so each thread attaches once and later calls return at once.
thread_local bool tThreadAttached = false;
// Null until SetScriptClassCache runs; every reader here checks for null and falls back to plainer
// behaviour.
const ScriptClassCache* gClassCache = nullptr;

std::string CurrentDirectory()
{
    // When getcwd fails (for instance on a longer path) the result is empty, and
    // IsProjectScriptPath then skips its prefix test.
    char buffer[4096];
    if (getcwd(buffer, sizeof(buffer)) == nullptr)
        return std::string();
    return buffer;
}
} // namespace

const ScriptClassCache* GetScriptClassCacheIfLoaded() { return gClassCache; }
void SetScriptClassCache(const ScriptClassCache* cache) { gClassCache = cache; }

// --- Class-ID tables and allocation.

void PublishClassIDTables(const std::vector<MonoClass*>* classes, const std::vector<MonoVTable*>* vtables)
{
    // Only the pointers are stored; a later call replaces both tables at once.
    gClassTable = classes;
    gVTableTable = vtables;
}

// Internal calls run in the runtime's "blocking" thread state, and this allocation makes no state
// switch of its own: a collection it set off there would abort the process while stopping the world.
// So it runs in the running state. The runtime copies the stack from the marker down when it
// switches, so the marker's frame carries no sanitizer redzones.
__attribute__((noinline, no_sanitize_address)) static MonoObject* NewObjectInRunningState(MonoVTable* vtable)
{
    void* marker = nullptr;
    // Enter and exit must pair with the same marker; the cookie from enter is handed back to exit.
    void* cookie = mono_threads_enter_gc_unsafe_region(&marker);
    MonoObject* object = mono_object_new_specific(vtable);
    mono_threads_exit_gc_unsafe_region(cookie, &marker);
    return object;
}

MonoObject* InstantiateWrapperForClassID(ClassID classID)
{
    const std::vector<MonoVTable*>* vtables = gVTableTable;
    // A negative or out-of-range class ID, or tables not yet published, yields null, which callers
    // treat as no wrapper.
    if (vtables == nullptr || classID < 0 || (size_t)classID >= vtables->size())
        return nullptr;
    MonoVTable* vtable = (*vtables)[classID];
    // A null slot is a class ID with no vtable to allocate from.
    if (vtable == nullptr)
        return nullptr;
    return NewObjectInRunningState(vtable);
}

MonoObject* CreateManagedObject(MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    // Allocates in the current domain without running a constructor and without the running-state
    // switch used for class-ID wrappers; InvokeDefaultConstructor runs the constructor separately.
    return mono_object_new(mono_domain_get(), klass);
}

void AttachCurrentThreadToScriptRuntime()
{
    // The flag is set only after a successful attach, so a call made before the root domain exists
    // leaves it false and a later call tries again.
    if (tThreadAttached)
        return;
    MonoDomain* domain = GetScriptRootDomain();
    if (domain == nullptr)
        return;
    mono_thread_attach(domain);
    tThreadAttached = true;
}

void DetachCurrentThreadFromScriptRuntime()
{
    if (!tThreadAttached)
        return;
    // Only a thread attached through AttachCurrentThreadToScriptRuntime is detached; other threads
    // are left alone.
    mono_thread_detach(mono_thread_current());
    tThreadAttached = false;
}

// --- Wrappers.

MonoObject* GetLiveManagedWrapper(Object* object)
{
    if (object == nullptr)
        return nullptr;
    uint32_t handle = object->GetGCHandle();
    // A handle of 0 is taken to mean no wrapper is linked.
    if (handle == 0)
        return nullptr;
    // The cached pointer may name a wrapper the collector has already freed; the weak handle
    // knows whether it is still alive.
    return mono_gchandle_get_target(handle);
}

MonoObject* AttachManagedWrapper(MonoObject* wrapper, Object* object)
{
    // The lock covers both the lookup and the link writes, so two threads wrapping one object
    // agree on one wrapper: the second finds the first's wrapper, gets it back and its own fresh
    // one is dropped.
    ObjectTableLock lock;
    if (MonoObject* existing = GetLiveManagedWrapper(object))
        return existing;
    // Writes the instance ID and object pointer into the wrapper's fields right after the object
    // header, the offsets CheckManagedObjectLinkLayout verifies.
    ManagedObjectLink* link = GetManagedObjectLink(wrapper);
    link->instanceID = object->GetInstanceID();
    link->cachedPtr = object;
    object->SetManagedWrapper(wrapper);
    return wrapper;
}

namespace
{
// Scene game objects and their components are what scripts reach for every frame (transform,
// GetComponent, gameObject). They hold their wrapper strongly until they are destroyed, so the
// accessors return the cached pointer. Assets keep weak wrappers: unloading unused assets relies
// on scripts being the only ones holding them.
bool HoldsWrapperStrongly(const Object& object)
{
    // Persistent objects are always held weakly, whatever their class.
    if (object.IsPersistent())
        return false;
    return object.GetClassID() == CLASS_GameObject || object.IsDerivedFrom(CLASS_Component);
}
} // namespace

MonoObject* GetOrCreateManagedWrapper(Object* object)
{
    if (object == nullptr)
        return nullptr;
    // A strongly held wrapper is returned without taking the lock or attaching the thread.
    if (MonoObject* held = object->GetStronglyHeldScriptingObject())
        return held;
    // The rest uses the runtime from whatever thread called, so that thread is attached first.
    AttachCurrentThreadToScriptRuntime();
    MonoObject* wrapper = nullptr;
    {
        ObjectTableLock lock;
        // The lock is dropped before allocating; AttachManagedWrapper looks again under the lock,
        // so a wrapper another thread linked in between wins.
        wrapper = GetLiveManagedWrapper(object);
    }
    // A script component's wrapper is its script instance, created with the component.
    if (wrapper == nullptr && object->GetClassID() == CLASS_MonoBehaviour)
        return nullptr;
    if (wrapper == nullptr)
    {
        wrapper = InstantiateWrapperForClassID(object->GetClassID());
        if (wrapper == nullptr)
            return nullptr;
        // May return a different wrapper than the one just allocated (see AttachManagedWrapper).
        wrapper = AttachManagedWrapper(wrapper, object);
    }
    // Also taken back after a collection that checked which wrappers scripts still hold.
    if (HoldsWrapperStrongly(*object))
    {
        ObjectTableLock lock;
        // Made strong under the object table lock, the same lock that guards the wrapper link.
        object->MakeScriptingObjectStrong();
    }
    return wrapper;
}

MonoObject* PPtrToManagedWrapper(int instanceID)
{
    // Instance ID 0 is the null reference.
    if (instanceID == 0)
        return nullptr;
    return GetOrCreateManagedWrapper(DereferenceInstanceID(instanceID));
}

MonoObject* InstanceIDToManagedWrapper(int instanceID, bool threaded)
{
    if (!threaded)
        return PPtrToManagedWrapper(instanceID);
    if (instanceID == 0)
        return nullptr;
    // The threaded path looks the object up under the lock and, if it is not in memory, asks the
    // persistent store to read it on the loading thread; with no store the object stays null and
    // the result is null.
    Object* object = LookupObjectByInstanceIDLocked(instanceID);
    if (object == nullptr)
    {
        PersistentStoreInterface* store = GetPersistentStore();
        object = store ? store->ReadObjectOnLoadingThread(instanceID) : nullptr;
    }
    return GetOrCreateManagedWrapper(object);
}

// --- Classes and types.

MonoClass* ReflectionTypeToClass(MonoObject* systemType)
{
    if (systemType == nullptr)
        return nullptr;
    // A type object the runtime cannot resolve gives a null class.
    MonoType* type = mono_reflection_type_get_type(reinterpret_cast<MonoReflectionType*>(systemType));
    return type ? mono_class_from_mono_type(type) : nullptr;
}

std::string MonoClassNameToStd(MonoClass* klass)
{
    // A null class gives an empty name.
    return klass ? mono_class_get_name(klass) : "";
}

ClassID ClassIDFromScriptClass(MonoClass* klass)
{
    // Walks from the class up through its parents and returns the first engine-namespace class
    // whose name has a class ID: a user class derived from ScriptableObject skips itself, then
    // maps through the renaming below to MonoBehaviour's ID. -1 when no ancestor maps.
    for (MonoClass* k = klass; k != nullptr; k = mono_class_get_parent(k))
    {
        if (strcmp(mono_class_get_namespace(k), "QuarnEngine") != 0)
            continue;
        const char* name = mono_class_get_name(k);
        // Scriptable objects live in the engine as script components.
        if (strcmp(name, "ScriptableObject") == 0)
            name = "MonoBehaviour";
        ClassID id = ClassIDFromName(name);
        if (id != -1)
            return id;
    }
    return -1;
}

bool IsEngineNativeClass(MonoClass* klass)
{
    // Only classes from the engine image count, less script component subclasses; without a loaded
    // class cache every engine-image class counts.
    if (klass == nullptr || GetEngineImage() == nullptr || mono_class_get_image(klass) != GetEngineImage())
        return false;
    const ScriptClassCache* cache = GetScriptClassCacheIfLoaded();
    if (cache && cache->monoBehaviour && mono_class_is_subclass_of(klass, cache->monoBehaviour, false))
        return false;
    return true;
}

bool IsManagedTrue(MonoObject* object)
{
    // Null and any object that is not a boxed bool read as false.
    if (object == nullptr || mono_object_get_class(object) != mono_get_boolean_class())
        return false;
    // A boxed System.Boolean holds one byte: a wider read takes in whatever follows it.
    return *static_cast<MonoBoolean*>(mono_object_unbox(object)) != 0;
}

namespace
{
MonoClassField* GetListField(MonoClass* listClass, const char* name)
{
    // Accepts only a constructed generic List from the core library; a user class with the same
    // name, or the open definition, gives null, and so does a list class without the named field.
    if (listClass == nullptr || mono_class_get_image(listClass) != mono_get_corlib())
        return nullptr;
    if (strcmp(mono_class_get_name(listClass), "List`1") != 0 ||
        strcmp(mono_class_get_namespace(listClass), "System.Collections.Generic") != 0)
        return nullptr;
    // Rejects the open generic definition, which has the same name and namespace as every
    // constructed list.
    if (mono_type_get_type(mono_class_get_type(listClass)) != MONO_TYPE_GENERICINST)
        return nullptr;
    return mono_class_get_field_from_name(listClass, name);
}
} // namespace

MonoClassField* GetListItemsField(MonoClass* listClass) { return GetListField(listClass, "_items"); }
MonoClassField* GetListSizeField(MonoClass* listClass) { return GetListField(listClass, "_size"); }

// --- Strings.

MonoString* CreateMonoString(const char* utf8)
{
    MonoDomain* domain = mono_domain_get();
    MonoString* result = utf8 ? mono_string_new(domain, utf8) : nullptr;
    // A null input or a failed conversion gives the empty string, so callers always receive a
    // string object.
    return result ? result : mono_string_empty(domain);
}

MonoString* CreateMonoStringFromStd(const std::string& text)
{
    // By length: a text may hold U+0000, which a C string would end at.
    MonoDomain* domain = mono_domain_get();
    MonoString* result = mono_string_new_len(domain, text.data(), (unsigned int)text.size());
    return result ? result : mono_string_empty(domain);
}

std::string MonoStringToStd(MonoString* string)
{
    if (string == nullptr)
        return std::string();
    const int length = mono_string_length(string);
    const mono_unichar2* chars = mono_string_chars(string);
    // Converted here rather than by the runtime, which ends the text at U+0000 and gives up on an
    // unpaired surrogate: the whole text is kept, and each unpaired surrogate becomes U+FFFD.
    std::string result;
    // Exact for ASCII text; other text needs more bytes and the string grows as it goes.
    result.reserve((size_t)length);
    for (int i = 0; i < length; i++)
    {
        uint32_t c = chars[i];
        // A high surrogate followed by a low one forms one code point: 0xD83D 0xDE00 gives 0x10000
        // + (0x3D << 10) + 0x200 = 0x1F600, which the last branch writes as the four bytes F0 9F
        // 98 80.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && chars[i + 1] >= 0xDC00 && chars[i + 1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(chars[i + 1]) - 0xDC00);
            i++;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        // U+0000 is written as a zero byte and stays inside the std::string.
        if (c < 0x80)
            result += (char)c;
        else if (c < 0x800)
        {
            result += (char)(0xC0 | (c >> 6));
            result += (char)(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            result += (char)(0xE0 | (c >> 12));
            result += (char)(0x80 | ((c >> 6) & 0x3F));
            result += (char)(0x80 | (c & 0x3F));
        }
        else
        {
            result += (char)(0xF0 | (c >> 18));
            result += (char)(0x80 | ((c >> 12) & 0x3F));
            result += (char)(0x80 | ((c >> 6) & 0x3F));
            result += (char)(0x80 | (c & 0x3F));
        }
    }
    return result;
}

// --- Invocation.

void SetDirectCompiledCallsEnabled(bool enabled) { gDirectCompiledCalls = enabled; }
bool GetDirectCompiledCallsEnabled() { return gDirectCompiledCalls; }

CompiledMethodEntry GetCompiledMethodPointer(MonoDomain* domain, MonoMethod* method)
{
    if (!gDirectCompiledCalls || method == nullptr)
        return nullptr;
    // A compiled entry is called as (instance, exception slot) and its result is either ignored or
    // read as a bool; any other shape goes through the runtime's invoke, which boxes what it returns
    // (a coroutine's IEnumerator, for one).
    MonoMethodSignature* signature = mono_method_signature(method);
    if (signature == nullptr || !mono_signature_is_instance(signature) || mono_signature_get_param_count(signature) != 0)
        return nullptr;
    MonoClass* owner = mono_method_get_class(method);
    if (owner == nullptr || mono_class_is_valuetype(owner))
        return nullptr;
    const int returnType = mono_type_get_type(mono_signature_get_return_type(signature));
    if (returnType != MONO_TYPE_VOID && returnType != MONO_TYPE_BOOLEAN)
        return nullptr;
    // The thunk is called as (instance, exception slot) by InvokeMethodDirect and
    // InvokeBoolMethodDirect; anything rejected above is null, and null makes those functions use
    // the runtime's invoke instead.
    return reinterpret_cast<CompiledMethodEntry>(mono_method_get_unmanaged_thunk(method));
}

MonoObject* InvokeMethodDirect(MonoMethod* method, CompiledMethodEntry entry, MonoObject* instance, MonoException** exception)
{
    if (entry)
    {
        // Any exception is left in the caller's slot; a void entry has no result to return.
        entry(instance, exception);
        return nullptr;
    }
    return mono_runtime_invoke(method, instance, nullptr, reinterpret_cast<MonoObject**>(exception));
}

bool InvokeBoolMethodDirect(MonoMethod* method, CompiledMethodEntry entry, MonoObject* instance, MonoException** exception)
{
    if (entry)
    {
        // The thunk returns the managed bool as one byte; the rest of the register is left as the
        // callee found it, so reading a wider type turns a false into a true now and then.
        typedef MonoBoolean (*BoolEntry)(MonoObject*, MonoException**);
        MonoBoolean result = reinterpret_cast<BoolEntry>(reinterpret_cast<void*>(entry))(instance, exception);
        // exception must point to a slot, since it is read here; a true result with an exception
        // set counts as false.
        return result != 0 && *exception == nullptr;
    }
    MonoObject* result = mono_runtime_invoke(method, instance, nullptr, reinterpret_cast<MonoObject**>(exception));
    if (result == nullptr || *exception != nullptr)
        return false;
    // The unbox assumes the method returns bool, the shape GetCompiledMethodPointer also requires
    // for a bool entry.
    return *static_cast<MonoBoolean*>(mono_object_unbox(result)) != 0;
}

void InvokeDefaultConstructor(MonoObject* object, MonoObject** exception)
{
    if (object == nullptr)
        return;
    // Looks only on the object's own class for a parameterless constructor; when there is none
    // nothing runs and the exception slot is left untouched.
    MonoMethod* ctor = mono_class_get_method_from_name(mono_object_get_class(object), ".ctor", 0);
    if (ctor == nullptr)
        return;
    mono_runtime_invoke(ctor, object, nullptr, exception);
}

void InvokeDefaultConstructorLogged(MonoObject* object)
{
    MonoObject* exception = nullptr;
    InvokeDefaultConstructor(object, &exception);
    // Logged with context 0 because no native object is known here.
    if (exception)
        LogManagedException(exception, 0, "");
}

MonoMethod* FindScriptMethodByName(MonoClass* klass, const char* name)
{
    // Takes the first method with this name, any parameter count, in the nearest class going up,
    // so an overload in a derived class hides every same-named method of its parents.
    for (MonoClass* k = klass; k != nullptr; k = mono_class_get_parent(k))
        if (MonoMethod* method = mono_class_get_method_from_name(k, name, -1))
            return method;
    return nullptr;
}

namespace
{
// 0 means no context object in the log entry.
int ContextID(Object* context) { return context ? context->GetInstanceID() : 0; }

// The fixed-size numeric, bool and char codes; native-sized integers are not among them and fall
// to the default case below.
bool IsPrimitiveTypeCode(int code)
{
    switch (code)
    {
    case MONO_TYPE_BOOLEAN: case MONO_TYPE_CHAR:
    case MONO_TYPE_I1: case MONO_TYPE_U1: case MONO_TYPE_I2: case MONO_TYPE_U2:
    case MONO_TYPE_I4: case MONO_TYPE_U4: case MONO_TYPE_I8: case MONO_TYPE_U8:
    case MONO_TYPE_R4: case MONO_TYPE_R8:
        return true;
    default:
        return false;
    }
}

// Whether the argument can be passed as it is; value is what goes into the argument array.
bool ArgumentMatches(MonoType* parameter, MonoObject* argument, void*& value)
{
    MonoClass* argumentClass = mono_object_get_class(argument);
    int code = mono_type_get_type(parameter);
    if (IsPrimitiveTypeCode(code))
    {
        // A primitive parameter needs a boxed argument of exactly that primitive: a boxed int for
        // a float parameter fails here and goes to the reflection helper.
        if (mono_type_get_type(mono_class_get_type(argumentClass)) != code || !mono_class_is_valuetype(argumentClass))
            return false;
        value = mono_object_unbox(argument);
        return true;
    }
    switch (code)
    {
    case MONO_TYPE_VALUETYPE:
        // A struct parameter needs exactly that struct class; nothing is converted.
        if (argumentClass != mono_class_from_mono_type(parameter))
            return false;
        value = mono_object_unbox(argument);
        return true;
    case MONO_TYPE_CLASS:
        // Interfaces are not checked, so an interface-typed parameter never matches here and goes
        // through the reflection helper.
        if (!mono_class_is_subclass_of(argumentClass, mono_class_from_mono_type(parameter), false))
            return false;
        value = argument;
        return true;
    case MONO_TYPE_SZARRAY:
    case MONO_TYPE_ARRAY:
        // Arrays are sent as they are (a hit's {volume, pitch}); without this case every such send
        // went through the reflection helper, which allocates and searches the class by name.
        if (mono_object_isinst(argument, mono_class_from_mono_type(parameter)) == nullptr)
            return false;
        value = argument;
        return true;
    case MONO_TYPE_STRING:
        if (argumentClass != mono_get_string_class())
            return false;
        value = argument;
        return true;
    case MONO_TYPE_OBJECT:
        // An object parameter takes any argument as it is.
        value = argument;
        return true;
    default:
        return false;
    }
}
} // namespace

MonoObject* InvokeScriptMethod(MonoClass* klass, MonoObject* instance, MonoMethod* method, MonoObject* argument, Object* context)
{
    if (method == nullptr)
    {
        LogMessage("Failed to call function because it was null", 0, QUARN_LOG_SOURCE, __LINE__, kLogModeError, 0);
        return nullptr;
    }
    const char* methodName = mono_method_get_name(method);
    MonoMethodSignature* signature = mono_method_signature(method);
    bool isInstance = mono_signature_is_instance(signature);
    if (isInstance)
    {
        if (instance == nullptr)
        {
            LogMessageString(Format("Failed to call function %s because the instance was null", methodName), 0,
                             QUARN_LOG_SOURCE, __LINE__, kLogModeError, ContextID(context));
            return nullptr;
        }
        // For an instance method the class comes from the instance, whatever was passed; for both
        // kinds klass is used only in messages and for the static helper.
        klass = mono_object_get_class(instance);
    }
    else
    {
        if (klass == nullptr)
        {
            LogMessageString(Format("Failed to call function %s because the class was null", methodName), 0,
                             QUARN_LOG_SOURCE, __LINE__, kLogModeError, ContextID(context));
            return nullptr;
        }
        // A static method is invoked with no instance even if one was passed.
        instance = nullptr;
    }

    int parameterCount = (int)mono_signature_get_param_count(signature);
    MonoObject* exception = nullptr;
    MonoObject* result = nullptr;
    if (parameterCount == 0)
    {
        // With no parameters any argument is ignored.
        result = mono_runtime_invoke(method, instance, nullptr, &exception);
    }
    else if (parameterCount != 1 || argument == nullptr)
    {
        // Reached with two or more parameters, or with one parameter and no argument: a
        // one-parameter method called with a null argument logs "with no parameters but the
        // function requires 1".
        std::string text = Format("Failed to call function %s of class %s\n", methodName, mono_class_get_name(klass));
        if (argument != nullptr)
            text += Format("Calling function %s with 1 parameter but the function requires %d.", methodName, parameterCount);
        else
            text += Format("Calling function %s with no parameters but the function requires %d.", methodName, parameterCount);
        LogMessageString(text, 0, QUARN_LOG_SOURCE, __LINE__, kLogModeError, ContextID(context));
        return nullptr;
    }
    else
    {
        void* iterator = nullptr;
        MonoType* parameter = mono_signature_get_params(signature, &iterator);
        void* value = nullptr;
        if (ArgumentMatches(parameter, argument, value))
        {
            void* args[] = {value};
            result = mono_runtime_invoke(method, instance, args, &exception);
        }
        else
        {
            // The reflection helpers convert the argument the way the language would.
            const ScriptClassCache* cache = GetScriptClassCacheIfLoaded();
            // The helper is chosen by whether the method is an instance method, since the two take
            // a different first argument.
            MonoMethod* helper = cache ? (isInstance ? cache->invokeMember : cache->invokeStatic) : nullptr;
            if (helper == nullptr)
            {
                LogMessageString(Format("Failed to call function %s of class %s\n", methodName, mono_class_get_name(klass)), 0,
                                 QUARN_LOG_SOURCE, __LINE__, kLogModeError, ContextID(context));
                return nullptr;
            }
            MonoString* name = CreateMonoString(methodName);
            void* args[3];
            // The instance helper receives the object itself; the static helper receives the
            // System.Type object of klass.
            args[0] = isInstance ? (void*)instance : (void*)mono_type_get_object(mono_domain_get(), mono_class_get_type(klass));
            args[1] = name;
            args[2] = argument;
            result = mono_runtime_invoke(helper, nullptr, args, &exception);
        }
    }

    if (exception)
    {
        // A thrown exception is logged and gives null, the same result as a method that returned
        // null.
        LogManagedException(exception, GetWrapperInstanceID(instance), "");
        return nullptr;
    }
    return result;
}

MonoObject* InvokeScriptMethodByName(MonoObject* instance, const char* methodName, MonoObject* argument, Object* context)
{
    if (instance == nullptr)
    {
        LogMessageString(Format("Failed to call function %s because the instance was null", methodName), 0,
                         QUARN_LOG_SOURCE, __LINE__, kLogModeError, ContextID(context));
        return nullptr;
    }
    MonoMethod* method = FindScriptMethodByName(mono_object_get_class(instance), methodName);
    // The class argument is null because the instance's own class is used.
    return InvokeScriptMethod(nullptr, instance, method, argument, context);
}

MonoObject* CallStaticMonoMethodEx(MonoMethod* method, void** arguments, MonoObject** exception)
{
    MonoObject* local = nullptr;
    // Without a caller slot a local one is used, so the call still catches exceptions; they are
    // logged either way.
    if (exception == nullptr)
        exception = &local;
    MonoObject* result = mono_runtime_invoke(method, nullptr, arguments, exception);
    if (*exception)
    {
        LogManagedException(*exception, 0, "");
        return nullptr;
    }
    return result;
}

MonoObject* CallStaticMonoMethod(MonoMethod* method, void** arguments)
{
    MonoObject* exception = nullptr;
    return CallStaticMonoMethodEx(method, arguments, &exception);
}

// --- Exceptions.

bool IsProjectScriptPath(const std::string& path)
{
    // A path under the current directory counts as a project script, and so does any relative or
    // empty path.
    std::string cwd = CurrentDirectory();
    if (!cwd.empty() && path.compare(0, cwd.size(), cwd) == 0)
        return true;
    return path.empty() || path[0] != '/';
}

void FindScriptStackFrameLocation(const std::string& trace, std::string& file, int& line)
{
    file.clear();
    line = -1;
    // Frames are read as "(at file:line"; the terminating zero is why the length is sizeof minus
    // 1.
    static const char kOpener[] = "(at ";
    bool first = true;
    size_t pos = 0;
    while ((pos = trace.find(kOpener, pos)) != std::string::npos)
    {
        size_t start = pos + sizeof(kOpener) - 1;
        pos = start;
        size_t colon = trace.find(':', start);
        // A frame without a colon ends the search and keeps whatever was found before it.
        if (colon == std::string::npos)
            break;
        std::string frameFile = trace.substr(start, colon - start);
        // atoi stops at the first non-digit, so "12)" gives 12.
        int frameLine = atoi(trace.c_str() + colon + 1);
        // The first frame is kept as the fallback and ends the search if it is a project path;
        // otherwise the first later frame with a relative or empty path wins. For frames
        // "/lib/A.cs:10" then "Assets/B.cs:5" the result is Assets/B.cs, 5.
        if (first)
        {
            file = frameFile;
            line = frameLine;
            first = false;
            if (IsProjectScriptPath(frameFile))
                return;
        }
        else if (frameFile.empty() || frameFile[0] != '/')
        {
            file = frameFile;
            line = frameLine;
            return;
        }
    }
}

std::string PostprocessStackTraceText(MonoString* rawStackTrace)
{
    const ScriptClassCache* cache = GetScriptClassCacheIfLoaded();
    if (cache == nullptr || cache->postprocessStacktrace == nullptr)
        return MonoStringToStd(rawStackTrace);
    // Passed by address as the helper's bool argument, asking it to strip the trace.
    mono_bool strip = 1;
    void* args[] = {rawStackTrace, &strip};
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(cache->postprocessStacktrace, nullptr, args, &exception);
    if (exception)
    {
        ConsolePrintf("Failed to postprocess stacktrace\n");
        // A failing postprocessor leaves the trace empty, so no source location is found.
        return std::string();
    }
    return MonoStringToStd(reinterpret_cast<MonoString*>(result));
}

void LogManagedException(MonoObject* exception, int contextInstanceID, const char* prefix)
{
    if (exception == nullptr)
        return;
    MonoString* message = nullptr;
    MonoString* stackTrace = nullptr;
    const ScriptClassCache* cache = GetScriptClassCacheIfLoaded();
    if (cache && cache->extractStringFromException)
    {
        // The helper fills message and stackTrace through the addresses of these locals.
        void* args[] = {exception, &message, &stackTrace};
        MonoObject* secondary = nullptr;
        mono_runtime_invoke(cache->extractStringFromException, nullptr, args, &secondary);
        if (secondary)
        {
            std::string text = "Couldn't extract exception string from exception (another exception of class '" +
                               MonoClassNameToStd(mono_object_get_class(secondary)) +
                               "' was thrown while processing the stack trace)";
            LogMessageString(text, 0, QUARN_LOG_SOURCE, __LINE__, kLogModeError, contextInstanceID);
            // When the helper itself throws, only this note is logged and the original exception
            // is not.
            return;
        }
    }
    else
    {
        // Without the engine assembly's formatter the runtime's own text still names the
        // exception and where it came from.
        MonoObject* secondary = nullptr;
        // stackTrace stays null on this path, so the entry has no trace and no file or line.
        message = mono_object_to_string(exception, &secondary);
    }

    std::string text = MonoStringToStd(message);
    if (prefix && prefix[0])
        text = std::string(prefix) + text;

    std::string raw = MonoStringToStd(stackTrace);
    std::string processed;
    std::string file;
    int line = -1;
    // Postprocessing and the frame search run only when there is a raw trace.
    if (!raw.empty())
    {
        processed = PostprocessStackTraceText(stackTrace);
        FindScriptStackFrameLocation(processed, file, line);
    }
    // The raw trace is passed only when it is non-empty; with no frame found the file is empty and
    // the line -1.
    WriteLogMessage(text.c_str(), processed, raw.empty() ? nullptr : &raw, 0, file.c_str(), line,
                    kLogModeManagedException, contextInstanceID, 0);
}
