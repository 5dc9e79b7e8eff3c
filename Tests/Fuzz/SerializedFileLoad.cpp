// A whole serialized file from arbitrary bytes, loaded the way a level is: every object read on the
// loading thread, then integrated on the main thread, each checked for consistency before any of
// them wakes, in class order, with the references between them resolved as they wake. Nothing in
// the file may crash, hang or reach outside its buffers; every object it made is destroyed after.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
const std::string& FuzzFilePath()
{
    static const std::string path = [] {
        RecordMainThread();
        SetConsoleOutputAvailable(false);
        InitializeEngineClasses();
        SetGfxDevice(new TestSupport::RecordingGfxDevice);
        PostInitializeEngineClasses();
        ResolveManagerClassIDs(GetManagerTableSlots());
        // No script runtime runs here: a script manager in the slot keeps any the file brings from
        // becoming the running one (only that one loads assemblies).
        CreateObject<MonoManager>();
        char folder[] = "/tmp/fuzz-serialized-load-XXXXXX";
        const char* made = mkdtemp(folder);
        return std::string(made ? made : "/tmp") + "/level" + std::to_string(getpid());
    }();
    return path;
}

std::set<InstanceID> LiveIDs()
{
    std::vector<Object*> objects;
    Object::CollectDerivedObjects(CLASS_Object, &objects);
    std::set<InstanceID> ids;
    for (Object* object : objects)
        ids.insert(object->GetInstanceID());
    return ids;
}

// Game objects first, with their components, the way unused scene objects are unloaded; then the rest.
void DeleteObjectsMadeSince(const std::set<InstanceID>& before)
{
    for (ClassID classID : {(ClassID)CLASS_GameObject, (ClassID)CLASS_Object})
    {
        std::vector<Object*> objects;
        Object::CollectDerivedObjects(classID, &objects);
        std::vector<InstanceID> made;
        for (Object* object : objects)
            if (before.count(object->GetInstanceID()) == 0)
                made.push_back(object->GetInstanceID());
        for (InstanceID id : made)
            if (Object* object = LookupObjectByInstanceID(id))
            {
                if (classID == CLASS_GameObject)
                    DeleteGameObjectAndComponents(static_cast<GameObject*>(object));
                else
                    DeleteObject(object);
            }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = FuzzFilePath();
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    const std::set<InstanceID> before = LiveIDs();
    Object* managers[kManagerCount];
    for (int slot = 0; slot < kManagerCount; ++slot)
        managers[slot] = ManagerFromTable(slot);
    {
        PathNamePersistentManager files(2);
        std::thread loading([&] { files.LoadWholeFileOnLoadingThread(path, nullptr, nullptr, -1, false); });
        loading.join();
        files.IntegrateAllThreadLoadedObjects();
        DeleteObjectsMadeSince(before);
        for (int slot = 0; slot < kManagerCount; ++slot)
            SetManagerInTable(slot, managers[slot]);
    }
    static_cast<TestSupport::RecordingGfxDevice&>(GetGfxDevice()).ClearRecords();
    return 0;
}
