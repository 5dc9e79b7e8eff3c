// The start-up check of the subsystem connections: the player's registration list fills every one,
// and a connection left empty is reported by name.
#include <gtest/gtest.h>

#include "Classes/RegistrationLists.h"
#include "Runtime/Misc/SubsystemInterfaces/AnimationInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/AudioInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/GUIInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/InputInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/LevelStepsInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/PlayerPlatformInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/RenderingInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/ScriptRuntimeInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/SubsystemConnection.h"

namespace
{
// Empties all eight connections. The first test relies on this to see every connection reported as
// missing.
void UninstallAll()
{
    SetScriptRuntime(nullptr);
    SetLevelSteps(nullptr);
    SetPlayerPlatform(nullptr);
    SetPlayerInput(nullptr);
    SetRendering(nullptr);
    SetGUIEventManager(nullptr);
    SetAudioManager(nullptr);
    SetAnimationManager(nullptr);
}
}

TEST(SubsystemConnections, ThePlayersListFillsEveryConnectionAndAnEmptyOneIsNamed)
{
    UninstallAll();
    // With nothing installed, every entry of AllSubsystemConnections is reported as missing.
    EXPECT_EQ(FindMissingSubsystemConnections().size(), AllSubsystemConnections().size());

    RegisterPlayerSubsystems();
    EXPECT_TRUE(FindMissingSubsystemConnections().empty());

    SetAudioManager(nullptr);
    SetLevelSteps(nullptr);
    // Missing connections are listed in the order of AllSubsystemConnections, not in the order
    // they were emptied: audio was cleared first, yet level steps comes before it.
    EXPECT_EQ(FindMissingSubsystemConnections(), (std::vector<std::string> {"level steps", "audio"}));
    // Leaves every connection empty for later tests.
    UninstallAll();
}

TEST(SubsystemConnections, AnEmptyConnectionAnswersWithItsDoNothingObjectAndAnInstalledOneWins)
{
    struct CountingRendering : RenderingInterface
    {
        int frames = 0;
        void RenderAllCameras() override { ++frames; }
    } rendering;
    SetRendering(nullptr);
    // A call through an empty connection goes to its do-nothing object instead of failing.
    GetRendering().RenderAllCameras();
    EXPECT_EQ(&GetRendering(), &RenderingConnection().GetDoNothing());

    SetRendering(&rendering, "counting");
    GetRendering().RenderAllCameras();
    EXPECT_EQ(rendering.frames, 1);
    EXPECT_EQ(RenderingConnection().GetImplementationName(), "counting");
    SetRendering(nullptr);
    // Setting null again uninstalls the counting implementation.
    EXPECT_FALSE(RenderingConnection().IsInstalled());
}
