// Objects that cannot get their memory while a file is read: the failure is an answer (logged,
// null), never an exception, so the loading thread carries on with the rest of the file.
#include "LoadingTestSupport.h"

#include <thread>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Serialize/PersistentManager.h"

namespace
{
class OutOfMemoryLoadingTest : public LoadingTest
{
protected:
    std::string WriteProbes(const std::string& name, int count)
    {
        const std::string path = Scratch(name);
        for (int i = 1; i <= count; ++i)
            Place(path, i, 100 + i);
        WriteAndForget({path});
        return path;
    }
};

// An allocator with no memory left.
class ExhaustedAllocator : public BaseAllocator
{
public:
    void* Allocate(size_t, int) override { return nullptr; }
    void Deallocate(void*) override {}
    size_t GetPtrSize(const void*) const override { return 0; }
    bool CheckIntegrity() override { return true; }
};
} // namespace

TEST_F(OutOfMemoryLoadingTest, AProbeThatCannotBeMadeOnTheLoadingThreadIsLoggedAndTheRestOfTheFileLoads)
{
    struct Case { const char* name; int failures; };
    // One failure hits the first object read; three hit every object of the file.
    const Case cases[] = {{"first", 1}, {"all", 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = WriteProbes(c.name, 3);
        LogCapture log;
        FailProbeConstructions(c.failures);
        bool loaded = false;
        std::thread loading([&] { loaded = Manager().LoadWholeFileOnLoadingThread(path, nullptr, nullptr, -1, false); });
        loading.join();
        FailProbeConstructions(0);
        Manager().IntegrateAllThreadLoadedObjects();
        EXPECT_FALSE(Manager().HasThreadLoadedObjects());

        EXPECT_EQ(log.Count("Out of memory creating an object of class 'LoadingProbe'."), c.failures) << log.All();
        int made = 0;
        for (SInt32 pathID = 1; pathID <= 3; ++pathID)
        {
            const InstanceID id = Manager().InstanceIDFromPathAndPathID(path, pathID);
            if (LoadingProbe* probe = static_cast<LoadingProbe*>(LookupObjectByInstanceID(id)))
            {
                EXPECT_EQ(probe->m_Value, 100 + pathID);
                ++made;
            }
        }
        EXPECT_EQ(made, 3 - c.failures);
        (void)loaded;
        DeleteTestObjects();
    }
}

TEST_F(OutOfMemoryLoadingTest, AnExhaustedAllocatorYieldsNullAndALineNamingTheClass)
{
    LogCapture log;
    ExhaustedAllocator exhausted;
    const size_t objectsBefore = GetInstanceIDMapSize();
    EXPECT_EQ(CreateObjectByClassID(kLoadingProbeClassID, 0, &exhausted), nullptr);
    EXPECT_EQ(log.Count("Out of memory creating an object of class 'LoadingProbe'."), 1) << log.All();
    EXPECT_EQ(GetInstanceIDMapSize(), objectsBefore);
}
