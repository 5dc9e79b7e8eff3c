// Cost of one whole frame of the player loop: with nothing in it, and with a thousand behaviours
// that take part in the update, fixed-update and late-update passes.
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/SubsystemInterfaces/RenderingInterface.h"
#include "Tests/Support/GameObjects.h"

namespace
{
// Each frame reads 1/60 s later; the limiter's waits pass at once.
class SteppingClock final : public TimeSource
{
public:
    // Returns the stored time as it is; only the benchmark loop and Sleep move it forward.
    double Now() override { return now; }
    // Moves the clock forward by the requested amount instead of waiting, so a wait the frame
    // limiter asks for costs no wall time but still counts as elapsed.
    void Sleep(double seconds) override { now += seconds; }
    // Starting reading; each benchmark iteration adds 1/60 to it.
    double now = 10.0;
};

// A device that can always draw and does nothing.
class ReadyDevice final : public PlayerFrameDevice
{
public:
    void BeginFrame() override {}
    void EndFrame() override {}
    void PresentFrame() override {}
    // Reports a usable device on every call, so the frame goes ahead each time.
    bool IsValidState() override { return true; }
    void ResetFrameStats() override {}
};
} // namespace

class FrameBehaviour : public Behaviour
{
    REGISTER_DERIVED_CLASS_WITH_ID(FrameBehaviour, Behaviour, 197)
public:
    // Each of the three list nodes is given this object as its owner when it is built.
    FrameBehaviour(BaseAllocator* allocator, ObjectCreationMode mode)
        : Super(allocator, mode), m_Update(this), m_Fixed(this), m_Late(this)
    {
    }
    ~FrameBehaviour() override = default;
    // Puts one node in each of the update, fixed-update and late-update managers, so the object
    // takes part in all three passes.
    void RegisterWithUpdateManagers() override
    {
        GetBehaviourManager().AddBehaviour(m_Update, 0);
        GetFixedBehaviourManager().AddBehaviour(m_Fixed, 0);
        GetLateBehaviourManager().AddBehaviour(m_Late, 0);
    }
    // Takes out the same three nodes that registration added; the static call needs only the node.
    void UnregisterFromUpdateManagers() override
    {
        BaseBehaviourManager::RemoveBehaviour(m_Update);
        BaseBehaviourManager::RemoveBehaviour(m_Fixed);
        BaseBehaviourManager::RemoveBehaviour(m_Late);
    }
    // Each callback only bumps a counter, so what is measured is the loop's dispatch and not the
    // work inside the behaviour.
    void Update() override { ++calls; }
    void FixedUpdate() override { ++calls; }
    void LateUpdate() override { ++calls; }
    long calls = 0;

private:
    BehaviourListNode m_Update;
    BehaviourListNode m_Fixed;
    BehaviourListNode m_Late;
};

IMPLEMENT_CLASS(FrameBehaviour)

namespace
{
void BM_PlayerLoopFrame(benchmark::State& state)
{
    // Engine classes and behaviour managers come first, then the time and delayed-call managers go
    // into the manager table, all before PlayerLoop runs.
    InitializeEngineClasses();
    PostInitializeEngineClasses();
    CreateBehaviourManagers();
    SteppingClock clock;
    ReadyDevice device;
    TimeManager* time = CreateObject<TimeManager>();
    DelayedCallManager* calls = CreateObject<DelayedCallManager>();
    SetManagerInTable(kTimeManager, time);
    SetManagerInTable(kDelayedCallManager, calls);
    // The clock is attached before ResetTime, so timing starts from the clock's own reading.
    time->SetTimeSource(&clock);
    time->ResetTime();
    SetPlayerFrameDevice(&device);
    // The player's stand-in drawing is not part of the loop's cost.
    SetRendering(nullptr);
    ResetPlayerLoopState();

    std::vector<GameObject*> objects;
    // state.range(0) is the registered Arg: 0 gives the empty frame and 1000 the loaded one.
    for (int i = 0; i < state.range(0); ++i)
    {
        GameObject* go = CreateObject<GameObject>();
        // The object is activated and the behaviour enabled after it is added, so it joins the
        // passes before timing starts.
        go->Activate();
        FrameBehaviour* b = CreateObject<FrameBehaviour>();
        go->AddComponentInternal(b);
        b->UpdateEnabledState(true);
        objects.push_back(go);
    }

    for (auto _ : state)
    {
        // Each frame sees exactly one 1/60 s step, so every measured frame gets the same time
        // delta.
        clock.now += 1.0 / 60.0;
        PlayerLoop(false, true);
    }
    // One item per iteration, so items per second reads as frames per second.
    state.SetItemsProcessed(state.iterations());

    // Teardown goes in reverse: the objects first, then the device, then the managers; the clock
    // source is detached before the time manager is deleted, because the clock is a local.
    for (GameObject* go : objects)
    {
        TestSupport::DestroyGameObjectAndComponents(go);
    }
    SetPlayerFrameDevice(nullptr);
    DeleteObject(calls);
    time->SetTimeSource(nullptr);
    DeleteObject(time);
}
// Registered twice, with 0 and with 1000 behaviours.
BENCHMARK(BM_PlayerLoopFrame)->Arg(0)->Arg(1000);
} // namespace
