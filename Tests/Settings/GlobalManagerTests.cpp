// Loading the global game managers from "mainData", the manager-slot checks and the level-switch steps.
#include "SettingsTestSupport.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Misc/SubsystemInterfaces/GUIInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/LevelStepsInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/PlayerPlatformInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/RenderingInterface.h"

namespace
{
// Fixture that adds a builder for a main data file with a manager in each registered slot. It
// relies on the shared Place, WriteFile and Restart steps that the other tests also use to stage a
// file and load it again.
class GlobalManagerTest : public SettingsTest
{
protected:
    // Every global manager class this build registers, at its slot's path ID, some with stored values.
    void WriteFullMainData()
    {
        // A class ID of -1 marks a slot that has no class in this build; such slots are skipped
        // here and must stay null after a load.
        const ManagerTable& table = GetManagerTableSlots();
        for (int slot = 0; slot < kGlobalManagerCount; ++slot)
        {
            // The notification manager is left out on purpose, so the load test can check that a
            // non-persistent default is made to fill its slot.
            if (table.classIDs[slot] == -1 || slot == kNotificationManager)
                continue;
            // The path ID is slot + 1, so a slot's object never sits at path ID 0. For example,
            // PlayerSettings in slot 0 is stored at path ID 1.
            Object* manager = Place(table.classIDs[slot], slot + 1);
            // These stored values let the tests tell a manager read from the file from a default,
            // which would not carry them.
            if (slot == kPlayerSettings)
                static_cast<PlayerSettings*>(manager)->companyName = "Fixture Company";
            if (slot == kBuildSettings)
                static_cast<BuildSettings*>(manager)->levels = {"Assets/Scenes/Menu.scene", "Assets/Scenes/Table.scene"};
            if (slot == kQualitySettings)
                static_cast<QualitySettings*>(manager)->m_DefaultMobileQuality = 4;
        }
        // Restart comes after the write, so the loads that follow read the file that was just
        // written.
        WriteFile();
        Restart();
    }
};
}

// The staged file holds every registered manager except the notification manager, so this one test
// covers a preload, a full load, a default made for a gap and the ID bounds.
TEST_F(GlobalManagerTest, FullSetLoadsInSlotOrderAndLaterFileObjectsSkipTheReservedIDs)
{
    WriteFullMainData();
    // The console is turned off first, so the check below shows that the preload is what turned it
    // on.
    SetConsoleOutputAvailable(false);

    // Success is reported as an empty string; on failure the text names the slot that failed.
    EXPECT_EQ(PreloadSettingsManagers("mainData"), "");
    EXPECT_TRUE(IsConsoleOutputAvailable()) << "the console opens once the player settings exist";
    ASSERT_NE(GetPlayerSettingsPtr(), nullptr);
    EXPECT_EQ(GetPlayerSettings().companyName, "Fixture Company");

    // The full load runs after the settings preload, in the same order the player uses.
    EXPECT_EQ(PlayerLoadGlobalManagers("mainData"), "");
    const ManagerTable& table = GetManagerTableSlots();
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        // Every registered slot must hold an object of exactly the slot's class, and every
        // unregistered slot must stay null.
        if (table.classIDs[slot] == -1)
            EXPECT_EQ(table.managers[slot], nullptr) << slot;
        else
        {
            ASSERT_NE(table.managers[slot], nullptr) << slot;
            EXPECT_EQ(table.managers[slot]->GetClassID(), table.classIDs[slot]) << slot;
        }
    }
    // Stored values arrive, derived ones are computed after the read.
    EXPECT_EQ(GetBuildSettings().GetLevelFileName(1), "level0");
    // The 4 comes from the stored m_DefaultMobileQuality and not from a stored current index.
    EXPECT_EQ(GetQualitySettings().GetCurrentIndex(), 4);
    // A manager read from the file is persistent, while the default made for the notification slot
    // below is not.
    EXPECT_TRUE(GetPlayerSettings().IsPersistent());

    // The file has no notification manager: a default one is made, named after its class.
    Object* notifications = table.managers[kNotificationManager];
    ASSERT_NE(notifications, nullptr);
    EXPECT_FALSE(notifications->IsPersistent());
    EXPECT_STREQ(notifications->GetName(), "NotificationManager");

    // Objects from a file loaded later get IDs above the block that the manager slots hold.
    // Together with the counter bound, this shows they stay clear of the reserved IDs.
    EXPECT_GE(m_Manager->InstanceIDFromPathAndPathID("other.assets", 1), 10002);
    EXPECT_LE(GetInstanceIDCounter(), -10000);
}

// A stored object that is a manager of the wrong class fails the whole load.
TEST_F(GlobalManagerTest, StoredObjectOfTheWrongClassFailsTheLoadWithItsSlot)
{
    // Each case stores a manager of some other class at one slot's path ID.
    struct Case
    {
        int slot;
        ClassID storedClass;
        const char* expected;
    };
    // The number in each message is the slot index, not the path ID. For example, BuildSettings
    // stored at path ID 12 reports "#11". Load errors end in a newline.
    const Case cases[] = {
        {kScriptMapper, CLASS_TimeManager, "Could not load global game manager #4\n"},
        {kBuildSettings, CLASS_QualitySettings, "Could not load global game manager #11\n"},
        {kPlayerSettings, CLASS_ResourceManager, "Could not load global game manager #0\n"},
    };
    for (const Case& c : cases)
    {
        // Each case writes its own file, which holds only the wrong object.
        Place(c.storedClass, c.slot + 1);
        WriteFile();
        Restart();
        EXPECT_EQ(PlayerLoadGlobalManagers("mainData"), c.expected);
        // The second Restart drops what the failed load left behind, so the next case starts on
        // its own.
        Restart();
    }
}

// A GameObject is not a manager at all, so unlike the wrong-manager cases the load succeeds and a
// non-persistent default takes the quality slot.
TEST_F(GlobalManagerTest, ObjectThatIsNoGlobalManagerIsReplacedByADefault)
{
    Place(CLASS_GameObject, kQualitySettings + 1);
    WriteFile();
    Restart();
    EXPECT_EQ(PlayerLoadGlobalManagers("mainData"), "");
    ASSERT_NE(GetQualitySettingsPtr(), nullptr);
    EXPECT_FALSE(GetQualitySettings().IsPersistent());
}

TEST_F(GlobalManagerTest, MissingSettingsManagerFailsThePreload)
{
    struct Case
    {
        int missingSlot;
        const char* expected;
    };
    const Case cases[] = {
        {kPlayerSettings, "Could not preload global game manager #0"},
        {kBuildSettings, "Could not preload global game manager #11"},
        {kQualitySettings, "Could not preload global game manager #13"},
    };
    for (const Case& c : cases)
    {
        // Only the settings slots the preload reads are staged. The case's missing slot and any
        // unregistered class are skipped.
        for (int slot : {kPlayerSettings, kInputManager, kBuildSettings, kRenderManager, kQualitySettings})
        {
            const ClassID classID = GetManagerTableSlots().classIDs[slot];
            if (slot != c.missingSlot && classID != -1)
                Place(classID, slot + 1);
        }
        // Something else in the slot is as good as nothing.
        Place(CLASS_TimeManager, c.missingSlot + 1);
        WriteFile();
        Restart();
        // Preload errors carry no trailing newline, unlike the load errors above.
        EXPECT_EQ(PreloadSettingsManagers("mainData"), c.expected);
        Restart();
    }
}

TEST_F(GlobalManagerTest, RecheckNamesMissingAndDuplicatedGlobalManagers)
{
    EXPECT_EQ(PlayerLoadGlobalManagers("mainData"), "") << "an absent file gives a full set of defaults";
    EXPECT_EQ(RecheckManagerSlots(), "");

    // This is a second TimeManager beside the one the default load made.
    Object* second = CreateObjectByClassID(CLASS_TimeManager);
    DeleteObject(ManagerFromTable(kBuildSettings));
    const std::string errors = RecheckManagerSlots();
    // Each error in the returned text begins with a space and names the class.
    EXPECT_NE(errors.find(" Too many instances of TimeManager"), std::string::npos) << errors;
    EXPECT_NE(errors.find(" Missing BuildSettings"), std::string::npos) << errors;
    // The recheck empties the slot whose class has two instances, and it leaves the untouched
    // slots filled.
    EXPECT_EQ(ManagerFromTable(kTimeManager), nullptr);
    EXPECT_NE(ManagerFromTable(kPlayerSettings), nullptr);

    DeleteObject(second);
    // After the duplicate is gone and BuildSettings is back, the recheck finds nothing to report
    // and puts the remaining TimeManager back in its slot.
    CreateDefaultManager(CLASS_BuildSettings);
    EXPECT_EQ(RecheckManagerSlots(), "");
    EXPECT_NE(ManagerFromTable(kTimeManager), nullptr);
}

TEST_F(GlobalManagerTest, AssigningLoadedManagersReportsBadIDsAndPrefersTheLoadedDuplicate)
{
    EXPECT_EQ(PlayerLoadGlobalManagers("mainData"), "");
    Object* old = ManagerFromTable(kTimeManager);
    Object* loaded = CreateObjectByClassID(CLASS_TimeManager);
    Object* notAManager = CreateObjectByClassID(CLASS_GameObject);

    LogCapture log;
    // This list holds a real duplicate, an object that is no manager and an ID with no object.
    // Both of the last two log "manager == NULL" and are passed over.
    AssignLoadedManagers({loaded->GetInstanceID(), notAManager->GetInstanceID(), 123456});
    EXPECT_EQ(log.Count("manager == NULL"), 2) << log.All();
    EXPECT_EQ(log.Count("Multiple managers are loaded of type: TimeManager"), 1) << log.All();
    // The duplicate being assigned replaces the manager the earlier load made.
    EXPECT_EQ(ManagerFromTable(kTimeManager), loaded);
    EXPECT_NE(old, loaded);
    // This loop covers kManagerCount slots, which includes the level-manager slots and not just
    // the global ones.
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        if (GetManagerTableSlots().classIDs[slot] != -1)
        {
            EXPECT_NE(ManagerFromTable(slot), nullptr) << slot;
        }
    }
}

// A level load meets the outgoing level's managers still alive: every level-manager slot keeps the
// one just loaded through the recheck that follows (an emptied scene slot left the new level's
// renderers out of culling, so nothing of it was drawn).
TEST_F(GlobalManagerTest, LevelManagerSlotsKeepTheLoadedOneBesideTheOutgoingOne)
{
    EXPECT_EQ(PlayerLoadGlobalManagers("mainData"), "");
    const int slots[] = {kScene, kRenderSettings, kHaloManager, kLightmapSettings};
    std::vector<Object*> loaded;
    std::vector<InstanceID> loadedIDs;
    for (int slot : slots)
    {
        const ClassID classID = GetManagerTableSlots().classIDs[slot];
        ASSERT_NE(classID, -1) << slot;
        // This object is made first and stands for the outgoing level's instance, which is still
        // alive.
        CreateObjectByClassID(classID);  // the outgoing level's
        loaded.push_back(CreateObjectByClassID(classID));
        loadedIDs.push_back(loaded.back()->GetInstanceID());
    }
    // The capture keeps the duplicate warnings that assigning logs out of the test's output.
    LogCapture log;
    AssignLoadedManagers(loadedIDs);
    // The recheck runs after the assign, the same order a level load uses.
    RecheckManagerSlots();
    for (size_t i = 0; i < loaded.size(); ++i)
        EXPECT_EQ(ManagerFromTable(slots[i]), loaded[i]) << slots[i];
}

TEST_F(GlobalManagerTest, SceneSwitchKeepsAssetsAndObjectsMarkedToSurvive)
{
    using Quarn::GameObject;
    GameObject* scene = static_cast<GameObject*>(CreateObjectByClassID(CLASS_GameObject));
    GameObject* kept = static_cast<GameObject*>(CreateObjectByClassID(CLASS_GameObject));
    // Hide flags 4 mark this object to survive the scene switch.
    kept->SetHideFlags(4);
    // Because it is placed in another file, this object counts as an asset and not as a scene
    // object.
    GameObject* asset = static_cast<GameObject*>(Place(CLASS_GameObject, 1, "other.assets"));
    const InstanceID sceneID = scene->GetInstanceID(), keptID = kept->GetInstanceID(), assetID = asset->GetInstanceID();

    // Only the unmarked object that was made in memory is collected; the marked object and the
    // asset are left out.
    EXPECT_EQ(CollectSceneGameObjects(), std::vector<InstanceID>{sceneID});
    UnloadLevelObjects();
    EXPECT_EQ(LookupObjectByInstanceID(sceneID), nullptr);
    EXPECT_EQ(LookupObjectByInstanceID(keptID), kept);
    EXPECT_EQ(LookupObjectByInstanceID(assetID), asset);
}

TEST_F(GlobalManagerTest, CleanupLeavesNoObjectAndEmptySlots)
{
    EXPECT_EQ(PlayerLoadGlobalManagers("mainData"), "");
    CreateObjectByClassID(CLASS_GameObject)->SetHideFlags(4);
    Place(CLASS_GameObject, 1, "other.assets");
    // Unlike UnloadLevelObjects, this also destroys the marked object and the asset, and it
    // empties every manager slot.
    DestroyAllObjects();
    std::vector<Object*> left;
    Object::CollectDerivedObjects(CLASS_Object, &left);
    EXPECT_TRUE(left.empty());
    for (int slot = 0; slot < kManagerCount; ++slot)
        EXPECT_EQ(ManagerFromTable(slot), nullptr) << slot;
}

namespace
{
// Records the labels of the overridden callbacks in the order they are called; it is cleared at
// the start of the test.
std::vector<std::string> gSteps;
}

TEST_F(GlobalManagerTest, EngineStartRunsItsStepsInOrderAndTheGraphicsHalfOnce)
{
    gSteps.clear();
    struct : LevelStepsInterface
    {
        void RegisterDefaultTagsAndLayers() override { gSteps.push_back("tags"); }
    } steps;
    struct : RenderingInterface
    {
        void CreateRenderBufferManager() override { gSteps.push_back("render buffers"); }
        // The label records whether the built-in resources were already filled when the shader
        // system started. The expected list needs "shaders", meaning before the fill, and "default
        // shader", meaning after it.
        void InitShaderSystem() override { gSteps.push_back(GetBuiltinResourceManager().IsFilled() ? "shaders late" : "shaders"); }
        void LoadDefaultShader() override
        {
            gSteps.push_back(GetBuiltinResourceManager().IsFilled() ? "default shader" : "default shader early");
        }
    } rendering;
    struct : PlayerPlatformInterface
    {
        void InitScreenManager() override { gSteps.push_back("screen"); }
    } platform;
    struct : GUIEventManagerInterface
    {
        void InitializeGUIClasses() override { gSteps.push_back("gui"); }
    } gui;
    SetLevelSteps(&steps, "test");
    SetRendering(&rendering, "test");
    SetPlayerPlatform(&platform, "test");
    SetGUIEventManager(&gui, "test");

    EXPECT_TRUE(InitializeEngine());
    EXPECT_TRUE(AreEngineClassesInitialized());
    EXPECT_EQ(GetManagerTableSlots().classIDs[kQualitySettings], CLASS_QualitySettings);
    // InitializeEngine alone leaves the built-in resources unfilled.
    EXPECT_FALSE(GetBuiltinResourceManager().IsFilled()) << "built-in resources belong to the graphics half";

    // This clears the run-once guard, so the graphics steps run here even if an earlier test
    // already ran them.
    ResetEngineGraphicsInitializedForTests();
    EXPECT_TRUE(InitializeEngineGraphics());
    // The second call still returns true. Because the step list below holds each label only once,
    // it runs no step again.
    EXPECT_TRUE(InitializeEngineGraphics());
    // The interfaces are unset before the locals they point to go out of scope, so later code
    // cannot call into destroyed objects.
    SetLevelSteps(nullptr);
    SetRendering(nullptr);
    SetPlayerPlatform(nullptr);
    SetGUIEventManager(nullptr);
    DestroyJobScheduler();
    ResetEngineGraphicsInitializedForTests();

    // The general half (tags) runs first, then the graphics half in this order.
    EXPECT_EQ(gSteps, (std::vector<std::string>{"tags", "render buffers", "screen", "gui", "shaders", "default shader"}));
    EXPECT_EQ(GetBuiltinResourceManager().GetResourcePath(), "library/quarn default resources");
}

TEST_F(GlobalManagerTest, FirstSceneReplacesStartUpDefaultsAndReappliesQuality)
{
    // It is static because a local class cannot use the enclosing function's automatic variables.
    static int applied = 0;
    struct : RenderingInterface
    {
        void SetAnisotropicMode(int) override { ++applied; }
    } rendering;
    SetRendering(&rendering, "test");
    EXPECT_EQ(PlayerLoadGlobalManagers("mainData"), "");
    // The count is reset after the manager load, so only the scene loads below are counted.
    applied = 0;

    // The first scene load applies the quality level once, and each later level load applies it
    // again.
    FinishFirstSceneLoad({});
    EXPECT_EQ(applied, 1);
    FinishLevelLoad("level0", {});
    EXPECT_EQ(applied, 2);
    SetRendering(nullptr);
    EXPECT_EQ(RecheckManagerSlots(), "") << "the global managers are untouched by level loads";
}
