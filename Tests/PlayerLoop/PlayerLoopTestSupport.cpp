/*
 * Implements the fixture and recording types declared in the header. Each recording hook appends a
 * string to one process-wide journal. PlayerLoopTest wires managers and subsystem interfaces into
 * the engine before each test and unhooks them afterwards. SetUp must run before Frame or
 * MakeGameObject, because it creates the time, delayed-call, physics, network and master-server
 * managers and installs them in the manager table. Frame moves the manual clock, clears the
 * journal, runs one PlayerLoop and returns a copy of everything noted during it. TearDown destroys
 * tracked game objects by instance ID, detaches every interface and then deletes the managers in
 * reverse order of creation.
 */
#include "Tests/PlayerLoop/PlayerLoopTestSupport.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Utilities/Word.h"
#include "Tests/Support/GameObjects.h"

// A function-local static, so the vector is built on first use and shared by every caller in the
// process; tests must clear it between frames themselves.
std::vector<std::string>& Journal()
{
    static std::vector<std::string> journal;
    return journal;
}

// Each list node is bound to this behaviour in the initializer, so a manager walking its list
// reaches this object.
PhaseBehaviour::PhaseBehaviour(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_UpdateNode(this), m_FixedNode(this), m_LateNode(this)
{
}

// Priority 0 on each of the three lists; this registration is what lets Update, FixedUpdate and
// LateUpdate reach the behaviour.
void PhaseBehaviour::RegisterWithUpdateManagers()
{
    GetBehaviourManager().AddBehaviour(m_UpdateNode, 0);
    GetFixedBehaviourManager().AddBehaviour(m_FixedNode, 0);
    GetLateBehaviourManager().AddBehaviour(m_LateNode, 0);
}

// Removal goes through the node itself, so this code does not name the manager that holds it.
void PhaseBehaviour::UnregisterFromUpdateManagers()
{
    BaseBehaviourManager::RemoveBehaviour(m_UpdateNode);
    BaseBehaviourManager::RemoveBehaviour(m_FixedNode);
    BaseBehaviourManager::RemoveBehaviour(m_LateNode);
}

// The journal entry is gated by record, and onUpdate runs after it, so a hook that nests a frame
// or allocates sees the entry already noted.
void PhaseBehaviour::Update()
{
    if (record)
        Note("scripts.update");
    if (onUpdate)
        onUpdate();
}

void PhaseBehaviour::FixedUpdate()
{
    if (record)
        Note("scripts.fixedUpdate");
}

void PhaseBehaviour::LateUpdate()
{
    if (record)
        Note("scripts.lateUpdate");
}

IMPLEMENT_CLASS(PhaseBehaviour)
IMPLEMENT_CLASS(UpdateManagerBehaviour)
IMPLEMENT_CLASS(RecordingManager)
IMPLEMENT_CLASS_FULL(MessageRecorder, nullptr, &MessageRecorder::PostInitialize, nullptr)

void MessageRecorder::PostInitialize()
{
    // The payload kinds must match the getters the handlers use: a bool for the pause message and
    // an int for the level message.
    REGISTER_MESSAGE(MessageRecorder, kOnApplicationPause, ApplicationPause, kPayloadBool);
    REGISTER_MESSAGE(MessageRecorder, kOnLevelWasLoaded, LevelWasLoaded, kPayloadInt);
}

void MessageRecorder::ApplicationPause(MessagePayload& payload)
{
    // Entries go to this component's own received list rather than the shared journal, so message
    // results are read per object.
    received.push_back(payload.GetBool() ? "pause(true)" : "pause(false)");
    if (onMessage)
        onMessage();
}

void MessageRecorder::LevelWasLoaded(MessagePayload& payload)
{
    received.push_back(Format("levelLoaded(%d)", payload.GetInt()));
    if (onMessage)
        onMessage();
}

void RecordingAnimation::Update()
{
    // Records the time manager's mode at the moment animation runs: animation.fixed inside fixed
    // steps, animation.frame otherwise.
    Note(GetTimeManager().IsUsingFixedTimeStep() ? "animation.fixed" : "animation.frame");
}

void RecordingRendering::SetWindowRect(float x, float y, float width, float height)
{
    // %g prints whole floats without decimals, so 0,0,320,480 becomes windowRect(0,0,320,480),
    // which is the form the screen tests compare against.
    Note(Format("windowRect(%g,%g,%g,%g)", x, y, width, height));
}

void PlayerLoopTest::SetUp()
{
    // Class registration and the behaviour managers come first, before any CreateObject call
    // below.
    InitializeEngineClasses();
    PostInitializeEngineClasses();
    CreateBehaviourManagers();
    // Clears entries left by earlier tests, since the journal outlives each fixture.
    Journal().clear();

    time = CreateObject<TimeManager>();
    calls = CreateObject<DelayedCallManager>();
    SetManagerInTable(kTimeManager, time);
    SetManagerInTable(kDelayedCallManager, calls);
    // The time manager reads the fixture's ManualClock, so time only moves when a test adds to it;
    // ResetTime then starts from that reading.
    time->SetTimeSource(&clock);
    time->ResetTime();
    // Three recording managers fill the physics, network and master-server slots; each label
    // prefixes its entries so ExpectedFrame can tell them apart.
    physics = CreateObject<RecordingManager>();
    physics->label = "physics";
    network = CreateObject<RecordingManager>();
    network->label = "network";
    masterServer = CreateObject<RecordingManager>();
    masterServer->label = "masterServer";
    SetManagerInTable(kPhysicsManager, physics);
    SetManagerInTable(kNetworkManager, network);
    SetManagerInTable(kMasterServerInterface, masterServer);

    SetAudioManager(&audio);
    SetAnimationManager(&animation);
    SetGUIEventManager(&gui);
    SetRendering(&rendering);
    SetPlayerInput(&input);
    SetPlayerFrameDevice(&device);
    // Platform and level steps start empty; individual tests install their own.
    SetPlayerPlatform(nullptr);
    SetLevelSteps(nullptr);
    // Resets the loop state so each test starts fresh; the tests expect their first Frame to
    // present nothing.
    ResetPlayerLoopState();
    SetPauseStateDirectly(kPlayerRunning);
    SetTargetFrameRate(-1);
}

void PlayerLoopTest::TearDown()
{
    // Some tests destroy their objects themselves, so only the IDs are trusted here.
    for (size_t i = objectIDs.size(); i-- > 0;)
        if (Object* o = LookupObjectByInstanceID(objectIDs[i]))
            DestroyGameObject(static_cast<GameObject*>(o));
    objects.clear();
    objectIDs.clear();
    // Interfaces are cleared first, then the managers are deleted in the reverse order of their
    // creation in SetUp.
    SetPlayerPlatform(nullptr);
    SetLevelSteps(nullptr);
    SetScriptRuntime(nullptr);
    SetPlayerFrameDevice(nullptr);
    SetPlayerInput(nullptr);
    SetRendering(nullptr);
    SetGUIEventManager(nullptr);
    SetAnimationManager(nullptr);
    SetAudioManager(nullptr);
    DeleteObject(masterServer);
    DeleteObject(network);
    DeleteObject(physics);
    // Pending delayed calls, including the self-rearming ones from the tests, are cleared before
    // their manager is deleted.
    calls->ClearAll();
    DeleteObject(calls);
    // The clock is detached before the manager that reads it is deleted.
    time->SetTimeSource(nullptr);
    DeleteObject(time);
    ResetLevelState(-1);
}

// Every game object gets a Transform and is tracked by both pointer and instance ID for TearDown.
GameObject* PlayerLoopTest::MakeGameObject(const char* name, bool active)
{
    GameObject* go = CreateObject<GameObject>();
    go->SetName(name);
    go->AddComponentInternal(CreateObject<Transform>());
    objects.push_back(go);
    objectIDs.push_back(go->GetInstanceID());
    if (active)
        go->Activate();
    return go;
}

std::vector<std::string> PlayerLoopTest::Frame(double seconds, bool batchMode, bool performRendering)
{
    // The time is added before the loop runs, so Frame(0.0) runs a frame with no time passing.
    clock.now += seconds;
    Journal().clear();
    PlayerLoop(batchMode, performRendering);
    // Returns a copy, so later frames clearing the shared journal do not change this result.
    return Journal();
}

void PlayerLoopTest::DestroyGameObject(GameObject* go)
{
    TestSupport::DestroyGameObjectAndComponents(go);
}
