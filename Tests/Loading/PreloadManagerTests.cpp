// The loading thread, its queue and level loads.
#include "LoadingTestSupport.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

#include "Runtime/Misc/AsyncOperations.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/SubsystemInterfaces/LevelStepsInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/ScriptRuntimeInterface.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Records when it ran; may hold its loading-thread work until the test opens its gate.
class RecordingOperation : public PreloadManagerOperation
{
public:
    // Stores the caller's log and mutex without owning them. A null log skips recording in
    // Perform, but a non-null log needs a non-null mutex.
    RecordingOperation(std::string name, std::vector<std::string>* log, std::mutex* logMutex)
        : m_Name(std::move(name)), m_Log(log), m_LogMutex(logMutex)
    {
    }

    // Runs on the manager's thread. When gated, it polls every millisecond until the test sets
    // m_GateOpen, then appends its name under the mutex, so the log lists operations in the order
    // they were performed.
    void Perform() override
    {
        while (m_Gated && !m_GateOpen.load())
            ThreadSleep(0.001);
        if (m_Log)
        {
            std::lock_guard<std::mutex> lock(*m_LogMutex);
            m_Log->push_back(m_Name);
        }
        // Set before SetDone, so the test thread can spin on it to learn that reading finished
        // even for an operation that waits for its main-thread step.
        m_Performed = true;
        // Operations without a main-thread step finish here. The others stay not done until
        // IntegrateMainThread runs.
        if (!m_MainThreadStep)
        {
            SetProgress(1.0f);
            SetDone();
        }
    }
    void IntegrateMainThread() override
    {
        // Records whether integration happened on the main thread; the must-finish test asserts
        // this.
        m_MainThreadStepOnMainThread = IsMainThread();
        SetProgress(1.0f);
        SetDone();
    }
    bool NeedsMainThreadStep() override { return m_MainThreadStep; }
    bool MustFinishThisFrame() override { return m_MustFinish; }

    std::string m_Name;
    std::vector<std::string>* m_Log;
    std::mutex* m_LogMutex;
    bool m_MainThreadStep = false;
    bool m_MustFinish = false;
    // m_Gated is read only by Perform and must be set before the operation is queued. m_GateOpen
    // and m_Performed are written and read from different threads, hence atomic.
    bool m_Gated = false;
    std::atomic<bool> m_GateOpen {false};
    std::atomic<bool> m_Performed {false};
    bool m_MainThreadStepOnMainThread = false;
};

// Lists an object as read and keeps reading for a while before its main-thread step, as a scene's
// reading does: until then the main thread has nothing it may integrate.
class ReadingOperation : public PreloadManagerOperation
{
public:
    explicit ReadingOperation(InstanceID listed) : m_Listed(listed) {}

    void Perform() override
    {
        // The object is listed before the 200 ms pause, so during the whole pause the persistent
        // manager holds a thread-loaded object that the main thread cannot integrate yet.
        GetPersistentManager().AddThreadLoadedObject(m_Listed);
        // Holds the thread for 200 ms of wall time while sleeping in 5 ms slices; the wait test
        // relies on this for its lower bound on elapsed time.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (std::chrono::steady_clock::now() < until)
            ThreadSleep(0.005);
    }
    bool NeedsMainThreadStep() override { return true; }
    void IntegrateMainThread() override
    {
        // Integrates the listed object, so the test's later HasThreadLoadedObjects check finds
        // none.
        GetPersistentManager().IntegrateAllThreadLoadedObjects();
        SetProgress(1.0f);
        SetDone();
    }

private:
    InstanceID m_Listed;
};

// Measures CPU time used by the calling thread only, so the loading thread's work is not counted.
// For example, tv_sec 1 and tv_nsec 250000000 give 1.25.
double ThreadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// operation must be set before the callback fires, because RecordCallback dereferences it to
// sample IsDone at that moment.
struct CallbackRecord
{
    int called = 0;
    int cleaned = 0;
    bool doneWhenCalled = false;
    AsyncOperation* operation = nullptr;
};

// userData is the CallbackRecord passed to SetCompletionCallback. The object argument is the
// shared callback target and is ignored.
void RecordCallback(Object*, void* userData)
{
    CallbackRecord* record = static_cast<CallbackRecord*>(userData);
    ++record->called;
    record->doneWhenCalled = record->operation->IsDone();
}

// Counts cleanups. The stop test expects one cleanup both for an operation that completed and for
// one dropped unrun.
void RecordCleanup(void* userData)
{
    ++static_cast<CallbackRecord*>(userData)->cleaned;
}

class PreloadManagerTest : public LoadingTest
{
protected:
    // Clears the global manager and the installed level steps and script runtime before the base
    // teardown. Both interface objects live on a test's stack and must not stay installed after it
    // returns.
    void TearDown() override
    {
        ReleasePreloadManager();
        SetLevelSteps(nullptr);
        SetScriptRuntime(nullptr);
        LoadingTest::TearDown();
    }

    // The returned operation carries the creator's reference, which the test must Release after
    // the manager is done with it.
    RecordingOperation* NewOperation(const std::string& name, int priority = 0)
    {
        RecordingOperation* operation = new RecordingOperation(name, &m_Ran, &m_RanMutex);
        operation->SetPriority(priority);
        return operation;
    }

    void WatchCompletion(AsyncOperation* operation, CallbackRecord* record)
    {
        // One LoadingProbe is created lazily and serves as the callback target for every operation
        // watched in the test.
        if (!m_CallbackTarget)
            m_CallbackTarget = static_cast<LoadingProbe*>(CreateObjectByClassID(kLoadingProbeClassID));
        record->operation = operation;
        operation->SetCompletionCallback(&RecordCallback, m_CallbackTarget, record, &RecordCleanup);
    }

    std::vector<std::string> Ran()
    {
        // Copies under the mutex, because the loading thread may still be appending.
        std::lock_guard<std::mutex> lock(m_RanMutex);
        return m_Ran;
    }

    std::vector<std::string> m_Ran;
    std::mutex m_RanMutex;
    LoadingProbe* m_CallbackTarget = nullptr;
};

// What the first-scene step saw.
struct FinishRecord
{
    int calls = 0;
    // Starts at -1, outside the 0 to 1 progress range, so an unrecorded value cannot pass a
    // progress check.
    float progressAtFinish = -1.0f;
    std::vector<InstanceID> managerIDs;
};
// FinishFirstScene reaches the record and the operation through these globals. A test resets
// gFinish and sets gLevelOperation before stepping the queue.
FinishRecord gFinish;
PreloadLevelOperation* gLevelOperation = nullptr;

void FinishFirstScene(const std::vector<InstanceID>& managerIDs)
{
    ++gFinish.calls;
    // Samples progress at the moment the finishing step runs; the first-scene test expects 0.9, so
    // progress is not yet 1.
    gFinish.progressAtFinish = gLevelOperation->GetProgress();
    gFinish.managerIDs = managerIDs;
    // Integrates pending thread-loaded objects here, so none remain after the level load finishes.
    GetPersistentManager().IntegrateAllThreadLoadedObjects();
}
} // namespace

TEST_F(PreloadManagerTest, HigherPriorityRunsFirstAndEqualPrioritiesInQueueOrder)
{
    PreloadManager manager;
    // Expected order: b and c (priority 5) in queue order, then a and d (priority 0), then e
    // (priority -1).
    std::vector<RecordingOperation*> operations = {NewOperation("a", 0), NewOperation("b", 5), NewOperation("c", 5),
                                                   NewOperation("d", 0), NewOperation("e", -1)};
    for (RecordingOperation* operation : operations)
        manager.AddToQueue(operation);
    // The queue reports pending work right after AddToQueue, before anything has stepped.
    EXPECT_TRUE(manager.IsLoadingOrQueued());
    manager.WaitForPendingLoads();
    EXPECT_FALSE(manager.IsLoadingOrQueued());
    EXPECT_EQ(Ran(), std::vector<std::string>({"b", "c", "a", "d", "e"}));
    manager.Stop();
    for (RecordingOperation* operation : operations)
    {
        // The queue's reference is gone; the creator's is the last.
        EXPECT_EQ(operation->GetRetainCount(), 1);
        operation->Release();
    }
}

// On one core a main thread that kept stepping while the loading thread read took the core from
// the very thread it waited for.
TEST_F(PreloadManagerTest, WaitingForAThreadStillReadingLeavesItTheCore)
{
    PreloadManager manager;
    // The placed object's instance ID is what the operation lists as thread-loaded.
    ReadingOperation* operation = new ReadingOperation(Place(Scratch("listed.assets"), 1, 1)->GetInstanceID());
    manager.AddToQueue(operation);
    const auto wallBegin = std::chrono::steady_clock::now();
    const double cpuBegin = ThreadCpuSeconds();
    manager.WaitForPendingLoads();
    const double cpu = ThreadCpuSeconds() - cpuBegin;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBegin).count();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FALSE(Manager().HasThreadLoadedObjects());
    // The reading operation's 200 ms pause sets this lower bound.
    EXPECT_GE(wall, 0.2);
    // With 0.2 s of wall time, the waiting main thread may use under 0.1 s of CPU. The wait must
    // sleep or yield, not spin.
    EXPECT_LT(cpu, 0.5 * wall) << "the waiting main thread used " << cpu << " s of CPU in " << wall << " s";
    manager.Stop();
    operation->Release();
}

TEST_F(PreloadManagerTest, StartingTheThreadSetsBelowNormalPriorityAndBudgetsFollowIt)
{
    struct Case { int priority; float budget; };
    // Priorities 0, 1, 2 and 4 map to 0.002, 0.004, 0.010 and 0.050 seconds. Priority 3 and
    // out-of-range -7 get 0.004, the same as 1.
    for (const Case c : {Case {0, 0.002f}, Case {1, 0.004f}, Case {2, 0.010f}, Case {4, 0.050f}, Case {3, 0.004f}, Case {-7, 0.004f}})
        EXPECT_FLOAT_EQ(PreloadManager::IntegrationBudgetSeconds(c.priority), c.budget) << c.priority;

    PreloadManager manager;
    EXPECT_EQ(manager.GetLoadingPriority(), kNormalPriority);
    // Set before the thread exists; starting the thread below replaces it with below-normal.
    manager.SetLoadingPriority(kHighPriority);
    RecordingOperation* operation = NewOperation("a");
    manager.AddToQueue(operation);
    // A single step starts the loading thread.
    manager.StepPreloadQueueOnce();
    EXPECT_TRUE(manager.IsThreadRunning());
    EXPECT_EQ(manager.GetLoadingPriority(), kBelowNormalPriority);
    // Once the thread is running, a new priority is kept.
    manager.SetLoadingPriority(kHighPriority);
    EXPECT_EQ(manager.GetLoadingPriority(), kHighPriority);
    manager.WaitForPendingLoads();
    manager.Stop();
    operation->Release();
}

TEST_F(PreloadManagerTest, AMustFinishLoadCompletesEveryPendingLoadWithinOneStep)
{
    for (bool mustFinish : {false, true})
    {
        SCOPED_TRACE(mustFinish);
        PreloadManager manager;
        RecordingOperation* earlier = NewOperation("earlier", 1);
        earlier->m_MainThreadStep = true;
        RecordingOperation* urgent = NewOperation("urgent", 0);
        urgent->m_MainThreadStep = true;
        urgent->m_MustFinish = mustFinish;
        // Without the flag the step must not wait: the earlier load holds its reading until later.
        earlier->m_Gated = !mustFinish;
        // With mustFinish the gate is off, so this value matters only in the other case, where it
        // starts closed.
        earlier->m_GateOpen = mustFinish;
        manager.AddToQueue(earlier);
        manager.AddToQueue(urgent);

        // One frame's step. With the flag, both loads, including the earlier higher-priority one,
        // run to done with their main-thread steps. Without it, neither finishes.
        manager.StepPreloadQueue();
        EXPECT_EQ(earlier->IsDone(), mustFinish);
        EXPECT_EQ(urgent->IsDone(), mustFinish);
        EXPECT_EQ(manager.IsLoadingOrQueued(), !mustFinish);
        if (mustFinish)
        {
            EXPECT_TRUE(earlier->m_MainThreadStepOnMainThread);
            EXPECT_FLOAT_EQ(urgent->GetProgress(), 1.0f);
        }
        // Opening the gate lets the non-urgent case drain before Stop.
        earlier->m_GateOpen = true;
        manager.WaitForPendingLoads();
        manager.Stop();
        earlier->Release();
        urgent->Release();
    }
}

TEST_F(PreloadManagerTest, StoppingReportsFinishedWorkAndDropsQueuedWorkSilently)
{
    PreloadManager manager;
    RecordingOperation* running = NewOperation("running", 5);
    running->m_MainThreadStep = true;
    // Gating the higher-priority operation keeps the loading thread busy, so the priority-0
    // operation is still queued when Stop runs.
    running->m_Gated = true;
    RecordingOperation* queued = NewOperation("queued", 0);
    CallbackRecord runningRecord, queuedRecord;
    WatchCompletion(running, &runningRecord);
    WatchCompletion(queued, &queuedRecord);
    manager.AddToQueue(running);
    manager.AddToQueue(queued);

    // One step starts the thread, which picks up the priority-5 operation.
    manager.StepPreloadQueueOnce();
    ASSERT_TRUE(manager.IsThreadRunning());
    running->m_GateOpen = true;
    // Waits until reading is done; the operation is still not done because it needs its
    // main-thread step.
    while (!running->m_Performed)
        ThreadSleep(0.001);
    // The running operation now waits for its main-thread step; stopping gives it that step.
    manager.Stop();
    EXPECT_FALSE(manager.IsThreadRunning());

    EXPECT_TRUE(running->IsDone());
    // The finished operation's callback runs once, after it became done, and its cleanup runs
    // once.
    EXPECT_EQ(runningRecord.called, 1);
    EXPECT_TRUE(runningRecord.doneWhenCalled);
    EXPECT_EQ(runningRecord.cleaned, 1);
    // The dropped operation never calls back, but its user data is still cleaned up once.
    EXPECT_EQ(queuedRecord.called, 0);
    EXPECT_EQ(queuedRecord.cleaned, 1);
    EXPECT_FALSE(queued->m_Performed);
    EXPECT_EQ(Ran(), std::vector<std::string>({"running"}));
    // The manager has given up its references to both operations.
    EXPECT_EQ(running->GetRetainCount(), 1);
    EXPECT_EQ(queued->GetRetainCount(), 1);
    running->Release();
    queued->Release();

    // A stopped manager starts again for new work.
    RecordingOperation* later = NewOperation("later");
    // Queueing after Stop restarts the thread.
    manager.AddToQueue(later);
    manager.WaitForPendingLoads();
    EXPECT_TRUE(later->IsDone());
    manager.Stop();
    later->Release();
}

TEST_F(PreloadManagerTest, FinishingBeforeAssembliesLoadRunsEveryQueuedLoad)
{
    PreloadManager manager;
    RecordingOperation* first = NewOperation("first", 1);
    first->m_MainThreadStep = true;
    RecordingOperation* second = NewOperation("second", 0);
    CallbackRecord firstRecord, secondRecord;
    WatchCompletion(first, &firstRecord);
    WatchCompletion(second, &secondRecord);
    manager.AddToQueue(first);
    manager.AddToQueue(second);
    // Runs every queued load to completion, including first's main-thread step, then stops the
    // thread.
    manager.FinishQueuedAndStop();
    EXPECT_FALSE(manager.IsThreadRunning());
    EXPECT_EQ(Ran(), std::vector<std::string>({"first", "second"}));
    EXPECT_EQ(firstRecord.called, 1);
    EXPECT_EQ(secondRecord.called, 1);
    EXPECT_TRUE(second->IsDone());
    first->Release();
    second->Release();
}

namespace
{
struct AttachRecord
{
    // Written on the loading thread and read by the test, hence atomic.
    std::atomic<int> attached {0};
    std::atomic<int> detached {0};
    std::atomic<void*> domain {nullptr};
    // Starts true, so the test's false check passes only if AttachThread actually ran off the main
    // thread.
    std::atomic<bool> attachedOnMainThread {true};
};
AttachRecord gAttach;
// Only the address is used, as a distinct domain pointer; the value is never read.
int gDomainSentinel;

struct RecordingRuntime : ScriptRuntimeInterface
{
    void* CurrentDomain() override { return &gDomainSentinel; }
    void AttachThread(void* domain) override
    {
        gAttach.domain = domain;
        gAttach.attachedOnMainThread = IsMainThread();
        ++gAttach.attached;
    }
    void DetachThread() override { ++gAttach.detached; }
};
} // namespace

TEST_F(PreloadManagerTest, TheLoadingThreadJoinsTheScriptDomainForItsLifetime)
{
    RecordingRuntime runtime;
    SetScriptRuntime(&runtime, "test");

    // Queued on the global manager, which WaitForPendingLoads then drains.
    UnloadUnusedAssetsOperation* operation = CreateUnloadUnusedAssetsOperation();
    GetPreloadManager().WaitForPendingLoads();
    EXPECT_TRUE(operation->IsDone());
    // Attached once, with the sentinel domain returned by CurrentDomain.
    EXPECT_EQ(gAttach.attached.load(), 1);
    EXPECT_EQ(gAttach.domain.load(), &gDomainSentinel);
    EXPECT_FALSE(gAttach.attachedOnMainThread.load());
    // Finishing work does not detach; only stopping the manager detaches, exactly once.
    EXPECT_EQ(gAttach.detached.load(), 0);
    StopPreloadManager();
    EXPECT_EQ(gAttach.detached.load(), 1);
    operation->Release();
}

TEST_F(PreloadManagerTest, LevelManagersAreTakenWhereverTheFileStoresThemAndAdditiveLoadsTakeOnlyLightmaps)
{
    // Level managers go first wherever they are stored (the builder writes its default ones after
    // the level's objects); global managers are skipped; the other objects follow in file order.
    const std::vector<SInt32> pathIDs = {1, 2, 3, 4, 5, 6, 7};
    const std::vector<ClassID> classIDs = {kTestLevelManagerClassID, CLASS_TimeManager, kLoadingProbeClassID,
                                           CLASS_LightmapSettings, CLASS_TimeManager, kLoadingProbeClassID,
                                           kTestLevelManagerClassID};
    struct Case { int mode; std::vector<SInt32> expected; size_t managers; };
    // For kLoadLevel, the level managers at 1 and 7 and the lightmap settings at 4 come first in
    // file order. The TimeManagers at 2 and 5 are skipped as global, then probes 3 and 6 follow,
    // making 3 managers. Additive keeps only 4 as a manager and drops 1 and 7 entirely.
    for (const Case& c : {Case {PreloadLevelOperation::kLoadLevel, {1, 4, 7, 3, 6}, 3},
                          Case {PreloadLevelOperation::kLoadFirstScene, {1, 4, 7, 3, 6}, 3},
                          Case {PreloadLevelOperation::kLoadAdditive, {4, 3, 6}, 1}})
    {
        // Starts at 99, so an output the call never writes fails the count check.
        size_t managers = 99;
        EXPECT_EQ(PreloadLevelOperation::CollectLevelPathIDs(pathIDs, classIDs, c.mode, &managers), c.expected) << c.mode;
        EXPECT_EQ(managers, c.managers) << c.mode;
    }
}

TEST_F(PreloadManagerTest, TheFirstSceneLoadsOnTheLoadingThreadAndWakesOnTheMainThread)
{
    // A library asset listed by the level's preload data, the shared assets, and the level: a level
    // manager and two objects, one of them pointing into the shared assets.
    const std::string library = Scratch("library.assets");
    const std::string shared = Scratch("sharedassets0.assets");
    const std::string level = Scratch("level0");
    LoadingProbe* libraryAsset = Place(library, 1, 11);
    PreloadData* preload = PlaceObject<PreloadData>(shared, 1);
    // Listing the library asset in the preload data makes it load even though nothing in the level
    // points to it.
    preload->SetAssets({libraryAsset->GetInstanceID()});
    Place(shared, 2, 22);
    LoadingProbe* sharedAsset = Place(shared, 3, 33);
    TestLevelManager* levelManager = PlaceObject<TestLevelManager>(level, 1);
    levelManager->m_Setting = 5;
    LoadingProbe* sceneA = Place(level, 2, 1);
    LoadingProbe* sceneB = Place(level, 4, 2);
    // One link crosses into the shared assets and one stays inside the level; both must resolve
    // after loading.
    sceneA->m_Link = sharedAsset;
    sceneB->m_Link = sceneA;
    WriteAndForget({library, shared, level});

    struct FirstSceneSteps : LevelStepsInterface
    {
        void FinishFirstSceneLoad(const std::vector<InstanceID>& managerIDs) override { FinishFirstScene(managerIDs); }
    } steps;
    SetLevelSteps(&steps, "test");
    gFinish = FinishRecord();

    PreloadLevelOperation* operation = CreateLoadLevelOperation(level, shared, 0, PreloadLevelOperation::kLoadFirstScene, true);
    // Set before stepping, because FinishFirstScene reads the operation's progress through it.
    gLevelOperation = operation;
    CallbackRecord record;
    WatchCompletion(operation, &record);
    EXPECT_FALSE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 0.0f);

    // Must-finish: one frame's step runs the whole load.
    StepPreloadQueue();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_EQ(gFinish.calls, 1);
    // The first-scene step ran at 0.9, before progress reached 1.
    EXPECT_FLOAT_EQ(gFinish.progressAtFinish, 0.9f);
    // One more step before checking the completion callback.
    GetPreloadManager().StepPreloadQueueOnce();
    EXPECT_EQ(record.called, 1);
    EXPECT_TRUE(record.doneWhenCalled);

    // The preload list and the shared assets are persistent objects of their files.
    const InstanceID libraryID = Manager().InstanceIDFromPathAndPathID(library, 1);
    ASSERT_EQ(operation->GetPreloadList(), std::vector<InstanceID>({libraryID}));
    LoadingProbe* loadedLibrary = static_cast<LoadingProbe*>(LookupObjectByInstanceID(libraryID));
    ASSERT_NE(loadedLibrary, nullptr);
    EXPECT_EQ(loadedLibrary->m_Value, 11);
    const InstanceID sharedID = Manager().InstanceIDFromPathAndPathID(shared, 3);
    LoadingProbe* loadedShared = static_cast<LoadingProbe*>(LookupObjectByInstanceID(sharedID));
    ASSERT_NE(loadedShared, nullptr);
    EXPECT_TRUE(loadedShared->IsPersistent());

    // The level: one run of IDs in path-ID order, managers first, not tied to the file.
    const std::vector<InstanceID>& loaded = operation->GetLoadedIDs();
    ASSERT_EQ(loaded.size(), 3u);
    // Path IDs 1, 2 and 4 give differences of 2 and 6 from the first ID, which is two IDs per path
    // ID.
    EXPECT_EQ(loaded[1] - loaded[0], 2);
    EXPECT_EQ(loaded[2] - loaded[0], 6);
    EXPECT_EQ(operation->GetLevelManagerIDs(), std::vector<InstanceID>({loaded[0]}));
    EXPECT_EQ(gFinish.managerIDs, operation->GetLevelManagerIDs());
    TestLevelManager* loadedManager = static_cast<TestLevelManager*>(LookupObjectByInstanceID(loaded[0]));
    ASSERT_NE(loadedManager, nullptr);
    EXPECT_EQ(loadedManager->m_Setting, 5);
    LoadingProbe* loadedA = static_cast<LoadingProbe*>(LookupObjectByInstanceID(loaded[1]));
    LoadingProbe* loadedB = static_cast<LoadingProbe*>(LookupObjectByInstanceID(loaded[2]));
    ASSERT_NE(loadedA, nullptr);
    ASSERT_NE(loadedB, nullptr);
    EXPECT_FALSE(loadedA->IsPersistent());
    // The link into the shared assets resolves to the persistent shared object. B's link to A
    // resolves to A's newly loaded ID.
    EXPECT_EQ(loadedA->m_Link.GetInstanceID(), sharedID);
    EXPECT_EQ(loadedB->m_Link.GetInstanceID(), loaded[1]);

    // Every object woke once, on the main thread, as a thread-loaded object; the level last, in order.
    const std::vector<InstanceID> order = AwakeOrder();
    ASSERT_GE(order.size(), 3u);
    // The level's objects are the last three awakened, in loaded order.
    EXPECT_EQ(std::vector<InstanceID>(order.end() - 3, order.end()), loaded);
    for (const AwakeRecord& r : AwakeLog())
    {
        // Every recorded wake-up, library and shared assets included, came through the threaded
        // path on the main thread.
        EXPECT_EQ(r.mode, kDidLoadThreaded);
        EXPECT_TRUE(r.onMainThread);
    }
    EXPECT_FALSE(Manager().HasThreadLoadedObjects());
    operation->Release();
}

TEST_F(PreloadManagerTest, ALevelLoadWithoutItsFinishingStepsStillWakesTheScene)
{
    // Modes 0 and 1 with no scene-switch owner installed, and a level file that does not exist.
    const std::string level = Scratch("level1");
    Place(level, 1, 1);
    Place(level, 2, 2);
    WriteAndForget({level});
    struct Case { int mode; std::string path; size_t loaded; };
    for (const Case& c : {Case {PreloadLevelOperation::kLoadLevel, level, 2}, Case {PreloadLevelOperation::kLoadAdditive, level, 2},
                          Case {PreloadLevelOperation::kLoadLevel, Scratch("missing"), 0}})
    {
        SCOPED_TRACE(c.mode);
        // Clearing objects before each case means the lookups below find only this case's objects.
        DeleteTestObjects();
        PreloadLevelOperation* operation = CreateLoadLevelOperation(c.path, "", 1, c.mode, false);
        GetPreloadManager().WaitForPendingLoads();
        EXPECT_TRUE(operation->IsDone());
        // A missing level file still completes the operation, with no loaded IDs.
        ASSERT_EQ(operation->GetLoadedIDs().size(), c.loaded);
        for (InstanceID id : operation->GetLoadedIDs())
            EXPECT_NE(LookupObjectByInstanceID(id), nullptr);
        EXPECT_FALSE(Manager().HasThreadLoadedObjects());
        operation->Release();
    }
}
