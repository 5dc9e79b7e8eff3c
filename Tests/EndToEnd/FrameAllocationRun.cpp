// Steady play on every built-in table, in the real player on the shipped bundle, allocates nothing on
// the script heap per frame: the player's QUARN_HEAP_STATS lines give the heap's running count of
// bytes handed out, read over several hundred frames of a launched ball and working flippers.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "Tests/EndToEnd/GameBundle.h"
#include "Tests/EndToEnd/ReplayLines.h"

namespace
{
using namespace E2E;

constexpr int kLineEvery = 30;

// Two windows of steady play, in frames (30 a second). The count moves in steps of a thread's
// free-list refill (about 4 KB) rather than per object. The collision records the engine hands to
// scripts' contact handlers (one per contact event and receiver, about 130 bytes) are counted apart
// and left out: they follow the ball's path and the moving parts' contacts, not the frames.
struct PlayWindow
{
    const char* name;
    int first, last;
};
const PlayWindow kWindows[] = {
    // The table built and running with the ball waiting in the plunger lane, untouched: its moving
    // parts, the HUD, the touch-zone hints and the music go on every frame.
    {"waiting", 15 * 30, 25 * 30},
    // The ball in play and the flippers beating.
    {"playing", 30 * 30, 42 * 30},
};
// Allowed in a window: a few one-off events with a refill step each (the music's next track starting
// looks its file up, about 5 KB; a ball drained and the next one served, about 7 KB). Fifty-five
// bytes a frame, a short string concatenated each frame, over a window's 300 frames would exceed it.
constexpr unsigned long long kOneOffAllowance = 16 * 1024;
// The plunger zone launches the ball at 26 s; the flippers beat from then on.
constexpr double kLaunchAt = 26, kQuitAt = 43;

struct HeapLine
{
    int frame = 0;
    unsigned long long bytes = 0;
    long long collections = 0;
    unsigned long long contactRecordBytes = 0;
};

std::vector<HeapLine> HeapLines(const std::string& text)
{
    std::vector<HeapLine> lines;
    for (const std::string& line : LinesWith(text, "managed heap: frame "))
    {
        HeapLine parsed;
        if (std::sscanf(line.c_str() + line.find("managed heap: "), "managed heap: frame %d, %llu bytes handed out, %lld collections, %llu bytes of contact records",
                        &parsed.frame, &parsed.bytes, &parsed.collections, &parsed.contactRecordBytes) == 4)
            lines.push_back(parsed);
    }
    return lines;
}

const HeapLine* AtFrame(const std::vector<HeapLine>& lines, int frame)
{
    for (const HeapLine& line : lines)
        if (line.frame == frame)
            return &line;
    return nullptr;
}

// The menu's selection taken to the first table with the left arrow and moved `steps` to the right,
// the bar's play button, then the plunger zone held and released and the flipper zones tapped in
// turns. The game plays in the smallest drawable its bar and zones can be touched in: the count is
// the script heap's, whatever the size, and the software driver's work grows with the pixels.
std::string TableReplay(int steps, int tables)
{
    const Replay::GamePoints& at = Replay::kPlayGame;
    std::ostringstream replay;
    for (int i = 0; i < tables + steps; ++i)
        replay << 2.0 + 0.5 * i << " key down " << (i < tables ? "Left" : "Right") << "\n"
               << 2.1 + 0.5 * i << " key up " << (i < tables ? "Left" : "Right") << "\n";
    replay << "7.5 touch began 0 " << at.PlayButton() << "\n7.6 touch ended 0 " << at.PlayButton() << "\n";
    replay << kLaunchAt << " touch began 1 " << at.Plunger() << "\n" << kLaunchAt + 2.5 << " touch ended 1 " << at.Plunger() << "\n";
    for (double t = kLaunchAt + 4; t < kQuitAt - 1; t += 1.5)
        replay << t << " touch began 2 " << at.LeftFlipper() << "\n" << t + 0.3 << " touch ended 2 " << at.LeftFlipper() << "\n"
               << t + 0.7 << " touch began 3 " << at.RightFlipper() << "\n" << t + 1.0 << " touch ended 3 " << at.RightFlipper() << "\n";
    replay << kQuitAt << " quit\n";
    return replay.str();
}

size_t BuiltinTableCount()
{
    std::ifstream in(BundleTools::DefaultContentFolder() + "/Layouts/BuiltinLayouts.json");
    const Json layouts = Json::parse(in);
    return size_t(std::count_if(layouts["objects"].begin(), layouts["objects"].end(),
                                [](const Json& object) { return object.value("generator", "") == "layout"; }));
}

TEST(FrameAllocationRun, SteadyPlayOnEveryBuiltinTableAllocatesNoScriptMemoryPerFrame)
{
    const std::string root = Scratch("frame-allocation");
    const std::string data = MakeGameBundle(root);
    const size_t tables = BuiltinTableCount();
    ASSERT_GT(tables, 1u);
    std::set<std::string> played;
    for (size_t steps = 0; steps < tables; ++steps)
    {
        const std::string run = root + "/run" + std::to_string(steps);
        std::filesystem::create_directories(run + "/home");
        WriteFile(run + "/replay.txt", TableReplay(int(steps), int(tables)));
        const PlayerRun result = RunPlayer(run, {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--seed", "5",
                                                 "--size", Replay::kPlayGame.Size()},
                                           nullptr, {{"HOME", run + "/home"}, {"ALSOFT_DRIVERS", "null"},
                                                     {"QUARN_HEAP_STATS", std::to_string(kLineEvery)}},
                                           std::chrono::seconds(300));
        ASSERT_EQ(result.status, 0) << result.out << result.err;
        const std::vector<std::string> read = LinesWith(result.out, "Table builder: reading layout ");
        ASSERT_EQ(read.size(), 1u) << result.out;
        const std::string table = read[0].substr(read[0].find("reading layout ") + 15);
        SCOPED_TRACE(table);
        played.insert(table);
        const std::vector<HeapLine> lines = HeapLines(result.err);
        ASSERT_TRUE(!lines.empty() && lines.front().frame == kLineEvery) << result.err;
        for (const PlayWindow& window : kWindows)
        {
            SCOPED_TRACE(window.name);
            const HeapLine* first = AtFrame(lines, window.first);
            const HeapLine* last = AtFrame(lines, window.last);
            ASSERT_TRUE(first && last) << result.err;
            // Start-up and the table's build allocate: the count is live.
            EXPECT_GT(first->bytes, lines.front().bytes);
            // Bytes the frames handed out besides the contact records.
            auto own = [](const HeapLine& from, const HeapLine& to) {
                const unsigned long long records = to.contactRecordBytes - from.contactRecordBytes, all = to.bytes - from.bytes;
                return all > records ? all - records : 0ull;
            };
            std::string blocks;
            for (int frame = window.first + kLineEvery; frame <= window.last; frame += kLineEvery)
                if (const HeapLine *line = AtFrame(lines, frame), *before = AtFrame(lines, frame - kLineEvery); line && before)
                    blocks += " " + std::to_string(own(*before, *line));
            EXPECT_LE(own(*first, *last), kOneOffAllowance) << "bytes per " << kLineEvery << " frames:" << blocks;
        }
    }
    EXPECT_EQ(played.size(), tables) << "the arrows did not reach every built-in table";
}
} // namespace
