#pragma once
// C# tables over the game's classes, run inside the embedded runtime with the player's assemblies.
//
// Adding a table:
//   1. Write a .cs file under Tests/GameScripts/Tables/ with a class in namespace GameTables and a
//      `public static string Name()` that returns its failing rows, one a line ("" when all pass).
//      `Rows` (Tables/Rows.cs) collects them; `Frames.Step(n)` runs n player frames of exactly 1/30 s
//      (the player's fixed clock: Time.time and deltaTime follow frames);
//      `Frames.TakeLog()` hands back the console lines logged since the last take.
//   2. Add one line to a .cpp file of Tests/GameScripts:
//          GAME_SCRIPT_TABLE(Suite, Case, "ClassName", "Name");
// Game objects a table leaves behind are destroyed after it; the runtime stays up for the process.
// Benchmarks call TestSupport::GameScriptRuntime::Get() for the same runtime; fuzz targets start it
// through StartGameScriptsForFuzzing (FuzzGameScripts.h). Binaries other than TestGameScripts add a
// dependency on the `game_script_tables` target (Tests/GameScripts/CMakeLists.txt).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptingRuntime.h"
#include "Runtime/Mono/ScriptFinalizerQueue.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

namespace TestSupport
{
class GameScriptRuntime
{
public:
    // The runtime's assembly folder is the executable's Data/Managed (the player's assemblies); the
    // table assembly is built beside it, under TestData/GameScripts.
    static constexpr const char* kTableAssembly = "GameScriptTables";
    static constexpr const char* kTableNamespace = "GameTables";
    static constexpr double kFrameRate = 30.0;

    // Started on the first call; `ok` tells whether the runtime and every assembly loaded.
    static GameScriptRuntime& Get()
    {
        static GameScriptRuntime runtime;
        return runtime;
    }

    bool ok = false;
    std::string error;
    MonoManager* manager = nullptr;

    // Runs a table and returns its failing rows (an exception thrown by it is a failing row too).
    std::string RunTable(const char* className, const char* method)
    {
        if (!ok)
            return "the game script runtime did not start: " + error;
        MonoClass* klass = manager->FindClassInImages(className, kTableNamespace);
        MonoMethod* m = klass ? mono_class_get_method_from_name(klass, method, 0) : nullptr;
        if (m == nullptr)
            return std::string("no table ") + kTableNamespace + "." + className + "." + method + "()";
        MonoObject* exception = nullptr;
        MonoObject* result = mono_runtime_invoke(m, nullptr, nullptr, &exception);
        std::string rows = exception ? "the table threw: " + ExceptionText(exception) : ResultText(result);
        DestroyLeftObjects();
        m_Log.clear();
        return rows;
    }

    // One player frame: the clock moves 1/30 s, then the passes run in player order.
    void StepFrame()
    {
        m_Time->Update();
        m_Calls->Update(DelayedCallManager::kRunStartupFrame);
        while (m_Time->AdvanceFixedStep())
        {
            GetFixedBehaviourManager().Update();
            m_Calls->Update(DelayedCallManager::kRunFixedFrameRate);
        }
        GetBehaviourManager().Update();
        m_Calls->Update(DelayedCallManager::kRunDynamicFrameRate);
        GetLateBehaviourManager().Update();
        m_Calls->Update(DelayedCallManager::kRunDynamicFrameRate);
        m_Calls->Update(DelayedCallManager::kEndOfFrame);
        DrainScriptFinalizerQueue();
    }

    TimeManager& Time() { return *m_Time; }

    ~GameScriptRuntime()
    {
        std::error_code ignored;
        if (!m_Scratch.empty())
            std::filesystem::remove_all(m_Scratch, ignored);
    }

private:
    GameScriptRuntime()
    {
        s_Current = this;
        const std::filesystem::path bin = std::filesystem::canonical("/proc/self/exe").parent_path();
        const std::filesystem::path managed = bin / "Data/Managed";
        const std::filesystem::path tables = bin / "TestData/GameScripts" / (std::string(kTableAssembly) + ".dll");
        const std::vector<std::string> names = {"QuarnEngine.dll", "QuarnEditor.dll", "Boo.Lang.dll",
                                                "QuarnScript.Lang.dll", "Assembly-CSharp-firstpass.dll",
                                                "Assembly-QuarnScript-firstpass.dll", "Assembly-QuarnScript.dll",
                                                tables.filename().string()};
        if (!std::filesystem::exists(tables))
        {
            error = "no table assembly at " + tables.string();
            return;
        }
        SetConsoleOutputAvailable(false);
        InitializeEngineClasses();
        PostInitializeEngineClasses();
        // A collection that starts inside an engine call which makes a wrapper aborts the runtime
        // under its default thread suspension ("Cannot transition thread ... from STATE_BLOCKING");
        // tables that build many meshes meet one now and then. Signal-based suspension stops such a
        // thread safely.
        setenv("MONO_THREADS_SUSPEND", "preemptive", 0);
        if (!StartScriptRuntime({managed.string()}, managed.string()))
        {
            error = "the runtime gave no domain";
            return;
        }
        mono_add_internal_call("GameTables.Frames::Step", reinterpret_cast<const void*>(&StepFrames));
        mono_add_internal_call("GameTables.Frames::TakeLog", reinterpret_cast<const void*>(&TakeLog));
        SetLogCallback(&KeepLog, false);

        // The manager reads every assembly from one folder: the player's, with the tables beside them.
        char pattern[] = "/tmp/quarn-game-tables-XXXXXX";
        m_Scratch = mkdtemp(pattern);
        for (const std::string& name : names)
        {
            const std::filesystem::path from = name == tables.filename().string() ? tables : managed / name;
            if (std::filesystem::exists(from))
                std::filesystem::create_symlink(from, m_Scratch + "/" + name);
            if (std::filesystem::exists(from.string() + ".mdb"))
                std::filesystem::create_symlink(from.string() + ".mdb", m_Scratch + "/" + name + ".mdb");
        }
        manager = CreateObject<MonoManager>();
        manager->SetAssemblyFolder(m_Scratch);
        manager->GetAssemblyNames() = names;
        if (manager->LoadAssemblies(manager->GetAvailableAssemblyMask()) != MonoManager::kLoadSucceeded)
        {
            error = "an assembly did not load";
            return;
        }

        m_Time = CreateObject<TimeManager>();
        SetManagerInTable(kTimeManager, m_Time);
        m_Time->SetTimeSource(&m_Clock);
        m_Time->SetFixedDeltaTime(0.02f);
        m_Time->ResetTime();
        m_Calls = CreateObject<DelayedCallManager>();
        SetManagerInTable(kDelayedCallManager, m_Calls);
        StepFrame();  // the first frame after a reset keeps time 0
        ok = true;
    }

    static std::string ExceptionText(MonoObject* exception)
    {
        MonoObject* inner = nullptr;
        MonoString* text = mono_object_to_string(exception, &inner);
        return text && !inner ? MonoStringToStd(text) : "(an exception that cannot be printed)";
    }

    static std::string ResultText(MonoObject* result)
    {
        return result ? MonoStringToStd(reinterpret_cast<MonoString*>(result)) : "the table returned null";
    }

    // What a table created and left: every root game object still alive goes, with its children.
    static void DestroyLeftObjects()
    {
        std::vector<Object*> objects;
        Object::CollectDerivedObjects((ClassID)CLASS_GameObject, &objects);
        std::vector<InstanceID> roots;
        for (Object* object : objects)
        {
            Transform* transform = static_cast<Quarn::GameObject*>(object)->QueryComponent<Transform>();
            if (transform == nullptr || transform->GetParent() == nullptr)
                roots.push_back(object->GetInstanceID());
        }
        for (InstanceID id : roots)
            if (Quarn::GameObject* go = dynamic_cast<Quarn::GameObject*>(LookupObjectByInstanceID(id)))
                DestroyGameObjectImmediately(*go);
    }

    static void StepFrames(int count)
    {
        for (int i = 0; i < count; i++)
            s_Current->StepFrame();
    }

    static MonoString* TakeLog()
    {
        std::string text;
        for (const std::string& line : s_Current->m_Log)
            text += line + "\n";
        s_Current->m_Log.clear();
        return mono_string_new(mono_domain_get(), text.c_str());
    }

    // Log lines arrive while the constructor still runs (assembly loading logs), before Get() returns.
    static void KeepLog(const std::string& message, const std::string&, LogType)
    {
        if (s_Current)
            s_Current->m_Log.push_back(message);
    }

    static inline GameScriptRuntime* s_Current = nullptr;

    FixedFrameClock m_Clock{kFrameRate};
    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    std::string m_Scratch;
    std::vector<std::string> m_Log;
};

// The fixture has only the built-in tags; the shipped tag manager adds the tag of the supports
// under a swept track (with the ball's before it) from the project settings. Track builders look
// their supports up by it.
inline void RegisterTrackSupportTag()
{
    if (TagManager::TagIndexFromName("Support") == -1)
        TagManager::RegisterTag(kFirstUserTag + 1, "Support");
}
} // namespace TestSupport

// One GoogleTest case per table; the failing rows are the failure message.
#define GAME_SCRIPT_TABLE(suite, name, className, method)                                              \
    TEST(suite, name)                                                                                  \
    {                                                                                                  \
        const std::string rows = TestSupport::GameScriptRuntime::Get().RunTable(className, method);   \
        EXPECT_TRUE(rows.empty()) << rows;                                                             \
    }
