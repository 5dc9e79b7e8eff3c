/*
 * Declares the globals and helpers that the script tests share. ProbeClass finds a class in the
 * ScriptProbes image through gManager. CallProbeStatic, TakeTrace and the static-field helpers
 * build on it to call into the probes and read their trace. For each test, ScriptTest creates a
 * TimeManager driven by ManualClock, plus a DelayedCallManager, and warms them up with three
 * frames. Each later RunFrame then collects the trace after every pass into m_Events. Objects made
 * through MakeBehaviour are tracked in m_Objects and destroyed in TearDown.
 */
#pragma once
// The runtime environment of the script tests (started once per process) and a small player
// loop that records what the probe scripts trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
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
#include "Runtime/Mono/ScriptFinalizerQueue.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Tests/Support/GameObjects.h"

// These are defined alongside the test environment. gManager stays null until the environment's
// SetUp has run.
extern MonoManager* gManager;
extern std::vector<std::string> gLogged;
void CaptureLog(const std::string& message, const std::string&, LogType);



// Counts the managed objects allocated on this thread while it lives, with their class names.
struct ManagedAllocationCounter
{
    ManagedAllocationCounter();
    ~ManagedAllocationCounter();
    ManagedAllocationCounter(const ManagedAllocationCounter&) = delete;
    ManagedAllocationCounter& operator=(const ManagedAllocationCounter&) = delete;
    // The allocation callback fills count and classes; classes is a space-separated list of
    // namespace-qualified names.
    size_t count = 0;
    std::string classes;
};

struct LogCapture
{
    // Clearing gLogged first means Contains sees only messages logged while this capture lives.
    // The destructor removes the callback again.
    LogCapture() { gLogged.clear(); SetLogCallback(&CaptureLog, false); }
    ~LogCapture() { SetLogCallback(nullptr, false); }
    // Matches any message that contains text as a substring.
    bool Contains(const std::string& text) const
    {
        for (const std::string& m : gLogged)
            if (m.find(text) != std::string::npos)
                return true;
        return false;
    }
};

inline MonoClass* ProbeClass(const char* name)
{
    MonoClass* klass = gManager->FindClassInImages(name, "ScriptProbes");
    // EXPECT rather than ASSERT, so on a miss the test continues and the caller receives null.
    EXPECT_NE(klass, nullptr) << name;
    return klass;
}

inline MonoObject* CallProbeStatic(const char* klass, const char* method)
{
    // A parameter count of -1 matches any arity, but the call passes no arguments, so only
    // parameterless static methods work. A thrown exception fails the expectation, and the result
    // is then null.
    MonoMethod* m = mono_class_get_method_from_name(ProbeClass(klass), method, -1);
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(m, nullptr, nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
    return result;
}

// Returns the probes' trace text. Tests also call it only to discard what has been traced, so each
// later check sees just the lines since the previous call.
inline std::string TakeTrace() { return MonoStringToStd(reinterpret_cast<MonoString*>(CallProbeStatic("Trace", "Take"))); }

inline void SetStaticField(const char* klass, const char* field, void* value)
{
    MonoClass* k = ProbeClass(klass);
    // value must point to data of the field's type. The vtable is taken from the current domain.
    mono_field_static_set_value(mono_class_vtable(mono_domain_get(), k), mono_class_get_field_from_name(k, field), value);
}

inline int GetStaticInt(const char* klass, const char* field)
{
    MonoClass* k = ProbeClass(klass);
    int value = 0;
    // Reads the field into a 4-byte int, so the field has to be an Int32.
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), k), mono_class_get_field_from_name(k, field), &value);
    return value;
}

inline MonoObject* BoxInt(int v) { return mono_value_box(mono_domain_get(), mono_get_int32_class(), &v); }
inline MonoObject* BoxFloat(float v) { return mono_value_box(mono_domain_get(), mono_get_single_class(), &v); }

class ManualClock : public TimeSource
{
public:
    double Now() override { return now; }
    void Sleep(double) override {}
    // Time starts at 100 s and moves only when a test or RunFrame changes it. Sleep does nothing,
    // so nothing waits in real time.
    double now = 100.0;
};

class PendingOperation : public AsyncOperation
{
public:
    bool IsDone() override { return done; }
    // Progress is either 0 or 1, with nothing in between.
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
        // The clock is attached before ResetTime, so the reset reads the manual clock.
        m_Time->SetTimeSource(&m_Clock);
        m_Time->SetFixedDeltaTime(0.1f);
        m_Time->ResetTime();
        m_Calls = CreateObject<DelayedCallManager>();
        SetManagerInTable(kDelayedCallManager, m_Calls);
        // The first frames after a reset take fixed steps; later ones advance by the clock.
        for (int i = 0; i < 3; i++)
            RunFrame();
        // Events and trace from the warm-up are dropped, and the frame count restarts, so a test's
        // first frame is numbered 1.
        m_Events.clear();
        m_Frame = 0;
        TakeTrace();
    }

    void TearDown() override
    {
        // Objects are destroyed while the time and delayed-call managers are still registered.
        for (GameObject* go : m_Objects)
            Destroy(go);
        m_Objects.clear();
        DeleteObject(m_Calls);
        // m_Clock is a member, so the time source is detached before the manager is deleted.
        m_Time->SetTimeSource(nullptr);
        DeleteObject(m_Time);
        // Drops whatever the destruction traced, so the next test starts with an empty trace.
        TakeTrace();
    }

    void Pass(const char* label)
    {
        // An empty trace adds no event. For example, frame 1 with pass Start and trace "Start"
        // records "1.Start:Start".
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
        // Runs zero or more fixed passes, each of which records its own Fixed event.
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
        // Delayed calls at the dynamic rate are given a second chance after the late pass.
        m_Calls->Update(DelayedCallManager::kRunDynamicFrameRate);
        Pass("Late");
        m_Calls->Update(DelayedCallManager::kEndOfFrame);
        Pass("EndOfFrame");
        // Pending script finalizers are run at the end of each frame.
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
        // Reuses the cached script for the class, or creates one the first time. The game object
        // is not added to m_Objects here.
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
        // When activate is false the object stays inactive, and the test activates it itself.
        if (activate)
            go->Activate();
        return behaviour;
    }

    void Destroy(GameObject* go) { TestSupport::DestroyGameObjectAndComponents(go); }

    void DestroyNow(GameObject* go)
    {
        // go must be in m_Objects, as objects from MakeBehaviour are. Removing it first stops
        // TearDown from destroying it a second time.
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

// Lets a test compare m_Events with a braced list of strings.
typedef std::vector<std::string> Events;
