/*
 * Turns a serialized script asset (class name, namespace, assembly) into a resolved managed class
 * and a table of checked entry points that the engine calls. Rebuild resolves the class through
 * the runtime manager. BuildMethodCache then classifies the class, gathers its instance methods
 * and reports RPC methods. It checks each fixed slot and each message visible to scripts against
 * its required signature, and stores only the accepted ones, each with its compiled entry. The
 * type checks read the common-class cache that the manager publishes; without it the required
 * classes are null. Each asset adds its instance ID to a process-wide set when it awakes and
 * removes it when destroyed; the find-by-class functions scan that set.
 */
#include "Runtime/Mono/MonoScript.h"

#include <cstring>
#include <set>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptingRuntime.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

IMPLEMENT_CLASS(MonoScript)
IMPLEMENT_OBJECT_SERIALIZE(MonoScript)

// Implemented with the script component: behaviours running a script hold pointers into its cache.
void ReleaseBehavioursOfScript(MonoScript* script);

namespace
{
// Metadata flag bits (ECMA-335 tables); the runtime does not install its header for them.
const uint32_t kMethodAttributeStatic = 0x0010;
const uint32_t kTypeAttributeInterface = 0x0020;
const uint32_t kTypeAttributeAbstract = 0x0080;

// Indexed by slot number. "Start" and "Main" appear twice, once for the plain slots and once for
// the coroutine slots, so both kinds of slot look up the same method name.
const char* const kSlotNames[kMethodSlotCount] = {
    "Update", "LateUpdate", "FixedUpdate", "Awake", "Start", "Main", "OnRenderObject", "OnEnable",
    "OnDisable", "OnDisableINTERNAL", "Start", "Main", "OnRenderImage", "OnDrawGizmos", "OnGUI",
    "OnValidate", "OnSerializeNetworkView", "OnNetworkInstantiate", "OnDestroy",
};

// Set through SetRegisterRPCNameHook; while it is null, RPC methods are not reported.
RegisterRPCNameFunction gRegisterRPCName = nullptr;

// Null until the manager publishes its cache after the engine assembly loads.
const ScriptClassCache* Classes() { return GetScriptClassCacheIfLoaded(); }

int ParameterCount(MonoMethod* method)
{
    return (int)mono_signature_get_param_count(mono_method_signature(method));
}

MonoClass* ParameterClass(MonoMethod* method, int index)
{
    void* iterator = nullptr;
    MonoType* type = nullptr;
    // Steps the signature's parameter iterator index + 1 times. An index past the last parameter
    // gives null.
    for (int i = 0; i <= index; i++)
        type = mono_signature_get_params(mono_method_signature(method), &iterator);
    return type ? mono_class_from_mono_type(type) : nullptr;
}

bool IsStaticMethod(MonoMethod* method)
{
    uint32_t implFlags = 0;
    return (mono_method_get_flags(method, &implFlags) & kMethodAttributeStatic) != 0;
}

// A parameter may be declared as the required class or any class it derives from.
bool AcceptsParameter(MonoClass* parameter, MonoClass* required)
{
    // A parameter declared as System.Object accepts anything. Otherwise the required class must
    // derive from the declared one, with interfaces counted as bases. A null required class is
    // refused unless the parameter is Object.
    if (parameter == nullptr)
        return false;
    if (parameter == mono_get_object_class())
        return true;
    return required != nullptr && mono_class_is_subclass_of(required, parameter, true);
}

std::string ClassNameOr(MonoClass* klass, const char* fallback)
{
    return klass ? mono_class_get_name(klass) : fallback;
}
} // namespace

const char* GetScriptMethodSlotName(int slot)
{
    // An out-of-range slot gives an empty name instead of reading past the table.
    return slot >= 0 && slot < kMethodSlotCount ? kSlotNames[slot] : "";
}

void SetRegisterRPCNameHook(RegisterRPCNameFunction function) { gRegisterRPCName = function; }

bool ReturnsEnumerator(MonoMethod* method)
{
    const ScriptClassCache* cache = Classes();
    // False before the cache exists. Only an exact IEnumerator return type counts; a generic
    // IEnumerator<T> is a different class.
    if (method == nullptr || cache == nullptr || cache->iEnumerator == nullptr)
        return false;
    MonoType* returnType = mono_signature_get_return_type(mono_method_signature(method));
    return returnType != nullptr && mono_class_from_mono_type(returnType) == cache->iEnumerator;
}

MonoMethod* FindMethodInHierarchy(MonoClass* klass, const char* name, bool isStatic)
{
    // Searches the class, then each parent. Within one class, the first listed method with the
    // right name and staticness wins, whatever its parameters.
    for (MonoClass* k = klass; k != nullptr; k = mono_class_get_parent(k))
    {
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(k, &iterator))
            if (strcmp(mono_method_get_name(method), name) == 0 && IsStaticMethod(method) == isStatic)
                return method;
    }
    return nullptr;
}

MonoMethod* FindParameterlessInstanceMethod(MonoClass* klass, const char* name)
{
    // Unlike FindMethodInHierarchy, a same-named overload with parameters is passed over, so only
    // a zero-parameter one is returned.
    for (MonoClass* k = klass; k != nullptr; k = mono_class_get_parent(k))
    {
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(k, &iterator))
            if (!IsStaticMethod(method) && ParameterCount(method) == 0 && strcmp(mono_method_get_name(method), name) == 0)
                return method;
    }
    return nullptr;
}

MonoMethod* FindInstanceMethodEndingWith(MonoClass* klass, const char* suffix)
{
    size_t suffixLength = strlen(suffix);
    for (MonoClass* k = klass; k != nullptr; k = mono_class_get_parent(k))
    {
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(k, &iterator))
        {
            if (IsStaticMethod(method))
                continue;
            const char* name = mono_method_get_name(method);
            size_t length = strlen(name);
            // Example: the suffix "Update" matches an instance method named "LateUpdate" as well
            // as "Update"; the first match in the most derived class wins.
            if (length >= suffixLength && strcmp(name + length - suffixLength, suffix) == 0)
                return method;
        }
    }
    return nullptr;
}

bool IsGenericClassInstance(MonoClass* klass)
{
    return klass != nullptr && mono_type_get_type(mono_class_get_type(klass)) == MONO_TYPE_GENERICINST;
}

bool IsGenericClassDefinition(MonoClass* klass)
{
    // The runtime names generic definitions "Name`N"; their instances are GENERICINST types.
    return klass != nullptr && !IsGenericClassInstance(klass) && strchr(mono_class_get_name(klass), '`') != nullptr;
}

// --- MonoScript

MonoScript::MonoScript(BaseAllocator* allocator, ObjectCreationMode mode)
    : TextAsset(allocator, mode),
      m_ExecutionOrder(0),
      m_PropertiesHash(0),
      m_Class(nullptr),
      m_ScriptType(kScriptTypeUnclassified),
      m_IsEditorScript(false)
{
}

MonoScript::~MonoScript()
{
    // Behaviours are released before the asset leaves the registry, so none keeps pointing into
    // its method cache.
    ReleaseBehavioursOfScript(this);
    MonoScriptCache::Unregister(this);
}

template<class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    // The text of the base asset is not stored for scripts.
    NamedObject::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", 16);
    transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", 16);
    transfer.Transfer(m_ClassName, "m_ClassName", 16);
    transfer.Transfer(m_Namespace, "m_Namespace", 16);
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", 16);
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", 1);
    transfer.Align();
}

void MonoScript::AwakeAfterLoad(int awakeMode)
{
    TextAsset::AwakeAfterLoad(awakeMode);
    // Every awake adds the instance ID, and the set ignores repeats.
    MonoScriptCache::Register(this);
    // With the bit of value 2 set in the awake mode, the cache is not rebuilt here; otherwise
    // every awake rebuilds it.
    if ((awakeMode & 2) == 0)
        Rebuild();
}

void MonoScript::AwakeAfterLoadThreaded()
{
    TextAsset::AwakeAfterLoadThreaded();
    // The threaded awake always rebuilds, without registering.
    Rebuild();
}

void MonoScript::Rebuild()
{
    MonoManager* manager = GetMonoManagerIfExists();
    // Without a manager the class is null, and BuildMethodCache marks the script as class not
    // found.
    MonoClass* klass = manager ? manager->GetClassFromAssembly(m_AssemblyName, m_Namespace.c_str(), m_ClassName.c_str()) : nullptr;
    BuildMethodCache(klass);
}

void MonoScript::InitFromClass(MonoClass* klass)
{
    m_ClassName = mono_class_get_name(klass);
    m_Namespace = mono_class_get_namespace(klass);
    MonoAssembly* assembly = mono_image_get_assembly(mono_class_get_image(klass));
    // The assembly's full display name is stored. The runtime allocates that string, so it is
    // released with mono_free once copied.
    char* fullName = assembly ? mono_stringify_assembly_name(mono_assembly_get_name(assembly)) : nullptr;
    m_AssemblyName = fullName ? fullName : "";
    mono_free(fullName);
    m_PropertiesHash = 0;
    m_IsEditorScript = false;
    // The asset is named after the class alone, without its namespace.
    SetName(m_ClassName.c_str());
}

MonoMethod* MonoScript::FindMethod(const char* name) const
{
    // While no class is resolved, every lookup gives null.
    if (m_Class == nullptr)
        return nullptr;
    ScriptMethodMap::const_iterator it = m_MethodMap.find(name);
    return it == m_MethodMap.end() ? nullptr : it->second;
}

std::string MonoScript::GetFullClassName() const
{
    return m_Namespace.empty() ? m_ClassName : m_Namespace + "." + m_ClassName;
}

void MonoScript::ScriptError(const std::string& text)
{
    LogMessageString(text, 0, QUARN_LOG_SOURCE, __LINE__, kLogModeScriptClassError, GetInstanceID());
}

void MonoScript::StoreMethod(int index, MonoMethod* method)
{
    // The index must lie within the tables sized in BuildMethodCache: the fixed slots first, then
    // one entry per message.
    m_Methods[(size_t)index] = method;
    // The compiled pointer for the current domain is fetched once and kept beside the method.
    m_CompiledEntries[(size_t)index] = GetCompiledMethodPointer(mono_domain_get(), method);
}

void MonoScript::CollectInstanceMethods(MonoClass* klass)
{
    m_MethodMap.clear();
    const ScriptClassCache* cache = Classes();
    // The walk stops at MonoBehaviour, so the engine base class's methods and those above it are
    // not collected. For a ScriptableObject, or before the cache exists, it runs to the root.
    MonoClass* stop = cache ? cache->monoBehaviour : nullptr;
    for (MonoClass* k = klass; k != nullptr && k != stop; k = mono_class_get_parent(k))
    {
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(k, &iterator))
        {
            if (IsStaticMethod(method))
                continue;
            // The first found is the most derived: a base's method of the same name stays hidden.
            m_MethodMap.emplace(mono_method_get_name(method), method);
        }
    }
}

void MonoScript::ReportRPCMethods()
{
    const ScriptClassCache* cache = Classes();
    if (gRegisterRPCName == nullptr || cache == nullptr || cache->rpc == nullptr)
        return;
    for (const auto& [name, method] : m_MethodMap)
    {
        // Methods without any attributes are skipped; each attribute info is freed after its
        // check.
        MonoCustomAttrInfo* attributes = mono_custom_attrs_from_method(method);
        if (attributes == nullptr)
            continue;
        if (mono_custom_attrs_has_attr(attributes, cache->rpc))
            gRegisterRPCName(name.c_str());
        mono_custom_attrs_free(attributes);
    }
}

namespace
{
// Empty text when the method fits; otherwise the lines that say why.
std::string CheckOneParameterSignature(MonoMethod* method, MonoClass* required, const char* requiredName)
{
    // The head names the method; each failure appends the reason and says the method is ignored.
    std::string head = Format("Script error: %s.\n", mono_method_get_name(method));
    if (ParameterCount(method) != 1)
        return head + "The function must have exactly 1 parameter.\n" + "The function will be ignored.";
    // If the required class is not loaded, ClassNameOr prints the given name in its place.
    if (!AcceptsParameter(ParameterClass(method, 0), required))
        return head + "The function parameter has to be of type: " + ClassNameOr(required, requiredName) + "\n" +
               "The function will be ignored.";
    return std::string();
}

std::string CheckTwoParameterSignature(MonoMethod* method, MonoClass* first, const char* firstName, MonoClass* second,
                                       const char* secondName)
{
    std::string head = Format("Script error: %s.\n", mono_method_get_name(method));
    if (ParameterCount(method) != 2)
        return head + "The function must have exactly 2 parameters.\n" + "The function will be ignored.";
    if (!AcceptsParameter(ParameterClass(method, 0), first) || !AcceptsParameter(ParameterClass(method, 1), second))
        return head + "The function parameters have to of type: " + ClassNameOr(first, firstName) + " and " +
               ClassNameOr(second, secondName) + "\n" + "The function will be ignored.";
    return std::string();
}
} // namespace

void MonoScript::CheckFixedSlot(int slot)
{
    // The method comes from the map, so it is the most derived instance method of that name,
    // whatever its parameter count.
    MonoMethod* method = FindMethod(kSlotNames[slot]);
    if (method == nullptr)
        return;
    const ScriptClassCache* cache = Classes();
    std::string error;
    // The network serialization slot accepts BitStream alone, or BitStream and NetworkMessageInfo;
    // any other count fails the two-parameter check.
    if (slot == kSerializeNetView)
    {
        if (ParameterCount(method) == 1)
            error = CheckOneParameterSignature(method, cache ? cache->bitStream : nullptr, "BitStream");
        else
            error = CheckTwoParameterSignature(method, cache ? cache->bitStream : nullptr, "BitStream",
                                               cache ? cache->networkMessageInfo : nullptr, "NetworkMessageInfo");
    }
    else if (slot == kNetworkInstantiate)
    {
        error = CheckOneParameterSignature(method, cache ? cache->networkMessageInfo : nullptr, "NetworkMessageInfo");
    }
    else if (slot == kRenderImageFilter)
    {
        MonoClass* renderTexture = cache ? cache->renderTexture : nullptr;
        error = CheckTwoParameterSignature(method, renderTexture, "RenderTexture", renderTexture, "RenderTexture");
    }
    else
    {
        // Every other slot takes no parameters.
        if (ParameterCount(method) != 0)
        {
            ScriptError(std::string("Script error: ") + kSlotNames[slot] + "() can not take parameters.");
            return;
        }
        // A coroutine Start or Main is stored only in its coroutine slot; the plain slot returns
        // without storing and without an error. A plain Start or Main is stored in both slots. Any
        // other slot rejects a coroutine with an error.
        if (ReturnsEnumerator(method))
        {
            if (slot == kStart || slot == kMain)
                return;
            if (slot != kCoroutineStart && slot != kCoroutineMain)
            {
                ScriptError(std::string("Script error: ") + kSlotNames[slot] + "() can not be a coroutine.");
                return;
            }
        }
    }
    if (!error.empty())
    {
        ScriptError(error);
        return;
    }
    StoreMethod(slot, method);
}

void MonoScript::CheckMessage(int messageID)
{
    MessageHandler& handler = GetMessageHandler();
    MessageIdentifier message = handler.GetMessageIdentifier(messageID);
    // Messages not flagged for scripts leave their entry null.
    if ((message.options & MessageIdentifier::kSendToScripts) == 0)
        return;
    MonoMethod* method = FindMethod(message.messageName);
    if (method == nullptr)
        return;

    // Message entries follow the fixed slots: message ID n is stored at kMethodSlotCount + n.
    const int index = kMethodSlotCount + messageID;
    const int count = ParameterCount(method);
    const std::string head = std::string("Script error: ") + message.messageName + "\n";
    const char* const tail = "The message will be ignored.";
    if (count >= 2)
    {
        ScriptError(head + "The message must have 0 or 1 parameters.\n" + tail);
        return;
    }
    if (count == 0)
    {
        StoreMethod(index, method);
        return;
    }
    // 0 allows no parameter. -1 skips the payload checks below, so only the class named by
    // scriptParamName is accepted.
    const int parameterID = message.parameterClassId;
    if (parameterID == 0)
    {
        ScriptError(head + "The message may not have any parameters.\n" + tail);
        return;
    }

    MonoClass* parameter = ParameterClass(method, 0);
    MonoManager* manager = GetMonoManagerIfExists();
    // The message may name its parameter class; an exact match with that class is accepted before
    // anything else.
    MonoClass* named = (manager && message.scriptParamName) ? manager->GetEngineClass(message.scriptParamName, true) : nullptr;
    bool accepted = named != nullptr && parameter == named;
    std::string expected;
    if (!accepted && parameterID != -1)
    {
        const ScriptClassCache* cache = Classes();
        // A System.Object parameter accepts any payload.
        if (parameter == mono_get_object_class())
            accepted = true;
        else if (parameterID == kPayloadCollision)
        {
            accepted = cache && cache->collision && parameter == cache->collision;
            expected = "Collision";
        }
        else
        {
            ClassID parameterClassID = ClassIDFromScriptClass(parameter);
            // A ControllerColliderHit payload accepts any parameter class. Other payloads need the
            // parameter to map to an engine class ID derived from the payload's ID.
            accepted = parameterID == kPayloadControllerColliderHit ||
                       (parameterClassID != -1 && IsDerivedFromClassID(parameterClassID, parameterID));
            switch (parameterID)
            {
            case kPayloadInt: expected = "int"; break;
            case kPayloadBool: expected = "bool"; break;
            case kPayloadFloat: expected = "float"; break;
            default:
            {
                expected = ::GetClassName(parameterID);
            }
            }
        }
    }
    if (!accepted)
    {
        MonoType* type = mono_class_get_type(parameter);
        int code = type ? mono_type_get_type(type) : 0;
        // Primitive payloads are matched by the runtime type code: bool to BOOLEAN, int to 32-bit
        // I4, float to 32-bit R4. A long or double parameter is therefore refused.
        accepted = (parameterID == kPayloadBool && code == MONO_TYPE_BOOLEAN) ||
                   (parameterID == kPayloadInt && code == MONO_TYPE_I4) ||
                   (parameterID == kPayloadFloat && code == MONO_TYPE_R4);
    }
    if (!accepted)
    {
        ScriptError(head + "This message parameter has to be of type: " + expected + "\n" + tail);
        return;
    }
    StoreMethod(index, method);
}

bool MonoScript::BuildMethodCache(MonoClass* klass)
{
    // Cleared first, so an early return leaves the tables empty.
    m_Methods.clear();
    m_CompiledEntries.clear();
    m_Class = nullptr;
    if (klass == nullptr)
    {
        m_ScriptType = kScriptTypeClassNotFound;
        return false;
    }
    // m_Class is set before the abstract check, so an abstract class is still recorded even though
    // no methods are cached.
    m_Class = klass;
    if (mono_class_get_flags(klass) & (kTypeAttributeAbstract | kTypeAttributeInterface))
    {
        m_ScriptType = kScriptTypeClassIsAbstract;
        return false;
    }
    const ScriptClassCache* cache = Classes();
    // MonoBehaviour is tested first. With no cache both tests fail, and the class counts as not
    // inherited.
    if (cache && cache->monoBehaviour && mono_class_is_subclass_of(klass, cache->monoBehaviour, true))
        m_ScriptType = kScriptTypeMonoBehaviour;
    else if (cache && cache->scriptableObject && mono_class_is_subclass_of(klass, cache->scriptableObject, true))
        m_ScriptType = kScriptTypeScriptableObject;
    else
    {
        m_ScriptType = kScriptTypeNotInherited;
        return false;
    }
    // An editor script must be a ScriptableObject; an editor MonoBehaviour is refused as not
    // inherited.
    if (m_IsEditorScript)
    {
        if (m_ScriptType != kScriptTypeScriptableObject)
        {
            m_ScriptType = kScriptTypeNotInherited;
            return false;
        }
        m_ScriptType = kScriptTypeEditorScriptableObject;
    }

    CollectInstanceMethods(klass);
    ReportRPCMethods();

    const int messageCount = GetMessageHandler().GetMessageCount();
    // Example: 19 fixed slots and 30 messages would give 49 entries, each null until a check
    // stores one.
    m_Methods.assign((size_t)(kMethodSlotCount + messageCount), nullptr);
    m_CompiledEntries.assign(m_Methods.size(), nullptr);
    // Fixed slots are checked before messages, and each check writes at most its own index.
    for (int slot = 0; slot < kMethodSlotCount; slot++)
        CheckFixedSlot(slot);
    for (int message = 0; message < messageCount; message++)
        CheckMessage(message);
    // True means a usable script type; single methods may still have been rejected with logged
    // errors.
    return true;
}

MonoScript* CreateMonoScriptForClass(MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    MonoScript* script = CreateObject<MonoScript>();
    script->Reset();
    script->InitFromClass(klass);
    // Awaking adds the new asset to the registry and to the manager's script set.
    script->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return script;
}

// --- The cache of script assets.

namespace
{
std::set<InstanceID>& RegisteredScripts()
{
    // Holds instance IDs rather than pointers; lookups resolve each one through PPtr and skip any
    // that gives null.
    static std::set<InstanceID> scripts;
    return scripts;
}
} // namespace

void MonoScriptCache::Register(MonoScript* script)
{
    if (script == nullptr)
        return;
    // The manager's script set is updated only when a manager exists; the registry always is.
    RegisteredScripts().insert(script->GetInstanceID());
    if (MonoManager* manager = GetMonoManagerIfExists())
        manager->GetScripts().insert(PPtr<MonoScriptReference>::FromInstanceID(script->GetInstanceID()));
}

void MonoScriptCache::Unregister(MonoScript* script)
{
    RegisteredScripts().erase(script->GetInstanceID());
    if (MonoManager* manager = GetMonoManagerIfExists())
        manager->GetScripts().erase(PPtr<MonoScriptReference>::FromInstanceID(script->GetInstanceID()));
}

MonoScript* MonoScriptCache::FindByClass(MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    // A linear scan in ascending instance-ID order, so when several assets share a class the
    // lowest ID wins.
    for (InstanceID id : RegisteredScripts())
    {
        MonoScript* script = PPtr<MonoScript>::FromInstanceID(id);
        if (script && script->GetClass() == klass)
            return script;
    }
    return nullptr;
}

MonoScript* MonoScriptCache::FindByClassName(const std::string& name)
{
    for (InstanceID id : RegisteredScripts())
    {
        MonoScript* script = PPtr<MonoScript>::FromInstanceID(id);
        // Matches either the bare class name or the namespace-qualified one, so "Foo" also finds a
        // script declared in a namespace.
        if (script && (script->GetScriptClassNameField() == name || script->GetFullClassName() == name))
            return script;
    }
    return nullptr;
}
