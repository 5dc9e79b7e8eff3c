// One GUI frame (a press, a release and a repaint, each with its layout pass) of a script drawing a
// 30-control menu, beside the same frame of a script whose OnGUI is empty. The counter
// managed_bytes_per_frame is what the managed heap grew by per frame (collections excluded).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GUI/GUIClip.h"
#include "Runtime/GUI/GUIEventManager.h"
#include "Runtime/GUI/GUIState.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptingRuntime.h"
#include "Runtime/Mono/ScriptClassCache.h"

#include <mono/metadata/mono-gc.h>

namespace
{
// Owns the script host both benchmarks share. The constructor stops at the first step that fails,
// so ok is true only when every step ran and both probe objects were made.
struct GUIHost
{
    MonoManager* manager = nullptr;
    GameObject* menu = nullptr;
    GameObject* empty = nullptr;
    bool ok = false;
    std::string data;

    // Removes the temporary folder and ignores errors. data is still empty when the probe assembly
    // is absent, so nothing is removed in that case.
    ~GUIHost()
    {
        std::error_code ignored;
        if (!data.empty())
            std::filesystem::remove_all(data, ignored);
    }

    // Returns null when the class is not in the ScriptProbes image. Otherwise it returns an active
    // object with one MonoBehaviour bound to a script made for that class; the object is activated
    // only after the script is set.
    GameObject* MakeScriptObject(const char* className)
    {
        MonoClass* klass = manager->FindClassInImages(className, "ScriptProbes");
        if (!klass)
            return nullptr;
        GameObject* go = CreateObject<GameObject>();
        MonoBehaviour* behaviour = CreateObject<MonoBehaviour>();
        go->AddComponentInternal(behaviour);
        behaviour->SetScript(PPtr<MonoScript>(CreateMonoScriptForClass(klass)));
        go->Activate();
        return go;
    }

    GUIHost()
    {
        const std::string bin = std::filesystem::canonical("/proc/self/exe").parent_path();
        const std::string managed = bin + "/Data/Managed";
        const std::string probes = bin + "/TestData/Scripts/ScriptProbes.dll";
        if (!std::filesystem::exists(probes))
            return;
        // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/quarn-bench-XXXXXX";
        data = mkdtemp(pattern);
        InitializeEngineClasses();
        PostInitializeEngineClasses();
        if (!StartScriptRuntime({managed}, managed))
            return;
        std::filesystem::create_directories(data + "/Managed");
        std::filesystem::create_symlink(managed + "/QuarnEngine.dll", data + "/Managed/QuarnEngine.dll");
        std::filesystem::create_symlink(probes, data + "/Managed/ScriptProbes.dll");
        // The assemblies below are loaded by bare file name. That is why the working directory
        // becomes the folder whose Managed subfolder links the engine and probe assemblies.
        if (chdir(data.c_str()) != 0)
            return;
        manager = CreateObject<MonoManager>();
        manager->GetAssemblyNames() = {"QuarnEngine.dll", "QuarnEditor.dll", "ScriptProbes.dll"};
        if (manager->LoadAssemblies(manager->GetAvailableAssemblyMask()) != MonoManager::kLoadSucceeded)
            return;
        TimeManager* time = CreateObject<TimeManager>();
        SetManagerInTable(kTimeManager, time);
        time->ResetTime();
        InitScreenManager();
        GUIEventManager::InitializeClass();
        GUIClip::InitializeClass();
        GUIState& state = GetGUIState();
        // This needs the script class cache, which exists only once the assemblies have loaded.
        state.windowsIDListHandle = CreateIDListObject(GetScriptClassCacheIfLoaded()->idList, &state.windowsIDList);
        menu = MakeScriptObject("GUIMenuBenchProbe");
        empty = MakeScriptObject("GUIEmptyBenchProbe");
        ok = menu && empty;
    }
};

// A function-local static: it is built on the first benchmark that calls it, kept for the later
// one and destroyed at exit.
GUIHost& Host()
{
    static GUIHost host;
    return host;
}

// Both input events are queued at the same point before DoGUIEvents handles them, and the repaint
// comes last.
void Frame()
{
    GUIEventManager& gui = *GUIEventManager::Get();
    InputEvent event;
    event.mousePositionX = 40;
    event.mousePositionY = 20;
    event.type = 0;
    gui.QueueEvent(event);
    event.type = 1;
    gui.QueueEvent(event);
    gui.DoGUIEvents();
    gui.Repaint();
}

void RunFrames(benchmark::State& state, bool menuActive)
{
    GUIHost& h = Host();
    if (!h.ok)
        return state.SkipWithError("script host did not start");
    GameObject* on = menuActive ? h.menu : h.empty;
    GameObject* off = menuActive ? h.empty : h.menu;
    // Only one probe object is left active, so only its OnGUI runs in the measured frames.
    if (off->IsActive())
        off->Deactivate();
    if (!on->IsActive())
        on->Activate();
    // Ten frames are run before timing, so one-time costs of the first frames fall outside the
    // measurement.
    for (int i = 0; i < 10; ++i)
        Frame();
    int64_t grown = 0, frames = 0;
    for (auto _ : state)
    {
        const int64_t before = mono_gc_get_used_size();
        Frame();
        const int64_t after = mono_gc_get_used_size();
        // A frame whose used size fell had a collection, and it is left out. For example, 1000
        // then 1400 adds 400 over one frame, while 1000 then 600 is skipped.
        if (after >= before)
        {
            grown += after - before;
            ++frames;
        }
    }
    // The mean over counted frames only, or 0 when none counted. For example, 400, 400 and 500
    // give 1300 / 3, about 433.
    state.counters["managed_bytes_per_frame"] = frames ? double(grown) / double(frames) : 0.0;
}

void BM_MenuOf30Controls(benchmark::State& state) { RunFrames(state, true); }
void BM_EmptyOnGUI(benchmark::State& state) { RunFrames(state, false); }
} // namespace

BENCHMARK(BM_MenuOf30Controls);
BENCHMARK(BM_EmptyOnGUI);
