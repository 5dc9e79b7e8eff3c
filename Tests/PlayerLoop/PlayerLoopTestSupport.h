/*
 * Declares the journal helpers, a manual clock, recording engine components and subsystem
 * interfaces, and the PlayerLoopTest fixture that owns them. Note appends one entry to Journal.
 * Each recording override notes a fixed name, or its label plus a suffix for RecordingManager, so
 * a test can compare a whole frame as a list of strings. The fixture holds the subsystem
 * implementations by value and the managers by pointer, and SetUp installs both. AddBehaviour
 * takes an object made by MakeGameObject and syncs the new behaviour with that object's active
 * state.
 */
#pragma once
// A small engine for frame tests: a time manager on a hand-moved clock, delayed calls, the update
// lists, and recording stand-ins for every subsystem the frame reaches. Every call lands in one
// shared journal so that the order of a whole frame can be compared.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/SubsystemInterfaces/AnimationInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/AudioInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/GUIInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/InputInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/LevelStepsInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/PlayerPlatformInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/ScriptRuntimeInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/RenderingInterface.h"

// Returns the shared vector by reference, so callers may clear or inspect it directly.
std::vector<std::string>& Journal();
inline void Note(const std::string& entry)
{
    Journal().push_back(entry);
}

// Sleep advances now instead of blocking, so any wait through this source costs no real time and
// counts as elapsed clock time.
class ManualClock final : public TimeSource
{
public:
    double Now() override { return now; }
    void Sleep(double seconds) override { now += seconds; }
    // Initial clock reading; it is only ever added to, by Frame or Sleep.
    double now = 50.0;
};

// Joins the scripts' update, fixed-update and late-update lists.
class PhaseBehaviour : public Behaviour
{
    REGISTER_DERIVED_CLASS_WITH_ID(PhaseBehaviour, Behaviour, 190)
public:
    PhaseBehaviour(BaseAllocator* allocator, ObjectCreationMode mode);
    ~PhaseBehaviour() override = default;
    void RegisterWithUpdateManagers() override;
    void UnregisterFromUpdateManagers() override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;

    // When false, the phase methods note nothing, but Update still calls onUpdate.
    bool record = true;
    // Called from Update after its entry is noted; tests use it to run code inside the scripts'
    // update pass.
    std::function<void()> onUpdate;

private:
    // Separate nodes for the update, fixed and late lists, each bound to this behaviour in the
    // constructor.
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedNode;
    BehaviourListNode m_LateNode;
};

// Joins only the UpdateManager's list (the pass just before rendering).
class UpdateManagerBehaviour : public Behaviour
{
    REGISTER_DERIVED_CLASS_WITH_ID(UpdateManagerBehaviour, Behaviour, 193)
public:
    UpdateManagerBehaviour(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode), m_Node(this) {}
    ~UpdateManagerBehaviour() override = default;
    // Priority 0 in the UpdateManager list, which ExpectedFrame places after message delivery and
    // before camera rendering.
    void RegisterWithUpdateManagers() override { GetUpdateManager().AddBehaviour(m_Node, 0); }
    void UnregisterFromUpdateManagers() override { BaseBehaviourManager::RemoveBehaviour(m_Node); }
    void Update() override { Note("updateManager"); }

private:
    BehaviourListNode m_Node;
};

// A manager in a physics or networking slot that notes every loop hook it is given.
class RecordingManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS_WITH_ID(RecordingManager, GlobalGameManager, 191)
public:
    RecordingManager(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    ~RecordingManager() override = default;
    // Every hook notes the label plus a fixed suffix; for example, the label physics gives
    // physics.beginFixed.
    void ZeroTimeStep() override { Note(label + ".zeroStep"); }
    void BeginFixedUpdates() override { Note(label + ".beginFixed"); }
    void FixedUpdate() override { Note(label + ".fixed"); }
    void AfterFixedUpdates() override { Note(label + ".afterFixed"); }
    void UpdateBeforeLateUpdate() override { Note(label + ".beforeLate"); }
    void BeforeRendering() override { Note(label + ".beforeRendering"); }
    void NetworkUpdate() override { Note(label + ".network"); }
    // Set by SetUp after creation; while it is empty, entries would begin with a bare dot.
    std::string label;
};

// Remembers the pause and level messages its game object receives.
class MessageRecorder : public Component
{
    REGISTER_DERIVED_CLASS_WITH_ID(MessageRecorder, Component, 192)
public:
    MessageRecorder(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    ~MessageRecorder() override = default;
    static void PostInitialize();
    void ApplicationPause(MessagePayload& payload);
    void LevelWasLoaded(MessagePayload& payload);
    // Holds pause(true), pause(false) and levelLoaded(n) strings in arrival order.
    std::vector<std::string> received;
    // Runs after each message is recorded.
    std::function<void()> onMessage;
};

struct RecordingAudio : AudioManagerInterface
{
    void FixedUpdate() override { Note("audio.fixed"); }
    void Update() override { Note("audio.update"); }
    // Maps true to audio.pause and false to audio.resume.
    void SetPause(bool pause) override { Note(pause ? "audio.pause" : "audio.resume"); }
};

struct RecordingAnimation : AnimationManagerInterface
{
    // Defined in the .cpp because it asks the time manager whether a fixed step is running.
    void Update() override;
    void UpdateAllSkinnedMeshes() override { Note("skinning"); }
};

struct RecordingGUI : GUIEventManagerInterface
{
    void DoGUIEvents() override { Note("gui.events"); }
    void Repaint() override { Note("gui.repaint"); }
    void GarbageCollectTextMeshes() override { Note("textMeshes.gc"); }
};

struct RecordingRendering : RenderingInterface
{
    // frameIndex is ignored; only the call is recorded.
    void SceneEndFrame(int16_t frameIndex) override { Note("scene.endFrame"); }
    void SceneReleaseFrameRecords() override { Note("scene.releaseRecords"); }
    void UpdateAllParticleSystems() override { Note("particles"); }
    void UpdateChangedRenderers() override { Note("changedRenderers"); }
    void RenderTextureTargetCameras() override { Note("cameras.renderTextures"); }
    void RenderAllCameras() override { Note("cameras.screen"); }
    void SetWindowRect(float x, float y, float width, float height) override;
    void GarbageCollectRenderBuffers() override { Note("renderBuffers.gc"); }
    void ResetParticleRandomSeeds() override { Note("particles.reseed"); }
};

struct RecordingInput : PlayerInputInterface
{
    void ProcessInput() override { Note("input.process"); }
    void InputEndFrame() override { Note("input.endFrame"); }
    // Returns the flag without noting anything; a test sets textField from a script update to
    // trigger the axis reset.
    bool GetTextFieldInput() override { return textField; }
    void ResetInputAxes() override { Note("input.resetAxes"); }
    // Returns the quit flag without noting, so in the quit test only the platform's Quit records
    // anything.
    bool IsQuitRequested() override { return quit; }
    void InputOnResume() override { Note("input.resume"); }
    bool textField = false;
    bool quit = false;
};

struct RecordingDevice : PlayerFrameDevice
{
    void BeginFrame() override { Note("device.begin"); }
    void EndFrame() override { Note("device.end"); }
    void PresentFrame() override { Note("device.present"); }
    // Setting valid to false makes the loop see a lost device.
    bool IsValidState() override { return valid; }
    void ResetFrameStats() override { Note("device.resetStats"); }
    bool valid = true;
};

class PlayerLoopTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // active defaults to true, so objects start active unless a test asks otherwise.
    GameObject* MakeGameObject(const char* name, bool active = true);
    template<class T>
    T* AddBehaviour(GameObject& go)
    {
        // Creates and attaches the behaviour, then syncs its enabled state with whether go is
        // active, so its update-list registration follows the object.
        T* b = CreateObject<T>();
        go.AddComponentInternal(b);
        b->UpdateEnabledState(go.IsActive());
        return b;
    }
    // Moves the clock, runs one PlayerLoop and returns what it noted.
    std::vector<std::string> Frame(double seconds, bool batchMode = false, bool performRendering = true);
    // Destroys the game object with its components (children are separate game objects).
    void DestroyGameObject(GameObject* go);

    // Owned by value; SetUp points the time manager at it and TearDown detaches it.
    ManualClock clock;
    // Created in SetUp and deleted in TearDown; null outside a test.
    TimeManager* time = nullptr;
    DelayedCallManager* calls = nullptr;
    RecordingManager* physics = nullptr;
    RecordingManager* network = nullptr;
    RecordingManager* masterServer = nullptr;
    // Owned by value and installed by address in SetUp, so they live exactly as long as the
    // fixture.
    RecordingAudio audio;
    RecordingAnimation animation;
    RecordingGUI gui;
    RecordingRendering rendering;
    RecordingInput input;
    RecordingDevice device;
    // Kept in step, with one pointer and one instance ID per MakeGameObject call; TearDown relies
    // only on the IDs.
    std::vector<GameObject*> objects;
    std::vector<InstanceID> objectIDs;
};
