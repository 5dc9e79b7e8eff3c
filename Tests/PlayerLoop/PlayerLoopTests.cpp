/*
 * Checks the order and conditions of PlayerLoop's work. The tests cover a full frame's journal
 * against an expected list, the first-call rule for presenting, refused nesting, lost-device and
 * render-mode skips, zero time scale, quitting, frame-arena rewinding, text-field input and the
 * target frame rate. Most tests run one or two warm-up Frames first, so that time and presentation
 * are past their first-frame behaviour, then compare the journal of the next Frame. Each delayed
 * call is scheduled with a mask that is also its user data, so its journal entry shows which pass
 * it ran in.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "PlatformDependent/iPhonePlayer/ScriptMessageQueue.h"
#include "Runtime/Allocator/BlockArena.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Tests/PlayerLoop/PlayerLoopTestSupport.h"
#include "Tests/Utilities/LogCapture.h"

namespace
{
typedef std::vector<std::string> Entries;

// Counts exact matches; used both to count fixed steps and to test for single entries.
int Count(const Entries& entries, const std::string& entry)
{
    return (int)std::count(entries.begin(), entries.end(), entry);
}

bool Contains(const Entries& entries, const std::string& entry)
{
    return Count(entries, entry) > 0;
}

// A delayed call that notes its pass and schedules itself again for the next pass of its kind.
void NoteAndRearm(Object* object, void* userData)
{
    // The mask travels through the user-data pointer, and the cast back through intptr_t recovers
    // the int.
    const int mask = (int)(intptr_t)userData;
    Note("delayed." + std::to_string(mask));
    // Rescheduling with zero delay and the same mask keeps the call recurring once per pass of
    // that kind, so each frame's journal shows every such pass.
    GetDelayedCallManager().ScheduleDelayedCall(&NoteAndRearm, object, 0.0f, userData, 0.0f, nullptr, mask);
}

struct NoteMessageRuntime : ScriptRuntimeInterface
{
    // Notes only the method name and reports success, so a queued script message appears as
    // message.<method> at the point where the loop delivers it.
    bool SendNativeMessage(GameObject& target, const std::string& method, const ScriptMessageValue& argument) override
    {
        Note("message." + method);
        return true;
    }
};

// One frame after the first two, with n fixed steps.
Entries ExpectedFrame(int fixedSteps)
{
    // The frame opens by presenting the previous frame and then begins the new one; delayed.4
    // follows input processing.
    Entries e = {"device.present", "device.resetStats", "device.begin", "scene.endFrame", "renderBuffers.gc",
                 "textMeshes.gc", "input.process", "delayed.4"};
    // physics.beginFixed appears once, before the first step, and only when at least one step
    // runs; with zero steps the list goes straight to physics.afterFixed.
    for (int i = 0; i < fixedSteps; ++i)
    {
        if (i == 0)
            e.push_back("physics.beginFixed");
        e.insert(e.end(), {"audio.fixed", "scripts.fixedUpdate", "animation.fixed", "physics.fixed", "delayed.1"});
    }
    // delayed.2 appears twice, after the script update and after the late update; delayed.32
    // follows the GUI repaint.
    e.insert(e.end(), {"physics.afterFixed", "gui.events", "scripts.update", "delayed.2", "animation.frame",
                       "physics.beforeLate", "network.network", "masterServer.network", "scripts.lateUpdate",
                       "delayed.2", "audio.update", "particles", "physics.beforeRendering", "changedRenderers",
                       "skinning", "message.Ping", "updateManager", "cameras.renderTextures", "cameras.screen",
                       "gui.repaint", "delayed.32", "scene.releaseRecords", "device.end", "input.endFrame"});
    return e;
}

TEST_F(PlayerLoopTest, PhasesRunInOrderWithTheDelayedCallsOfEachPass)
{
    GameObject* receiver = MakeGameObject("Receiver");
    AddBehaviour<PhaseBehaviour>(*receiver);
    AddBehaviour<UpdateManagerBehaviour>(*receiver);
    NoteMessageRuntime runtime;
    SetScriptRuntime(&runtime, "test");
    // One self-rearming call per mask, with the mask doubling as the user data.
    for (int mask : {4, 1, 2, 32})
        calls->ScheduleDelayedCall(&NoteAndRearm, receiver, 0.0f, (void*)(intptr_t)mask, 0.0f, nullptr, mask);

    // The first frame keeps time 0 and the second takes the default step; real frames follow.
    Frame(0.0);
    Frame(0.0);
    int totalSteps = 0;
    for (int frame = 0; frame < 4; ++frame)
    {
        // Queued before the frame, so the loop delivers Ping to Receiver through
        // NoteMessageRuntime during it.
        QueueScriptMessage("Receiver", "Ping", "1");
        const Entries entries = Frame(0.05);
        // 0.05 s over a 0.02 s step is 2.5 steps, so frames alternate between 2 and 3 fixed steps
        // and the expected list is built from the observed count.
        const int steps = Count(entries, "scripts.fixedUpdate");
        EXPECT_TRUE(steps == 2 || steps == 3) << "frame " << frame << " ran " << steps << " fixed steps";
        EXPECT_EQ(entries, ExpectedFrame(steps)) << "frame " << frame;
        totalSteps += steps;
    }
    // 0.2 s of frames at the default 0.02 s fixed step.
    EXPECT_EQ(totalSteps, 10);
    // The runtime is a local, so it is detached before the test returns.
    SetScriptRuntime(nullptr);
}

TEST_F(PlayerLoopTest, FirstCallPresentsNothingAndTheNextPresentsFirst)
{
    // Checks the very first call: there is no earlier frame to present, so it starts with
    // device.begin.
    const Entries first = Frame(0.0);
    EXPECT_FALSE(Contains(first, "device.present"));
    EXPECT_FALSE(Contains(first, "device.resetStats"));
    EXPECT_EQ(first.front(), "device.begin");
    const Entries second = Frame(0.05);
    ASSERT_GE(second.size(), 3u);
    EXPECT_EQ((Entries {second[0], second[1], second[2]}), (Entries {"device.present", "device.resetStats", "device.begin"}));
}

TEST_F(PlayerLoopTest, NestedCallIsRefusedAndTheOuterFrameCarriesOn)
{
    GameObject* go = MakeGameObject("Nesting");
    PhaseBehaviour* b = AddBehaviour<PhaseBehaviour>(*go);
    Frame(0.0);
    bool nestedResult = false;
    // Runs PlayerLoop from inside the scripts' update; the test expects that call to return true
    // while the outer frame still runs once and logs the recursion error.
    b->onUpdate = [&] { nestedResult = PlayerLoop(false, true); };
    // Captures the log from here on, so the single recursion message can be compared.
    LogCapture log;
    const Entries entries = Frame(0.05);
    EXPECT_TRUE(nestedResult);
    EXPECT_EQ(Count(entries, "device.begin"), 1);
    EXPECT_EQ(Count(entries, "scripts.update"), 1);
    EXPECT_TRUE(Contains(entries, "scripts.lateUpdate"));
    // The outer frame still reaches its last entry, so the nested call did not cut it short.
    EXPECT_EQ(entries.back(), "input.endFrame");
    EXPECT_EQ(log.Messages(), (Entries {"PlayerLoop called recursively!"}));

    // The flag is cleared again: the next frame runs normally.
    b->onUpdate = nullptr;
    EXPECT_EQ(Count(Frame(0.05), "device.begin"), 1);
}

TEST_F(PlayerLoopTest, LostDeviceSkipsRenderingAndEndOfFrameCallsButNothingElse)
{
    GameObject* go = MakeGameObject("Coroutines");
    AddBehaviour<PhaseBehaviour>(*go);
    // Mask 32 is the pass that ExpectedFrame places after gui.repaint.
    calls->ScheduleDelayedCall(&NoteAndRearm, go, 0.0f, (void*)(intptr_t)32, 0.0f, nullptr, 32);
    Frame(0.0);
    // The invalid state is set after the warm-up frame, so only the checked frame sees a lost
    // device.
    device.valid = false;
    LogCapture log;
    const Entries lost = Frame(0.05);
    for (const char* skipped : {"cameras.renderTextures", "cameras.screen", "gui.repaint", "delayed.32",
                                "scene.releaseRecords", "physics.beforeRendering", "skinning"})
        EXPECT_FALSE(Contains(lost, skipped)) << skipped;
    for (const char* kept : {"scripts.update", "scripts.lateUpdate", "input.process", "audio.update", "changedRenderers",
                             "device.end", "input.endFrame"})
        EXPECT_TRUE(Contains(lost, kept)) << kept;
    // Exactly one warning is expected for the skipped frame.
    EXPECT_EQ(log.Messages(), (Entries {"Skipped rendering frame because GfxDevice is in invalid state (device lost)"}));

    // The waiting coroutine resumes once the device is back.
    device.valid = true;
    EXPECT_TRUE(Contains(Frame(0.05), "delayed.32"));
}

// The first two fields are PlayerLoop's flags, and the other four are what the frame is expected
// to do.
struct RenderModeCase
{
    bool batchMode;
    bool performRendering;
    bool presents;
    bool renders;
    bool endOfFrameCalls;
    bool skins;
};

class PlayerLoopRenderModeTest : public PlayerLoopTest, public ::testing::WithParamInterface<RenderModeCase>
{
};

TEST_P(PlayerLoopRenderModeTest, BatchModeAndRenderingFlagsDecideWhatRuns)
{
    const RenderModeCase& c = GetParam();
    GameObject* go = MakeGameObject("Coroutines");
    calls->ScheduleDelayedCall(&NoteAndRearm, go, 0.0f, (void*)(intptr_t)32, 0.0f, nullptr, 32);
    Frame(0.0, c.batchMode, c.performRendering);
    const Entries entries = Frame(0.05, c.batchMode, c.performRendering);
    EXPECT_EQ(Contains(entries, "device.present"), c.presents);
    // resetStats runs in every mode, while in these cases presenting depends on batch mode alone.
    EXPECT_TRUE(Contains(entries, "device.resetStats"));
    EXPECT_EQ(Contains(entries, "cameras.screen"), c.renders);
    EXPECT_EQ(Contains(entries, "gui.repaint"), c.renders);
    EXPECT_EQ(Contains(entries, "delayed.32"), c.endOfFrameCalls);
    EXPECT_EQ(Contains(entries, "skinning"), c.skins);
    EXPECT_EQ(Contains(entries, "physics.beforeRendering"), c.skins);
}

// Rendering needs both batch mode off and performRendering on, while end-of-frame calls, skinning
// and the pre-render physics hook follow performRendering alone.
INSTANTIATE_TEST_SUITE_P(Modes, PlayerLoopRenderModeTest,
                         ::testing::Values(RenderModeCase {false, true, true, true, true, true},
                                           RenderModeCase {true, true, false, false, true, true},
                                           RenderModeCase {false, false, true, false, false, false},
                                           RenderModeCase {true, false, false, false, false, false}));

TEST_F(PlayerLoopTest, ZeroTimeScaleStepsPhysicsWithZeroTimeAndRunsNoFixedStep)
{
    Frame(0.0);
    Frame(0.0);
    // The time scale is set only after two warm-up frames.
    time->SetTimeScale(0.0f);
    Frame(0.05); // fixed time may still catch up with the last scaled time
    for (int i = 0; i < 3; ++i)
    {
        const Entries entries = Frame(0.05);
        EXPECT_EQ(Count(entries, "physics.zeroStep"), 1);
        EXPECT_EQ(Count(entries, "physics.fixed"), 0);
        EXPECT_FALSE(Contains(entries, "physics.beginFixed"));
        EXPECT_TRUE(Contains(entries, "physics.afterFixed"));
    }
}

TEST_F(PlayerLoopTest, QuitRequestEndsThePlayerAfterTheFrameAndNotWhilePaused)
{
    struct NoteQuit : PlayerPlatformInterface
    {
        void Quit() override { Journal().push_back("quit"); }
    } platform;
    SetPlayerPlatform(&platform, "test");
    input.quit = true;

    // While paused, PlayerRunFrame is expected to note nothing at all, so no quit happens despite
    // the request.
    SetPauseStateDirectly(kPlayerPaused);
    Journal().clear();
    PlayerRunFrame();
    EXPECT_TRUE(Journal().empty());

    SetPauseStateDirectly(kPlayerRunning);
    // The journal is not cleared before this call; it is already empty because the paused call
    // noted nothing.
    PlayerRunFrame();
    ASSERT_FALSE(Journal().empty());
    EXPECT_EQ(Journal().back(), "quit");
    EXPECT_EQ(Count(Journal(), "quit"), 1);
    EXPECT_TRUE(Contains(Journal(), "input.endFrame"));
}

TEST_F(PlayerLoopTest, FrameArenaIsRewoundToOneBlockAfterEveryFrame)
{
    GameObject* go = MakeGameObject("Allocator");
    PhaseBehaviour* b = AddBehaviour<PhaseBehaviour>(*go);
    BlockArena& arena = GetFrameArena();
    size_t blocksDuringFrame = 0;
    b->onUpdate = [&] {
        for (int i = 0; i < 3; ++i)
            arena.Allocate(arena.GetBlockSize() / 2 + 64, 16);
        blocksDuringFrame = arena.GetBlocks().size();
    };
    for (int frame = 0; frame < 2; ++frame)
    {
        Frame(0.05);
        EXPECT_GE(blocksDuringFrame, 2u);
        // After each frame the arena is back to one block with its position at its start; two
        // frames are run so a reused arena is checked too.
        ASSERT_EQ(arena.GetBlocks().size(), 1u);
        EXPECT_EQ(arena.GetBlocks().front().position, arena.GetBlocks().front().start);
    }
}

TEST_F(PlayerLoopTest, TextFieldTakingTheKeyboardResetsAxesAtTheEndOfThatFrameOnly)
{
    GameObject* go = MakeGameObject("Field");
    PhaseBehaviour* b = AddBehaviour<PhaseBehaviour>(*go);
    // textField is never set back to false, yet the test expects the axis reset only in the frame
    // where it turns true.
    b->onUpdate = [&] { input.textField = true; };
    const Entries taken = Frame(0.05);
    ASSERT_GE(taken.size(), 2u);
    // The reset is expected as the very last entry, right after input.endFrame.
    EXPECT_EQ((Entries {taken[taken.size() - 2], taken.back()}), (Entries {"input.endFrame", "input.resetAxes"}));
    EXPECT_FALSE(Contains(Frame(0.05), "input.resetAxes"));
}

struct FrameRateCase
{
    // Passed to SetTargetFrameRate, and GetTargetFrameRate must echo it unchanged, even when it is
    // negative.
    int scriptWish;
    int vSyncCount; // -1: no quality settings loaded
    int expected;
};

class TargetFrameRateTest : public PlayerLoopTest, public ::testing::WithParamInterface<FrameRateCase>
{
};

TEST_P(TargetFrameRateTest, LimiterRate)
{
    const FrameRateCase& c = GetParam();
    QualitySettings* quality = nullptr;
    // Quality settings are installed only in this branch; skipping it is the -1 case.
    if (c.vSyncCount >= 0)
    {
        quality = CreateObject<QualitySettings>();
        quality->GetLevelMutable(quality->GetCurrentIndex()).vSyncCount = c.vSyncCount;
        SetManagerInTable(kQualitySettings, quality);
    }
    SetTargetFrameRate(c.scriptWish);
    EXPECT_EQ(GetTargetFrameRate(), c.scriptWish);
    EXPECT_EQ(CalculateTargetFrameRate(), c.expected);
    // Deleted here because TearDown does not know about it.
    if (quality)
        DeleteObject(quality);
}

// Expected results are listed as given: for example, a wish of 30 with vSync 0 gives 30, and a
// wish of 0 gives 0.
INSTANTIATE_TEST_SUITE_P(Rates, TargetFrameRateTest,
                         ::testing::Values(FrameRateCase {-1, -1, 1000}, FrameRateCase {-5, 0, 1000},
                                           FrameRateCase {30, 0, 30}, FrameRateCase {0, 0, 0},
                                           FrameRateCase {5000, -1, 1000}, FrameRateCase {-1, 1, 60},
                                           FrameRateCase {120, 2, 30}));
} // namespace
