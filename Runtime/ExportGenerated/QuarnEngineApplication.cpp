/*
 * Binds the natives of the managed Application class, covering level queries and async loading,
 * quitting, log forwarding, paths, settings, version queries and ending the process. Log entries
 * reach scripts through ScriptLogCallback, which is installed or removed by SetLogCallbackDefined.
 * The loaded level's name is cached in a managed string held by a GC handle and rebuilt only when
 * the name changes. Several properties return fixed answers, so streaming always reports complete
 * levels and the editor and web flags are false.
 */
#include <csignal>
#include <cstdlib>

#include "PlatformDependent/iPhonePlayer/SystemServices.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/AsyncOperations.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/CaptureScreenshot.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/MonoScriptingRuntime.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/ScriptClassCache.h"
#include "Runtime/Scripting/ScriptAsyncOperation.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Hands every log entry to the scripts' registered callback.
void ScriptLogCallback(const std::string& message, const std::string& stackTrace, LogType type)
{
    // The log callback can fire before the runtime starts or after it stops, and is then dropped.
    if (!IsScriptRuntimeRunning())
        return;
    const ScriptClassCache* cache = GetScriptClassCacheIfLoaded();
    if (cache == nullptr || cache->callLogCallback == nullptr)
        return;
    // With threaded logging the entry may come from a thread the runtime does not know, so the
    // thread is attached before any managed string is made.
    AttachCurrentThreadToScriptRuntime();
    // mono_runtime_invoke takes value-type arguments by address, so the enum is copied into a
    // local that lives for the whole call.
    int managedType = (int)type;
    void* args[] = {CreateMonoStringFromStd(message), CreateMonoStringFromStd(stackTrace), &managedType};
    MonoObject* exception = nullptr;
    mono_runtime_invoke(cache->callLogCallback, nullptr, args, &exception);
    // A throwing callback is reported through the logger, not propagated.
    if (exception)
        LogManagedException(exception);
}

void Application_SetLogCallbackDefined(mono_bool defined, mono_bool threaded)
{
    // Passing false removes the callback. The threaded flag is turned from a mono_bool into a
    // bool.
    SetLogCallback(defined ? &ScriptLogCallback : nullptr, threaded != 0);
}
void Application_Quit()
{
    // Quitting only raises a flag on the input manager. Without one the request is ignored.
    if (InputManager* input = GetInputManagerPtr())
        input->SetQuitRequested(true);
}

void Application_CancelQuit()
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetQuitRequested(false);
}

int Application_Get_Custom_PropLoadedLevel() { return GetLoadedLevelIndex(); }
// Scripts read the level's name every frame to decide what to do, and it changes only when a level
// loads: one managed string answers until then, where a new one per call would be garbage that
// sooner or later stops a frame for a collection.
MonoString* Application_Get_Custom_PropLoadedLevelName()
{
    static std::string s_Name;
    static uint32_t s_Handle = 0;
    std::string name = GetLoadedLevelName();
    // On the first call the handle is 0, so a string is always built. After that, a name equal to
    // the cached one returns the same managed object.
    if (s_Handle != 0 && name == s_Name)
        return reinterpret_cast<MonoString*>(mono_gchandle_get_target(s_Handle));
    MonoString* text = CreateMonoStringFromStd(name);
    // The old handle is freed only when the name changes, so exactly one handle is held at a time.
    if (s_Handle != 0)
        mono_gchandle_free(s_Handle);
    // The handle is not pinned but keeps the string alive across collections. That lets later
    // calls return it without building a new one.
    s_Handle = mono_gchandle_new(reinterpret_cast<MonoObject*>(text), false);
    s_Name = std::move(name);
    return text;
}
int Application_Get_Custom_PropLevelCount() { return GetLevelCount(); }
mono_bool Application_Get_Custom_PropIsLoadingLevel() { return IsLoadingLevel(); }
mono_bool Application_Get_Custom_PropRunInBackground() { return GetRunInBackground(); }
void Application_Set_Custom_PropRunInBackground(mono_bool value) { SetRunInBackground(value != 0); }
int Application_Get_Custom_PropTargetFrameRate() { return GetTargetFrameRate(); }
void Application_Set_Custom_PropTargetFrameRate(int value) { SetTargetFrameRate(value); }

mono_bool Application_CanStreamedLevelBeLoadedByName(MonoString* levelName)
{
    const std::string name = MonoStringToStd(levelName);
    const BuildSettings* build = GetBuildSettingsPtr();
    // A return of -1 means the build settings do not list the name. The lookup then falls back to
    // streamed levels, and a missing settings object goes straight there.
    if (build != nullptr && build->GetLevelIndexByName(name) != -1)
        return true;
    return StreamedLevelExists(name);
}

// The managed result takes over the creation reference; its finalizer hands it back.
MonoObject* Application_LoadLevelAsync(MonoString* levelName, int index, mono_bool additive, mono_bool mustCompleteNextFrame)
{
    std::string levelPath, sharedAssetsPath;
    int resolvedIndex = -1;
    // If the name or index cannot be resolved to files, no operation is created and the script
    // receives null.
    if (!GetLevelFilePaths(MonoStringToStd(levelName), index, levelPath, sharedAssetsPath, resolvedIndex))
        return nullptr;
    PreloadLevelOperation* operation =
        CreateLoadLevelOperation(levelPath, sharedAssetsPath, resolvedIndex,
                                 additive ? PreloadLevelOperation::kLoadAdditive : PreloadLevelOperation::kLoadLevel,
                                 mustCompleteNextFrame != 0);
    const ScriptClassCache* cache = GetScriptClassCacheIfLoaded();
    return CreateScriptAsyncOperation(operation, cache ? cache->asyncOperation : nullptr);
}

// Log lines of these calls name the generated source and line the crash tools of the platform expect.
const char kApplicationSource[] = "Runtime/ExportGenerated/iPhonePlayer-armv7/QuarnEngineApplication";
const int kExternalCallLine = 239;
const int kCommitSuicideLine = 301;
const char kQuarnVersion[] = "3.4.2f2";
const int kPlatformIPhonePlayer = 8;

// This player always has levels fully present, so progress by name is complete whatever name is
// passed.
float Application_GetStreamProgressForLevelByName(MonoString*) { return 1.0f; }

mono_bool Application_CanStreamedLevelBeLoaded(int levelIndex)
{
    // With 5 levels, indices 0 to 4 are loadable and 5 or -1 are not.
    return levelIndex >= 0 && levelIndex < GetLevelCount();
}

float Application_GetStreamProgressForLevel(int levelIndex)
{
    // Reports complete for loadable levels and 0 otherwise, matching CanStreamedLevelBeLoaded.
    return Application_CanStreamedLevelBeLoaded(levelIndex) ? 1.0f : 0.0f;
}

// Fixed answers for this player: no streamed bytes, always playing, and the constant platform
// value.
int Application_Get_Custom_PropStreamedBytes() { return 0; }
mono_bool Application_Get_Custom_PropIsPlaying() { return true; }
mono_bool Application_Get_Custom_PropFalse() { return false; }
int Application_Get_Custom_PropPlatform() { return kPlatformIPhonePlayer; }
MonoString* Application_Get_Custom_PropDataPath() { return CreateMonoStringFromStd(GetDataFolder()); }
MonoString* Application_Get_Custom_PropPersistentDataPath() { return CreateMonoStringFromStd(GetPersistentDataPath()); }
MonoString* Application_Get_Custom_PropTemporaryCachePath() { return CreateMonoStringFromStd(GetTemporaryCachePath()); }

MonoString* Application_Get_Custom_PropSrcValue()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // Without player settings the property is an empty string rather than null.
    return CreateMonoStringFromStd(settings ? settings->GetSrcValue() : std::string());
}

MonoString* Application_Get_Custom_PropAbsoluteURL()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return CreateMonoStringFromStd(settings ? settings->GetAbsoluteURL() : std::string());
}

MonoString* Application_Get_Custom_PropWebSecurityHostUrl() { return CreateMonoString(""); }
MonoString* Application_Get_Custom_PropQuarnVersion() { return CreateMonoString(kQuarnVersion); }

void Application_Internal_ExternalCall(MonoString* script)
{
    // The call is only logged, tagged with the fixed source name and line constant above.
    LogMessageString("External Call: " + MonoStringToStd(script), 0, kApplicationSource, kExternalCallLine, kLogModeLog);
}

int Application_GetBuildQuarnVersion()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    // Without build settings the version is reported as 0.
    return build ? build->GetVersionNumber() : 0;
}

int Application_GetNumericQuarnVersion(MonoString* version)
{
    // The converted number is narrowed to the int the managed side expects.
    return (int)VersionStringToNumber(MonoStringToStd(version));
}

void Application_OpenURL(MonoString* url) { OpenURL(MonoStringToStd(url)); }

// The abort skips the script runtime's crash handler, which would spend seconds looking for a
// debugger to print native stacks before it ends the process the same way.
[[noreturn]] void EndProcessAbnormally()
{
    // The default SIGABRT action is restored first, so abort goes straight to process termination
    // and no installed handler catches it.
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

void Application_CommitSuicide(int mode)
{
    // Mode 0 prints a console line and then ends the process the same way as mode 2. Mode 1 only
    // logs in fatal mode. Any other mode does nothing.
    if (mode == 0)
    {
        ConsolePrintf("Committing suicide -- Intentionally Dereferencing NULL pointer\n");
        EndProcessAbnormally();
    }
    else if (mode == 1)
        LogMessage("Intentionally caused fatal error", 0, kApplicationSource, kCommitSuicideLine, kLogModeFatal);
    else if (mode == 2)
        EndProcessAbnormally();
}

int Application_Get_Custom_PropSystemLanguage() { return GetSystemLanguage(); }
int Application_Get_Custom_PropInternetReachability() { return GetInternetReachability(); }

int Application_Get_Custom_PropBackgroundLoadingPriority()
{
    PreloadManager* preload = GetPreloadManagerIfExists();
    // Without a preload manager the priority reads as 0 and the setter below is ignored.
    return preload ? preload->GetLoadingPriority() : 0;
}

void Application_Set_Custom_PropBackgroundLoadingPriority(int priority)
{
    if (PreloadManager* preload = GetPreloadManagerIfExists())
        preload->SetLoadingPriority(priority);
}
// The frame presented next is written as a PNG into the documents folder.
void Application_CaptureScreenshot(MonoString* fileName)
{
    // The capture is requested here and written later, when the next frame is presented.
    RequestScreenshot(MonoStringToStd(fileName));
}
} // namespace

void ExportApplicationBindings(InternalCallList& list)
{
    // Each entry maps a managed member name to its native. Several names share one native, for
    // example the three false-valued properties.
    list.Add("Application", "Quit", &Application_Quit);
    list.Add("Application", "CancelQuit", &Application_CancelQuit);
    list.Add("Application", "get_loadedLevel", &Application_Get_Custom_PropLoadedLevel);
    list.Add("Application", "get_loadedLevelName", &Application_Get_Custom_PropLoadedLevelName);
    list.Add("Application", "get_levelCount", &Application_Get_Custom_PropLevelCount);
    list.Add("Application", "get_isLoadingLevel", &Application_Get_Custom_PropIsLoadingLevel);
    list.Add("Application", "get_runInBackground", &Application_Get_Custom_PropRunInBackground);
    list.Add("Application", "set_runInBackground", &Application_Set_Custom_PropRunInBackground);
    list.Add("Application", "get_targetFrameRate", &Application_Get_Custom_PropTargetFrameRate);
    list.Add("Application", "set_targetFrameRate", &Application_Set_Custom_PropTargetFrameRate);
    list.Add("Application", "CanStreamedLevelBeLoadedByName",
             &Application_CanStreamedLevelBeLoadedByName);
    list.Add("Application", "LoadLevelAsync", &Application_LoadLevelAsync);
    list.Add("Application", "SetLogCallbackDefined", &Application_SetLogCallbackDefined);

    list.Add("Application", "GetStreamProgressForLevelByName",
             &Application_GetStreamProgressForLevelByName);
    list.Add("Application", "GetStreamProgressForLevel", &Application_GetStreamProgressForLevel);
    list.Add("Application", "get_streamedBytes", &Application_Get_Custom_PropStreamedBytes);
    list.Add("Application", "CanStreamedLevelBeLoaded", &Application_CanStreamedLevelBeLoaded);
    list.Add("Application", "get_isPlaying", &Application_Get_Custom_PropIsPlaying);
    list.Add("Application", "get_isEditor", &Application_Get_Custom_PropFalse);
    list.Add("Application", "get_isWebPlayer", &Application_Get_Custom_PropFalse);
    list.Add("Application", "get_webSecurityEnabled", &Application_Get_Custom_PropFalse);
    list.Add("Application", "get_webSecurityHostUrl", &Application_Get_Custom_PropWebSecurityHostUrl);
    list.Add("Application", "get_platform", &Application_Get_Custom_PropPlatform);
    list.Add("Application", "get_dataPath", &Application_Get_Custom_PropDataPath);
    list.Add("Application", "get_persistentDataPath", &Application_Get_Custom_PropPersistentDataPath);
    list.Add("Application", "get_temporaryCachePath", &Application_Get_Custom_PropTemporaryCachePath);
    list.Add("Application", "get_srcValue", &Application_Get_Custom_PropSrcValue);
    list.Add("Application", "get_absoluteURL", &Application_Get_Custom_PropAbsoluteURL);
    list.Add("Application", "get_quarnVersion", &Application_Get_Custom_PropQuarnVersion);
    list.Add("Application", "GetBuildQuarnVersion", &Application_GetBuildQuarnVersion);
    list.Add("Application", "GetNumericQuarnVersion", &Application_GetNumericQuarnVersion);
    list.Add("Application", "get_systemLanguage", &Application_Get_Custom_PropSystemLanguage);
    list.Add("Application", "get_internetReachability",
             &Application_Get_Custom_PropInternetReachability);
    list.Add("Application", "get_backgroundLoadingPriority",
             &Application_Get_Custom_PropBackgroundLoadingPriority);
    list.Add("Application", "set_backgroundLoadingPriority",
             &Application_Set_Custom_PropBackgroundLoadingPriority);
    list.Add("Application", "OpenURL", &Application_OpenURL);
    list.Add("Application", "CommitSuicide", &Application_CommitSuicide);
    list.Add("Application", "Internal_ExternalCall", &Application_Internal_ExternalCall);
    list.Add("Application", "CaptureScreenshot", &Application_CaptureScreenshot);
}
