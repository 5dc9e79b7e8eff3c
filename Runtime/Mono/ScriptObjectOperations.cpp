/*
 * Carries out the object-model requests scripts make of native objects: it creates game objects
 * and components, finds components by managed type or by name, compares wrappers, disables and
 * destroys objects, maps tag names and checks how ScriptableObjects were built. Results go back to
 * scripts through ScriptObjectOf, so a script component yields its script instance and any other
 * component yields its wrapper. Lookups by System.Type go through a 64-slot cache keyed by the
 * type object's address. A separate append-only key table lets the raw lookups answer without a
 * lock when wrappers are already held strongly, and send callers to GetComponentByType otherwise.
 * A script host object gives the game-object utility its view of scripts once
 * InstallGameObjectUtilityScriptHost has run.
 */
#include "Runtime/Mono/ScriptObjectOperations.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The interface bit of a class's type attributes, tested in DescribeScript against what
// mono_class_get_flags returns.
const uint32_t kTypeAttributeInterface = 0x0020;

// What scripts get for a component: its script instance for a script component, else its wrapper.
MonoObject* ScriptObjectOf(Component* component)
{
    // A null component gives null, so callers can pass a lookup's result straight through.
    if (component == nullptr)
        return nullptr;
    // An exact class check: the script instance is taken only for components whose class ID is the
    // script component class itself.
    if (component->GetClassID() == CLASS_MonoBehaviour)
        return static_cast<MonoBehaviour*>(component)->GetInstance();
    return GetOrCreateManagedWrapper(component);
}

// True only for a script component that has both a class and a live instance, and whose class is
// klass or derives from it. The final true asks the runtime to count interfaces too, so an
// interface type matches any script that implements it.
bool ScriptClassDerivesFrom(Component* component, MonoClass* klass)
{
    if (!component->IsDerivedFrom(CLASS_MonoBehaviour))
        return false;
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
    return behaviour->GetClass() != nullptr && behaviour->GetInstance() != nullptr &&
           mono_class_is_subclass_of(behaviour->GetClass(), klass, true);
}

// Logs with the context object's instance ID so the message can point at it; a null context passes
// 0.
void LogForObject(const std::string& text, int mode, const Object* context)
{
    LogMessageString(text, 0, QUARN_LOG_SOURCE, __LINE__, mode, context ? context->GetInstanceID() : 0);
}
} // namespace

// A null name gives the default name. The object is created with a Transform and handed back as
// its wrapper.
MonoObject* CreateGameObjectFromScript(MonoString* name)
{
    std::string text = name ? MonoStringToStd(name) : std::string("New Game Object");
    GameObject& go = CreateGameObjectWithComponents(text, std::vector<std::string>{"Transform"});
    return GetOrCreateManagedWrapper(&go);
}

// Engine classes are added by the class ID their managed name maps to. Any other class becomes a
// script component, reusing the cached script for the class or creating one. A failed add logs
// AddComponent's error against the game object and returns null.
MonoObject* AddComponentWithTypeFromScript(GameObject& gameObject, MonoObject* systemType)
{
    MonoClass* klass = ReflectionTypeToClass(systemType);
    if (klass == nullptr)
        return nullptr;
    ClassID classID;
    MonoScript* script = nullptr;
    if (IsEngineNativeClass(klass))
        classID = ClassIDFromName(mono_class_get_name(klass));
    else
    {
        script = MonoScriptCache::FindByClass(klass);
        if (script == nullptr)
            script = CreateMonoScriptForClass(klass);
        classID = CLASS_MonoBehaviour;
    }
    std::string error;
    Component* component = AddComponent(gameObject, classID, script, &error);
    if (component == nullptr)
    {
        LogForObject(error, kLogModeLog, &gameObject);
        return nullptr;
    }
    return ScriptObjectOf(component);
}

// Same as the type version, but the name is resolved inside AddComponentByName; a failure logs
// against the game object and returns null.
MonoObject* AddComponentWithNameFromScript(GameObject& gameObject, MonoString* className)
{
    std::string error;
    Component* component = AddComponentByName(gameObject, MonoStringToStd(className), &error);
    if (component == nullptr)
    {
        LogForObject(error, kLogModeLog, &gameObject);
        return nullptr;
    }
    return ScriptObjectOf(component);
}

namespace
{
// What a System.Type passed to GetComponent stands for. Scripts ask with the same few types every
// frame, and resolving one costs several runtime calls and a class-name lookup.
struct ComponentTypeLookup
{
    // The System.Type object this slot answers for; an empty slot holds null.
    MonoObject* type = nullptr;
    MonoClass* klass = nullptr;
    bool engineClass = false;
    // -1 when the class is not an engine class, or when its name maps to no class ID.
    ClassID classID = -1;
};

// Direct-mapped by the type object's address. Only the runtime's own type objects are kept: the
// runtime holds each of them for the life of the domain, so an address never comes to name
// another type. Main thread only, like every caller.
const ComponentTypeLookup& ResolveComponentType(MonoObject* systemType)
{
    // The slot index is bits 4 to 9 of the address: a type object at 0x1230 maps to (0x1230 >> 4)
    // & 63 = 0x123 & 63 = 35. Two types sharing a slot evict each other, which only costs a fresh
    // resolve.
    static ComponentTypeLookup cache[64];
    // The answer for a type object that is not kept, valid until the next call.
    static ComponentTypeLookup uncached;
    // Looked up on the first miss that resolves to a class, then kept for later calls.
    static MonoClass* runtimeTypeClass = nullptr;
    ComponentTypeLookup& slot = cache[(reinterpret_cast<uintptr_t>(systemType) >> 4) & 63];
    // A null systemType never hits, even though an empty slot also holds null.
    if (systemType != nullptr && slot.type == systemType)
        return slot;
    ComponentTypeLookup lookup;
    lookup.type = systemType;
    lookup.klass = ReflectionTypeToClass(systemType);
    // An unresolvable type is never cached, so every call for it resolves again.
    if (lookup.klass == nullptr)
        return uncached = lookup;
    lookup.engineClass = IsEngineNativeClass(lookup.klass);
    if (lookup.engineClass)
        lookup.classID = ClassIDFromName(mono_class_get_name(lookup.klass));
    if (runtimeTypeClass == nullptr)
        runtimeTypeClass = mono_class_from_name(mono_get_corlib(), "System", "RuntimeType");
    // Only type objects whose class is exactly RuntimeType are stored; an object of any other
    // System.Type subclass goes to the uncached copy.
    if (mono_object_get_class(systemType) == runtimeTypeClass)
        return slot = lookup;
    return uncached = lookup;
}
} // namespace

namespace
{
// The component types scripts have asked for by key. Entries are only appended, and each is
// complete before the count that publishes it, so the raw lookups read them without a lock.
constexpr int kMaxComponentTypeKeys = 1024;
// A key's answer, copied out of the resolve cache so it survives eviction from that cache.
struct ComponentTypeKeyEntry
{
    MonoClass* klass = nullptr;
    bool engineClass = false;
    ClassID classID = -1;
};
// Key k names entry k-1; slots at or past the count are not yet published.
ComponentTypeKeyEntry gComponentTypeKeys[kMaxComponentTypeKeys];
// Written only under the mutex, with a release store. Readers that skip the mutex load it with
// acquire, which makes every entry below it visible to them.
std::atomic<int> gComponentTypeKeyCount{0};
// Serialises key creation, so two callers asking for the same new class cannot append it twice.
std::mutex gComponentTypeKeyMutex;

bool ScriptClassIsOrDerivesFrom(MonoClass* klass, MonoClass* ancestor)
{
    // A walk over the loaded parents: the runtime's own test may set up class data, which
    // takes its locks.
    for (MonoClass* k = klass; k != nullptr; k = mono_class_get_parent(k))
        if (k == ancestor)
            return true;
    // Matches klass itself or a base class; interfaces are not on the parent chain.
    return false;
}

// What GetComponentByType answers, when that answer is a wrapper already held strongly.
bool TryGetHeldComponentByKey(GameObject* gameObject, int key, MonoObject** result)
{
    // Key 0 (GetComponentTypeKey's "none"), negative keys and keys not yet published all fall back
    // to the ordinary lookup.
    if (gameObject == nullptr || key <= 0 || key > gComponentTypeKeyCount.load(std::memory_order_acquire))
        return false;
    const ComponentTypeKeyEntry& entry = gComponentTypeKeys[key - 1];
    Component* found = nullptr;
    // Engine keys take the first component with that class ID, the same one GetComponentByType
    // picks.
    if (entry.engineClass)
        found = entry.classID == -1 ? nullptr : gameObject->GetComponentByClassID(entry.classID);
    else
    {
        // Stops at the first match and visits components in the same order as GetComponentByType.
        for (int i = 0; i < gameObject->GetComponentCount() && found == nullptr; i++)
        {
            Component* component = gameObject->GetComponentPtrAtIndex(i);
            if (component == nullptr || !component->IsDerivedFrom(CLASS_MonoBehaviour))
                continue;
            MonoClass* klass = static_cast<MonoBehaviour*>(component)->GetClass();
            if (klass == nullptr)
                continue;
            // An instance not held strongly may be gone; only the ordinary lookup can tell.
            if (component->GetStronglyHeldScriptingObject() == nullptr)
                return false;
            // Only script components before the match are checked for a strong hold. One with no
            // strongly held object gives false even when it would not have matched.
            if (ScriptClassIsOrDerivesFrom(klass, entry.klass))
                found = component;
        }
    }
    // No match is a definite answer: result is null and the caller need not fall back.
    if (found == nullptr)
    {
        *result = nullptr;
        return true;
    }
    *result = found->GetStronglyHeldScriptingObject();
    // A match whose wrapper is not held strongly leaves result null and returns false, so the
    // caller uses the ordinary lookup, which can create the wrapper.
    return *result != nullptr;
}
} // namespace

// Resolves the type, then finds its class in the key table or appends it. Keys are 1-based so 0
// can mean none: the first class registered gets 1, the second gets 2, and a repeat of the first
// gets 1 again. A type with no class, or a table already holding 1024 entries, gives 0.
int GetComponentTypeKey(MonoObject* systemType)
{
    const ComponentTypeLookup& lookup = ResolveComponentType(systemType);
    if (lookup.klass == nullptr)
        return 0;
    // The parent walk of the raw lookup reads class data the runtime sets up lazily.
    mono_class_is_subclass_of(lookup.klass, lookup.klass, false);
    // The lock covers the search too, so checking for an existing key and appending a new one
    // happen as one step.
    std::lock_guard<std::mutex> lock(gComponentTypeKeyMutex);
    const int count = gComponentTypeKeyCount.load(std::memory_order_relaxed);
    for (int i = 0; i < count; i++)
        if (gComponentTypeKeys[i].klass == lookup.klass)
            return i + 1;
    if (count == kMaxComponentTypeKeys)
        return 0;
    // The entry is written before the count is published, so a lock-free reader that sees count +
    // 1 finds it complete.
    gComponentTypeKeys[count] = {lookup.klass, lookup.engineClass, lookup.classID};
    gComponentTypeKeyCount.store(count + 1, std::memory_order_release);
    return count + 1;
}

// Thin entry points over the same key lookup, one starting from a game object and one from a
// component's owner.
bool TryGetHeldComponentOnObject(GameObject* gameObject, int key, MonoObject** result)
{
    return TryGetHeldComponentByKey(gameObject, key, result);
}

// The component's owner may be null; TryGetHeldComponentByKey then returns false.
bool TryGetHeldComponentOnOwner(Component* component, int key, MonoObject** result)
{
    return TryGetHeldComponentByKey(component->GetGameObjectPtr(), key, result);
}

// True only when the owner exists and already has a strongly held wrapper; no wrapper is created
// here.
bool TryGetHeldOwner(Component* component, MonoObject** result)
{
    GameObject* owner = component->GetGameObjectPtr();
    *result = owner ? owner->GetStronglyHeldScriptingObject() : nullptr;
    return *result != nullptr;
}

// An engine class resolves to the first component with its class ID. A script class resolves to
// the first script component, in component order, whose class is it, derives from it or implements
// it. The result is null when the type has no class or nothing matches.
MonoObject* GetComponentByType(GameObject& gameObject, MonoObject* systemType)
{
    // A reference, not a copy: the hot path reads two fields of the cached slot.
    const ComponentTypeLookup& lookup = ResolveComponentType(systemType);
    MonoClass* klass = lookup.klass;
    if (klass == nullptr)
        return nullptr;
    // An engine class name with no class ID (-1) matches nothing; it is not searched as a script.
    if (lookup.engineClass)
        return lookup.classID == -1 ? nullptr : ScriptObjectOf(gameObject.GetComponentByClassID(lookup.classID));
    for (int i = 0; i < gameObject.GetComponentCount(); i++)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component && ScriptClassDerivesFrom(component, klass))
            return ScriptObjectOf(component);
    }
    return nullptr;
}

// Collects the matches first and creates wrappers only while filling the array. With typedArray
// the element class is the requested class; otherwise it is the Component class, or the requested
// class when no manager exists. No matches give an empty array, and an unresolvable type gives
// null.
MonoArray* GetComponentsByType(GameObject& gameObject, MonoObject* systemType, bool typedArray)
{
    MonoClass* klass = ReflectionTypeToClass(systemType);
    if (klass == nullptr)
        return nullptr;
    // The components, not their wrappers: native heap memory is not scanned by the collector,
    // and a wrapper kept only there (its object holds it weakly) could be freed by the array's
    // allocation. Each wrapper goes into the array as soon as it exists.
    std::vector<Component*> found;
    if (!IsEngineNativeClass(klass))
    {
        for (int i = 0; i < gameObject.GetComponentCount(); i++)
        {
            Component* component = gameObject.GetComponentPtrAtIndex(i);
            if (component && ScriptClassDerivesFrom(component, klass))
                found.push_back(component);
        }
    }
    else
    {
        // Engine classes match by native derivation, so asking for a base class returns its
        // subclasses too; a class ID of -1 leaves the list empty.
        ClassID classID = ClassIDFromName(mono_class_get_name(klass));
        for (int i = 0; classID != -1 && i < gameObject.GetComponentCount(); i++)
        {
            Component* component = gameObject.GetComponentPtrAtIndex(i);
            if (component && component->IsDerivedFrom(classID))
                found.push_back(component);
        }
    }
    MonoManager* manager = GetMonoManagerIfExists();
    MonoClass* elementClass = typedArray ? klass : (manager ? manager->GetClassForClassID(CLASS_Component) : nullptr);
    if (elementClass == nullptr)
        elementClass = klass;
    MonoArray* array = mono_array_new(mono_domain_get(), elementClass, (uintptr_t)found.size());
    for (size_t i = 0; i < found.size(); i++)
        mono_array_setref(array, i, ScriptObjectOf(found[i]));
    return array;
}

// A name that maps to a component class ID wins over a script of the same name. Otherwise the
// script found by that class name decides, and the first script instance of its class, subclasses
// included, is returned. The result is null when neither matches.
MonoObject* GetComponentByName(GameObject& gameObject, MonoString* className)
{
    std::string name = MonoStringToStd(className);
    ClassID classID = ClassIDFromName(name.c_str());
    // A class ID that is not a component class falls through to the script search.
    if (classID != -1 && IsDerivedFromClassID(classID, CLASS_Component))
        return ScriptObjectOf(gameObject.GetComponentByClassID(classID));
    MonoScript* script = MonoScriptCache::FindByClassName(name);
    if (script == nullptr || script->GetClass() == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); i++)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr || !component->IsDerivedFrom(CLASS_MonoBehaviour))
            continue;
        MonoObject* instance = static_cast<MonoBehaviour*>(component)->GetInstance();
        if (instance && mono_object_isinst(instance, script->GetClass()))
            return instance;
    }
    return nullptr;
}

// A wrapper whose native object is gone counts as null. Two dead or null sides are equal, a dead
// side never equals a live one, and two live sides are equal when their instance IDs match. So a
// destroyed object's wrapper compared with null gives true.
bool CompareBaseObjects(MonoObject* lhs, MonoObject* rhs)
{
    const bool lhsDead = lhs == nullptr || ObjectFromScriptingWrapper(lhs) == nullptr;
    const bool rhsDead = rhs == nullptr || ObjectFromScriptingWrapper(rhs) == nullptr;
    if (lhsDead || rhsDead)
        return lhsDead && rhsDead;
    return GetWrapperInstanceID(lhs) == GetWrapperInstanceID(rhs);
}

// Disables every Behaviour-derived component on this object only; its children are not visited.
void DisableAllBehaviours(GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); i++)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component && component->IsDerivedFrom(CLASS_Behaviour))
            static_cast<Behaviour*>(component)->SetEnabled(false);
    }
}

// An unknown instance ID does nothing. With a delay of 0 or less the object is disabled at once,
// and both cases then go to the delayed destroy.
void DestroyObjectFromScripting(InstanceID instanceID, float delay)
{
    Object* object = PPtr<Object>::FromInstanceID(instanceID);
    if (object == nullptr)
        return;
    if (delay <= 0.0f)
    {
        // Nothing of a dying object runs again this frame.
        if (object->IsDerivedFrom(CLASS_Behaviour))
            static_cast<Behaviour*>(object)->SetEnabled(false);
        else if (object->GetClassID() == CLASS_GameObject)
        {
            // Behaviours are disabled on the game object and its direct children; deeper
            // descendants are not visited here.
            GameObject& go = *static_cast<GameObject*>(object);
            DisableAllBehaviours(go);
            if (Transform* transform = go.QueryComponent<Transform>())
                for (int i = 0; i < transform->GetChildrenCount(); i++)
                    if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                        DisableAllBehaviours(*child);
        }
    }
    DestroyObjectDelayed(object, delay);
}

void DestroyObjectImmediateFromScripting(InstanceID instanceID, bool)
{
    // Assets are never destroyed from a running game, whatever the script asked.
    Object* object = PPtr<Object>::FromInstanceID(instanceID);
    if (object && !object->IsPersistent())
        DestroyObjectImmediately(object);
}

// Maps a tag name to its index, raising a script exception when TagIndexFromName returns -1.
int TagIndexFromScriptString(MonoString* tagName)
{
    // The raise unwinds past this frame: no object with a destructor may be alive at that point.
    char unknown[256] = {0};
    // Set inside the inner block, whose end destroys the std::string before any raise.
    int tag;
    {
        std::string name = MonoStringToStd(tagName);
        tag = TagManager::TagIndexFromName(name);
        if (tag == -1)
            snprintf(unknown, sizeof(unknown), "%s", name.c_str());
    }
    // By this point the std::string is gone, so the name comes from the stack buffer, cut to at
    // most 255 bytes.
    if (tag == -1)
        RaiseQuarnException("Tag: %s is not defined!", unknown);
    return tag;
}

// Reset runs before ResetWithContext, and both run before the awake, so the awake sees reset
// fields. The awake mode marks the object as created from code.
void ResetAndAwakeScriptObject(Object& object)
{
    object.Reset();
    object.ResetWithContext();
    object.AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

// Despite its name it returns the script to instantiate, not an instance. The checks run in order:
// a null class, no script found or creatable, a script that is not a ScriptableObject or editor
// ScriptableObject, and a script whose class is not loaded. Each of these logs an error without
// context and returns null.
MonoScript* CreateScriptableObjectInstance(MonoClass* klass)
{
    if (klass == nullptr)
    {
        LogForObject("Instance couldn't be created because type was null.", kLogModeError, nullptr);
        return nullptr;
    }
    const char* name = mono_class_get_name(klass);
    // Reuses the cached script for the class and creates one only when none exists.
    MonoScript* script = MonoScriptCache::FindByClass(klass);
    if (script == nullptr)
        script = CreateMonoScriptForClass(klass);
    if (script == nullptr)
    {
        LogForObject(Format("Instance of %s couldn't be created because there is no script with that name.", name), kLogModeError, nullptr);
        return nullptr;
    }
    const int type = script->GetScriptType();
    if (type != kScriptTypeScriptableObject && type != kScriptTypeEditorScriptableObject)
    {
        LogForObject(Format("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.", name),
                     kLogModeError, nullptr);
        return nullptr;
    }
    if (script->GetClass() == nullptr)
    {
        LogForObject(Format("Instance of %s couldn't be created. All script needs to successfully compile first!", name),
                     kLogModeError, nullptr);
        return nullptr;
    }
    return script;
}

// An instance ID of 0 marks a managed object with no native object behind it, one built with new
// instead of through CreateInstance. The method warns, then builds a native script component for
// the existing managed object.
void CheckScriptableObjectManagedConstruction(MonoObject* object)
{
    if (object == nullptr || GetWrapperInstanceID(object) != 0)
        return;
    MonoClass* klass = mono_object_get_class(object);
    std::string ns = mono_class_get_namespace(klass);
    std::string name = mono_class_get_name(klass);
    // An empty namespace drops the dot: class Foo in no namespace gives "Foo must be instantiated
    // using the ScriptableObject.CreateInstance method instead of new Foo."
    LogMessageString(Format("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.",
                            ns.c_str(), ns.empty() ? "" : ".", name.c_str(), name.c_str()),
                     0, QUARN_LOG_SOURCE, __LINE__, kLogModeWarning, 0);
    // Any failure here has already been logged by CreateScriptableObjectInstance, and the managed
    // object stays unbound.
    MonoScript* script = CreateScriptableObjectInstance(klass);
    if (script == nullptr)
        return;
    MonoBehaviour* behaviour = CreateObject<MonoBehaviour>();
    behaviour->SetScript(PPtr<MonoScript>(script), object);
    // Reset and awake run only after the script and managed object are set on the new component.
    ResetAndAwakeScriptObject(*behaviour);
}

// --- The game-object utility's view of scripts.

namespace
{
// Answers the game-object utility's questions about script components and scripts for the embedded
// runtime. Most methods accept null or non-script objects and answer with a neutral value such as
// null, an empty string, false or kScriptTypeClassNotFound.
class ScriptHostForGameObjects : public GameObjectUtilityScriptHost
{
public:
    ScriptDescription DescribeScript(Object* object) override
    {
        ScriptDescription d;
        MonoScript* script = object && object->IsDerivedFrom(CLASS_MonoScript) ? static_cast<MonoScript*>(object) : nullptr;
        if (script == nullptr)
        {
            d.state = kScriptTypeClassNotFound;
            return d;
        }
        MonoClass* klass = script->GetClass();
        d.state = script->GetScriptType();
        d.isEditorScript = script->IsEditorScript();
        // isInterface is false when the script has no loaded class.
        d.isInterface = klass && (mono_class_get_flags(klass) & kTypeAttributeInterface) != 0;
        d.isGeneric = IsGenericClassDefinition(klass) || IsGenericClassInstance(klass);
        d.scriptClass = klass;
        d.name = script->GetName();
        return d;
    }
    ScriptClass GetBehaviourScriptClass(Component* behaviour) override
    {
        return behaviour && behaviour->IsDerivedFrom(CLASS_MonoBehaviour) ? static_cast<MonoBehaviour*>(behaviour)->GetClass() : nullptr;
    }
    Object* GetBehaviourScript(Component* behaviour) override
    {
        return behaviour && behaviour->IsDerivedFrom(CLASS_MonoBehaviour) ? static_cast<MonoScript*>(static_cast<MonoBehaviour*>(behaviour)->GetScript()) : nullptr;
    }
    // Asks the managed side, through the cached getRequiredComponents method, which component
    // types scriptClass requires, passing the class's System.Type object. Types that resolve to no
    // class are dropped. A missing class, cache, method or returned array gives an empty list.
    std::vector<RequiredScriptType> GetRequiredTypes(ScriptClass scriptClass) override
    {
        std::vector<RequiredScriptType> result;
        const ScriptClassCache* cache = GetScriptClassCacheIfLoaded();
        if (scriptClass == nullptr || cache == nullptr || cache->getRequiredComponents == nullptr)
            return result;
        void* args[] = {mono_type_get_object(mono_domain_get(), mono_class_get_type(static_cast<MonoClass*>(scriptClass)))};
        MonoObject* exception = nullptr;
        MonoArray* types = reinterpret_cast<MonoArray*>(CallStaticMonoMethodEx(cache->getRequiredComponents, args, &exception));
        for (size_t i = 0; types && i < mono_array_length(types); i++)
        {
            MonoClass* klass = ReflectionTypeToClass(mono_array_get(types, MonoObject*, i));
            if (klass)
                result.push_back({klass, mono_class_get_namespace(klass), mono_class_get_name(klass)});
        }
        return result;
    }
    // Script components are tested by their script class and native ones by the managed class the
    // manager maps their class ID to; interfaces count as matches.
    bool IsComponentOfManagedClass(Component* component, ScriptClass managedClass) override
    {
        MonoClass* target = static_cast<MonoClass*>(managedClass);
        if (component == nullptr || target == nullptr)
            return false;
        MonoClass* klass = nullptr;
        if (component->IsDerivedFrom(CLASS_MonoBehaviour))
            klass = static_cast<MonoBehaviour*>(component)->GetClass();
        else if (MonoManager* manager = GetMonoManagerIfExists())
            klass = manager->GetClassForClassID(component->GetClassID());
        return klass != nullptr && mono_class_is_subclass_of(klass, target, true);
    }
    Object* FindScriptByClass(ScriptClass scriptClass) override { return MonoScriptCache::FindByClass(static_cast<MonoClass*>(scriptClass)); }
    Object* FindScriptByClassName(const std::string& name) override { return MonoScriptCache::FindByClassName(name); }
    std::string GetScriptClassName(ScriptClass scriptClass) override
    {
        return scriptClass ? mono_class_get_name(static_cast<MonoClass*>(scriptClass)) : "";
    }
    std::string GetScriptFullClassName(Component* behaviour) override
    {
        return behaviour && behaviour->IsDerivedFrom(CLASS_MonoBehaviour) ? static_cast<MonoBehaviour*>(behaviour)->GetScriptFullClassName() : "";
    }
    // The script is passed by instance ID, so a null script sets a reference to instance ID 0.
    void SetScript(Component* behaviour, Object* script) override
    {
        if (behaviour && behaviour->IsDerivedFrom(CLASS_MonoBehaviour))
            static_cast<MonoBehaviour*>(behaviour)->SetScript(PPtr<MonoScript>::FromInstanceID(script ? script->GetInstanceID() : 0));
    }
    bool IsBehaviourBeingDestroyed(Component* behaviour) override
    {
        return behaviour && behaviour->IsDerivedFrom(CLASS_MonoBehaviour) && static_cast<MonoBehaviour*>(behaviour)->IsDestroying();
    }
    // A script component answers for itself, a game object for any script component anywhere in
    // its hierarchy, and any other component for the script components on its own game object. The
    // global check first keeps this cheap when no script call is running anywhere.
    bool IsScriptCallRunningOn(Object* object) override
    {
        if (object == nullptr || !MonoBehaviour::IsAnyScriptCallRunning())
            return false;
        if (object->IsDerivedFrom(CLASS_MonoBehaviour))
            return static_cast<MonoBehaviour*>(object)->IsRunningScriptCall();
        if (object->GetClassID() == CLASS_GameObject)
            return HierarchyRunsScriptCall(*static_cast<GameObject*>(object));
        // The engine code that called a script (a network view delivering a state, say) may still
        // use the script's sibling components when it returns.
        GameObject* owner = object->IsDerivedFrom(CLASS_Component) ? static_cast<Component*>(object)->GetGameObjectPtr() : nullptr;
        return owner && ObjectRunsScriptCall(*owner);
    }

private:
    // Reads the class ID by index before touching the component, and counts only components whose
    // class ID is exactly the script component class.
    static bool ObjectRunsScriptCall(GameObject& go)
    {
        for (int i = 0; i < go.GetComponentCount(); i++)
            if (go.GetComponentClassIDAtIndex(i) == CLASS_MonoBehaviour)
                if (Component* component = go.GetComponentPtrAtIndex(i))
                    if (static_cast<MonoBehaviour*>(component)->IsRunningScriptCall())
                        return true;
        return false;
    }

    // Recurses through every descendant by way of the transform's children and stops at the first
    // running call.
    static bool HierarchyRunsScriptCall(GameObject& go)
    {
        if (ObjectRunsScriptCall(go))
            return true;
        if (Transform* transform = go.QueryComponent<Transform>())
            for (int i = 0; i < transform->GetChildrenCount(); i++)
                if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                    if (HierarchyRunsScriptCall(*child))
                        return true;
        return false;
    }
};
} // namespace

// The host is a function-local static, so the pointer handed over stays valid for the program's
// life; calling this again reinstalls the same host.
void InstallGameObjectUtilityScriptHost()
{
    static ScriptHostForGameObjects host;
    SetGameObjectUtilityScriptHost(&host);
}
