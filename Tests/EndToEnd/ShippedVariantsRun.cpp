// The shipped bundle as a player gets it (no probes): a moving bouncer and a spinner placed in the
// editor and switched to their second variant are saved so, and the table played from the menu's
// own tab shows them in that variant: the bouncer's bar turned across the table, the spinner's
// lower gate. The same table saved with both parts in their first variant is the contrast.
#include <sstream>

#include "ContentNames.h"
#include "Tests/EndToEnd/EditorReplay.h"
#include "Tests/EndToEnd/GameBundle.h"
#include "Tests/EndToEnd/ReplayLines.h"
#include "Tests/EndToEnd/ScreenshotReading.h"
#include "Tools/LayoutFile/LayoutFile.h"

namespace
{
using namespace E2E;

// At 1024 x 768: the menu's preview, which plays the shown table.
const char* const kVariantsPreview = "332 424";
// Where the two parts are let go in the editor, and where each then stands on the screen: a
// snapping part keeps the pointer's depth, not its point, when it is put on the table.
const char* const kVariantsBouncerAt = "420 420";
const char* const kVariantsSpinnerAt = "600 420";
const char* const kVariantsBouncerShown = "421 436";
const char* const kVariantsSpinnerShown = "598 433";

std::vector<std::string> VariantsArgs(const std::string& run, const std::string& data, bool gles1)
{
    std::vector<std::string> args = {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--seed", "7",
                                     "--size", "1024x768"};
    if (gles1)
        args.push_back("--gles1");
    return args;
}

// The editor from the menu's bar: a bouncer and a spinner placed, each selected and switched,
// the table saved under the editor's default name.
void SaveSwitchedTable(const std::string& run, const std::string& data, bool gles1, LayoutFile::Layout& layout)
{
    const std::string replay =
        Replay::Tap(2.0, EditorReplay::kBarEditorButton, 0) + EditorReplay::ScrollPalette(4.0, 290, 105) +
        Replay::Tap(4.5, "300 400", 0) + EditorReplay::HoldFromPalette(5.0, 515, kVariantsBouncerAt) +
        Replay::KeyPress(5.6, "Escape") + EditorReplay::ScrollPalette(6.0, 395, 105) +
        EditorReplay::HoldFromPalette(6.6, 365, kVariantsSpinnerAt) + Replay::KeyPress(7.2, "Escape") +
        Replay::Tap(7.6, kVariantsBouncerShown, 0) + Replay::Tap(8.0, EditorReplay::kSwitchTool, 0) +
        Replay::Tap(8.4, kVariantsSpinnerShown, 0) + Replay::Tap(8.8, EditorReplay::kSwitchTool, 0) +
        Replay::Shot(9.2, run + "/editor.png") + Replay::Tap(9.5, EditorReplay::kSaveTool, 0) +
        Replay::Tap(10.0, EditorReplay::kSaveButton, 0) + "17 quit\n";
    std::filesystem::create_directories(run + "/home");
    WriteFile(run + "/replay.txt", replay);
    // Frames at the pace of real time: the save's thumbnail is made by workers running in real time.
    const PlayerRun played = RunPlayer(run, VariantsArgs(run, data, gles1), nullptr,
                                       {{"HOME", run + "/home"}, {"QUARN_FRAME_TIME", "0.0333"}}, std::chrono::seconds(240));
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_EQ((played.out + played.err).find("Exception"), std::string::npos) << played.out << played.err;
    std::string bytes, error;
    ASSERT_TRUE(EditorReplay::ReadSavedTable(run, layout, bytes, error)) << error << "\n" << played.out;
}

// The saved table chosen on the menu's own tab and played; its picture once the table is built.
void PlayOwnTable(const std::string& run, const std::string& data, bool gles1, const std::string& shot, Picture& picture)
{
    WriteFile(run + "/config/QuarnPlayer/preferences",
              "QuarnUserDefaults 1\n"
              "s\t" + std::string(ContentNames::PrefTableName) + "\tMy Table\n"
              "i\t" + std::string(ContentNames::PrefTableSource) + "\t2\n"
              "end\t2\n");
    WriteFile(run + "/replay.txt", Replay::Tap(3.0, kVariantsPreview, 0) + Replay::Shot(6.0, run + "/" + shot + ".png") + "6.5 quit\n");
    const PlayerRun played = RunPlayer(run, VariantsArgs(run, data, gles1), nullptr, {{"HOME", run + "/home"}}, std::chrono::seconds(240));
    ASSERT_EQ(played.status, 0) << played.err;
    const std::string all = played.out + played.err;
    EXPECT_EQ(all.find("Exception"), std::string::npos) << all;
    EXPECT_EQ(all.find(std::string(ContentNames::BuildLogUnreadable)), std::string::npos) << all;
    ASSERT_TRUE(ReadPNG(run + "/" + shot + ".png", picture)) << played.out;
}

void CheckVariantsApplyInPlay(bool gles1)
{
    const std::string device = gles1 ? "ES11" : "ES20";
    const std::string root = Scratch("shipped-variants-" + device);
    const std::string data = MakeGameBundle(root);
    const std::string run = root + "/run";

    LayoutFile::Layout layout;
    ASSERT_NO_FATAL_FAILURE(SaveSwitchedTable(run, data, gles1, layout));
    const LayoutFile::LayoutEntry* bouncer = EditorReplay::EntryOfKind(layout, "Bouncer");
    const LayoutFile::LayoutEntry* spinner = EditorReplay::EntryOfKind(layout, "Spinner");
    ASSERT_NE(bouncer, nullptr);
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(bouncer->variant, 1);
    EXPECT_EQ(spinner->variant, 1);

    Picture switched, plain;
    ASSERT_NO_FATAL_FAILURE(PlayOwnTable(run, data, gles1, "switched", switched));
    EXPECT_TRUE(MatchesReference(run + "/switched.png", "ShippedGameRun/variants-switched-" + device + ".png", 8, 0.004));

    // The same table with both parts in their first variant.
    for (LayoutFile::LayoutEntry& entry : layout.entries)
        entry.variant = 0;
    std::string error;
    ASSERT_TRUE(LayoutFile::WriteLayoutFile(EditorReplay::SavedTablePath(run), layout, error)) << error;
    ASSERT_NO_FATAL_FAILURE(PlayOwnTable(run, data, gles1, "plain", plain));

    // Only the two parts differ, and each visibly: the bouncer stands left of the middle, the
    // spinner right of it.
    ASSERT_EQ(switched.width, plain.width);
    ASSERT_EQ(switched.height, plain.height);
    size_t differing[2] = {0, 0};
    int left = switched.width, right = -1, top = switched.height, bottom = -1;
    for (int y = 0; y < switched.height; ++y)
        for (int x = 0; x < switched.width; ++x)
        {
            const uint8_t* p = plain.At(x, y);
            if (Near(switched.At(x, y), p[0], p[1], p[2], 24))
                continue;
            ++differing[x < switched.width / 2 ? 0 : 1];
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    EXPECT_GT(differing[0], 60u) << "the bouncer looks the same in both variants";
    EXPECT_GT(differing[1], 30u) << "the spinner looks the same in both variants";
    EXPECT_LT((right - left) * (bottom - top), switched.width * switched.height / 8)
        << "differences from " << left << "," << top << " to " << right << "," << bottom;
}
}

TEST(ShippedGameRun, SwitchedBouncerAndSpinnerPlayInTheirVariantOnGLES20)
{
    CheckVariantsApplyInPlay(false);
}

TEST(ShippedGameRun, SwitchedBouncerAndSpinnerPlayInTheirVariantOnGLES11)
{
    CheckVariantsApplyInPlay(true);
}
