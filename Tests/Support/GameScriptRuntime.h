#pragma once
// C# tables over the game's classes, run inside the embedded runtime with the player's assemblies.
//
// Adding a table:
//   1. Write a .cs file under Tests/GameScripts/Tables/ with a class in namespace GameTables and a
//      `public static string Name()` that returns its failing rows, one a line ("" when all pass).
//      `Rows` (Tables/Rows.cs) collects them; `Frames.Step(n)` runs n player frames of exactly 1/30 s
//      (the player's fixed clock: Time.time and deltaTime follow frames);
//      `Frames.TakeLog()` hands back the console lines logged since the last take.
//      Input reaches scripts the way the player's shell delivers it: `Frames.Touch(finger, phase, x, y)`
//      (host pixels, origin top left, phases 0 began to 4 cancelled), `Frames.Accelerate(x, y, z)`,
//      `Frames.Key(name, down)` (host key names, "Left Shift"); they count from the next frame.
//      `Frames.EnterLevel(name)` makes `Application.loadedLevelName` answer `name` ("" for none).
//      The screen is kScreenWidth x kScreenHeight; the input manager has the shipped axes.
//   2. Add one line to a .cpp file of Tests/GameScripts:
//          GAME_SCRIPT_TABLE(Suite, Case, "ClassName", "Name");
// Game objects a table leaves behind are destroyed after it; the runtime stays up for the process.
// Benchmarks call TestSupport::GameScriptRuntime::Get() for the same runtime; fuzz targets start it
// through StartGameScriptsForFuzzing (FuzzGameScripts.h). Binaries other than TestGameScripts add a
// dependency on the `game_script_tables` target (Tests/GameScripts/CMakeLists.txt).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "Kits/Host/HostInput.h"
#include "PlatformDependent/iPhonePlayer/HostInputBridge.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "PlatformDependent/iPhonePlayer/SystemServices.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/SubsystemInterfaces/InputInterface.h"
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
    static constexpr int kScreenWidth = 1024;
    static constexpr int kScreenHeight = 768;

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
        ReleaseUnreferencedCoroutines();
        EnterLevel("");
        m_Log.clear();
        return rows;
    }

    // One player frame: the clock moves 1/30 s, then the passes run in player order.
    void StepFrame()
    {
        HostInputBridgeProcessInput();
        m_Time->Update();
        GetPlayerInput().ProcessInput();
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
        GetPlayerInput().InputEndFrame();
        DrainScriptFinalizerQueue();
    }

    TimeManager& Time() { return *m_Time; }

    ~GameScriptRuntime()
    {
        if (ok)
        {
            ReleaseUnreferencedCoroutines();
            UninstallHostInputBridge();
        }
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
        if (!StartScriptRuntime({managed.string()}, managed.string()))
        {
            error = "the runtime gave no domain";
            return;
        }
        mono_add_internal_call("GameTables.Frames::Step", reinterpret_cast<const void*>(&StepFrames));
        mono_add_internal_call("GameTables.Frames::TakeLog", reinterpret_cast<const void*>(&TakeLog));
        mono_add_internal_call("GameTables.Frames::Touch", reinterpret_cast<const void*>(&Touch));
        mono_add_internal_call("GameTables.Frames::Accelerate", reinterpret_cast<const void*>(&Accelerate));
        mono_add_internal_call("GameTables.Frames::Key", reinterpret_cast<const void*>(&Key));
        mono_add_internal_call("GameTables.Frames::EnterLevel", reinterpret_cast<const void*>(&EnterLevelFromScript));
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

        // The player's screen, input manager and input bridge: scripts reading the screen, touches,
        // keys, axes or motion meet the same engine code as in a game. Cameras take their aspect
        // from the render manager's window.
        RenderManager* rendering = CreateObject<RenderManager>();
        SetManagerInTable(kRenderManager, rendering);
        rendering->SetWindowRect(Rectf(0, 0, kScreenWidth, kScreenHeight));
        SetPlatformScreenSize(kScreenWidth, kScreenHeight);
        InitScreenManager();
        InputManager* input = CreateObject<InputManager>();
        const std::filesystem::path settingsPath = tables.parent_path() / "GlobalManagers.json";
        std::ifstream settingsFile(settingsPath);
        const nlohmann::json settings = nlohmann::json::parse(settingsFile, nullptr, false);
        if (!ReadShippedAxes(*input, settings) || !RegisterShippedTags(settings))
        {
            error = "no input axes or tags in " + settingsPath.string();
            return;
        }
        SetManagerInTable(kInputManager, input);
        m_Levels = CreateObject<BuildSettings>();
        SetManagerInTable(kBuildSettings, m_Levels);
        InstallHostInputBridge();
        StepFrame();  // the first frame after a reset keeps time 0
        ok = true;
    }

    // The project settings the bundle is built from (the build copies them beside the tables) hold
    // the shipped axes and tags.
    static bool ReadShippedAxes(InputManager& input, const nlohmann::json& settings)
    {
        if (settings.is_discarded() || !settings.contains("objects"))
            return false;
        for (const nlohmann::json& object : settings["objects"])
        {
            if (object.value("class", "") != "InputManager")
                continue;
            for (const nlohmann::json& row : object["fields"]["m_Axes"])
            {
                InputAxis axis(row.value("m_Name", ""));
                axis.positiveButton = KeyNameToKeyCode(row.value("positiveButton", ""));
                axis.negativeButton = KeyNameToKeyCode(row.value("negativeButton", ""));
                axis.altPositiveButton = KeyNameToKeyCode(row.value("altPositiveButton", ""));
                axis.altNegativeButton = KeyNameToKeyCode(row.value("altNegativeButton", ""));
                axis.gravity = row.value("gravity", 0.0f);
                axis.dead = row.value("dead", 0.001f);
                axis.sensitivity = row.value("sensitivity", 0.1f);
                axis.snap = row.value("snap", false);
                axis.invert = row.value("invert", false);
                axis.type = row.value("type", 0);
                axis.axis = row.value("axis", 0);
                axis.joyNum = row.value("joyNum", 0);
                input.GetAxes().push_back(axis);
            }
            return !input.GetAxes().empty();
        }
        return false;
    }

    // The built-in tags and the game's own, in the order the shipped tag manager gives them; their
    // names are ContentNames constants.
    bool RegisterShippedTags(const nlohmann::json& settings)
    {
        MonoClass* names = manager->FindClassInImages("ContentNames", "QuarnGame");
        if (settings.is_discarded() || !settings.contains("objects") || names == nullptr)
            return false;
        TagManager::RegisterDefaultTagsAndLayers();
        for (const nlohmann::json& object : settings["objects"])
        {
            if (object.value("class", "") != "TagManager")
                continue;
            int tag = kFirstUserTag;
            for (const nlohmann::json& entry : object["fields"]["tags"])
            {
                std::string name = entry.get<std::string>();
                if (name.size() > 3 && name.rfind("${", 0) == 0 && name.back() == '}')
                {
                    // The constants sit in ContentNames' nested groups.
                    const std::string constant = name.substr(2, name.size() - 3);
                    MonoClass* group = nullptr;
                    MonoClassField* field = nullptr;
                    void* groups = nullptr;
                    while (field == nullptr && (group = mono_class_get_nested_types(names, &groups)) != nullptr)
                        field = mono_class_get_field_from_name(group, constant.c_str());
                    MonoString* text = nullptr;
                    if (field == nullptr)
                        return false;
                    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), group), field, &text);
                    name = MonoStringToStd(text);
                }
                TagManager::RegisterTag(tag++, name);
            }
            return true;
        }
        return false;
    }

    // Coroutine records a script holds a handle to are freed by that handle's finalizer. The
    // runtime outlives every table, so its collector is asked to run them after each table, before
    // the records could pile up or outlive the process.
    static void ReleaseUnreferencedCoroutines()
    {
        mono_gc_collect(mono_gc_max_generation());
        MonoClass* gc = mono_class_from_name(mono_get_corlib(), "System", "GC");
        if (MonoMethod* wait = gc ? mono_class_get_method_from_name(gc, "WaitForPendingFinalizers", 0) : nullptr)
            mono_runtime_invoke(wait, nullptr, nullptr, nullptr);
        DrainScriptFinalizerQueue();
    }

    static void Touch(int finger, int phase, float x, float y)
    {
        HostTouch touch;
        touch.id = finger;
        touch.phase = HostTouchPhase(phase);
        touch.x = x;
        touch.y = y;
        touch.timestamp = s_Current->m_Time->GetCurTime();
        GetHostInputSink()->OnTouch(touch);
    }

    static void Accelerate(float x, float y, float z)
    {
        HostInputBridgeAccelerometerSample(x, y, z, s_Current->m_Time->GetCurTime());
    }

    static void Key(MonoString* name, mono_bool down)
    {
        GetHostInputSink()->OnKey(MonoStringToStd(name), down != 0);
    }

    // The level list holds the one level the table asked for.
    void EnterLevel(const std::string& name)
    {
        m_Levels->levels.assign(name.empty() ? 0 : 1, name);
        ResetLevelState(name.empty() ? -1 : 0);
    }

    static void EnterLevelFromScript(MonoString* name) { s_Current->EnterLevel(MonoStringToStd(name)); }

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
    BuildSettings* m_Levels = nullptr;
    std::string m_Scratch;
    std::vector<std::string> m_Log;
};

// The fixture registers the shipped tags when it starts; this makes sure of the supports' tag for
// callers that may run before it (track builders look their supports up by it).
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
