/*
 * Ties a script component to its managed instance. The instance is created or adopted from the
 * script, and released again. The component calls the instance's life-cycle methods and registers
 * it with the update, render, image-filter and GUI managers according to the methods its script
 * has. It also delivers engine messages and messages sent by name. Methods are looked up by slot
 * through GetMethod, with engine messages at kMethodSlotCount plus the message ID. Each call into
 * the script runs under a RunningScriptCall mark, and any non-null result of a message method is
 * passed to CreateCoroutine.
 */
#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Misc/CloneObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptHostHooks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Mono/MonoScriptFieldTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Adapts the script-side hook to a member call; the object passed in is taken to be a
// MonoBehaviour.
MonoObject* StartCoroutineHook(Object* behaviour, MonoObject* routine)
{
    return static_cast<MonoBehaviour*>(behaviour)->StartCoroutineFromScript(routine);
}

void InitializeMonoBehaviourClass()
{
    // StartCoroutine from script reaches StartCoroutineFromScript. A coroutine handle's release
    // only enqueues work for the main thread.
    SetStartCoroutineFromScriptHook(&StartCoroutineHook);
    SetReleaseCoroutineFromManagedHook(&Coroutine::EnqueueReleaseFromManaged);
}

void PostInitializeMonoBehaviourClass()
{
    // Every engine message sent to a MonoBehaviour goes through HandleEngineMessage;
    // CanHandleMessage tells whether this receiver takes it.
    RegisterAllMessagesCallback(CLASS_MonoBehaviour, &MonoBehaviour::HandleEngineMessage, &MonoBehaviour::CanHandleMessage);
}

bool IsScriptableObjectKind(int type)
{
    return type == kScriptTypeScriptableObject || type == kScriptTypeEditorScriptableObject;
}

int TypeCode(MonoClass* klass)
{
    MonoType* type = klass ? mono_class_get_type(klass) : nullptr;
    // Gives 0 when the class or its type is missing; 0 matches none of the numeric cases below, so
    // such an argument passes unchanged.
    return type ? mono_type_get_type(type) : 0;
}

// Sent numbers reach int, float and double parameters converted, as the language would on
// assignment (toward zero for int, when the value fits).
MonoObject* ConvertNumericArgument(MonoMethod* method, MonoObject* argument)
{
    if (argument == nullptr)
        return nullptr;
    void* iterator = nullptr;
    // Only the first parameter is examined, so this is meant for one-argument message methods.
    MonoType* parameter = mono_signature_get_params(mono_method_signature(method), &iterator);
    int target = parameter ? mono_type_get_type(parameter) : 0;
    MonoClass* argumentClass = mono_object_get_class(argument);
    int source = TypeCode(argumentClass);
    // Reference types pass through untouched, and so does an argument whose type already matches
    // the parameter exactly.
    if (!mono_class_is_valuetype(argumentClass) || source == target)
        return argument;
    // A double holds every int32 and float exactly, so reading the source into it loses nothing.
    double value;
    switch (source)
    {
    case MONO_TYPE_I4: value = *static_cast<int32_t*>(mono_object_unbox(argument)); break;
    case MONO_TYPE_R4: value = *static_cast<float*>(mono_object_unbox(argument)); break;
    case MONO_TYPE_R8: value = *static_cast<double*>(mono_object_unbox(argument)); break;
    default: return argument;
    }
    MonoDomain* domain = mono_domain_get();
    switch (target)
    {
    case MONO_TYPE_I4:
    {
        // Outside the int range (NaN included) there is no value to give: the argument stays as it
        // was, and the call is refused as a mismatch.
        if (!(value > -2147483649.0 && value < 2147483648.0))
            return argument;
        // The cast truncates: 2.9 becomes 2 and -2.7 becomes -2. The open bounds still admit
        // -2147483648.9, which truncates to the lowest int.
        int32_t v = (int32_t)value;
        return mono_value_box(domain, mono_get_int32_class(), &v);
    }
    case MONO_TYPE_R4:
    {
        // Narrowing may round: a double 0.1 arrives as the nearest float.
        float v = (float)value;
        return mono_value_box(domain, mono_get_single_class(), &v);
    }
    case MONO_TYPE_R8:
        return mono_value_box(domain, mono_get_double_class(), &value);
    default:
        return argument;
    }
}

MonoClass* FirstParameterClass(MonoMethod* method)
{
    void* iterator = nullptr;
    MonoType* parameter = mono_signature_get_params(mono_method_signature(method), &iterator);
    // Null for a parameterless method; HandleEngineMessage then skips the type checks that need
    // it.
    return parameter ? mono_class_from_mono_type(parameter) : nullptr;
}

// Installed by SetCollisionArgumentBuilder; while it is null, collision messages are delivered
// with a null argument.
CollisionArgumentBuilder gCollisionBuilder = nullptr;
} // namespace

namespace
{
// Open RunningScriptCall scopes over all behaviours; nested calls each count, so it returns to 0
// only when the outermost call ends.
int gRunningScriptCalls = 0;
} // namespace

// The behaviour outlives the scope: its deletion is deferred while the mark is set.
MonoBehaviour::RunningScriptCall::RunningScriptCall(MonoBehaviour& behaviour) : m_Behaviour(behaviour)
{
    ++m_Behaviour.m_RunningCalls;
    ++gRunningScriptCalls;
}

MonoBehaviour::RunningScriptCall::~RunningScriptCall()
{
    --m_Behaviour.m_RunningCalls;
    --gRunningScriptCalls;
}

// True while any script call is on the stack, from any behaviour.
bool MonoBehaviour::IsAnyScriptCallRunning() { return gRunningScriptCalls > 0; }

IMPLEMENT_CLASS_FULL(MonoBehaviour, &InitializeMonoBehaviourClass, &PostInitializeMonoBehaviourClass, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour)

void SetCollisionArgumentBuilder(CollisionArgumentBuilder builder) { gCollisionBuilder = builder; }

// No script instance exists yet. The unclassified script type is what lets AwakeAfterLoad create
// the instance for a loaded behaviour.
MonoBehaviour::MonoBehaviour(BaseAllocator* allocator, ObjectCreationMode mode)
    : Behaviour(allocator, mode),
      m_Class(nullptr),
      m_Methods(nullptr),
      m_CompiledEntries(nullptr),
      m_MethodMap(nullptr),
      m_UpdateNode(this),
      m_FixedUpdateNode(this),
      m_LateUpdateNode(this),
      m_ScriptType(kScriptTypeUnclassified),
      m_AwakeCalled(false),
      m_DidStartMethod(false),
      m_IsDestroying(false)
{
}

MonoBehaviour::~MonoBehaviour()
{
    // Released before the coroutines are stopped. StopAllCoroutines then unlinks each coroutine
    // and clears its behaviour, and every manager node is unlinked so no list still points at this
    // object.
    ReleaseScriptInstance();
    StopAllCoroutines();
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    m_RenderObjectNode.renderObjectLink.RemoveFromList();
    m_GUINode.RemoveFromList();
    ReleaseGUIState();
}

template<class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer> ||
                  std::is_same_v<TransferFunction, ReferenceRemapTransfer>)
    {
        // The instance must exist (its constructor run) before its fields are read over it.
        PPtr<MonoScript> script = m_Script;
        transfer.Transfer(script, "m_Script");
        transfer.Transfer(m_Name, "m_Name");
        // A binary read always applies the script read. A remap applies it only when writing back,
        // since otherwise it only visits the reference.
        bool apply = true;
        if constexpr (std::is_same_v<TransferFunction, ReferenceRemapTransfer>)
            apply = transfer.IsWritingBack();
        // The script is set when its ID changed, or when a script is named but no instance exists
        // yet. A null script with no instance triggers nothing.
        if (apply && (script.GetInstanceID() != m_Script.GetInstanceID() ||
                      (GetInstance() == nullptr && script.GetInstanceID() != 0)))
            SetScript(script);
    }
    else
    {
        transfer.Transfer(m_Script, "m_Script");
        transfer.Transfer(m_Name, "m_Name");
    }
    MonoObject* instance = GetInstance();
    const ScriptClassCache* classes = GetScriptClassCacheIfLoaded();
    // Without an instance or a loaded class cache, no script fields are transferred at all.
    if (instance && classes)
    {
        ScriptFieldContext context;
        context.instance = instance;
        context.klass = mono_object_get_class(instance);
        context.classes = classes;
        context.owner = this;
        TransferScriptFields(context, transfer);
    }
}

void MonoBehaviour::ReleaseScriptInstanceAndCalls()
{
    if (GetInstance() == nullptr)
        return;
    // Cancels every delayed call aimed at this object, which includes scheduled coroutine steps
    // and the deferred Awake and Start calls. Without an instance, nothing is cancelled.
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->CancelAllDelayedCalls(PPtr<Object>(this));
    ReleaseScriptInstance();
}

const char* MonoBehaviour::GetName() const
{
    GameObject* go = GetGameObjectPtr();
    // When attached, the game object's name is used, and m_Name is ignored.
    return go ? go->GetName() : m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    if (GameObject* go = GetGameObjectPtr())
        go->SetName(name);
    else
        m_Name = name ? name : "";
}

std::string MonoBehaviour::GetScriptClassName() const
{
    MonoScript* script = m_Script;
    // Empty when the script reference does not resolve.
    return script ? script->GetScriptClassNameField() : std::string();
}

std::string MonoBehaviour::GetScriptFullClassName() const
{
    MonoScript* script = m_Script;
    return script ? script->GetFullClassName() : std::string();
}

void MonoBehaviour::LogCallFailure(const std::string& text) const
{
    LogMessageString(text, 0, QUARN_LOG_SOURCE, __LINE__, kLogModeError, GetInstanceID());
}

// --- Instance

MonoObject* MonoBehaviour::GetInstance() const
{
    // The const_cast is there only because the lookup takes a non-const object.
    return GetLiveManagedWrapper(const_cast<MonoBehaviour*>(this));
}

bool MonoBehaviour::IsScriptInstanceAlive() const
{
    MonoObject* instance = GetInstance();
    // Requires the managed side to still point back at this object. ReleaseScriptInstance clears
    // that link, so the checks repeated after script calls below stop once a call has released the
    // instance.
    return instance != nullptr && GetCachedNativeObject(instance) == this;
}

MonoMethod* MonoBehaviour::FindMethod(const char* name) const
{
    // A by-name lookup, unlike GetMethod's slots; null until an instance and method map exist.
    if (m_MethodMap == nullptr || GetInstance() == nullptr)
        return nullptr;
    ScriptMethodMap::const_iterator it = m_MethodMap->find(name);
    return it == m_MethodMap->end() ? nullptr : it->second;
}

void MonoBehaviour::ReleaseScriptInstance()
{
    if (MonoObject* instance = GetInstance())
    {
        // Under the object table lock, the managed object's link is cleared, so the managed side
        // no longer resolves to this component.
        ObjectTableLock lock;
        ManagedObjectLink* link = GetManagedObjectLink(instance);
        link->instanceID = 0;
        link->cachedPtr = nullptr;
        SetManagedWrapper(nullptr);
    }
    ReleaseGUIState();
    m_Class = nullptr;
    m_Methods = nullptr;
    m_CompiledEntries = nullptr;
    m_MethodMap = nullptr;
    // The unclassified type makes AwakeAfterLoad willing to create an instance again.
    m_ScriptType = kScriptTypeUnclassified;
}

void MonoBehaviour::RecreateManagedInstance(MonoObject* existingInstance)
{
    ReleaseScriptInstance();
    MonoScript* script = m_Script;
    if (script == nullptr)
    {
        WarningStringObject("The referenced script on this Behaviour is missing!", GetInstanceID());
        return;
    }
    const int type = script->GetScriptType();
    std::string problem;
    switch (type)
    {
    case kScriptTypeClassNotFound:
        problem = Format("The class defined in script file named '%s' does not match the file name!", script->GetName());
        break;
    case kScriptTypeNotInherited:
        problem = "The class defined in the script is not derived from MonoBehaviour or ScriptableObject!";
        break;
    case kScriptTypeClassIsAbstract:
        problem = Format("The class in script file named '%s' is abstract. Change script to be not abstract!",
                         script->GetScriptClassNameField().c_str());
        break;
    case kScriptTypeUnclassified:
        problem = Format("The class in script file named '%s' is not yet initialized!", script->GetScriptClassNameField().c_str());
        break;
    default:
        break;
    }
    // Recorded even when there is a problem. An unclassified script stays unclassified, so
    // AwakeAfterLoad retries it, while other failing types are not retried.
    m_ScriptType = type;
    if (!problem.empty())
    {
        WarningStringObject(problem, GetInstanceID());
        return;
    }

    m_Class = script->GetClass();
    MonoObject* instance = existingInstance;
    if (instance == nullptr)
    {
        instance = CreateManagedObject(m_Class);
        // On failure m_Class is set but no instance or method tables exist, so calls that check
        // GetInstance do nothing.
        if (instance == nullptr)
            return;
    }
    // The link is made before the method tables and the constructor run, so the managed object
    // already resolves to this component during its constructor.
    AttachManagedWrapper(instance, this);
    // The component keeps its script instance alive for as long as it lives.
    MakeScriptingObjectStrong();
    m_Methods = &script->GetMethods();
    m_CompiledEntries = &script->GetCompiledEntries();
    m_MethodMap = &script->GetMethodMap();
    // An adopted instance is already constructed, so only a new one gets its default constructor.
    // An exception there is logged and the instance is kept.
    if (existingInstance == nullptr)
    {
        MonoObject* exception = nullptr;
        InvokeDefaultConstructor(instance, &exception);
        if (exception)
            LogManagedException(exception, GetInstanceID());
    }
}

void MonoBehaviour::SetScript(PPtr<MonoScript> script, MonoObject* existingInstance)
{
    // Nothing happens when the same script is set again while an instance exists and none is
    // offered to adopt.
    if (script == m_Script && existingInstance == nullptr && GetInstance() != nullptr)
        return;
    if (script == m_Script && script.IsNull())
    {
        WarningStringObject("The referenced script on this Behaviour is missing!", GetInstanceID());
        return;
    }
    const bool registered = IsAddedToManager();
    // A registered behaviour unregisters first, which may call OnDisable on the old instance. It
    // registers again afterwards, which may call Awake and OnEnable on the new one.
    if (registered)
        UnregisterFromUpdateManagers();
    m_Script = script;
    RecreateManagedInstance(existingInstance);
    if (registered)
        RegisterWithUpdateManagers();
}

// --- Calls

MonoObject* MonoBehaviour::CallMethodSlot(int slot)
{
    MonoMethod* method = GetMethod(slot);
    // Unlike CallMethodPlain, this refuses inactive objects, so update-style calls never reach
    // them.
    if (method == nullptr || !IsActive())
        return nullptr;
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
        return nullptr;
    MonoException* exception = nullptr;
    // The compiled entries run parallel to the methods, one per slot; without the table the
    // runtime's own invoke path is used.
    CompiledMethodEntry entry = m_CompiledEntries ? (*m_CompiledEntries)[(size_t)slot] : nullptr;
    RunningScriptCall running(*this);
    MonoObject* result = InvokeMethodDirect(method, entry, instance, &exception);
    if (exception)
    {
        LogManagedException(reinterpret_cast<MonoObject*>(exception), GetInstanceID());
        return nullptr;
    }
    return result;
}

// There is no active check and no compiled entry, so this also reaches deactivated objects, as the
// disable and destroy paths below require.
MonoObject* MonoBehaviour::CallMethodPlain(MonoMethod* method)
{
    MonoObject* instance = GetInstance();
    if (method == nullptr || instance == nullptr)
        return nullptr;
    MonoObject* exception = nullptr;
    RunningScriptCall running(*this);
    MonoObject* result = mono_runtime_invoke(method, instance, nullptr, &exception);
    if (exception)
    {
        LogManagedException(exception, GetInstanceID());
        return nullptr;
    }
    return result;
}

// Returns false only when there is no method or instance, or when a parameterless call threw. A
// call made through InvokeScriptMethod reports true whatever happened inside it.
bool MonoBehaviour::InvokeMessageMethod(MonoMethod* method, MonoObject* argument)
{
    MonoObject* instance = GetInstance();
    if (method == nullptr || instance == nullptr)
        return false;
    RunningScriptCall running(*this);
    MonoObject* result = nullptr;
    // A parameterless method ignores any argument.
    if (mono_signature_get_param_count(mono_method_signature(method)) == 0)
    {
        MonoObject* exception = nullptr;
        result = mono_runtime_invoke(method, instance, nullptr, &exception);
        if (exception)
        {
            LogManagedException(exception, GetInstanceID());
            return false;
        }
    }
    else
    {
        // Wrong counts, mismatched arguments and exceptions are logged there.
        result = InvokeScriptMethod(nullptr, instance, method, ConvertNumericArgument(method, argument), this);
    }
    // Any non-null result goes to CreateCoroutine, which starts a coroutine only when the method
    // returns an enumerator.
    if (result != nullptr)
        CreateCoroutine(method, result);
    return true;
}

bool MonoBehaviour::CallAwake()
{
    // Nothing is left to do when Awake already ran or there is no instance, so this reports
    // success. An inactive object reports false, and Awake stays pending.
    if (m_AwakeCalled || GetInstance() == nullptr)
        return true;
    if (!IsActive())
        return false;
    // Set before the call, so an Awake that re-enters this method does not run twice.
    m_AwakeCalled = true;
    CallMethodSlot(kAwake);
    return true;
}

void MonoBehaviour::CallMainAndStart()
{
    if (m_DidStartMethod)
        return;
    // Set before either call, so an update triggered from inside Start does not run them again.
    // Main runs before Start, and both may return a coroutine.
    m_DidStartMethod = true;
    if (MonoMethod* main = GetMethod(kCoroutineMain))
        InvokeMessageMethod(main, nullptr);
    if (MonoMethod* start = GetMethod(kCoroutineStart))
        InvokeMessageMethod(start, nullptr);
}

void MonoBehaviour::CallUpdateMethod(int slot)
{
    if (GetInstance() == nullptr)
        return;
    // The first update runs Main and Start itself if the delayed call scheduled at registration
    // has not run yet.
    CallMainAndStart();
    CallMethodSlot(slot);
}

void MonoBehaviour::CallOnRenderObject()
{
    if (GetInstance() == nullptr)
        return;
    CallMainAndStart();
    CallMethodSlot(kRenderObject);
}

void MonoBehaviour::DelayedCallAwake(Object* behaviour, void*)
{
    // Delayed-call callbacks; the user data is unused.
    static_cast<MonoBehaviour*>(behaviour)->CallAwake();
}

void MonoBehaviour::DelayedCallMainAndStart(Object* behaviour, void*)
{
    MonoBehaviour* self = static_cast<MonoBehaviour*>(behaviour);
    if (self->GetInstance() != nullptr)
        self->CallMainAndStart();
}

// --- Life cycle

void MonoBehaviour::AwakeAfterLoad(int awakeMode)
{
    GameObject* go = GetGameObjectPtr();
    // Loading may change which message methods exist, so the game object's message interest is
    // recomputed.
    if (go)
        go->MarkMessageInterestDirty();
    // A loaded behaviour gets its instance here; one made by code already has it.
    if (GetInstance() == nullptr && m_ScriptType == kScriptTypeUnclassified && m_Script.GetInstanceID() != 0)
        RecreateManagedInstance(nullptr);

    Behaviour::AwakeAfterLoad(awakeMode);

    if (IsScriptInstanceAlive() && !m_AwakeCalled && IsActive())
    {
        // Instantiation, creation from code and activation call Awake at once. Any other mode
        // defers it through a delayed call.
        if (awakeMode & (kInstantiateOrCreateFromCodeAwakeFromLoad | kActivateAwakeFromLoad))
            CallAwake();
        else if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
            calls->ScheduleDelayedCall(&DelayedCallAwake, PPtr<Object>(this), -1000.0f, nullptr, 0.0f, nullptr, 7);
    }
    // A scriptable-object kind with no game object, or an inactive one, gets OnEnable and then
    // Awake directly through CallMethodPlain, since the active-only paths would skip it.
    if (!m_AwakeCalled && IsScriptInstanceAlive() && (go == nullptr || !IsActive()) && IsScriptableObjectKind(m_ScriptType))
    {
        m_AwakeCalled = true;
        CallMethodPlain(GetMethod(kOnEnable));
        CallMethodPlain(GetMethod(kAwake));
    }
    // Property validation is skipped when loading from disk, and for a MonoBehaviour with no game
    // object.
    if ((awakeMode & kDidLoadFromDisk) == 0 && IsScriptInstanceAlive() && GetMethod(kValidateProperties) &&
        !(m_ScriptType == kScriptTypeMonoBehaviour && go == nullptr))
        CallMethodPlain(GetMethod(kValidateProperties));
}

namespace
{
void ScriptImageFilterCall(Object* owner, RenderTexture* source, RenderTexture* destination)
{
    static_cast<MonoBehaviour*>(owner)->RenderImageFilter(source, destination);
}

// Filters run in the order their components sit on the camera's game object.
int ScriptImageFilterPriority(Object* owner)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(owner);
    Quarn::GameObject* go = behaviour->GetGameObjectPtr();
    // -1 for a behaviour with no game object.
    return go ? go->FindComponentIndex(behaviour) : -1;
}

ImageFilter ScriptImageFilter(MonoBehaviour& behaviour)
{
    // Register and unregister both build this value from the same behaviour and functions.
    return ImageFilter{&behaviour, &ScriptImageFilterCall, &ScriptImageFilterPriority};
}
} // namespace

void MonoBehaviour::RenderImageFilter(RenderTexture* source, RenderTexture* destination)
{
    // Main and Start run first, so a filter invoked before the scheduled start still sees a
    // started script.
    CallMainAndStart();
    MonoMethod* method = GetMethod(kRenderImageFilter);
    MonoObject* instance = GetInstance();
    if (!method || !instance)
        return;
    void* arguments[2] = {GetOrCreateManagedWrapper(source), GetOrCreateManagedWrapper(destination)};
    MonoObject* exception = nullptr;
    RunningScriptCall running(*this);
    mono_runtime_invoke(method, instance, arguments, &exception);
    if (exception)
        LogManagedException(exception, GetInstanceID());
}

void MonoBehaviour::RegisterWithUpdateManagers()
{
    // Without a live instance, nothing is scheduled or registered.
    if (!IsScriptInstanceAlive())
        return;
    MonoScript* script = m_Script;
    const int order = script ? script->GetExecutionOrder() : 0;
    // Main and Start are deferred through a delayed call that UnregisterFromUpdateManagers
    // cancels. Because m_DidStartMethod stays false, a behaviour disabled before the call runs is
    // started on its next registration instead.
    if (GetMethod(kCoroutineStart) || GetMethod(kCoroutineMain))
        if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
            calls->ScheduleDelayedCall(&DelayedCallMainAndStart, PPtr<Object>(this), -10.0f, nullptr, 0.0f, nullptr, 7);
    if (GetMethod(kUpdate) && IsScriptInstanceAlive())
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
    if (GetMethod(kFixedUpdate) && IsScriptInstanceAlive())
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
    if (GetMethod(kLateUpdate) && IsScriptInstanceAlive())
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
    if (GetMethod(kRenderObject) && IsScriptInstanceAlive())
        if (RenderManager* renderManager = GetRenderManagerPtr())
        {
            // Unlinked first so that registering twice does not link the node twice.
            m_RenderObjectNode.renderObjectLink.RemoveFromList();
            renderManager->AddRenderObjectReceiver(m_RenderObjectNode);
        }
    if (GetMethod(kRenderImageFilter) && IsScriptInstanceAlive())
        if (Camera* camera = QueryComponent<Camera>())
            camera->GetImageFilters().AddImageFilter(ScriptImageFilter(*this));
    if (GetMethod(kOnEnable) && IsScriptInstanceAlive())
    {
        // Awake always precedes OnEnable. If the behaviour is disabled afterwards, the return
        // skips the GUI registration; a script with no OnEnable registers for GUI whatever its
        // enabled state.
        CallAwake();
        if (IsScriptInstanceAlive() && GetEnabled())
            CallMethodSlot(kOnEnable);
        if (!GetEnabled())
            return;
    }
    if (GetMethod(kGUI) && IsScriptInstanceAlive())
        if (GUIEventManager* gui = GUIEventManager::Get())
        {
            m_GUINode.RemoveFromList();
            m_GUINode.SetBehaviour(GetInstanceID());
            gui->AddGUIScript(m_GUINode);
        }
}

void MonoBehaviour::UnregisterFromUpdateManagers()
{
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    m_RenderObjectNode.renderObjectLink.RemoveFromList();
    if (Camera* camera = QueryComponent<Camera>())
        camera->GetImageFilters().RemoveImageFilter(ScriptImageFilter(*this));
    m_GUINode.RemoveFromList();
    // OnDisable pairs only with an Awake that ran; all manager nodes are already unlinked before
    // it is called.
    if (IsScriptInstanceAlive() && m_AwakeCalled)
    {
        CallMethodPlain(GetMethod(kOnDisable));
        if (IsScriptInstanceAlive())
            CallMethodPlain(GetMethod(kOnDisableINTERNAL));
    }
    if (GetMethod(kCoroutineStart) || GetMethod(kCoroutineMain))
        if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
            calls->CancelDelayedCallsByCallback(PPtr<Object>(this), &DelayedCallMainAndStart, &DelayedCallMainAndStart);
}

void MonoBehaviour::Deactivate(int deactivateMode)
{
    if (deactivateMode != 1)
        StopAllCoroutines();
    Behaviour::Deactivate(deactivateMode);
}

void MonoBehaviour::WillDestroy()
{
    // Re-entry is refused with a logged error, so the destroy callbacks run at most once.
    if (m_IsDestroying)
    {
        LogCallFailure("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour");
        return;
    }
    m_IsDestroying = true;
    if (GetInstance() == nullptr || !m_AwakeCalled)
        return;
    // Only scriptable-object kinds get OnDisable here. OnDestroy follows for any kind whose
    // instance is still alive, and nothing is called unless Awake ran.
    if (IsScriptableObjectKind(m_ScriptType))
    {
        CallMethodPlain(GetMethod(kOnDisable));
        CallMethodPlain(GetMethod(kOnDisableINTERNAL));
    }
    if (IsScriptInstanceAlive())
        CallMethodPlain(GetMethod(kOnDestroy));
}

bool MonoBehaviour::DisableBeforeUnload()
{
    // Nothing to disable counts as success. Otherwise the result tells whether the instance
    // survived the disable calls.
    if (GetInstance() == nullptr || m_Script.IsNull())
        return true;
    if (IsScriptableObjectKind(m_ScriptType))
    {
        CallMethodPlain(GetMethod(kOnDisable));
        if (IsScriptInstanceAlive())
            CallMethodPlain(GetMethod(kOnDisableINTERNAL));
    }
    return IsScriptInstanceAlive();
}

uint32_t MonoBehaviour::GetMessageInterestMask() const
{
    if (GetInstance() == nullptr)
        return 0;
    auto has = [this](const MessageIdentifier& message) {
        // Negative IDs are treated as unregistered messages and count as absent. Enter and Exit
        // share one bit.
        return message.messageID >= 0 && GetMethod(kMethodSlotCount + message.messageID) != nullptr;
    };
    uint32_t mask = 0;
    if (has(kOnCollisionEnter) || has(kOnCollisionExit))
        mask |= 2;
    if (has(kOnCollisionStay))
        mask |= 1;
    if (has(kOnWillRenderObject))
        mask |= 16;
    return mask;
}

// --- Engine messages

bool MonoBehaviour::CanHandleMessage(Object* receiver, int messageID, MessagePayload*)
{
    MonoBehaviour* self = static_cast<MonoBehaviour*>(receiver);
    // Engine message methods sit in the slots after kMethodSlotCount, indexed by message ID.
    return self->GetInstance() != nullptr && self->GetMethod(kMethodSlotCount + messageID) != nullptr;
}

void MonoBehaviour::HandleEngineMessage(Object* receiver, int messageID, MessagePayload* payload)
{
    MonoBehaviour* self = static_cast<MonoBehaviour*>(receiver);
    MonoMethod* method = self->GetMethod(kMethodSlotCount + messageID);
    MonoObject* instance = self->GetInstance();
    if (method == nullptr || instance == nullptr)
        return;
    MessageIdentifier message = GetMessageHandler().GetMessageIdentifier(messageID);
    // Messages flagged this way are dropped for a disabled component, while other messages still
    // reach it.
    if ((message.options & MessageIdentifier::kDontSendToDisabled) && !self->GetEnabled())
        return;

    MonoObject* argument = nullptr;
    // An argument is built only when the method takes one and a payload exists; otherwise the call
    // gets null.
    if (mono_signature_get_param_count(mono_method_signature(method)) != 0 && payload != nullptr)
    {
        MonoClass* parameter = FirstParameterClass(method);
        MonoDomain* domain = mono_domain_get();
        switch (payload->kind)
        {
        case kPayloadInt:
        {
            int32_t v = payload->GetInt();
            // A message whose parameter is a 4-byte engine value type (a player, an enum of
            // connection errors...) gets its number boxed as that type.
            uint32_t alignment = 0;
            MonoClass* boxAs = mono_get_int32_class();
            // A parameter of any other size, or a reference type, gets a plain int32: an 8-byte
            // struct parameter still receives a boxed int32.
            if (parameter && parameter != boxAs && mono_class_is_valuetype(parameter) && mono_class_value_size(parameter, &alignment) == 4)
                boxAs = parameter;
            argument = mono_value_box(domain, boxAs, &v);
            break;
        }
        case kPayloadBool:
        {
            mono_bool v = payload->GetBool();
            argument = mono_value_box(domain, mono_get_boolean_class(), &v);
            break;
        }
        case kPayloadFloat:
        {
            float v = payload->GetFloat();
            argument = mono_value_box(domain, mono_get_single_class(), &v);
            break;
        }
        case kPayloadCollision:
            argument = gCollisionBuilder ? gCollisionBuilder(payload->GetPointer<void>(), self) : nullptr;
            break;
        case kPayloadControllerColliderHit:
        {
            argument = payload->GetPointer<MonoObject>();
            // A hit object of the wrong type is logged and the method is not called at all.
            if (argument && parameter && !mono_object_isinst(argument, parameter))
            {
                self->LogCallFailure(Format("%s couldn't be called because the expected parameter %s doesn't match %s.",
                                            mono_method_get_name(method), mono_class_get_name(mono_object_get_class(argument)),
                                            mono_class_get_name(parameter)));
                return;
            }
            break;
        }
        default:
            // Any other payload is taken to carry an engine object and is passed as its managed
            // wrapper.
            argument = GetOrCreateManagedWrapper(payload->GetObject());
            break;
        }
    }
    self->InvokeMessageMethod(method, argument);
}

// --- Sending by name

void ReleaseBehavioursOfScript(MonoScript* script)
{
    std::vector<Object*> behaviours;
    Object::CollectDerivedObjects(CLASS_MonoBehaviour, &behaviours);
    for (Object* object : behaviours)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
        // Matched by script instance ID over every MonoBehaviour. Each match loses its instance
        // and method tables but stays registered with its managers.
        if (behaviour->GetScript().GetInstanceID() == script->GetInstanceID())
            behaviour->ReleaseScriptInstance();
    }
}

namespace
{
// A snapshot of instance IDs. Sends happen many times a frame and nearly always reach a handful of
// objects: those fit in place, and only a longer list moves to the per-frame arena.
class InstanceIDList
{
public:
    void push_back(InstanceID id)
    {
        // The first 16 IDs stay in place. The 17th copies those 16 into the overflow vector, and
        // every later ID is appended there.
        if (m_Overflow.empty() && m_Count < kInPlace)
        {
            m_InPlace[m_Count++] = id;
            return;
        }
        if (m_Overflow.empty())
            m_Overflow.assign(m_InPlace, m_InPlace + m_Count);
        m_Overflow.push_back(id);
    }
    // Iteration reads whichever storage is in use, so the order of insertion is kept.
    const InstanceID* begin() const { return m_Overflow.empty() ? m_InPlace : m_Overflow.data(); }
    const InstanceID* end() const { return m_Overflow.empty() ? m_InPlace + m_Count : m_Overflow.data() + m_Overflow.size(); }

private:
    static constexpr size_t kInPlace = 16;
    InstanceID m_InPlace[kInPlace];
    size_t m_Count = 0;
    std::vector<InstanceID, TemporarySTLAllocator<InstanceID>> m_Overflow;
};

// Handlers may destroy or reparent anything, so the walks below never hold a pointer across a
// call: they snapshot instance IDs first and resolve each again when its turn comes.
bool SendToEach(const InstanceIDList& gameObjects, const char* methodName, MonoObject* argument)
{
    // True when any reachable game object had a receiver. Objects gone by their turn are skipped
    // silently.
    bool found = false;
    for (InstanceID id : gameObjects)
        if (GameObject* go = PPtr<GameObject>::FromInstanceID(id))
            found |= SendMonoMessage(*go, methodName, argument);
    return found;
}

void CollectHierarchy(GameObject& go, InstanceIDList& targets)
{
    // Depth-first, with each object before its children and the children in index order. The
    // recursion is as deep as the hierarchy.
    targets.push_back(go.GetInstanceID());
    Transform* transform = go.QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    for (int i = 0; i < transform->GetChildrenCount(); i++)
        if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
            CollectHierarchy(*child, targets);
}
}  // namespace

bool SendMonoMessage(GameObject& gameObject, const char* methodName, MonoObject* argument)
{
    // An inactive game object receives nothing, and the send reports false.
    if (!gameObject.IsActive())
        return false;
    // The behaviours present when the message is sent receive it, each only while it still exists:
    // a handler may add, remove or destroy components, or the game object itself.
    InstanceIDList behaviours;
    for (int i = 0; i < gameObject.GetComponentCount(); i++)
        if (gameObject.GetComponentClassIDAtIndex(i) == CLASS_MonoBehaviour)
            if (Object* component = gameObject.GetComponentPtrAtIndex(i))
                behaviours.push_back(component->GetInstanceID());
    bool found = false;
    for (InstanceID id : behaviours)
    {
        MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(LookupObjectByInstanceID(id));
        // Gone, or leaving play: an object destroyed by an earlier receiver while that receiver
        // was running is deactivated at once and deleted later.
        if (behaviour == nullptr || !behaviour->IsActive())
            continue;
        MonoMethod* method = behaviour->FindMethod(methodName);
        if (method == nullptr)
            continue;
        // Counts as found once a method exists, even if the call then fails.
        found = true;
        behaviour->InvokeMessageMethod(method, argument);
    }
    return found;
}

bool SendMonoMessageString(GameObject& gameObject, MonoString* methodName, MonoObject* argument)
{
    // The temporary string lives until the full expression ends, so the name stays valid for the
    // whole send.
    return SendMonoMessage(gameObject, MonoStringToStd(methodName).c_str(), argument);
}

bool SendMonoMessageUpwards(GameObject& gameObject, const char* methodName, MonoObject* argument)
{
    InstanceIDList targets;
    // The chain from this object up to the root is collected before any handler runs, so
    // reparenting during the send does not change who receives it.
    for (GameObject* go = &gameObject; go != nullptr;)
    {
        targets.push_back(go->GetInstanceID());
        Transform* transform = go->QueryComponent<Transform>();
        Transform* parent = transform ? transform->GetParent() : nullptr;
        go = parent ? parent->GetGameObjectPtr() : nullptr;
    }
    return SendToEach(targets, methodName, argument);
}

bool BroadcastMonoMessage(GameObject& gameObject, const char* methodName, MonoObject* argument)
{
    InstanceIDList targets;
    // The whole subtree is snapshotted before the first handler runs, so objects added during the
    // broadcast are not reached.
    CollectHierarchy(gameObject, targets);
    return SendToEach(targets, methodName, argument);
}
