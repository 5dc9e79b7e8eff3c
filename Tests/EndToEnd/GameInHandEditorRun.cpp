// The layout editor as a player meets it, on the shipped content: a table of the player's own that
// the editor cannot build is refused with the editor's message, whatever is wrong with it, and the
// editor goes on working; the part a touch selects is the one the turn and switch buttons change,
// on the screen and in the saved table.
#include <sstream>

#include "Tests/EndToEnd/EditorReplay.h"
#include "Tests/EndToEnd/GameServerRun.h"
#include "Tests/EndToEnd/ReplayLines.h"
#include "Tests/EndToEnd/ScreenshotReading.h"
#include "Tools/LayoutFile/LayoutFile.h"

namespace
{
using namespace E2E;

// At 1024 x 768: the load tool of the toolbar, the load window's own tab and its first table.
const char* const kHandLoadTool = "110 713";
const char* const kHandOwnTab = "617 279";
const char* const kHandFirstTable = "502 359";
}

TEST(GameInHandRun, ADamagedOwnLayoutLoadsToTheEditorsMessage)
{
    struct Case
    {
        const char* name;
        std::function<std::string()> bytes;
    };
    const auto damaged = [](const std::function<void(LayoutFile::Layout&)>& damage) {
        return [damage] {
            LayoutFile::Layout layout = TestSupport::SeedLayout("Broken", "damaged");
            damage(layout);
            const std::vector<uint8_t> bytes = LayoutFile::WriteLayout(layout);
            return std::string(bytes.begin(), bytes.end());
        };
    };
    const Case cases[] = {
        {"a skin past the last one", damaged([](LayoutFile::Layout& layout) { layout.skinIndex = 99; })},
        {"a negative skin", damaged([](LayoutFile::Layout& layout) { layout.skinIndex = -1; })},
        {"a part name without model and serial",
         damaged([](LayoutFile::Layout& layout) { layout.entries[0].objectName = "Bumper"; })},
        {"a part model the editor lacks",
         damaged([](LayoutFile::Layout& layout) {
             layout.entries[1].objectName = "Bumper" + std::string(ContentNames::PartFieldSeparator) + "4000" +
                                            std::string(ContentNames::PartFieldSeparator) + "1";
         })},
        {"a file cut short", [] { return TestSupport::SeedLayoutBytes("Broken", "damaged").substr(0, 20); }},
    };
    const std::string root = Scratch("game-in-hand-editor-damaged");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "EditorRunProbe"}});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string run = root + "/run";
        std::filesystem::remove_all(run);
        const std::string home = run + "/home";
        std::filesystem::create_directories(home + std::string(ContentNames::LayoutFolder2));
        WriteFile(home + std::string(ContentNames::LayoutFolder2) + "/Broken" + std::string(ContentNames::LayoutExtension),
                  c.bytes());
        WriteFile(run + "/replay.txt", Replay::Tap(3.0, kHandLoadTool, 0) + Replay::Tap(3.5, kHandOwnTab, 0) +
                                           Replay::Tap(4.0, kHandFirstTable, 0) + "9 quit\n");
        const PlayerRun played =
            RunPlayer(run, {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--size", "1024x768"},
                      nullptr, {{"HOME", home}}, std::chrono::seconds(240));
        ASSERT_EQ(played.status, 0) << played.err;
        const std::string all = played.out + played.err;
        EXPECT_EQ(all.find("Exception"), std::string::npos) << all;
        const std::vector<std::string> messages = LinesWith(played.out, "editor-run message ");
        ASSERT_EQ(messages.size(), 1u) << played.out;
        EXPECT_EQ(messages[0], "editor-run message " + std::string(ContentNames::MessageBefore) + "Broken" +
                                   std::string(ContentNames::MessageAfter));
        // None of the refused layout's parts ever reaches the table: it stays the empty built-in one.
        EXPECT_EQ(LinesWith(played.out, "editor-run open ").size(), 1u) << played.out;
        EXPECT_TRUE(LinesWith(played.out, "editor-run parts ").empty()) << played.out;
    }
}

namespace
{
// A slingshot and a track are placed; a touch selects the slingshot, the turn button (its arrow
// shown) turns it twice to the left and, with Shift, once to the right; a touch selects the track,
// which has no turn of its own, and the switch button changes its profile. The saved table holds the turned slingshot and the
// switched track, each left as it was in the other respect. Pictures of the turned and the switched
// part match the references of each device.
void CheckSelectTurnAndSwitch(const std::string& run, const std::string& data, const std::string& device,
                              const std::vector<std::string>& extra)
{
    const std::string replay =
        EditorReplay::HoldFromPalette(2.5, 485, "485 470") + Replay::KeyPress(3.2, "Escape") +
        // The palette's bar dragged and tapped beside its thumb: the track comes into view.
        EditorReplay::ScrollPalette(3.5, 290, 210) + Replay::Tap(4.0, "540 755", 0) +
        EditorReplay::HoldFromPalette(4.5, 305, "600 350") + Replay::KeyPress(5.2, "Escape") + Replay::Tap(5.6, "485 470", 0) +
        Replay::Tap(6.0, EditorReplay::kTurnTool, 0) + Replay::Tap(6.4, EditorReplay::kTurnTool, 0) +
        // With Shift held the button shows the other arrow and turns the other way.
        "6.7 key down Left Shift\n" + Replay::Tap(6.8, EditorReplay::kTurnTool, 0) + Replay::Shot(7.1, run + "/turned.png") +
        "7.2 key up Left Shift\n" + Replay::Tap(7.5, "600 350", 0) + Replay::Tap(7.9, EditorReplay::kSwitchTool, 0) +
        Replay::Shot(8.3, run + "/switched.png") + Replay::Tap(8.6, EditorReplay::kSaveTool, 0) +
        Replay::Tap(9.1, EditorReplay::kSaveButton, 0) +
        "16 quit\n";
    std::filesystem::create_directories(run + "/home");
    WriteFile(run + "/replay.txt", replay);
    std::vector<std::string> args = {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--seed", "7", "--size", "1024x768"};
    args.insert(args.end(), extra.begin(), extra.end());
    // Frames at the pace of real time: the save's thumbnail is made by workers running in real time.
    const PlayerRun played = RunPlayer(run, args, nullptr, {{"QUARN_FRAME_TIME", "0.0333"}}, std::chrono::seconds(240));
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_EQ((played.out + played.err).find("Exception"), std::string::npos) << played.out << played.err;

    LayoutFile::Layout layout;
    std::string bytes, error;
    ASSERT_TRUE(EditorReplay::ReadSavedTable(run, layout, bytes, error)) << error << "\n" << played.out;
    ASSERT_EQ(layout.entries.size(), 2u) << played.out;
    const LayoutFile::LayoutEntry* slingshot = EditorReplay::EntryOfKind(layout, "Slingshot");
    const LayoutFile::LayoutEntry* track = EditorReplay::EntryOfKind(layout, "Track");
    ASSERT_NE(slingshot, nullptr);
    ASSERT_NE(track, nullptr);
    // Two steps of 22.5 degrees to the left and one back to the right; nothing switched.
    EXPECT_NEAR(slingshot->eulerAngles[1], 337.5f, 0.01f);
    EXPECT_EQ(slingshot->variant, 0);
    // Switched, and its profile field with it (kind 0, variant 1); never turned.
    EXPECT_EQ(track->variant, 1);
    std::vector<std::string> fields;
    std::istringstream name(track->objectName);
    for (std::string field; std::getline(name, field, ContentNames::PartVariantSeparator[0]);)
        fields.push_back(field);
    ASSERT_EQ(fields.size(), 7u) << track->objectName;
    EXPECT_EQ(fields[4], "0") << track->objectName;
    EXPECT_EQ(fields[5], "1") << track->objectName;
    EXPECT_NEAR(track->eulerAngles[1], 0.0f, 0.01f);

    for (const char* picture : {"turned", "switched"})
    {
        SCOPED_TRACE(picture);
        EXPECT_TRUE(MatchesReference(run + "/" + picture + ".png", "GameInHandRun/" + std::string(picture) + "-" + device + ".png", 8, 0.002));
    }
}
}

TEST(GameInHandRun, TheSelectedPartIsTurnedAndSwitchedOnTheScreenAndInTheSavedTable)
{
    const std::string root = Scratch("game-in-hand-editor-turn");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "EditorRunProbe"}});
    for (const bool gles1 : {false, true})
    {
        const std::string device = gles1 ? "ES11" : "ES20";
        SCOPED_TRACE(device);
        CheckSelectTurnAndSwitch(root + "/run-" + device, data, device, gles1 ? std::vector<std::string>{"--gles1"} : std::vector<std::string>{});
    }
}
