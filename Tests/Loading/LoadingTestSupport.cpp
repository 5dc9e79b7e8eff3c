/*
 * Supports the loading tests by recording every after-load call in a global log, registering class
 * records for engine classes this binary lacks, and giving each test a fresh persistent manager
 * and scratch folder. Probes from NewClassIDProbe are remembered by instance ID, so
 * DeleteTestObjects can remove them along with every object derived from the two test classes.
 * WriteAndForget writes through the engine's writer and then drops all objects and the manager, so
 * later reads come from disk. Log messages are collected under a mutex so that messages logged
 * from other threads can be captured.
 */
#include "LoadingTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <filesystem>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(LoadingProbe)
IMPLEMENT_OBJECT_SERIALIZE(LoadingProbe)

template<class TransferFunction>
void LoadingProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Value);
    TRANSFER(m_FetchLinkWhenThreaded);
    TRANSFER(m_Link);
}

IMPLEMENT_CLASS(TestLevelManager)
IMPLEMENT_OBJECT_SERIALIZE(TestLevelManager)

template<class TransferFunction>
void TestLevelManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Setting);
}

namespace
{
std::vector<AwakeRecord> gAwakeLog;
std::vector<InstanceID> gClassIDProbes;
std::mutex gMessagesMutex;
std::vector<std::string> gMessages;

void CaptureMessage(const std::string& message, const std::string&, LogType)
{
    std::lock_guard<std::mutex> lock(gMessagesMutex);
    gMessages.push_back(message);
}

// Class records the after-load order depends on, for engine classes this binary does not build.
// Only the derivation matters here; the records have no factory.
struct StandInClass
{
    ClassID classID;
    ClassID base;
    const char* name;
};
const StandInClass kStandIns[] = {
    {CLASS_NamedObject, CLASS_EditorExtension, "NamedObject"},
    {CLASS_Texture, CLASS_NamedObject, "Texture"},
    {CLASS_Texture2D, CLASS_Texture, "Texture2D"},
    {CLASS_Material, CLASS_NamedObject, "Material"},
    {CLASS_Rigidbody, CLASS_Component, "Rigidbody"},
    {CLASS_Collider, CLASS_Component, "Collider"},
    {CLASS_BoxCollider, CLASS_Collider, "BoxCollider"},
    {CLASS_MonoBehaviour, CLASS_Behaviour, "MonoBehaviour"},
    {CLASS_LightmapSettings, CLASS_LevelGameManager, "LightmapSettings"},
};

class LoadingEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        RecordMainThread();
        InitializeEngineClasses();
        ClassRegistry& registry = GetClassRegistry();
        bool added = false;
        for (const StandInClass& c : kStandIns)
        {
            if (!registry.FindClassRecord(c.classID))
            {
                registry.RegisterObjectClass(c.classID, c.base, c.name, sizeof(Object), nullptr, false);
                added = true;
            }
        }
        // Rebuilds the derivation matrix with the new records; registered classes stay as they are.
        if (added)
            registry.InitializeObjectClasses();
    }
};
testing::Environment* const gEnvironment = testing::AddGlobalTestEnvironment(new LoadingEnvironment);
} // namespace

std::vector<AwakeRecord>& AwakeLog()
{
    return gAwakeLog;
}

std::vector<InstanceID> AwakeOrder()
{
    std::vector<InstanceID> ids;
    for (const AwakeRecord& r : gAwakeLog)
        ids.push_back(r.instanceID);
    return ids;
}

std::vector<InstanceID> Sorted(std::vector<InstanceID> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

namespace
{
std::atomic<int> gProbeConstructionFailures {0};
}

void FailProbeConstructions(int count)
{
    gProbeConstructionFailures = count;
}

LoadingProbe::LoadingProbe(BaseAllocator* allocator, ObjectCreationMode mode) : EditorExtension(allocator, mode)
{
    // Each construction tries to claim one injected failure atomically. A failed
    // compare_exchange_weak reloads `left` with the current value, so two threads cannot both take
    // the last failure. With a count of 2, the first two constructions throw and the third
    // succeeds.
    for (int left = gProbeConstructionFailures.load(); left > 0;)
        if (gProbeConstructionFailures.compare_exchange_weak(left, left - 1))
            throw std::bad_alloc();
}

void LoadingProbe::AwakeAfterLoad(int mode)
{
    gAwakeLog.push_back(AwakeRecord {GetInstanceID(), GetClassID(), mode, IsMainThread()});
    // The victim is looked up by ID at wake time, so one that is already gone is skipped rather
    // than deleted twice.
    if (m_DestroyOnAwake != 0)
    {
        if (Object* victim = LookupObjectByInstanceID(m_DestroyOnAwake))
            DeleteObject(victim);
    }
}

void LoadingProbe::AwakeAfterLoadThreaded()
{
    ++m_ThreadedAwakeCount;
    // Runs on the loading thread, so the fetched link may be an object still waiting for
    // integration rather than one in the table.
    if (m_FetchLinkWhenThreaded != 0)
        m_FetchedLink = ObjectFromInstanceID(m_Link.GetInstanceID());
}

void TestLevelManager::AwakeAfterLoad(int mode)
{
    gAwakeLog.push_back(AwakeRecord {GetInstanceID(), GetClassID(), mode, IsMainThread()});
}

ClassIDProbe* NewClassIDProbe(ClassID reported, InstanceID id)
{
    BaseAllocator* allocator = ClassRegistryHooks::Resolve(nullptr);
    void* memory = ClassRegistryHooks::AllocateObjectMemory(allocator, sizeof(ClassIDProbe), alignof(ClassIDProbe));
    ClassIDProbe* probe = new (memory) ClassIDProbe(allocator, kCreateObjectDefault);
    probe->m_ReportedClassID = reported;
    // An id of 0 gets a fresh run-time ID. Any other id is placed in the table as given, which
    // lets tests choose the order, such as 30, 12, 20 for the sorting test.
    if (id == 0)
        Object::AssignNewInstanceID(probe);
    else
    {
        probe->SetInstanceIDForLoading(id);
        Object::RegisterInstanceIDLocked(probe);
    }
    // Remembered by instance ID so DeleteTestObjects can later find and delete this probe.
    gClassIDProbes.push_back(probe->GetInstanceID());
    return probe;
}

LogCapture::LogCapture()
{
    std::lock_guard<std::mutex> lock(gMessagesMutex);
    gMessages.clear();
    // Earlier messages are cleared first, so Count and All see only what was logged while this
    // capture existed.
    SetLogCallback(CaptureMessage, true);
}

LogCapture::~LogCapture()
{
    SetLogCallback(nullptr, false);
}

int LogCapture::Count(const std::string& fragment) const
{
    std::lock_guard<std::mutex> lock(gMessagesMutex);
    int count = 0;
    for (const std::string& m : gMessages)
        count += m.find(fragment) != std::string::npos;
    return count;
}

std::string LogCapture::All() const
{
    std::lock_guard<std::mutex> lock(gMessagesMutex);
    std::string all;
    for (const std::string& m : gMessages)
        all += m + "\n";
    return all;
}

void LoadingTest::SetUp()
{
    // mkdtemp overwrites the Xs in place, so `pattern` then names the created folder. If creation
    // fails, the ASSERT ends SetUp before the manager is made.
    char pattern[] = "/tmp/loading-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Folder = pattern;
    gAwakeLog.clear();
    m_Manager = std::make_unique<PathNamePersistentManager>(2);
}

void LoadingTest::TearDown()
{
    // Clears any injected failures first, so that no later probe construction throws.
    FailProbeConstructions(0);
    DeleteTestObjects();
    m_Manager.reset();
    std::filesystem::remove_all(m_Folder);
    gAwakeLog.clear();
}

void LoadingTest::DeleteTestObjects()
{
    for (InstanceID id : gClassIDProbes)
        if (Object* probe = LookupObjectByInstanceID(id))
            DeleteObject(probe);
    gClassIDProbes.clear();
    // Collects every live object derived from either test class, which covers probes and level
    // managers made by loading as well as by Place.
    for (ClassID classID : {static_cast<ClassID>(kLoadingProbeClassID), static_cast<ClassID>(kTestLevelManagerClassID)})
    {
        std::vector<Object*> objects;
        Object::CollectDerivedObjects(classID, &objects);
        for (Object* object : objects)
            DeleteObject(object);
    }
}

LoadingProbe* LoadingTest::Place(const std::string& path, SInt32 pathID, SInt32 value)
{
    LoadingProbe* probe = PlaceObject<LoadingProbe>(path, pathID);
    probe->m_Value = value;
    return probe;
}

void LoadingTest::WriteAndForget(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        ASSERT_TRUE(m_Manager->WriteFile(path));
    DeleteTestObjects();
    // Objects are deleted before the manager is dropped. The new manager then has to read the
    // written files from disk.
    m_Manager.reset();
    // Cleared so that wake-ups from the objects made before the write do not appear in what the
    // test checks next.
    gAwakeLog.clear();
    m_Manager = std::make_unique<PathNamePersistentManager>(2);
}
