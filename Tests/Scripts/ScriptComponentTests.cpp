// Script components, their method caches and coroutines, driven by probe scripts inside one
// running runtime (it starts once per process). Each test steps its own small player loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptingRuntime.h"
#include "Runtime/Mono/ScriptFinalizerQueue.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
MonoManager* gManager = nullptr;
std::string gDataDir;

class ScriptEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        SetConsoleOutputAvailable(false);
        InitializeEngineClasses();
        PostInitializeEngineClasses();
        ASSERT_TRUE(StartScriptRuntime({QUARN_MANAGED_DIR}, "/etc"));
        char pattern[] = "/tmp/quarn-scripts-XXXXXX";
        gDataDir = mkdtemp(pattern);
        std::filesystem::create_directories(gDataDir + "/Managed");
        std::filesystem::create_symlink(std::string(QUARN_MANAGED_DIR) + "/QuarnEngine.dll", gDataDir + "/Managed/QuarnEngine.dll");
        std::filesystem::create_symlink(std::string(QUARN_PROBE_DIR) + "/ScriptProbes.dll", gDataDir + "/Managed/ScriptProbes.dll");
        ASSERT_EQ(chdir(gDataDir.c_str()), 0);
        gManager = CreateObject<MonoManager>();
        gManager->GetAssemblyNames() = {"QuarnEngine.dll", "QuarnEditor.dll", "ScriptProbes.dll"};
        ASSERT_EQ(gManager->LoadAssemblies(gManager->GetAvailableAssemblyMask()), MonoManager::kLoadSucceeded);
    }
    // The runtime stays up until the process ends: it cannot start twice in one process.
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(gDataDir, ignored);
    }
};
::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ScriptEnvironment);

std::vector<std::string> gLogged;
void CaptureLog(const std::string& message, const std::string&, LogType) { gLogged.push_back(message); }

struct LogCapture
{
    LogCapture() { gLogged.clear(); SetLogCallback(&CaptureLog, false); }
    ~LogCapture() { SetLogCallback(nullptr, false); }
    bool Contains(const std::string& text) const
    {
        for (const std::string& m : gLogged)
            if (m.find(text) != std::string::npos)
                return true;
        return false;
    }
};

MonoClass* ProbeClass(const char* name)
{
    MonoClass* klass = gManager->FindClassInImages(name, "ScriptProbes");
    EXPECT_NE(klass, nullptr) << name;
    return klass;
}

MonoObject* CallProbeStatic(const char* klass, const char* method)
{
    MonoMethod* m = mono_class_get_method_from_name(ProbeClass(klass), method, -1);
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(m, nullptr, nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
    return result;
}

std::string TakeTrace() { return MonoStringToStd(reinterpret_cast<MonoString*>(CallProbeStatic("Trace", "Take"))); }

void SetStaticField(const char* klass, const char* field, void* value)
{
    MonoClass* k = ProbeClass(klass);
    mono_field_static_set_value(mono_class_vtable(mono_domain_get(), k), mono_class_get_field_from_name(k, field), value);
}

int GetStaticInt(const char* klass, const char* field)
{
    MonoClass* k = ProbeClass(klass);
    int value = 0;
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), k), mono_class_get_field_from_name(k, field), &value);
    return value;
}

MonoObject* BoxInt(int v) { return mono_value_box(mono_domain_get(), mono_get_int32_class(), &v); }
MonoObject* BoxFloat(float v) { return mono_value_box(mono_domain_get(), mono_get_single_class(), &v); }

class ManualClock : public TimeSource
{
public:
    double Now() override { return now; }
    void Sleep(double) override {}
    double now = 100.0;
};

class PendingOperation : public AsyncOperation
{
public:
    bool IsDone() override { return done; }
    float GetProgress() override { return done ? 1.0f : 0.0f; }
    bool done = false;
};

// A small player loop: each frame advances the clock by 0.1 s (one fixed step of 0.1 s) and runs
// the passes in player order; what the probes trace is recorded as "<frame>.<pass>:<lines>".
class ScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Time = CreateObject<TimeManager>();
        SetManagerInTable(kTimeManager, m_Time);
        m_Time->SetTimeSource(&m_Clock);
        m_Time->SetFixedDeltaTime(0.1f);
        m_Time->ResetTime();
        m_Calls = CreateObject<DelayedCallManager>();
        SetManagerInTable(kDelayedCallManager, m_Calls);
        // The first frames after a reset take fixed steps; later ones advance by the clock.
        for (int i = 0; i < 3; i++)
            RunFrame();
        m_Events.clear();
        m_Frame = 0;
        TakeTrace();
    }

    void TearDown() override
    {
        for (GameObject* go : m_Objects)
            Destroy(go);
        m_Objects.clear();
        DeleteObject(m_Calls);
        m_Time->SetTimeSource(nullptr);
        DeleteObject(m_Time);
        TakeTrace();
    }

    void Pass(const char* label)
    {
        std::string text = TakeTrace();
        if (!text.empty())
            m_Events.push_back(Format("%d.%s:%s", m_Frame, label, text.c_str()));
    }

    void RunFrame()
    {
        m_Frame++;
        m_Clock.now += 0.1;
        m_Time->Update();
        m_Calls->Update(DelayedCallManager::kRunStartupFrame);
        Pass("Start");
        while (m_Time->AdvanceFixedStep())
        {
            GetFixedBehaviourManager().Update();
            m_Calls->Update(DelayedCallManager::kRunFixedFrameRate);
            Pass("Fixed");
        }
        GetBehaviourManager().Update();
        m_Calls->Update(DelayedCallManager::kRunDynamicFrameRate);
        Pass("Update");
        GetLateBehaviourManager().Update();
        m_Calls->Update(DelayedCallManager::kRunDynamicFrameRate);
        Pass("Late");
        m_Calls->Update(DelayedCallManager::kEndOfFrame);
        Pass("EndOfFrame");
        DrainScriptFinalizerQueue();
    }

    void RunFrames(int count)
    {
        for (int i = 0; i < count; i++)
            RunFrame();
    }

    MonoBehaviour* AddScript(GameObject& go, const char* className)
    {
        MonoBehaviour* behaviour = CreateObject<MonoBehaviour>();
        go.AddComponentInternal(behaviour);
        MonoScript* script = MonoScriptCache::FindByClass(ProbeClass(className));
        if (script == nullptr)
            script = CreateMonoScriptForClass(ProbeClass(className));
        behaviour->SetScript(PPtr<MonoScript>(script));
        return behaviour;
    }

    // A game object with one script component; activated (as a script-created object) unless asked.
    MonoBehaviour* MakeBehaviour(const char* className, bool activate = true)
    {
        GameObject* go = CreateObject<GameObject>();
        go->SetName(className);
        m_Objects.push_back(go);
        MonoBehaviour* behaviour = AddScript(*go, className);
        if (activate)
            go->Activate();
        return behaviour;
    }

    void Destroy(GameObject* go)
    {
        go->WillDestroyGameObject();
        while (go->GetComponentCount() > 0)
        {
            Component* component = go->GetComponentPtrAtIndex(0);
            go->RemoveComponentAtIndex(0);
            DeleteObject(component);
        }
        DeleteObject(go);
    }

    void DestroyNow(GameObject* go)
    {
        m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), go));
        Destroy(go);
    }

    ManualClock m_Clock;
    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    std::vector<GameObject*> m_Objects;
    std::vector<std::string> m_Events;
    int m_Frame = 0;
};

typedef std::vector<std::string> Events;

// --- Method cache

TEST_F(ScriptTest, MethodCacheClassifiesScriptsAndSizesTable)
{
    struct Case { const char* className; int typeState; bool built; };
    const Case cases[] = {
        {"OrderProbe", kScriptTypeMonoBehaviour, true},
        {"AbstractProbe", kScriptTypeClassIsAbstract, false},
        {"PlainClassProbe", kScriptTypeNotInherited, false},
    };
    const size_t expectedSize = (size_t)(kMethodSlotCount + GetMessageHandler().GetMessageCount());
    for (const Case& c : cases)
    {
        MonoScript* script = CreateObject<MonoScript>();
        EXPECT_EQ(script->BuildMethodCache(ProbeClass(c.className)), c.built) << c.className;
        EXPECT_EQ(script->GetScriptType(), c.typeState) << c.className;
        EXPECT_EQ(script->GetMethods().size(), c.built ? expectedSize : 0u) << c.className;
        DeleteObject(script);
    }
    MonoScript* missing = CreateObject<MonoScript>();
    missing->SetNames("NoSuchClass", "ScriptProbes", "ScriptProbes.dll");
    missing->Rebuild();
    EXPECT_EQ(missing->GetScriptType(), kScriptTypeClassNotFound);
    DeleteObject(missing);
}

TEST_F(ScriptTest, StartCoroutineFillsOnlyCoroutineSlotAndDerivedMethodHidesBase)
{
    MonoScript* plain = CreateMonoScriptForClass(ProbeClass("OrderProbe"));
    EXPECT_NE(plain->GetMethods()[kStart], nullptr);
    EXPECT_EQ(plain->GetMethods()[kCoroutineStart], plain->GetMethods()[kStart]);

    MonoScript* coroutine = CreateMonoScriptForClass(ProbeClass("StartCoroutineProbe"));
    EXPECT_EQ(coroutine->GetMethods()[kStart], nullptr);
    EXPECT_NE(coroutine->GetMethods()[kCoroutineStart], nullptr);

    MonoScript* derived = CreateMonoScriptForClass(ProbeClass("DerivedUpdater"));
    ASSERT_NE(derived->GetMethods()[kUpdate], nullptr);
    EXPECT_EQ(mono_method_get_class(derived->GetMethods()[kUpdate]), ProbeClass("DerivedUpdater"));
    EXPECT_EQ(derived->GetFullClassName(), "ScriptProbes.DerivedUpdater");
    EXPECT_EQ(MonoScriptCache::FindByClassName("DerivedUpdater"), derived);
}

TEST_F(ScriptTest, WrongSignaturesAreReportedWithExactLinesAndLeftOut)
{
    struct Case { const char* className; const char* line; int index; };
    const int collision = kMethodSlotCount + kOnCollisionEnter.messageID;
    const int trigger = kMethodSlotCount + kOnTriggerEnter.messageID;
    const int visible = kMethodSlotCount + kOnBecameVisible.messageID;
    const int pause = kMethodSlotCount + kOnApplicationPause.messageID;
    const Case cases[] = {
        {"BadUpdateParameter", "Script error: Update() can not take parameters.", kUpdate},
        {"BadAwakeCoroutine", "Script error: Awake() can not be a coroutine.", kAwake},
        {"BadCollisionParameter", "Script error: OnCollisionEnter\nThis message parameter has to be of type: Collision\nThe message will be ignored.", collision},
        {"BadTwoParameterMessage", "Script error: OnTriggerEnter\nThe message must have 0 or 1 parameters.\nThe message will be ignored.", trigger},
        {"BadParameterOnPlainMessage", "Script error: OnBecameVisible\nThe message may not have any parameters.\nThe message will be ignored.", visible},
        {"BadRenderImageCount", "Script error: OnRenderImage.\nThe function must have exactly 2 parameters.\nThe function will be ignored.", kRenderImageFilter},
        {"BadRenderImageTypes", "Script error: OnRenderImage.\nThe function parameters have to of type: RenderTexture and RenderTexture\nThe function will be ignored.", kRenderImageFilter},
        {"BadPauseParameter", "Script error: OnApplicationPause\nThis message parameter has to be of type: bool\nThe message will be ignored.", pause},
        {"GoodTriggerWithoutParameter", nullptr, trigger},
        {"GoodRenderImageAsObjects", nullptr, kRenderImageFilter},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        MonoScript* script = CreateMonoScriptForClass(ProbeClass(c.className));
        if (c.line)
        {
            ASSERT_EQ(gLogged.size(), 1u) << c.className;
            EXPECT_EQ(gLogged[0], c.line) << c.className;
            EXPECT_EQ(script->GetMethods()[(size_t)c.index], nullptr) << c.className;
        }
        else
        {
            EXPECT_TRUE(gLogged.empty()) << c.className << ": " << gLogged[0];
            EXPECT_NE(script->GetMethods()[(size_t)c.index], nullptr) << c.className;
        }
    }
}

// --- Life cycle

TEST_F(ScriptTest, AwakeOnEnableStartThenFrameCallsInOrder)
{
    MonoBehaviour* behaviour = MakeBehaviour("OrderProbe");
    EXPECT_EQ(TakeTrace(), "Awake|OnEnable");
    RunFrames(2);
    EXPECT_EQ(m_Events, (Events{"1.Start:Start", "1.Fixed:FixedUpdate", "1.Update:Update", "1.Late:LateUpdate",
                                "2.Fixed:FixedUpdate", "2.Update:Update", "2.Late:LateUpdate"}));
    DestroyNow(&behaviour->GetGameObject());
    EXPECT_EQ(TakeTrace(), "OnDisable|OnDestroy");
}

TEST_F(ScriptTest, LoadedBehaviourGetsAwakeBeforeStartThroughDelayedCalls)
{
    GameObject* go = CreateObject<GameObject>();
    m_Objects.push_back(go);
    MonoBehaviour* behaviour = AddScript(*go, "NoEnableProbe");
    go->SetActiveFlagRaw(true);
    behaviour->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(TakeTrace(), "");
    RunFrame();
    EXPECT_EQ(m_Events, (Events{"1.Start:Awake|Start", "1.Update:Update"}));
}

TEST_F(ScriptTest, BehaviourDisabledInOnEnableNeverStartsOrUpdates)
{
    MonoBehaviour* behaviour = MakeBehaviour("DisableInEnableProbe");
    EXPECT_EQ(TakeTrace(), "Awake|OnEnable|OnDisable");
    EXPECT_FALSE(behaviour->GetEnabled());
    RunFrames(2);
    EXPECT_TRUE(m_Events.empty()) << m_Events[0];
}

// The first Update runs after Start has reached its first yield; a yield of null resumes after
// the next frame's Update.
TEST_F(ScriptTest, StartCoroutineRunsToFirstYieldBeforeFirstUpdate)
{
    MakeBehaviour("StartCoroutineProbe");
    RunFrames(2);
    EXPECT_EQ(m_Events, (Events{"1.Start:Start begin", "1.Update:Update", "2.Update:Update|Start end"}));
}

TEST_F(ScriptTest, ThrowingScriptIsLoggedAndOthersGoOn)
{
    MonoBehaviour* thrower = MakeBehaviour("ThrowingProbe");
    AddScript(thrower->GetGameObject(), "NoEnableProbe");
    thrower->GetGameObject().Deactivate();
    thrower->GetGameObject().Activate();
    TakeTrace();
    LogCapture log;
    RunFrame();
    EXPECT_TRUE(log.Contains("probe failure"));
    EXPECT_EQ(m_Events, (Events{"1.Start:Start", "1.Update:Update|Update"}));
}

TEST_F(ScriptTest, BehaviourWithBrokenScriptHasNoInstanceAndWarns)
{
    LogCapture log;
    MonoBehaviour* behaviour = MakeBehaviour("PlainClassProbe");
    EXPECT_EQ(behaviour->GetInstance(), nullptr);
    EXPECT_TRUE(log.Contains("The class defined in the script is not derived from MonoBehaviour or ScriptableObject!"));
    RunFrame();
    EXPECT_TRUE(m_Events.empty());
}

// --- Messages

TEST_F(ScriptTest, SendMessageConvertsNumbersAndSkipsInactiveObjects)
{
    MonoBehaviour* behaviour = MakeBehaviour("MessageProbe");
    GameObject& go = behaviour->GetGameObject();
    EXPECT_TRUE(SendMonoMessage(go, "TakeFloat", BoxInt(3)));
    EXPECT_TRUE(SendMonoMessage(go, "TakeInt", BoxFloat(2.75f)));
    EXPECT_FALSE(SendMonoMessage(go, "NoSuchMethod", nullptr));
    EXPECT_EQ(TakeTrace(), "TakeFloat 3|TakeInt 2");

    // A disabled behaviour still receives; an inactive object does not.
    behaviour->SetEnabled(false);
    EXPECT_TRUE(SendMonoMessage(go, "Ping", nullptr));
    EXPECT_EQ(TakeTrace(), "Ping");
    go.Deactivate();
    EXPECT_FALSE(SendMonoMessage(go, "Ping", nullptr));
    EXPECT_EQ(TakeTrace(), "");
}

TEST_F(ScriptTest, EngineMessagesReachScriptsWithTheirValues)
{
    MonoBehaviour* behaviour = MakeBehaviour("MessageProbe");
    GameObject& go = behaviour->GetGameObject();
    TakeTrace();
    go.SendMessage(kOnApplicationPause, MessagePayload::FromBool(true));
    go.SendMessage(kOnLevelWasLoaded, MessagePayload::FromInt(2));
    go.SendMessage(kOnBecameVisible);
    EXPECT_EQ(TakeTrace(), "OnApplicationPause True|OnLevelWasLoaded 2|OnBecameVisible");

    // Some messages do not reach a disabled behaviour.
    behaviour->SetEnabled(false);
    go.SendMessage(kOnPreCull);
    go.SendMessage(kOnBecameVisible);
    EXPECT_EQ(TakeTrace(), "OnBecameVisible");
}

TEST_F(ScriptTest, MessageHandlerReturningEnumeratorRunsAsCoroutine)
{
    MonoBehaviour* behaviour = MakeBehaviour("MessageCoroutineProbe");
    behaviour->GetGameObject().SendMessage(kOnLevelWasLoaded, MessagePayload::FromInt(3));
    EXPECT_EQ(TakeTrace(), "loaded 3");
    RunFrame();
    EXPECT_EQ(m_Events, (Events{"1.Update:loaded later"}));
}

// --- Coroutines

struct YieldCase
{
    const char* kind;
    int operation;   // 0 none, 1 pending (completed after frame 2), 2 already done
    Events expected;
};

TEST_F(ScriptTest, EachYieldKindResumesInItsPassAndFrame)
{
    // The coroutine starts in the Update pass of frame 1.
    const YieldCase cases[] = {
        {"null", 0, {"2.Update:resumed"}},
        {"seconds0", 0, {"2.Update:resumed"}},
        {"seconds", 0, {"4.Update:resumed"}},
        {"fixed", 0, {"2.Fixed:resumed"}},
        {"endOfFrame", 0, {"1.EndOfFrame:resumed"}},
        {"object", 0, {"2.Update:resumed"}},
        {"coroutine", 0, {"3.Update:resumed"}},
        {"operation", 1, {"2.Operation:resumed"}},
        {"operation", 2, {"2.Update:resumed"}},
        {"finished", 0, {"6.Update:waiting|resumed"}},
        {"neverYielded", 0, {"1.Update:null handle", "2.Update:resumed"}},
    };
    const ScriptClassCache* classes = GetScriptClassCacheIfLoaded();
    for (const YieldCase& c : cases)
    {
        SetStaticField("YieldProbe", "kind", CreateMonoString(c.kind));
        PendingOperation* operation = nullptr;
        if (c.operation)
        {
            operation = new PendingOperation();
            operation->done = c.operation == 2;
            MonoObject* managed = CreateManagedObject(classes->asyncOperation);
            *reinterpret_cast<void**>(reinterpret_cast<char*>(managed) + sizeof(MonoObject)) = operation;
            SetStaticField("YieldProbe", "operation", managed);
        }
        MonoBehaviour* behaviour = MakeBehaviour("YieldProbe");
        m_Events.clear();
        m_Frame = 0;
        for (int frame = 1; frame <= 7; frame++)
        {
            RunFrame();
            if (operation && frame == 2 && !operation->done)
            {
                operation->done = true;
                operation->InvokeCompletionCallback();
                Pass("Operation");
            }
        }
        EXPECT_EQ(m_Events, c.expected) << c.kind << " " << c.operation;
        DestroyNow(&behaviour->GetGameObject());
        if (operation)
        {
            EXPECT_EQ(operation->GetRetainCount(), 1) << c.kind;
            operation->Release();
            SetStaticField("YieldProbe", "operation", nullptr);
        }
    }
}

TEST_F(ScriptTest, SecondWaiterOnOneCoroutineIsRefusedAndNeverResumed)
{
    LogCapture log;
    MakeBehaviour("DoubleWaitProbe");
    RunFrames(3);
    EXPECT_TRUE(log.Contains("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!"));
    EXPECT_EQ(m_Events, (Events{"2.Update:first resumed"}));
}

TEST_F(ScriptTest, DeactivationStopsCoroutinesAndReactivationDoesNotRestartThem)
{
    MonoBehaviour* behaviour = MakeBehaviour("StopProbe");
    RunFrames(2);
    EXPECT_EQ(m_Events, (Events{"1.Start:tick", "2.Update:tick"}));
    GameObject& go = behaviour->GetGameObject();
    go.Deactivate();
    EXPECT_TRUE(behaviour->GetActiveCoroutines().empty());
    go.Activate();
    m_Events.clear();
    RunFrames(2);
    EXPECT_TRUE(m_Events.empty()) << m_Events[0];
}

TEST_F(ScriptTest, InactiveObjectCannotStartCoroutine)
{
    MonoBehaviour* behaviour = MakeBehaviour("StopProbe", false);
    MonoMethod* forever = mono_class_get_method_from_name(ProbeClass("StopProbe"), "Forever", 0);
    MonoObject* exception = nullptr;
    MonoObject* enumerator = mono_runtime_invoke(forever, behaviour->GetInstance(), nullptr, &exception);
    LogCapture log;
    EXPECT_EQ(behaviour->StartCoroutineFromScript(enumerator), nullptr);
    EXPECT_TRUE(log.Contains("Coroutine couldn't be started because the the game object 'StopProbe' is inactive!"));
    EXPECT_EQ(TakeTrace(), "");
}

// Handles dropped by scripts are finalized on the collector's thread while their coroutines wait;
// the release is handed to the main thread, and every coroutine still runs to its end.
TEST_F(ScriptTest, ForcedCollectionsWhileCoroutinesRun)
{
    int zero = 0;
    SetStaticField("ChurnProbe", "finished", &zero);
    const int before = Coroutine::GetLiveCount();
    for (int i = 0; i < 3; i++)
        MakeBehaviour("ChurnProbe");
    bool sawQueuedRelease = false;
    for (int frame = 0; frame < 8; frame++)
    {
        CallProbeStatic("Trace", "Collect");
        sawQueuedRelease |= GetPendingScriptFinalizerReleases() > 0;
        RunFrame();
    }
    EXPECT_EQ(GetStaticInt("ChurnProbe", "finished"), 150);
    EXPECT_TRUE(sawQueuedRelease);
    for (int i = 0; i < 3; i++)
    {
        CallProbeStatic("Trace", "Collect");
        DrainScriptFinalizerQueue();
    }
    // The collector scans conservatively: a few handles may stay reachable from stale stack words.
    EXPECT_LE(Coroutine::GetLiveCount() - before, 10);
}
} // namespace
