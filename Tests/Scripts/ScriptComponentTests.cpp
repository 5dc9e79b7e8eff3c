// Script components, their method caches and coroutines, driven by probe scripts.
#include <limits>

#include "Tests/Scripts/ScriptTestSupport.h"

#include <thread>

namespace
{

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

// Only calls whose result is ignored or read as a bool take a compiled entry: a coroutine's Start
// must come back through the runtime's invoke, which hands over the enumerator it returns.
TEST_F(ScriptTest, CompiledEntriesOnlyForCallsTheyCanAnswer)
{
    MonoMethod* update = mono_class_get_method_from_name(ProbeClass("OrderProbe"), "Update", 0);
    MonoMethod* coroutineStart = mono_class_get_method_from_name(ProbeClass("StartCoroutineProbe"), "Start", 0);
    ASSERT_NE(update, nullptr);
    ASSERT_NE(coroutineStart, nullptr);
    // Switched on as the player does at start-up.
    SetDirectCompiledCallsEnabled(true);
    const bool updateHasEntry = GetCompiledMethodPointer(mono_domain_get(), update) != nullptr;
    const bool startHasEntry = GetCompiledMethodPointer(mono_domain_get(), coroutineStart) != nullptr;
    SetDirectCompiledCallsEnabled(false);
    EXPECT_TRUE(updateHasEntry);
    EXPECT_FALSE(startHasEntry);
    EXPECT_EQ(GetCompiledMethodPointer(mono_domain_get(), update), nullptr) << "off: every call takes the runtime's invoke";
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
    // No int holds these: the call is refused with a logged error rather than given an undefined value.
    for (float unfit : {3e9f, -3e9f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        LogCapture log;
        SendMonoMessage(go, "TakeInt", BoxFloat(unfit));
        EXPECT_EQ(TakeTrace(), "") << unfit;
        EXPECT_FALSE(gLogged.empty()) << unfit;
    }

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
        // A finished coroutine holds nothing up: the waiter goes on in the same step.
        {"finished", 0, {"6.Update:waiting|resumed"}},
        // Resumed by the end of the one it waited for, a coroutine that yields it again goes on.
        {"again", 0, {"3.Update:back|resumed"}},
        {"neverYielded", 0, {"1.Update:null handle", "2.Update:resumed"}},
    };
    const ScriptClassCache* classes = GetScriptClassCacheIfLoaded();
    for (const YieldCase& c : cases)
    {
        SetStaticField("YieldProbe", "kind", CreateMonoString(c.kind));
        PendingOperation* operation = nullptr;
        void** managedRecord = nullptr;
        if (c.operation)
        {
            operation = new PendingOperation();
            operation->done = c.operation == 2;
            // The collector does not move objects, and the static field keeps this one alive.
            MonoObject* managed = CreateManagedObject(classes->asyncOperation);
            managedRecord = reinterpret_cast<void**>(reinterpret_cast<char*>(managed) + sizeof(MonoObject));
            *managedRecord = operation;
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
            // The test, not the wrapper, holds that reference: the wrapper's finalizer must not
            // release it a second time.
            *managedRecord = nullptr;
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
    // How many records end up freed depends on what the conservative collector still sees; that
    // they are released only on the main thread is shown below.
}

// A coroutine that has ended goes at once though a script still holds its handle: nothing but a
// finalizer would free it otherwise, and a conservative collector may never run that one.
TEST_F(ScriptTest, AnEndedCoroutineWhoseHandleIsKeptIsFreedWithoutACollection)
{
    const int live = Coroutine::GetLiveCount();
    MonoBehaviour* behaviour = MakeBehaviour("KeptHandleProbe");
    RunFrame();
    EXPECT_EQ(Coroutine::GetLiveCount(), live + 1);
    RunFrame();
    EXPECT_EQ(Coroutine::GetLiveCount(), live);

    MonoClassField* field = mono_class_get_field_from_name(ProbeClass("KeptHandleProbe"), "handle");
    MonoObject* handle = nullptr;
    mono_field_get_value(behaviour->GetInstance(), field, &handle);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(*reinterpret_cast<void**>(reinterpret_cast<char*>(handle) + sizeof(MonoObject)), nullptr);
}

// The finalizer's release only enqueues; the record changes on the main thread, when drained.
TEST_F(ScriptTest, FinalizerReleaseIsHandedToTheMainThread)
{
    MonoBehaviour* behaviour = MakeBehaviour("StopProbe");
    RunFrame();
    ASSERT_FALSE(behaviour->GetActiveCoroutines().empty());
    Coroutine* record = behaviour->GetActiveCoroutines().front().GetData();
    ASSERT_TRUE(record->m_IsReferencedByMono);

    // The managed handle stands aside (its own finalizer will find nothing to release).
    MonoClassField* field = mono_class_get_field_from_name(ProbeClass("StopProbe"), "handle");
    MonoObject* handle = nullptr;
    mono_field_get_value(behaviour->GetInstance(), field, &handle);
    ASSERT_NE(handle, nullptr);
    *reinterpret_cast<void**>(reinterpret_cast<char*>(handle) + sizeof(MonoObject)) = nullptr;

    const int live = Coroutine::GetLiveCount();
    std::thread finalizer([record] { Coroutine::EnqueueReleaseFromManaged(record); });
    finalizer.join();
    EXPECT_TRUE(record->m_IsReferencedByMono);
    EXPECT_EQ(GetPendingScriptFinalizerReleases(), 1u);

    DrainScriptFinalizerQueue();
    EXPECT_EQ(GetPendingScriptFinalizerReleases(), 0u);
    EXPECT_FALSE(record->m_IsReferencedByMono);
    EXPECT_EQ(Coroutine::GetLiveCount(), live);

    // Still running: stopping it now frees the record, since no managed handle claims it.
    behaviour->GetGameObject().Deactivate();
    EXPECT_EQ(Coroutine::GetLiveCount(), live - 1);
}
} // namespace
