/*
 * Tests the player's pause and level-switch paths. The fixture extends PlayerLoopTest, puts a
 * BuildSettings manager in the manager table and points PlayerPrefs at a preferences file unique
 * to this process, and TearDown undoes all three. Pause tests toggle the pause state and check
 * which MessageRecorder components heard it and what the Journal logged. The level-switch test
 * loads through a LevelStepsInterface that destroys every object without the keep mark. The last
 * test resolves level file paths from the build settings lists and checks the logged refusals.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "Kits/Host/HostUserDefaults.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Utilities/File.h"
#include "Tests/PlayerLoop/PlayerLoopTestSupport.h"
#include "Tests/Support/GameObjects.h"
#include "Tests/Utilities/LogCapture.h"

namespace
{
typedef std::vector<std::string> Entries;

class PauseAndLevelTest : public PlayerLoopTest
{
protected:
    // The base setup runs first; the build settings go into the table because the level tests read
    // from it, and one pause test takes it out.
    void SetUp() override
    {
        PlayerLoopTest::SetUp();
        build = CreateObject<BuildSettings>();
        SetManagerInTable(kBuildSettings, build);
        // The process ID keeps test processes running side by side from sharing one preferences
        // file.
        prefsPath = "/tmp/playerloop-prefs-" + std::to_string(getpid());
        prefs = new HostUserDefaults(prefsPath);
        PlayerPrefs::SetStore(prefs);
    }
    // The store is detached before it is deleted, so PlayerPrefs is left holding no deleted
    // pointer; the file is removed because pausing writes it.
    void TearDown() override
    {
        PlayerPrefs::SetStore(nullptr);
        delete prefs;
        std::remove(prefsPath.c_str());
        DeleteObject(build);
        PlayerLoopTest::TearDown();
    }

    // The recorder is returned so the test can read which messages reached this game object.
    MessageRecorder* AddRecorder(GameObject& go)
    {
        MessageRecorder* r = CreateObject<MessageRecorder>();
        go.AddComponentInternal(r);
        return r;
    }

    BuildSettings* build = nullptr;
    HostUserDefaults* prefs = nullptr;
    std::string prefsPath;
};

TEST_F(PauseAndLevelTest, PauseAndResumeNotifyOnceEachAndTheNextFrameTakesTheDefaultStep)
{
    GameObject* go = MakeGameObject("Listener");
    MessageRecorder* recorder = AddRecorder(*go);
    GameObject* inactive = MakeGameObject("Asleep", false);
    MessageRecorder* asleep = AddRecorder(*inactive);
    Frame(0.0);
    Frame(0.0);
    Frame(0.05);

    // A preference is set before pausing so that the pause's write-out has something to save, and
    // the file checked below exists.
    PlayerPrefs::SetInt("Score", 7);
    Journal().clear();
    PlayerSetPaused(true);
    PlayerSetPaused(true); // a repeated request changes nothing
    EXPECT_EQ(GetPauseState(), kPlayerPaused);
    EXPECT_EQ(recorder->received, (Entries {"pause(true)"}));
    EXPECT_EQ(Journal(), (Entries {"audio.pause"}));

    // Paused: the frame driver's calls do nothing, however long the pause lasts.
    const double before = time->GetCurTime();
    // Thirty seconds pass on the clock while paused; the frame still leaves the current time
    // unchanged.
    clock.now += 30.0;
    PlayerRunFrame();
    EXPECT_EQ(time->GetCurTime(), before);

    Journal().clear();
    PlayerSetPaused(false);
    EXPECT_EQ(GetPauseState(), kPlayerRunning);
    EXPECT_EQ(recorder->received, (Entries {"pause(true)", "pause(false)"}));
    EXPECT_EQ(Journal(), (Entries {"audio.resume", "input.resume"}));
    EXPECT_TRUE(asleep->received.empty());
    // The pause wrote the preferences out.
    EXPECT_TRUE(IsFileCreated(prefsPath));

    // After resuming, the first frame advances by the 0.02 s default step, not by the 30 s that
    // passed on the clock.
    PlayerRunFrame();
    EXPECT_NEAR(time->GetCurTime() - before, 0.02, 1e-9);
    EXPECT_FLOAT_EQ(time->GetDeltaTime(), 0.02f);
}

TEST_F(PauseAndLevelTest, PauseReachesActiveGameObjectsInAscendingInstanceIDOrder)
{
    // They are created inactive so that the order of activation alone decides their order in the
    // active list.
    std::vector<GameObject*> gos = {MakeGameObject("A", false), MakeGameObject("B", false), MakeGameObject("C", false)};
    std::sort(gos.begin(), gos.end(), [](GameObject* a, GameObject* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    // Activated highest ID first, so the active list holds them in the opposite order of their IDs.
    for (size_t i = gos.size(); i-- > 0;)
        gos[i]->Activate();

    Entries order;
    for (GameObject* go : gos)
    {
        const std::string name = go->GetName();
        // The name is copied, while order and gos are captured by reference because the callback
        // runs later, inside PlayerSetPauseState.
        AddRecorder(*go)->onMessage = [&order, name, go, &gos]() {
            order.push_back(name);
            // The first receiver deactivates the second, which therefore hears nothing.
            if (go == gos[0])
                gos[1]->Deactivate();
        };
    }

    PlayerSetPauseState(kPlayerPaused);
    // Ascending IDs give A, B, C; B is missing because A's callback deactivated it before its
    // turn.
    EXPECT_EQ(order, (Entries {gos[0]->GetName(), gos[2]->GetName()}));
    // Resuming leaves the fixture in the running state.
    PlayerSetPauseState(kPlayerRunning);
}

TEST_F(PauseAndLevelTest, PauseBeforeTheEngineIsLoadedStopsFramesButTellsNobody)
{
    GameObject* go = MakeGameObject("Listener");
    MessageRecorder* recorder = AddRecorder(*go);
    // With no build settings in the table the engine counts as not loaded; the table is restored
    // at the end, so TearDown deletes the same object it put there.
    SetManagerInTable(kBuildSettings, nullptr);
    Journal().clear();
    PlayerSetPauseState(kPlayerPaused);
    EXPECT_EQ(GetPauseState(), kPlayerPaused);
    PlayerRunFrame();
    PlayerSetPauseState(kPlayerRunning);
    EXPECT_EQ(GetPauseState(), kPlayerRunning);
    EXPECT_TRUE(recorder->received.empty());
    EXPECT_TRUE(Journal().empty());
    SetManagerInTable(kBuildSettings, build);
}

TEST_F(PauseAndLevelTest, LevelSwitchKeepsMarkedHierarchyAndDestroysTheRest)
{
    GameObject* kept = MakeGameObject("Kept");
    MessageRecorder* keptRecorder = AddRecorder(*kept);
    GameObject* child = MakeGameObject("KeptChild");
    child->GetComponent<Transform>().SetParent(kept->QueryComponent<Transform>());
    GameObject* alreadyMarked = MakeGameObject("Marked");
    // Bit 4 of the hide flags is what the unload step below treats as the keep mark.
    alreadyMarked->SetHideFlags(4);
    GameObject* inactiveKept = MakeGameObject("KeptInactive", false);
    GameObject* scene = MakeGameObject("SceneObject");
    MessageRecorder* sceneRecorder = AddRecorder(*scene);
    ResetLevelState(0);
    const InstanceID keptID = kept->GetInstanceID(), childID = child->GetInstanceID();
    const InstanceID sceneID = scene->GetInstanceID(), sceneRecorderID = sceneRecorder->GetInstanceID();
    DontDestroyOnLoad(*kept);
    DontDestroyOnLoad(*alreadyMarked);
    DontDestroyOnLoad(*inactiveKept);

    // The scene unloading destroys every object without the keep mark, as the engine's does.
    struct RecordingLevelSteps : LevelStepsInterface
    {
        std::vector<InstanceID>* candidates = nullptr;
        // Walks the candidate IDs, skipping ones already destroyed, and logs each object before
        // destroying those without the keep mark.
        void UnloadLevelObjects() override
        {
        for (InstanceID id : *candidates)
        {
            GameObject* go = static_cast<GameObject*>(LookupObjectByInstanceID(id));
            if (go == nullptr)
                continue;
            Journal().push_back(std::string("unload ") + go->GetName() + (go->IsActive() ? " active" : " inactive") +
                               ((go->GetHideFlags() & 4) ? " kept" : ""));
            if ((go->GetHideFlags() & 4) == 0)
            {
                TestSupport::DestroyGameObjectAndComponents(go);
            }
        }
        }
        void FinishLevelLoad(const std::string& path, const std::vector<InstanceID>& loaded) override
        {
            Journal().push_back("finish " + path + " " + std::to_string(loaded.size()));
        }
    } steps;
    // objectIDs comes from the base fixture and lists the objects the test made.
    steps.candidates = &objectIDs;
    SetLevelSteps(&steps, "test");
    Journal().clear();

    // Level index 2 named level2 with two loaded IDs, which gives the journal line "finish level2
    // 2".
    LoadSceneByIndex(2, "level2", {10, 12});

    // During unload every object reads as inactive, kept ones carry the mark, and only SceneObject
    // lacks it; the finish step and the particle reseed come after.
    EXPECT_EQ(Journal(), (Entries {"unload Kept inactive kept", "unload KeptChild inactive kept", "unload Marked inactive kept",
                                   "unload KeptInactive inactive kept", "unload SceneObject active",
                                   "finish level2 2", "particles.reseed"}));
    EXPECT_EQ(LookupObjectByInstanceID(sceneID), nullptr);
    EXPECT_EQ(LookupObjectByInstanceID(sceneRecorderID), nullptr);
    ASSERT_NE(LookupObjectByInstanceID(keptID), nullptr);
    ASSERT_NE(LookupObjectByInstanceID(childID), nullptr);
    EXPECT_TRUE(kept->IsActive());
    EXPECT_TRUE(child->IsActive());
    EXPECT_FALSE(inactiveKept->IsActive());
    // Objects marked by DontDestroyOnLoad lose the mark after the load, while the object marked by
    // hand before it still has it.
    EXPECT_EQ(kept->GetHideFlags() & 4, 0);
    EXPECT_EQ(child->GetHideFlags() & 4, 0);
    EXPECT_EQ(alreadyMarked->GetHideFlags() & 4, 4);
    EXPECT_EQ(keptRecorder->received, (Entries {"levelLoaded(2)"}));
    EXPECT_EQ(GetLoadedLevelIndex(), 2);
    EXPECT_TRUE(IsKeptOnLoad(keptID));
}

TEST_F(PauseAndLevelTest, LevelFilePathsByIndexAndNameAndTheBuildSettingsRefusal)
{
    const std::string levelFile = "/tmp/playerloop-level1-" + std::to_string(getpid());
    ASSERT_TRUE(WriteTextFile("x", levelFile));
    // The two lists are parallel: entry 1's file exists, and entry 2's path does not.
    build->levels = {"Assets/Menu.scene", "Assets/Game.scene", "Assets/Missing.scene"};
    build->levelFileNames = {"mainData", levelFile, "/tmp/playerloop-no-such-level"};

    std::string path, shared;
    int index = 7;
    // Index -1 selects by name: "game" resolves to entry 1, giving its file, a shared assets name
    // built from that index, and index 1.
    EXPECT_TRUE(GetLevelFilePaths("game", -1, path, shared, index));
    EXPECT_EQ(path, levelFile);
    EXPECT_EQ(shared, "sharedassets1.assets");
    EXPECT_EQ(index, 1);

    LogCapture log;
    // A refusal clears both output paths and sets the index to -1.
    EXPECT_FALSE(GetLevelFilePaths("", 2, path, shared, index));
    EXPECT_TRUE(path.empty());
    EXPECT_TRUE(shared.empty());
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(GetLevelFilePaths("Nowhere", -1, path, shared, index));
    // The third logged message comes from PlayerLoadLevel, which returns null for an unknown name.
    EXPECT_EQ(PlayerLoadLevel("Nowhere", -1, true), nullptr);
    const Entries messages = log.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "Level '' (2) couldn't be loaded because it has not been added to the build settings.\n"
                           "To add a level to the build settings use the menu File->Build Settings...");
    // Only a prefix is compared, enough to show the name and index in the message.
    EXPECT_EQ(messages[1].substr(0, 23), "Level 'Nowhere' (-1) co");
    std::remove(levelFile.c_str());
}
} // namespace
