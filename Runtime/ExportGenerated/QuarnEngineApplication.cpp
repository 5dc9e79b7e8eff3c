#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/AsyncOperations.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/CaptureScreenshot.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Mono/MonoScriptingRuntime.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/ScriptClassCache.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Hands every log entry to the scripts' registered callback.
void ScriptLogCallback(const std::string& message, const std::string& stackTrace, LogType type)
{
    if (!IsScriptRuntimeRunning())
        return;
    const ScriptClassCache* cache = GetScriptClassCacheIfLoaded();
    if (cache == nullptr || cache->callLogCallback == nullptr)
        return;
    AttachCurrentThreadToScriptRuntime();
    int managedType = (int)type;
    void* args[] = {CreateMonoStringFromStd(message), CreateMonoStringFromStd(stackTrace), &managedType};
    MonoObject* exception = nullptr;
    mono_runtime_invoke(cache->callLogCallback, nullptr, args, &exception);
    if (exception)
        LogManagedException(exception);
}

void Application_SetLogCallbackDefined(mono_bool defined, mono_bool threaded)
{
    SetLogCallback(defined ? &ScriptLogCallback : nullptr, threaded != 0);
}
void Application_Quit()
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetQuitRequested(true);
}

void Application_CancelQuit()
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetQuitRequested(false);
}

int Application_Get_Custom_PropLoadedLevel() { return GetLoadedLevelIndex(); }
MonoString* Application_Get_Custom_PropLoadedLevelName() { return CreateMonoStringFromStd(GetLoadedLevelName()); }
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
    if (build != nullptr && build->GetLevelIndexByName(name) != -1)
        return true;
    return StreamedLevelExists(name);
}

// The managed result takes over the creation reference; its finalizer hands it back.
MonoObject* Application_LoadLevelAsync(MonoString* levelName, int index, mono_bool additive, mono_bool mustCompleteNextFrame)
{
    std::string levelPath, sharedAssetsPath;
    int resolvedIndex = -1;
    if (!GetLevelFilePaths(MonoStringToStd(levelName), index, levelPath, sharedAssetsPath, resolvedIndex))
        return nullptr;
    PreloadLevelOperation* operation =
        CreateLoadLevelOperation(levelPath, sharedAssetsPath, resolvedIndex,
                                 additive ? PreloadLevelOperation::kLoadAdditive : PreloadLevelOperation::kLoadLevel,
                                 mustCompleteNextFrame != 0);
    if (operation == nullptr)
        return nullptr;
    const ScriptClassCache* cache = GetScriptClassCacheIfLoaded();
    MonoObject* wrapper = cache && cache->asyncOperation ? mono_object_new(mono_domain_get(), cache->asyncOperation) : nullptr;
    if (wrapper == nullptr)
    {
        // The load stays queued; only the script's handle to it is missing.
        static_cast<AsyncOperation*>(operation)->Release();
        return nullptr;
    }
    *GetManagedRecordField(wrapper) = static_cast<AsyncOperation*>(operation);
    return wrapper;
}
// The frame presented next is written as a PNG into the documents folder.
void Application_CaptureScreenshot(MonoString* fileName)
{
    RequestScreenshot(MonoStringToStd(fileName));
}
} // namespace

void ExportApplicationBindings(InternalCallList& list)
{
    list.Add("Application", "Quit", reinterpret_cast<const void*>(&Application_Quit));
    list.Add("Application", "CancelQuit", reinterpret_cast<const void*>(&Application_CancelQuit));
    list.Add("Application", "get_loadedLevel", reinterpret_cast<const void*>(&Application_Get_Custom_PropLoadedLevel));
    list.Add("Application", "get_loadedLevelName", reinterpret_cast<const void*>(&Application_Get_Custom_PropLoadedLevelName));
    list.Add("Application", "get_levelCount", reinterpret_cast<const void*>(&Application_Get_Custom_PropLevelCount));
    list.Add("Application", "get_isLoadingLevel", reinterpret_cast<const void*>(&Application_Get_Custom_PropIsLoadingLevel));
    list.Add("Application", "get_runInBackground", reinterpret_cast<const void*>(&Application_Get_Custom_PropRunInBackground));
    list.Add("Application", "set_runInBackground", reinterpret_cast<const void*>(&Application_Set_Custom_PropRunInBackground));
    list.Add("Application", "get_targetFrameRate", reinterpret_cast<const void*>(&Application_Get_Custom_PropTargetFrameRate));
    list.Add("Application", "set_targetFrameRate", reinterpret_cast<const void*>(&Application_Set_Custom_PropTargetFrameRate));
    list.Add("Application", "CanStreamedLevelBeLoadedByName",
             reinterpret_cast<const void*>(&Application_CanStreamedLevelBeLoadedByName));
    list.Add("Application", "LoadLevelAsync", reinterpret_cast<const void*>(&Application_LoadLevelAsync));
    list.Add("Application", "SetLogCallbackDefined", reinterpret_cast<const void*>(&Application_SetLogCallbackDefined));
    list.Add("Application", "CaptureScreenshot", reinterpret_cast<const void*>(&Application_CaptureScreenshot));
}
