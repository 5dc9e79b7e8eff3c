// The layout editor as a player meets it, on the shipped content: a table of the player's own that
// the editor cannot build is refused with the editor's message, whatever is wrong with it, and the
// editor goes on working.
#include "Tests/EndToEnd/GameServerRun.h"
#include "Tests/EndToEnd/ReplayLines.h"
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
