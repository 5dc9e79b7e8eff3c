/*
 * Gathers the internal calls of every binding family and orders them by class. Duplicate managed
 * names are dropped and reported. Each call left is registered with the runtime under its managed
 * name, and raw entries go through the runtime's raw registration. RegisterScriptBindings then
 * installs the physics hooks.
 */
#include "Runtime/Scripting/ScriptingRegistration.h"

#include <algorithm>
#include <set>

#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

// Class "Transform" with method "get_position" gives "QuarnEngine.Transform::get_position".
std::string InternalCallName(const InternalCallEntry& entry)
{
    return "QuarnEngine." + entry.managedClass + "::" + entry.method;
}

std::vector<InternalCallEntry> CollectAllInternalCalls()
{
    typedef void (*ExportFunction)(InternalCallList&);
    // The position of a family here fixes the indices of its entries, and later indices come first
    // within a class, so this order decides which duplicate survives.
    const ExportFunction families[] = {
        ExportApplicationBindings,
        ExportAsyncOperationBindings,
        ExportBehaviourBindings,
        ExportCoroutineBindings,
        ExportDebugBindings,
        ExportMatrix4x4Bindings,
        ExportMonoBehaviourBindings,
        ExportObjectBindings,
        ExportPlayerPrefsBindings,
        ExportQuaternionBindings,
        ExportRandomBindings,
        ExportScriptableObjectBindings,
        ExportTextAssetBindings,
        ExportTimeBindings,
        ExportiPhoneKeyboardBindings,
        ExportSystemInfoBindings,
        ExportScreenBindings,
        ExportResourcesBindings,
        ExportAssetBundleCreateRequestBindings,
        ExportQuarnLogWriterBindings,
        ExportComponentBindings,
        ExportGameObjectBindings,
        ExportInputBindings,
        ExportTransformBindings,
        ExportAnimationBindings,
        ExportAnimationCurveBindings,
        ExportAnimationEventBindings,
        ExportGUIBindings,
        ExportGUIStyleBindings,
        ExportPhysicsBindings,
        ExportAudioSourceBindings,
        ExportAudioClipBindings,
        ExportMeshBindings,
        ExportCameraBindings,
        ExportMaterialBindings,
        ExportWWWBindings,
        ExportGraphicsBindings,
        ExportSkinnedMeshRendererBindings,
        ExportTextureBindings,
        ExportNetworkBindings,
        ExportMasterServerBindings,
    };

    std::vector<InternalCallEntry> declared;
    for (ExportFunction family : families)
    {
        InternalCallList list;
        family(list);
        declared.insert(declared.end(), list.Entries().begin(), list.Entries().end());
    }

    // Group by class (case-insensitive order); within a class the last declared comes first.
    std::vector<size_t> order(declared.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = i;
    // Compares case-insensitively first; the case-sensitive tiebreak keeps "GUI" and "Gui" as two
    // separate groups in a fixed order. Within a class the higher index wins, so entries 3 and 7
    // of Transform come out 7 first.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        int c = StrICmp(declared[a].managedClass, declared[b].managedClass);
        if (c != 0)
            return c < 0;
        if (declared[a].managedClass != declared[b].managedClass)
            return declared[a].managedClass < declared[b].managedClass;
        return a > b;
    });

    std::vector<InternalCallEntry> result;
    std::set<std::string> names;
    for (size_t index : order)
    {
        std::string name = InternalCallName(declared[index]);
        // Because of the reverse order, the entry that is kept is the one declared last, and the
        // earlier declaration is reported and dropped.
        if (!names.insert(name).second)
        {
            ErrorString("Internal call registered twice: " + name);
            continue;
        }
        result.push_back(declared[index]);
    }
    return result;
}

void RegisterAllInternalCalls()
{
    for (const InternalCallEntry& entry : CollectAllInternalCalls())
    {
        // Only the raw flag picks the registration call; parameterCount plays no part here.
        if (entry.raw)
            mono_dangerous_add_raw_internal_call(InternalCallName(entry).c_str(), entry.function);
        else
            mono_add_internal_call(InternalCallName(entry).c_str(), entry.function);
    }
}

void RegisterScriptBindings()
{
    // The internal calls are registered before the physics hooks are installed.
    RegisterAllInternalCalls();
    RegisterPhysicsScriptHooks();
}
