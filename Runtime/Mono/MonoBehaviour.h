#pragma once
// The script component: runs one script instance, joins the update lists for the methods its
// script defines and turns engine events and messages into calls of those methods.
#include <string>
#include <vector>

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GUI/GUIEventManager.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoScript.h"

class RenderTexture;

class MonoBehaviour : public Behaviour
{
    REGISTER_DERIVED_CLASS(MonoBehaviour, Behaviour)
    DECLARE_OBJECT_SERIALIZE(MonoBehaviour)
public:
    MonoBehaviour(BaseAllocator* allocator, ObjectCreationMode mode);
    ~MonoBehaviour() override;

    void AwakeAfterLoad(int awakeMode) override;
    const char* GetName() const override;
    void SetName(const char* name) override;
    bool IsScriptComponent() const override { return true; }
    uint32_t GetMessageInterestMask() const override;
    void WillDestroy() override;
    void Deactivate(int deactivateMode) override;
    void Update() override { CallUpdateMethod(kUpdate); }
    void FixedUpdate() override { CallUpdateMethod(kFixedUpdate); }
    void LateUpdate() override { CallUpdateMethod(kLateUpdate); }
    void RegisterWithUpdateManagers() override;
    void UnregisterFromUpdateManagers() override;

    // --- Script and instance.
    void SetScript(PPtr<MonoScript> script, MonoObject* existingInstance = nullptr);
    PPtr<MonoScript> GetScript() const { return m_Script; }
    void RecreateManagedInstance(MonoObject* existingInstance = nullptr);
    void ReleaseScriptInstance();
    // Cancels the delayed calls registered for this behaviour, then lets go of the instance.
    void ReleaseScriptInstanceAndCalls();
    MonoObject* GetInstance() const;
    bool IsScriptInstanceAlive() const;
    MonoClass* GetClass() const { return m_Class; }
    int GetScriptType() const { return m_ScriptType; }
    bool IsDestroying() const { return m_IsDestroying; }
    // A script method of this behaviour is on the stack (its deletion waits, see
    // DestroyObjectImmediately); the second tells whether any behaviour's is.
    bool IsRunningScriptCall() const { return m_RunningCalls > 0; }
    static bool IsAnyScriptCallRunning();
    // Marks a script method of the behaviour as on the stack for the scope's life.
    class RunningScriptCall
    {
    public:
        explicit RunningScriptCall(MonoBehaviour& behaviour);
        ~RunningScriptCall();
        RunningScriptCall(const RunningScriptCall&) = delete;
        RunningScriptCall& operator=(const RunningScriptCall&) = delete;

    private:
        MonoBehaviour& m_Behaviour;
    };
    std::string GetScriptClassName() const;
    std::string GetScriptFullClassName() const;

    // --- Calls.
    MonoMethod* GetMethod(int index) const
    {
        return m_Methods && (size_t)index < m_Methods->size() ? (*m_Methods)[(size_t)index] : nullptr;
    }
    MonoMethod* FindMethod(const char* name) const;
    MonoObject* CallMethodSlot(int slot);
    MonoObject* CallMethodPlain(MonoMethod* method);
    bool InvokeMessageMethod(MonoMethod* method, MonoObject* argument);
    bool CallAwake();
    void CallMainAndStart();
    // After each camera's scene: the pending Main and Start first, then "OnRenderObject".
    void CallOnRenderObject();
    void CallUpdateMethod(int slot);
    bool DisableBeforeUnload();
    // A camera's image filter: OnRenderImage(source, destination) after Main and Start.
    void RenderImageFilter(RenderTexture* source, RenderTexture* destination);

    // --- Messages.
    static void HandleEngineMessage(Object* receiver, int messageID, MessagePayload* payload);
    static bool CanHandleMessage(Object* receiver, int messageID, MessagePayload* payload);

    // --- OnGUI. The GUI event manager calls the script's GUI pass with the layout flag, the flag
    // EndGUI receives, and whether this script ends the in-game windows; true when the event was used.
    bool CallOnGUIEvent(InputEvent& event, int layoutFlag, int secondFlag, int lastScriptFlag, int skinMode = 0);
    // The behaviour's managed control-ID list, made on first use (and again when it was lost).
    MonoObject* GetGUIState();
    bool GetUseGUILayout() const { return m_UseGUILayout; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use; }

    // --- Coroutines.
    MonoObject* StartCoroutineFromScript(MonoObject* enumerator);
    Coroutine* CreateCoroutine(MonoMethod* origin, MonoObject* returned);
    void StopAllCoroutines();
    CoroutineList& GetActiveCoroutines() { return m_ActiveCoroutines; }

    // Delayed-call entry points (their identity is used to cancel them).
    static void DelayedCallAwake(Object* behaviour, void* userData);
    static void DelayedCallMainAndStart(Object* behaviour, void* userData);

private:
    Coroutine* StartCoroutineRecord(MonoObject* enumerator, MonoMethod* origin, const char* originName);
    void LogCallFailure(const std::string& text) const;
    bool CallOnGUI(MonoMethod* method, InputEvent& event, int skinMode, int layoutFlag, int secondFlag, int lastScriptFlag);
    void ReleaseGUIState();

    PPtr<MonoScript> m_Script;
    std::string m_Name;
    MonoClass* m_Class;
    const std::vector<MonoMethod*>* m_Methods;
    const std::vector<CompiledMethodEntry>* m_CompiledEntries;
    const ScriptMethodMap* m_MethodMap;
    CoroutineList m_ActiveCoroutines;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    GUIScriptNode m_GUINode;
    // Membership in the render manager's list of "OnRenderObject" receivers.
    class RenderObjectNode final : public RenderObjectReceiver
    {
    public:
        explicit RenderObjectNode(MonoBehaviour& owner) : m_Owner(owner) {}
        void OnRenderObject() override { m_Owner.CallOnRenderObject(); }

    private:
        MonoBehaviour& m_Owner;
    };
    RenderObjectNode m_RenderObjectNode{*this};
    struct GUIStateRecord* m_GUIState = nullptr;
    bool m_UseGUILayout = true;
    int m_ScriptType;
    bool m_AwakeCalled;
    bool m_DidStartMethod;
    bool m_IsDestroying;
    int m_RunningCalls = 0;
};

// Every behaviour running the script lets go of its instance (the script's cache goes away).
void ReleaseBehavioursOfScript(MonoScript* script);

// Calls the named method on every script component of an active game object, enabled or not;
// true when any had it.
bool SendMonoMessage(GameObject& gameObject, const char* methodName, MonoObject* argument);
bool SendMonoMessageString(GameObject& gameObject, MonoString* methodName, MonoObject* argument);
bool SendMonoMessageUpwards(GameObject& gameObject, const char* methodName, MonoObject* argument);
bool BroadcastMonoMessage(GameObject& gameObject, const char* methodName, MonoObject* argument);

// Builds the managed collision argument of a collision message for the receiving behaviour;
// installed by the physics bindings.
typedef MonoObject* (*CollisionArgumentBuilder)(void* collisionData, MonoBehaviour* receiver);
void SetCollisionArgumentBuilder(CollisionArgumentBuilder builder);
