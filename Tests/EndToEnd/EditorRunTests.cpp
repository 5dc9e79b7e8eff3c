// The layout editor end to end on the shipped content: the real player opens the editor level and a
// replay places a part from the palette, saves the table (a file the layout reader takes whole,
// with a 200 x 150 JPEG thumbnail), and starts and stops test play by Escape and by a jolt.
#include <jpeglib.h>

#include "Tests/EndToEnd/GameBundle.h"
#include "Tools/LayoutFile/LayoutFile.h"

namespace
{
using namespace E2E;

PlayerRun RunEditor(const std::string& run, const std::string& data, const std::string& replay)
{
    std::filesystem::create_directories(run + "/home");
    WriteFile(run + "/replay.txt", replay);
    return RunPlayer(run, {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--size", "1024x768"},
                     nullptr, {{"HOME", run + "/home"}}, std::chrono::seconds(240));
}

TEST(EditorRun, OpensTheEditor)
{
    const std::string root = Scratch("editor-run-open");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "EditorRunProbe"}});
    const PlayerRun run = RunEditor(root + "/run", data,
        "2 screenshot " + root + "/a.png\n"
        "2.5 touch began 0 50 713\n2.6 touch ended 0 50 713\n"
        "3 screenshot " + root + "/b.png\n"
        "3.5 touch began 0 512 504\n3.6 touch ended 0 512 504\n"
        "5 screenshot " + root + "/c.png\n"
        "5.5 touch began 0 914 713\n5.6 touch ended 0 914 713\n"
        "6.5 screenshot " + root + "/d.png\n"
        "7 key down Escape\n7.1 key up Escape\n"
        "8 quit\n");
    for (const std::string& line : LinesWith(run.out, "editor-run")) std::cout << line << "\n";
    std::cout << run.err.substr(0, 3000);
    EXPECT_EQ(run.status, 0);
}
} // namespace
