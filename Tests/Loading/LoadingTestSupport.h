#pragma once
// Test classes whose after-load calls are recorded, stand-in class records for the after-load order,
// and a fixture with a persistent manager, a scratch folder, captured log messages and a way to
// write files with the engine's own writer.
//
// Several tests run real second threads against the persistent and preload managers; they are meant
// to be run under ThreadSanitizer as well (clang, -fsanitize=thread on compiler and linker).
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializeUtility.h"

enum
{
    kLoadingProbeClassID = 198,
    kTestLevelManagerClassID = 199,
};

struct AwakeRecord
{
    InstanceID instanceID;
    ClassID classID;
    int mode;
    bool onMainThread;
};

// The next `count` probe constructions (on any thread) fail as if out of memory.
void FailProbeConstructions(int count);

// Every after-load call of a LoadingProbe, in call order.
std::vector<AwakeRecord>& AwakeLog();
std::vector<InstanceID> AwakeOrder();

class LoadingProbe : public EditorExtension
{
    REGISTER_DERIVED_CLASS_WITH_ID(LoadingProbe, EditorExtension, kLoadingProbeClassID)
    DECLARE_OBJECT_SERIALIZE(LoadingProbe)
public:
    // Throws std::bad_alloc while injected failures remain (FailProbeConstructions), as a
    // constructor whose own allocation fails would.
    LoadingProbe(BaseAllocator* allocator, ObjectCreationMode mode);
    ~LoadingProbe() override {}

    void AwakeAfterLoad(int mode) override;
    // With m_FetchLinkWhenThreaded the loading thread reaches for the linked object, loading it on demand.
    void AwakeAfterLoadThreaded() override;

    SInt32 m_Value = 0;
    SInt32 m_FetchLinkWhenThreaded = 0;
    PPtr<Object> m_Link;

    int m_ThreadedAwakeCount = 0;
    Object* m_FetchedLink = nullptr;
    // Destroyed when this object wakes (an after-load call that removes a later object).
    InstanceID m_DestroyOnAwake = 0;
};

// A probe that reports another class ID, so the after-load order can be shown with engine classes
// that are not built in this binary.
class ClassIDProbe : public LoadingProbe
{
public:
    ClassIDProbe(BaseAllocator* allocator, ObjectCreationMode mode) : LoadingProbe(allocator, mode) {}
    ClassID GetClassID() const override { return m_ReportedClassID; }
    ClassID m_ReportedClassID = 0;
};
// A new probe in the table under `id` (0: a new run-time ID).
ClassIDProbe* NewClassIDProbe(ClassID reported, InstanceID id = 0);

class TestLevelManager : public LevelGameManager
{
    REGISTER_DERIVED_CLASS_WITH_ID(TestLevelManager, LevelGameManager, kTestLevelManagerClassID)
    DECLARE_OBJECT_SERIALIZE(TestLevelManager)
public:
    TestLevelManager(BaseAllocator* allocator, ObjectCreationMode mode) : LevelGameManager(allocator, mode) {}
    ~TestLevelManager() override {}
    void AwakeAfterLoad(int mode) override;
    SInt32 m_Setting = 0;
};

class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    int Count(const std::string& fragment) const;
    std::string All() const;
};

class LoadingTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Scratch(const std::string& name) const { return m_Folder + "/" + name; }
    PathNamePersistentManager& Manager() { return *m_Manager; }

    // A run-time probe placed in the file of `path` at pathID (written by WriteFile).
    LoadingProbe* Place(const std::string& path, SInt32 pathID, SInt32 value);
    template<class T> T* PlaceObject(const std::string& path, SInt32 pathID)
    {
        T* object = static_cast<T*>(CreateObjectByClassID(T::kClassID));
        EXPECT_TRUE(m_Manager->MakeObjectPersistentAtPathID(object->GetInstanceID(), path, pathID));
        return object;
    }
    // Writes the file, then forgets every object in memory and starts a new manager, so that what
    // follows reads the file from disk.
    void WriteAndForget(const std::vector<std::string>& paths);
    // Every object of the test classes, gone.
    static void DeleteTestObjects();

    std::unique_ptr<PathNamePersistentManager> m_Manager;
    std::string m_Folder;
};

std::vector<InstanceID> Sorted(std::vector<InstanceID> ids);
