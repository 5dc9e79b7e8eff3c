// Reading objects on the loading thread and integrating them on the main thread.
#include "LoadingTestSupport.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <thread>

#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
class ObjectLoadingTest : public LoadingTest
{
protected:
    // A file of `count` probes at path IDs 1..count with values 100 + path ID; each links to the next.
    std::string WriteChain(const std::string& name, int count)
    {
        const std::string path = Scratch(name);
        std::vector<LoadingProbe*> probes;
        for (int i = 1; i <= count; ++i)
            probes.push_back(Place(path, i, 100 + i));
        for (int i = 0; i + 1 < count; ++i)
            probes[size_t(i)]->m_Link = probes[size_t(i) + 1];
        WriteAndForget({path});
        return path;
    }

    // Runs `work` on a thread of its own, as the loading thread would, and waits for it.
    template<class Work> static void OnLoadingThread(Work work)
    {
        std::thread thread(work);
        thread.join();
    }

    std::vector<InstanceID> IDsOf(const std::string& path, std::initializer_list<SInt32> pathIDs)
    {
        std::vector<InstanceID> ids;
        for (SInt32 pathID : pathIDs)
            ids.push_back(Manager().InstanceIDFromPathAndPathID(path, pathID));
        return ids;
    }

    // Lets the main thread integrate while a second thread waits in WaitUntilIntegrated; `step` runs
    // on the main thread once integration is allowed, and must empty the list.
    template<class Step> void IntegrateWhileWaiting(Step step)
    {
        std::atomic<bool> finished {false};
        std::thread waiter([&] {
            Manager().WaitUntilIntegrated();
            finished = true;
        });
        while (!Manager().IsIntegrationAllowed())
            ThreadSleep(0.001);
        step();
        // A slice also ends early when the waiter holds the integration lock at that moment; a
        // step left short must fail its own checks, not leave the waiter blocked for ever.
        while (!finished)
        {
            Manager().IntegrateLoadedObjects(1000.0f);
            ThreadSleep(0.001);
        }
        waiter.join();
        EXPECT_TRUE(finished);
        EXPECT_FALSE(Manager().IsIntegrationAllowed());
    }
};

double gFakeNow = 0.0;
// Every reading of this clock moves it on by one millisecond.
double TickingClock()
{
    const double now = gFakeNow;
    gFakeNow += 0.001;
    return now;
}

int gClockReadings = 0;
// A clock that stands still, counting how often it is read.
double FrozenClock()
{
    ++gClockReadings;
    return gFakeNow;
}
} // namespace

TEST_F(ObjectLoadingTest, ThreadLoadedObjectsWaitOutsideTheTableUntilIntegrated)
{
    const std::string path = WriteChain("assets", 3);
    OnLoadingThread([&] { EXPECT_TRUE(Manager().LoadWholeFileOnLoadingThread(path, nullptr, nullptr, -1, false)); });

    const std::vector<InstanceID> ids = IDsOf(path, {1, 2, 3});
    for (InstanceID id : ids)
    {
        EXPECT_EQ(LookupObjectByInstanceID(id), nullptr);
        EXPECT_TRUE(Manager().IsBeingLoaded(id));
        ASSERT_NE(Manager().FindThreadLoadedObject(id), nullptr);
        EXPECT_EQ(static_cast<LoadingProbe*>(Manager().FindThreadLoadedObject(id))->m_ThreadedAwakeCount, 1);
    }
    EXPECT_TRUE(AwakeLog().empty());
    // Nobody waits for integration: the frame's slice does nothing.
    Manager().IntegrateLoadedObjects(1.0f);
    EXPECT_TRUE(Manager().HasThreadLoadedObjects());

    Manager().IntegrateAllThreadLoadedObjects();
    EXPECT_FALSE(Manager().HasThreadLoadedObjects());
    for (size_t i = 0; i < ids.size(); ++i)
    {
        LoadingProbe* probe = static_cast<LoadingProbe*>(LookupObjectByInstanceID(ids[i]));
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->m_Value, 101 + int(i));
        EXPECT_TRUE(probe->IsPersistent());
    }
    EXPECT_EQ(static_cast<LoadingProbe*>(LookupObjectByInstanceID(ids[0]))->m_Link.GetInstanceID(), ids[1]);
    EXPECT_EQ(AwakeOrder(), ids);
    for (const AwakeRecord& r : AwakeLog())
    {
        EXPECT_EQ(r.mode, kDidLoadThreaded);
        EXPECT_TRUE(r.onMainThread);
    }
}

TEST_F(ObjectLoadingTest, ABudgetOfZeroIntegratesExactlyOneObjectPerSlice)
{
    const std::string path = WriteChain("assets", 3);
    OnLoadingThread([&] { Manager().LoadWholeFileOnLoadingThread(path, nullptr, nullptr, -1, false); });
    const std::vector<InstanceID> ids = IDsOf(path, {1, 2, 3});

    // A clock that never moves: only the budget may end a slice, never the time a slice happened
    // to take. Its readings also tell which slices ran: a slice reads it once it holds the
    // integration lock, and one that found the lock taken by the waiting thread reads nothing.
    gFakeNow = 0.0;
    gClockReadings = 0;
    Manager().SetIntegrationClock(&FrozenClock);
    IntegrateWhileWaiting([&] {
        size_t integrated = 0;
        for (int slice = 0; slice < 1000 && integrated < ids.size(); ++slice)
        {
            const int readingsBefore = gClockReadings;
            Manager().IntegrateLoadedObjects(0.0f);
            if (gClockReadings == readingsBefore)
            {
                ASSERT_EQ(AwakeLog().size(), integrated) << "slice " << slice << " ran without the lock";
                continue;
            }
            ASSERT_EQ(AwakeLog().size(), integrated + 1) << "slice " << slice;
            EXPECT_NE(LookupObjectByInstanceID(ids[integrated]), nullptr);
            if (integrated + 1 < ids.size())
            {
                EXPECT_EQ(LookupObjectByInstanceID(ids[integrated + 1]), nullptr);
            }
            ++integrated;
        }
        EXPECT_EQ(integrated, ids.size());
    });
    Manager().SetIntegrationClock(nullptr);
    EXPECT_EQ(AwakeOrder(), ids);
}

TEST_F(ObjectLoadingTest, ASliceStopsOnceItsBudgetHasPassed)
{
    const std::string path = WriteChain("assets", 10);
    OnLoadingThread([&] { Manager().LoadWholeFileOnLoadingThread(path, nullptr, nullptr, -1, false); });
    gFakeNow = 0.0;
    Manager().SetIntegrationClock(&TickingClock);
    IntegrateWhileWaiting([&] {
        // The clock is read at the start and after each object: 1, 2, 3 ms are within 3.5 ms, 4 is
        // not, so a slice integrates at most four. (A slice may also end sooner, when the waiting
        // thread holds the integration lock as it tries to take it back.)
        size_t before = 0;
        int slices = 0;
        while (AwakeLog().size() < 10u && slices < 100)
        {
            Manager().IntegrateLoadedObjects(0.0035f);
            EXPECT_LE(AwakeLog().size() - before, 4u) << "slice " << slices;
            before = AwakeLog().size();
            ++slices;
        }
        EXPECT_EQ(AwakeLog().size(), 10u);
        EXPECT_GE(slices, 3);
    });
    Manager().SetIntegrationClock(nullptr);
}

TEST_F(ObjectLoadingTest, DereferencingAWaitingObjectIntegratesItFirst)
{
    const std::string path = WriteChain("assets", 3);
    OnLoadingThread([&] { Manager().LoadWholeFileOnLoadingThread(path, nullptr, nullptr, -1, false); });
    const std::vector<InstanceID> ids = IDsOf(path, {1, 2, 3});

    LoadingProbe* third = PPtr<LoadingProbe>::FromInstanceID(ids[2]).Dereference();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->m_Value, 103);
    EXPECT_EQ(LookupObjectByInstanceID(ids[2]), third);
    EXPECT_EQ(third->m_ThreadedAwakeCount, 1);
    ASSERT_EQ(AwakeLog().size(), 1u);
    EXPECT_EQ(AwakeLog()[0].mode, kDidLoadThreaded);
    EXPECT_FALSE(Manager().IsBeingLoaded(ids[2]));
    EXPECT_TRUE(Manager().IsBeingLoaded(ids[0]));
    EXPECT_EQ(LookupObjectByInstanceID(ids[0]), nullptr);

    Manager().IntegrateAllThreadLoadedObjects();
    EXPECT_EQ(AwakeOrder(), std::vector<InstanceID>({ids[2], ids[0], ids[1]}));
}

TEST_F(ObjectLoadingTest, AnIncompleteEntryIsNotActivated)
{
    const std::string path = WriteChain("assets", 1);
    const InstanceID id = Manager().InstanceIDFromPathAndPathID(path, 1);
    Manager().AddThreadLoadedObject(id);
    LogCapture log;
    EXPECT_EQ(Manager().ReadObject(id), nullptr);
    EXPECT_EQ(log.Count("Internal thread activation error. Activating object that has not been fully thread loaded."), 1) << log.All();
    // The entry stays; nothing was read on the main thread behind the loading thread's back.
    EXPECT_TRUE(Manager().IsBeingLoaded(id));
    EXPECT_EQ(LookupObjectByInstanceID(id), nullptr);
}

TEST_F(ObjectLoadingTest, AnObjectReadOnDemandDuringABatchIsNotReadAgain)
{
    // Path 1 reaches for path 3 while it is read; the batch then comes to path 3 itself.
    const std::string path = Scratch("assets");
    LoadingProbe* first = Place(path, 1, 1);
    Place(path, 2, 2);
    LoadingProbe* third = Place(path, 3, 3);
    first->m_Link = third;
    first->m_FetchLinkWhenThreaded = 1;
    WriteAndForget({path});

    OnLoadingThread([&] { Manager().LoadWholeFileOnLoadingThread(path, nullptr, nullptr, -1, false); });
    const std::vector<InstanceID> ids = IDsOf(path, {1, 2, 3});
    LoadingProbe* loadedFirst = static_cast<LoadingProbe*>(Manager().FindThreadLoadedObject(ids[0]));
    LoadingProbe* loadedThird = static_cast<LoadingProbe*>(Manager().FindThreadLoadedObject(ids[2]));
    ASSERT_NE(loadedFirst, nullptr);
    EXPECT_EQ(loadedFirst->m_FetchedLink, loadedThird);
    EXPECT_EQ(loadedThird->m_ThreadedAwakeCount, 1);

    Manager().IntegrateAllThreadLoadedObjects();
    EXPECT_EQ(Sorted(AwakeOrder()), ids);
}

TEST_F(ObjectLoadingTest, ListLoadsSkipObjectsAlreadyLoadedOrWaiting)
{
    const std::string path = WriteChain("assets", 4);
    const std::vector<InstanceID> ids = IDsOf(path, {1, 2, 3, 4});
    // 1 is loaded on the main thread, 2 waits for integration; 3 is asked for twice.
    LoadingProbe* loaded = PPtr<LoadingProbe>::FromInstanceID(ids[0]).Dereference();
    ASSERT_NE(loaded, nullptr);
    OnLoadingThread([&] { Manager().LoadObjectsOnLoadingThread(&ids[1], 1); });
    Object* waiting = Manager().FindThreadLoadedObject(ids[1]);
    ASSERT_NE(waiting, nullptr);

    const std::vector<InstanceID> request = {ids[0], ids[1], ids[2], ids[2], 0, ids[3]};
    OnLoadingThread([&] { Manager().LoadObjectsOnLoadingThread(request.data(), int(request.size())); });
    EXPECT_EQ(LookupObjectByInstanceID(ids[0]), loaded);
    EXPECT_EQ(Manager().FindThreadLoadedObject(ids[1]), waiting);
    AwakeLog().clear();
    Manager().IntegrateAllThreadLoadedObjects();
    // One wake-up each: nothing was read twice.
    EXPECT_EQ(AwakeOrder(), std::vector<InstanceID>({ids[1], ids[2], ids[3]}));
}

TEST_F(ObjectLoadingTest, APreallocatedRunCoversTheLargestListedPathID)
{
    const std::string path = Scratch("level0");
    LoadingProbe* a = Place(path, 2, 2);
    LoadingProbe* b = Place(path, 5, 5);
    Place(path, 9, 9);
    a->m_Link = b;
    WriteAndForget({path});

    // Something else already took ID 2.
    EXPECT_EQ(Manager().InstanceIDFromPathAndPathID(Scratch("other"), 1), 2);
    const SInt32 pathIDs[] = {2, 5};
    InstanceID ids[2] = {0, 0};
    OnLoadingThread([&] { EXPECT_TRUE(Manager().LoadWholeFileOnLoadingThread(path, pathIDs, ids, 2, true)); });

    const InstanceID first = 4;
    EXPECT_EQ(ids[0], first + 4);
    EXPECT_EQ(ids[1], first + 10);
    EXPECT_EQ(Manager().GetRemapper().GetHighestInstanceID(), first + 10);
    Manager().IntegrateAllThreadLoadedObjects();
    LoadingProbe* loadedA = static_cast<LoadingProbe*>(LookupObjectByInstanceID(ids[0]));
    ASSERT_NE(loadedA, nullptr);
    EXPECT_EQ(loadedA->m_Link.GetInstanceID(), ids[1]);
    // Scene objects are not tied to the file once the run is reset.
    EXPECT_FALSE(loadedA->IsPersistent());
    EXPECT_EQ(Manager().GetPathNameOfInstanceID(ids[0]), "");
    // The next file object gets an ID after the run.
    EXPECT_EQ(Manager().InstanceIDFromPathAndPathID(Scratch("other"), 2), first + 12);
}

TEST_F(ObjectLoadingTest, AFileWhoseIDRunWouldPassTheLargestIDIsRefused)
{
    // The run ends at first + 2m; one path ID more than fits would wrap into negative IDs.
    struct Case { SInt32 beyondLargestFit; bool loads; };
    for (const Case c : {Case {0, true}, Case {1, true}, Case {2, false}})
    {
        SCOPED_TRACE(c.beyondLargestFit);
        const std::string path = Scratch("level" + std::to_string(c.beyondLargestFit));
        // Before the load the highest ID is 0, so the run starts at 2: first + 2m <= INT32_MAX
        // for m up to (INT32_MAX - 2) / 2.
        const SInt32 largestFit = (INT32_MAX - 2) / 2;
        const SInt32 pathID = largestFit - 1 + c.beyondLargestFit;
        Place(path, pathID, 7);
        WriteAndForget({path});
        ASSERT_EQ(Manager().GetRemapper().GetHighestInstanceID(), 0);

        LogCapture log;
        InstanceID id = -1;
        bool loaded = false;
        OnLoadingThread([&] { loaded = Manager().LoadWholeFileOnLoadingThread(path, &pathID, &id, 1, true); });
        EXPECT_EQ(loaded, c.loads);
        if (c.loads)
        {
            EXPECT_GT(id, 0);
            EXPECT_EQ(id, 2 + 2 * pathID);
            Manager().IntegrateAllThreadLoadedObjects();
            EXPECT_NE(LookupObjectByInstanceID(id), nullptr);
        }
        else
        {
            EXPECT_EQ(id, 0);
            EXPECT_EQ(log.Count("is corrupted"), 1) << log.All();
            EXPECT_FALSE(Manager().HasThreadLoadedObjects());
            EXPECT_EQ(Manager().GetRemapper().GetHighestInstanceID(), 0);
            // Later files still get ordinary IDs.
            EXPECT_EQ(Manager().InstanceIDFromPathAndPathID(Scratch("other"), 1), 2);
        }
    }
}

TEST_F(ObjectLoadingTest, ReloadingReadsTheStoredDataIntoTheSameObject)
{
    const std::string path = WriteChain("assets", 1);
    LoadingProbe* probe = PPtr<LoadingProbe>::FromInstanceID(Manager().InstanceIDFromPathAndPathID(path, 1)).Dereference();
    ASSERT_NE(probe, nullptr);
    probe->m_Value = -5;
    AwakeLog().clear();
    ASSERT_TRUE(Manager().ReloadFromDisk(*probe));
    EXPECT_EQ(probe->m_Value, 101);
    ASSERT_EQ(AwakeLog().size(), 1u);
    EXPECT_EQ(AwakeLog()[0].mode, kDidLoadFromDisk);

    struct Case { const char* what; Object* object; const char* message; };
    LoadingProbe* runtime = static_cast<LoadingProbe*>(CreateObjectByClassID(kLoadingProbeClassID));
    Manager().UnloadStream(path);
    std::remove(path.c_str());
    for (const Case& c : {Case {"run-time object", runtime, "Trying to reload asset from disk that is not stored on disk"},
                          Case {"file gone", probe, "Trying to reload asset but can't find object on disk"}})
    {
        LogCapture log;
        EXPECT_FALSE(Manager().ReloadFromDisk(*c.object)) << c.what;
        EXPECT_EQ(log.Count(c.message), 1) << c.what << ": " << log.All();
    }
}

TEST_F(ObjectLoadingTest, ThreadedLoadsRaceWithMainThreadReadsSafely)
{
    // The loading thread reads one file while the main thread keeps dereferencing objects of
    // another and slicing integration: the locks keep both consistent.
    const std::string mainPath = Scratch("main");
    const std::string loadPath = Scratch("load");
    for (int i = 1; i <= 40; ++i)
    {
        Place(mainPath, i, i);
        Place(loadPath, i, 1000 + i);
    }
    WriteAndForget({mainPath, loadPath});
    std::vector<InstanceID> mainIDs, loadIDs;
    for (int i = 1; i <= 40; ++i)
    {
        mainIDs.push_back(Manager().InstanceIDFromPathAndPathID(mainPath, i));
        loadIDs.push_back(Manager().InstanceIDFromPathAndPathID(loadPath, i));
    }

    std::atomic<bool> done {false};
    std::thread loader([&] {
        Manager().LoadWholeFileOnLoadingThread(loadPath, nullptr, nullptr, -1, false);
        Manager().WaitUntilIntegrated();
        done = true;
    });
    size_t next = 0;
    while (!done)
    {
        if (next < mainIDs.size())
        {
            EXPECT_NE(PPtr<LoadingProbe>::FromInstanceID(mainIDs[next++]).Dereference(), nullptr);
        }
        Manager().IntegrateLoadedObjects(0.0f);
        ThreadSleep(0.0005);
    }
    loader.join();
    for (; next < mainIDs.size(); ++next)
        EXPECT_NE(PPtr<LoadingProbe>::FromInstanceID(mainIDs[next]).Dereference(), nullptr);
    for (size_t i = 0; i < loadIDs.size(); ++i)
    {
        LoadingProbe* probe = static_cast<LoadingProbe*>(LookupObjectByInstanceID(loadIDs[i]));
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->m_Value, 1001 + int(i));
    }
}
