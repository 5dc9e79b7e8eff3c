// The application API as the real player runs it: the console writer, the deliberate end of the
// process, the on-screen keyboard typed through a replay, the unloading of unused assets and a
// threaded log handler.
#include "Tests/EndToEnd/PlayerRun.h"

using namespace E2E;

namespace
{
PlayerRun RunAppAction(const std::string& name, const std::string& action, const std::string& replay = "")
{
    const std::string scratch = Scratch("appapi-" + name);
    const std::string data = MakeBundle(scratch + "/bundle", ProbeScene("AppApiProbe"));
    std::vector<std::string> args = {"--data", data};
    // A replay's times count in frames: on the wall clock a frame that a loaded machine ran late
    // could read two of its events at once.
    if (!replay.empty())
    {
        WriteFile(scratch + "/replay.txt", replay);
        args.insert(args.end(), {"--replay", scratch + "/replay.txt", "--fixed-clock"});
    }
    return RunPlayer(scratch, args, nullptr, {{"QUARN_E2E_APP_ACTION", action}});
}
} // namespace

TEST(ApplicationApiRun, ConsoleTextReachesStandardOutputWholeAndInOrder)
{
    const PlayerRun run = RunAppAction("console", "console");
    ASSERT_EQ(run.status, 0) << run.err;
    std::string expected;
    for (int i = 0; expected.size() < 50 * 1024; i++)
    {
        char line[80];
        std::snprintf(line, sizeof line, "console line %05d ----------------------------------------\n", i);
        expected += line;
    }
    expected += "console end\n";
    const size_t before = run.out.find("AppApiProbe before console");
    const size_t text = run.out.find(expected);
    const size_t after = run.out.find("AppApiProbe after console");
    ASSERT_NE(text, std::string::npos) << run.out.substr(0, 2000);
    ASSERT_NE(before, std::string::npos);
    ASSERT_NE(after, std::string::npos);
    EXPECT_LT(before, text);
    EXPECT_LT(text + expected.size(), after + 1);
    // The log line before it ended before the text began: nothing was interleaved.
    EXPECT_EQ(run.out.compare(text - 1, 1, "\n"), 0);
}

TEST(ApplicationApiRun, CommitSuicideEndsTheProcessOrLogsAFatalError)
{
    struct Case { const char* action; bool crashes; const char* line; };
    const Case cases[] = {
        {"suicide0", true, "Committing suicide -- Intentionally Dereferencing NULL pointer\n"},
        {"suicide2", true, nullptr},
        {"suicide1", false, "Intentionally caused fatal error"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.action);
        const PlayerRun run = RunAppAction(c.action, c.action);
        EXPECT_EQ(IsCrash(run.status), c.crashes) << run.status << run.err;
        const size_t announced = run.out.find("AppApiProbe ends itself");
        ASSERT_NE(announced, std::string::npos) << run.out;
        if (c.line)
            EXPECT_NE(run.out.find(c.line, announced), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("AppApiProbe still here") != std::string::npos, !c.crashes) << run.out;
        if (!c.crashes)
            EXPECT_EQ(run.status, 0);
    }
}

TEST(ApplicationApiRun, KeyboardTakesTypedTextUntilDone)
{
    // Each key in a frame of its own (two keys in one frame would show as one change), 30 frames apart.
    const PlayerRun run = RunAppAction("keyboard", "keyboard",
                                       "1.0 key down H\n1.0 key up H\n2.0 key down I\n2.0 key up I\n"
                                       "3.0 key down Return\n3.0 key up Return\n6.0 quit\n");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> states;
    for (const std::string& line : LinesWith(run.out, "AppApiProbe keyboard "))
        states.push_back(line.substr(line.find("keyboard ") + 9, line.find(" (Filename") - line.find("keyboard ") - 9));
    const std::vector<std::string> expected = {"open", "[] False", "[h] False", "[hi] False", "[hi] True"};
    EXPECT_EQ(states, expected) << run.out;
}

TEST(ApplicationApiRun, UnloadingYieldedInACoroutineFreesWhatScriptsDropped)
{
    const PlayerRun run = RunAppAction("unload", "unload");
    ASSERT_EQ(run.status, 0) << run.err;
    const size_t first = run.out.find("AppApiProbe first unload done");
    const size_t second = run.out.find("AppApiProbe second unload done, kept True 42");
    ASSERT_NE(first, std::string::npos) << run.out;
    ASSERT_NE(second, std::string::npos) << run.out;
    // The second collection is the one that frees the dropped notes, and it finished before the script resumed.
    const size_t unloading = run.out.find("Unloading ", first);
    ASSERT_LT(unloading, second) << run.out;
    int freed = -1;
    ASSERT_EQ(std::sscanf(run.out.c_str() + unloading, "Unloading %d unused Assets", &freed), 1);
    EXPECT_GE(freed, 1) << run.out.substr(unloading, 120);
}

TEST(ApplicationApiRun, ThreadedLogHandlerHearsALoggingThreadUntilRemoved)
{
    const PlayerRun run = RunAppAction("threadlog", "threadlog");
    ASSERT_EQ(run.status, 0) << run.err;
    // Both thread lines reach the console either way; only the first reaches the handler.
    EXPECT_NE(run.out.find("AppApiProbe from a thread 1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("AppApiProbe from a thread 2"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("AppApiProbe handler heard 1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("AppApiProbe after removal heard 1"), std::string::npos) << run.out;
}
