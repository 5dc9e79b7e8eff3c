/*
 * Binds Resources.UnloadUnusedAssets: it starts an unload operation and hands it back wrapped as a
 * managed async operation.
 */
#include "Runtime/Misc/AsyncOperations.h"
#include "Runtime/Mono/ScriptClassCache.h"
#include "Runtime/Scripting/ScriptAsyncOperation.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

namespace
{
MonoObject* Resources_UnloadUnusedAssets()
{
    const ScriptClassCache* cache = GetScriptClassCacheIfLoaded();
    // Without a loaded class cache, the wrapper is created with no class passed.
    return CreateScriptAsyncOperation(CreateUnloadUnusedAssetsOperation(), cache ? cache->asyncOperation : nullptr);
}
} // namespace

void ExportResourcesBindings(InternalCallList& list)
{
    list.Add("Resources", "UnloadUnusedAssets", &Resources_UnloadUnusedAssets);
}
