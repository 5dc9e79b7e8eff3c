// Runs the built player headless on bundles made by the content builder, drives it with replay files and
// checks its console lines, exit status and frame counts. A case about what the game does by a replay's
// times runs under the fixed clock, where those times count in frames: on the wall clock a loaded
// machine's slow frames could bring the quit before the frames the case looks for, or give two events
// one frame.
#include "Tests/EndToEnd/PlayerRun.h"
#include "Tests/EndToEnd/ScreenshotReading.h"
#include "Tests/Support/SchedulingLateness.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

using namespace E2E;

TEST(PlayerRun, HeadlessRunEndsOnAReplayedQuit)
{
    const std::string scratch = Scratch("quit");
    const std::string data = MakeBundle(scratch + "/bundle");
    WriteFile(scratch + "/replay.txt", "2.0 quit\n");
    const TestSupport::SchedulingLateness lateness;
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt"});
    const double lateMs = lateness.WorstMs();

    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> expected = {"-> applicationDidFinishLaunching()", "-> applicationWillTerminate()"};
    EXPECT_EQ(LifeCycleLines(run.out), expected) << run.out;
    const FrameStats stats = ParseFrameStats(run.err);
    ASSERT_TRUE(stats.found) << run.err;
    ASSERT_GT(stats.seconds, 1.5);
    // Paced at 30 frames per second: never faster, and not far slower. How much slower a loaded
    // machine makes it is the machine's: a frame may wait that long for its turn, so the floor (10
    // a second on a quiet machine) drops with the lateness the machine showed meanwhile.
    const double rate = stats.run / stats.seconds;
    EXPECT_LE(rate, 31.5) << stats.run << " frames in " << stats.seconds << " s";
    EXPECT_GE(rate, 1.0 / (0.1 + lateMs / 1000.0))
        << stats.run << " frames in " << stats.seconds << " s, wake-ups up to " << lateMs << " ms late";
    EXPECT_EQ(stats.paused, 0);
}

// The driver's and the sound's start-up threads read the environment while their libraries load, and
// a write that grows it frees the array such a reader may be walking (a crash at start-up, seen under
// load). With a watch preloaded that reports each write and the threads then running, every write of
// a whole run, the script runtime's settings among them, comes while the process has one thread.
TEST(PlayerStartup, TheEnvironmentIsWrittenOnlyBeforeAnyThreadStarts)
{
    const std::string watch = std::string(QUARN_BINARY_DIR) + "/e2e-support/libenvironmentwatch.so";
    ASSERT_TRUE(std::filesystem::exists(watch)) << watch;
    const std::string scratch = Scratch("environment-writes");
    const std::string data = MakeBundle(scratch + "/bundle");
    WriteFile(scratch + "/replay.txt", "1.0 quit\n");
    const PlayerRun run = RunPlayer(scratch, {"--fixed-clock", "--data", data, "--replay", scratch + "/replay.txt"},
                                    nullptr, {{"LD_PRELOAD", watch}});

    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> writes = LinesWith(run.err, "environment write: ");
    const auto named = [&](const std::string& name) {
        return std::any_of(writes.begin(), writes.end(),
                           [&](const std::string& w) { return w.find(" " + name + " ") != std::string::npos; });
    };
    EXPECT_TRUE(named("MONO_THREADS_SUSPEND")) << run.err;
    EXPECT_TRUE(named("GC_MARKERS")) << run.err;
    for (const std::string& write : writes)
        EXPECT_NE(write.find(" with 1 threads"), std::string::npos) << write;
}

TEST(PlayerRun, FocusLossPausesThePlayerUntilFocusReturns)
{
    const std::string scratch = Scratch("focus");
    const std::string data = MakeBundle(scratch + "/bundle");
    WriteFile(scratch + "/replay.txt",
              "0.5 focus lost\n"
              "1.5 focus gained\n"
              "2.0 quit\n");
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--fixed-clock", "--replay", scratch + "/replay.txt"});

    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> expected = {"-> applicationDidFinishLaunching()", "-> applicationDidResignActive()",
                                               "-> applicationDidBecomeActive()", "-> applicationWillTerminate()"};
    EXPECT_EQ(LifeCycleLines(run.out), expected) << run.out;
    const FrameStats stats = ParseFrameStats(run.err);
    ASSERT_TRUE(stats.found) << run.err;
    // The second from the loss to the return of the focus is its 30 frames, all skipped; the half
    // seconds before and after are run.
    EXPECT_EQ(stats.paused, 30) << run.err;
    EXPECT_EQ(stats.run, 30) << run.err;
}

TEST(PlayerRun, MissingMainDataEndsWithStatusOneAndTheDroppedLinesOnStderr)
{
    const std::string scratch = Scratch("nodata");
    CopyAssemblies(scratch + "/Data");
    const PlayerRun run = RunPlayer(scratch, {"--data", scratch + "/Data"});

    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("No mainData file was found, quitting player!\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("   engine intialization failed\n"), std::string::npos) << run.err;
    // The console was not open yet: nothing of it reached standard output.
    EXPECT_EQ(run.out.find("mainData"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Mono path"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("applicationWillTerminate"), std::string::npos) << run.out;
}

TEST(PlayerRun, TerminationSignalShutsDownLikeAQuit)
{
    const std::string data = MakeBundle(Scratch("signal-bundle") + "/bundle");
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
    {
        SCOPED_TRACE(strsignal(signal));
        const std::string scratch = Scratch("signal");
        bool sent = false;
        const PlayerRun run = RunPlayer(scratch, {"--data", data}, [&](pid_t pid, const std::string& out) {
            if (!sent && out.find("-> applicationDidFinishLaunching()") != std::string::npos)
            {
                kill(pid, signal);
                sent = true;
            }
        });
        ASSERT_TRUE(sent) << run.out << run.err;
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("-> applicationWillTerminate()"), std::string::npos) << run.out;
        // The runtime's thread clean-up, which stalls every exit, is not waited for.
        EXPECT_EQ(run.err.find("Waiting on threads to park"), std::string::npos) << run.err;
    }
}

TEST(PlayerRun, MalformedArgumentsAndReplaysAreRefusedBeforeStarting)
{
    const std::string scratch = Scratch("badreplay");
    const std::string data = MakeBundle(scratch + "/bundle");
    WriteFile(scratch + "/replay.txt", "0.5 focus lost\n0.2 quit\n");
    PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("replay.txt: line 2: time goes backwards"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("applicationDidFinishLaunching"), std::string::npos);

    run = RunPlayer(scratch, {"--frobnicate"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("unknown argument '--frobnicate'"), std::string::npos) << run.err;
}

TEST(PlayerRun, NativePluginFunctionsAreExportedFromTheExecutable)
{
    const std::string command = std::string("nm -D --defined-only ") + kPlayer;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string symbols;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        symbols.append(buffer, n);
    pclose(pipe);
    for (const char* name : {" AddAppleAttribute\n", " HasModifiedAttribute\n"})
        EXPECT_NE(symbols.find(name), std::string::npos) << name;
}


TEST(PlayerStartup, ScriptLinesFollowTheLaunchInTheirOrderEachWithItsSourceSuffix)
{
    const std::string scratch = Scratch("script");
    const std::string data = MakeBundle(scratch + "/bundle", ProbeScene());
    WriteFile(scratch + "/replay.txt", "1.0 quit\n");
    // Given relative to the working folder, the data folder still reaches the runtime absolute.
    const std::string relativeData = std::filesystem::relative(data).string();
    const PlayerRun run = RunPlayer(scratch, {"--data", relativeData, "--fixed-clock", "--replay", scratch + "/replay.txt"});

    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // The runtime's search path is announced before the player settings open the console, so the
    // line reaches standard error only.
    EXPECT_NE(run.err.find("Mono path[0] = '" + std::filesystem::absolute(data).string() + "/Managed'"),
              std::string::npos)
        << run.err;
    const std::vector<std::string> expected = {
        "E2EProbe Awake",    "E2EProbe OnEnable", "E2EProbe Start",
        "E2EProbe Update 1", "E2EProbe Update 2", "E2EProbe Update 3",
        "E2EProbe coroutine after 0.1 s", "E2EProbe OnApplicationQuit",
    };
    std::vector<std::string> seen;
    for (const std::string& line : LinesWith(run.out, "E2EProbe "))
        seen.push_back(line.substr(0, line.find(" \n") == std::string::npos ? line.size() : line.find(" \n")));
    for (std::string& line : seen)
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
    EXPECT_EQ(seen, expected) << run.out;
    EXPECT_LT(run.out.find("-> applicationDidFinishLaunching()"), run.out.find("E2EProbe Start")) << run.out;
    // Every script line is followed, after blank space only, by where it was logged.
    for (const std::string& message : expected)
    {
        const size_t at = run.out.find(message);
        ASSERT_NE(at, std::string::npos) << message;
        const size_t suffix = run.out.find("(Filename: ", at);
        ASSERT_NE(suffix, std::string::npos) << message;
        const std::string between = run.out.substr(at + message.size(), suffix - at - message.size());
        EXPECT_EQ(between.find_first_not_of(" \n"), std::string::npos) << run.out.substr(at, 200);
        EXPECT_NE(run.out.find(" Line: ", suffix), std::string::npos);
    }
    EXPECT_EQ(Count(run.out, "E2EProbe OnApplicationQuit"), 1u) << run.out;
}

TEST(PlayerStartup, PauseAndResumeFromFocusEventsReachTheScript)
{
    const std::string scratch = Scratch("pause");
    const std::string data = MakeBundle(scratch + "/bundle", ProbeScene());
    WriteFile(scratch + "/replay.txt",
              "0.5 focus lost\n"
              "0.6 focus lost\n"      // a second loss changes nothing
              "1.0 focus gained\n"
              "1.5 quit\n");
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--fixed-clock", "--replay", scratch + "/replay.txt"});

    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::vector<std::string> pauses;
    for (const std::string& line : LinesWith(run.out, "E2EProbe OnApplicationPause"))
    {
        std::istringstream words(line.substr(line.find("Pause ") + 6));
        std::string word;
        words >> word;
        pauses.push_back(word);
    }
    const std::vector<std::string> expected = {"True", "False"};
    EXPECT_EQ(pauses, expected) << run.out;
    // The pause falls between the script's updates and the quit.
    EXPECT_LT(run.out.find("E2EProbe Update 3"), run.out.find("E2EProbe OnApplicationPause True")) << run.out;
    EXPECT_LT(run.out.find("E2EProbe OnApplicationPause False"), run.out.find("E2EProbe OnApplicationQuit")) << run.out;
}

namespace
{
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Stops (or lets go on) a process and its threads, returning once it is stopped (bounded): a stop
// signal reaches every thread only as each next runs.
void HoldProcess(pid_t pid, bool stopped)
{
    kill(pid, stopped ? SIGSTOP : SIGCONT);
    if (!stopped)
        return;
    const std::string statPath = "/proc/" + std::to_string(pid) + "/stat";
    for (int i = 0; i < 10000; ++i)
    {
        const std::string stat = ReadWholeFile(statPath);
        const size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'T')
            return;
        usleep(100);
    }
}

// The number stored after "key" in a preferences file; -1 when the key is absent.
long StoredNumberAfter(const std::string& file, const std::string& key)
{
    const size_t at = file.find(key);
    if (at == std::string::npos)
        return -1;
    const size_t digit = file.find_first_of("0123456789", at + key.size());
    return digit == std::string::npos ? -1 : std::strtol(file.c_str() + digit, nullptr, 10);
}
}

TEST(PlayerStartup, PauseAndResumeEachStoreThePreferences)
{
    // The script counts its pauses and resumes in the preference "pauses": the file must hold the
    // pause's count while paused (written at the pause) and the resume's afterwards.
    const std::string scratch = Scratch("pauseprefs");
    const std::string data = MakeBundle(scratch + "/bundle", ProbeScene());
    WriteFile(scratch + "/replay.txt", "0.5 focus lost\n1.5 focus gained\n2.0 quit\n");
    const std::string prefs = scratch + "/config/QuarnPlayer/preferences";
    // The store is written just after each line. Once the test sees a line the player is stopped
    // while the file is read, and let go a few milliseconds at a time until the write shows: a test
    // that a loaded machine runs late cannot read the store after the next write instead. Under the
    // fixed clock, paced, the pause and the time before the quit last their 30 and 15 frames, each
    // made in a slot of its own, far more than the one write needs.
    const auto readWhileHeld = [&](pid_t pid, long count) {
        HoldProcess(pid, true);
        std::string file = ReadWholeFile(prefs);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (StoredNumberAfter(file, "pauses") < count && std::chrono::steady_clock::now() < deadline)
        {
            HoldProcess(pid, false);
            usleep(2000);
            HoldProcess(pid, true);
            file = ReadWholeFile(prefs);
        }
        HoldProcess(pid, false);
        return file;
    };
    std::string whilePaused, afterResume;
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--fixed-clock", "--replay", scratch + "/replay.txt"},
                                    [&](pid_t pid, const std::string& out) {
                                        if (whilePaused.empty() && out.find("OnApplicationPause True") != std::string::npos)
                                            whilePaused = readWhileHeld(pid, 1) + " ";
                                        if (afterResume.empty() && out.find("OnApplicationPause False") != std::string::npos)
                                            afterResume = readWhileHeld(pid, 2) + " ";
                                    },
                                    {{"QUARN_FRAME_TIME", "0.0333333"}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(StoredNumberAfter(whilePaused, "pauses"), 1) << whilePaused;
    EXPECT_EQ(StoredNumberAfter(afterResume, "pauses"), 2) << afterResume;
}

TEST(PlayerStartup, LevelSwitchKeepsTheSurvivorAndUnloadsTheRest)
{
    const std::string scratch = Scratch("level");
    const std::string data = MakeTwoLevelBundle(scratch + "/bundle", ProbeScene(), PlainScene());
    WriteFile(scratch + "/replay.txt", "1.5 quit\n");
    const PlayerRun run =
        RunPlayer(scratch, {"--data", data, "--fixed-clock", "--replay", scratch + "/replay.txt"}, nullptr, {{"QUARN_E2E_ACTION", "level"}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<std::string> kept = LinesWith(run.out, "E2EProbe keeps ");
    ASSERT_EQ(kept.size(), 1u) << run.out;
    std::istringstream words(kept[0].substr(kept[0].find("keeps ") + 6));
    std::string id;
    words >> id;
    // The same script instance, with the same instance ID, hears of the new level.
    EXPECT_NE(run.out.find("E2EProbe OnLevelWasLoaded 1 as " + id), std::string::npos) << run.out;
    EXPECT_EQ(Count(run.out, "E2EProbe OnLevelWasLoaded"), 1u) << run.out;
    EXPECT_EQ(Count(run.out, "E2EProbe Awake"), 1u) << run.out;
    EXPECT_EQ(Count(run.out, "Unloading "), 2u) << run.out;
    // It keeps running in the new level and is told about the quit.
    EXPECT_EQ(Count(run.out, "E2EProbe OnApplicationQuit"), 1u) << run.out;
}

TEST(PlayerStartup, ScriptQuitEndsTheProcessWithStatusZero)
{
    const std::string scratch = Scratch("scriptquit");
    const std::string data = MakeBundle(scratch + "/bundle", ProbeScene());
    // No replay: nothing but the script ends this run (else it is killed after a minute).
    const PlayerRun run = RunPlayer(scratch, {"--data", data}, nullptr, {{"QUARN_E2E_ACTION", "quit"}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Count(run.out, "E2EProbe quits"), 1u) << run.out;
    EXPECT_EQ(Count(run.out, "E2EProbe OnApplicationQuit"), 1u) << run.out;
    EXPECT_LT(run.out.find("E2EProbe quits"), run.out.find("E2EProbe OnApplicationQuit")) << run.out;
    // The runtime's configuration folder is the bundle's own assembly folder.
    EXPECT_NE(run.out.find("E2EProbe configuration " + std::filesystem::absolute(data).string() + "/Managed/"), std::string::npos)
        << run.out;
}

TEST(PlayerStartup, CancelledQuitMissingLevelAndNullSurvivorLeaveTheRunAsItWas)
{
    const std::string scratch = Scratch("refused");
    const std::string data = MakeBundle(scratch + "/bundle", ProbeScene());
    WriteFile(scratch + "/replay.txt", "1.5 quit\n");
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--fixed-clock", "--replay", scratch + "/replay.txt"}, nullptr,
                                    {{"QUARN_E2E_ACTION", "refused"}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Level '' (7) couldn't be loaded because it has not been added to the build settings."),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("E2EProbe still in level 0 of 1"), std::string::npos) << run.out;
    // The replay ended the run, not the cancelled request: only the shell's quit reports its frames.
    const FrameStats stats = ParseFrameStats(run.err);
    ASSERT_TRUE(stats.found) << run.err;
    EXPECT_GT(stats.run, 20) << run.err;
    EXPECT_EQ(Count(run.out, "Unloading "), 0u) << run.out;
    EXPECT_EQ(Count(run.out, "E2EProbe OnApplicationQuit"), 1u) << run.out;
}

TEST(PlayerStartup, AManagerSlotHoldingAnotherClassStopsTheStartWithItsLine)
{
    const std::string scratch = Scratch("wrongmanager");
    const std::string data = MakeBundle(scratch + "/bundle");
    // Path ID 5 is manager slot 4 (the script mapper); a time manager there is a global manager of
    // the wrong class.
    ASSERT_TRUE(SetStoredClassID(data + "/mainData", 5, 5));
    const PlayerRun run = RunPlayer(scratch, {"--data", data});

    EXPECT_EQ(run.status, 1) << run.out << run.err;
    // The player settings were loaded by then, so the console shows the lines.
    EXPECT_NE(run.out.find("PlayerInitEngineGraphics: Could not load global game manager #4\n"), std::string::npos)
        << run.out << run.err;
    EXPECT_NE(run.out.find("   gfx intialization failed\n"), std::string::npos) << run.out;
}

TEST(PlayerStartup, ATruncatedMainDataIsRefusedWithStatusOne)
{
    const std::string scratch = Scratch("truncated");
    const std::string data = MakeBundle(scratch + "/bundle");
    const std::string mainData = data + "/mainData";
    const uintmax_t size = std::filesystem::file_size(mainData);
    // Cut in the header, in the metadata, and in the object data.
    for (uintmax_t keep : {uintmax_t(10), size / 4, size - 8})
    {
        SCOPED_TRACE(keep);
        std::filesystem::copy_file(mainData, scratch + "/whole", std::filesystem::copy_options::overwrite_existing);
        std::filesystem::resize_file(mainData, keep);
        const PlayerRun run = RunPlayer(scratch, {"--data", data});
        std::filesystem::copy_file(scratch + "/whole", mainData, std::filesystem::copy_options::overwrite_existing);

        EXPECT_FALSE(IsCrash(run.status)) << run.status << run.err;
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        // The file is refused by name, and the start-up says which step gave up.
        EXPECT_NE(run.err.find("/mainData\""), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("PlayerInitEngineNoGraphics settings: Could not preload global game manager #0\n"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("   engine intialization failed\n"), std::string::npos) << run.err;
    }
}

TEST(PlayerStartup, ABundleWithoutTheScriptRuntimesLibrariesIsRefusedWithStatusOne)
{
    const std::string scratch = Scratch("noassemblies");
    const std::string data = MakeBundle(scratch + "/bundle");
    std::filesystem::remove(data + "/Managed/mscorlib.dll");
    const PlayerRun run = RunPlayer(scratch, {"--data", data});

    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("   mono intialization failed\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("applicationWillTerminate"), std::string::npos) << run.out;
}

// Ahead-of-time images beside the assemblies (what the runtime's own compiler writes as
// "<assembly>.dll.so") are never opened: this runtime's collector aborts the process on loading even a
// well-made one, and the digest list does not cover them. One made by that compiler for the engine
// assembly, and a damaged one for the scripts' assembly, leave the run as it is without them.
TEST(PlayerStartup, AheadOfTimeImagesBesideTheAssembliesAreNeverLoaded)
{
    const std::string scratch = Scratch("aotimages");
    const std::string data = MakeBundle(scratch + "/bundle", ProbeScene());
    const std::string managed = data + "/Managed";
    const std::string image = managed + "/QuarnEngine.dll.so";
    const std::string compile = "cd '" + scratch + "' && mono-boehm --aot=outfile='" + image + "' '" + managed +
                                "/QuarnEngine.dll' >compile.txt 2>&1";
    if (std::system(compile.c_str()) != 0 || !std::filesystem::exists(image))
        GTEST_SKIP() << "the runtime's ahead-of-time compiler is not usable here";
    std::string damaged;
    {
        std::ifstream in(image, std::ios::binary);
        damaged.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A whole header over code and tables cut short.
    damaged.resize(damaged.size() / 3);
    for (size_t at = 4096; at < damaged.size(); at += 61)
        damaged[at] = char(0xCC);
    WriteFile(managed + "/Assembly-CSharp-firstpass.dll.so", damaged);
    WriteFile(scratch + "/replay.txt", "1.0 quit\n");
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--fixed-clock", "--replay", scratch + "/replay.txt"});

    EXPECT_FALSE(IsCrash(run.status)) << run.status << run.err;
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("E2EProbe Update 3"), std::string::npos) << run.out;
    const std::vector<std::string> expected = {"-> applicationDidFinishLaunching()", "-> applicationWillTerminate()"};
    EXPECT_EQ(LifeCycleLines(run.out), expected) << run.out;
}

namespace
{
// The probe scene with the object-model script in place of the life-cycle one.
Json ObjectModelProbeScene()
{
    Json scene = ProbeScene();
    for (Json& object : scene)
        if (object["class"] == "MonoScript")
        {
            object["fields"]["m_Name"] = "ObjectModelProbe";
            object["fields"]["m_ClassName"] = "ObjectModelProbe";
        }
    return scene;
}
} // namespace

// Scripts in the real player build objects through the script API, and read replayed keys, the axis
// they drive, touches and the emulated mouse.
TEST(PlayerStartup, ScriptsBuildObjectsAndReadReplayedKeysAxesAndTouches)
{
    const std::string scratch = Scratch("objectmodel");
    const std::string data = MakeBundle(scratch + "/bundle", ObjectModelProbeScene());
    WriteFile(scratch + "/replay.txt",
              "0.5 key down Right\n"
              "1.0 key up Right\n"
              "1.5 touch began 0 100 100\n1.5 touch began 1 140 100\n"
              // Half a second apart, so that even a slow (sanitized) player sees each move in a frame of its own.
              "2.0 touch moved 0 110 120\n2.0 touch moved 1 150 120\n"
              "2.5 touch moved 0 120 140\n2.5 touch moved 1 160 140\n"
              "3.0 touch ended 0 120 140\n3.0 touch ended 1 160 140\n"
              "3.8 quit\n");
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--fixed-clock", "--replay", scratch + "/replay.txt"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::vector<std::string> lines = LinesWith(run.out, "ObjectModelProbe");
    // How many frames see the fingers move depends on the frame times; each sees the mean of both.
    const auto drags = std::stable_partition(lines.begin(), lines.end(),
                                             [](const std::string& line) { return line.find("ObjectModelProbe drag at") != 0; });
    const std::vector<std::string> dragLines(drags, lines.end());
    lines.erase(drags, lines.end());
    const std::vector<std::string> expected = {
        // A clone of a child is a root of its own, placed by the pose form.
        "ObjectModelProbe found Made (QuarnEngine.Transform) at 1 2 3, clone Made(Clone) at 4 5 6 under ",
        "ObjectModelProbe key 0 False, key 530 raises Invalid KeyCode enum.",
        "ObjectModelProbe right down, held True, any True",
        // Held for half a second, the key drives its axis all the way; released, it falls back.
        "ObjectModelProbe axis full",
        "ObjectModelProbe right up, axis still above 0 True",
        "ObjectModelProbe axis back to 0",
        // Two fingers hold mouse buttons 0 and 1; the mouse is their mean, y from the bottom of 480.
        "ObjectModelProbe touches 2, mouse 0 True, mouse 1 True, last at 140 380 0 Began, beyond: Index out of bounds.",
        "ObjectModelProbe mouse 1 down at 120 380 0",
        "ObjectModelProbe mouse 1 up",
        "ObjectModelProbe touches 0, mouse 0 False, mouse 1 False",
    };
    EXPECT_EQ(lines, expected) << run.out;
    ASSERT_FALSE(dragLines.empty()) << run.out;
    EXPECT_EQ(dragLines.back(), "ObjectModelProbe drag at 140 340 0") << run.out;
}

// The probe's scene with a floor, a falling ball under a bouncy material and a body nested below
// another: the real player loads them into the physics kit and steps it at every fixed step.
TEST(PlayerRun, PhysicsSceneLoadsAndStepsWithoutErrors)
{
    Json scene = ProbeScene();
    for (Json& object : Json::parse(R"([
      {"class": "PhysicMaterial", "id": "bouncy", "fields": {"m_Name": "Bouncy", "bounciness": 1.7, "bounceCombine": 3}},
      {"class": "GameObject", "id": "floor",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "floorTransform"}}, {"first": 65, "second": {"id": "floorBox"}}],
                  "m_Name": "Floor", "m_IsActive": 1}},
      {"class": "Transform", "id": "floorTransform",
       "fields": {"m_GameObject": {"id": "floor"}, "m_LocalPosition": {"x": 0, "y": -0.5, "z": 0}}},
      {"class": "BoxCollider", "id": "floorBox",
       "fields": {"m_GameObject": {"id": "floor"}, "m_Enabled": true, "m_Size": {"x": 10, "y": 1, "z": 10}}},
      {"class": "GameObject", "id": "ball",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "ballTransform"}}, {"first": 54, "second": {"id": "ballBody"}},
                                  {"first": 135, "second": {"id": "ballSphere"}}],
                  "m_Name": "Ball", "m_IsActive": 1}},
      {"class": "Transform", "id": "ballTransform",
       "fields": {"m_GameObject": {"id": "ball"}, "m_LocalPosition": {"x": 0, "y": 3, "z": 0},
                  "m_Children": [{"id": "riderTransform"}]}},
      {"class": "Rigidbody", "id": "ballBody",
       "fields": {"m_GameObject": {"id": "ball"}, "m_Mass": 1, "m_UseGravity": true, "m_Interpolate": 1, "m_CollisionDetection": 1}},
      {"class": "SphereCollider", "id": "ballSphere",
       "fields": {"m_GameObject": {"id": "ball"}, "m_Enabled": true, "m_Radius": 0.5, "m_Material": {"id": "bouncy"}}},
      {"class": "GameObject", "id": "rider",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "riderTransform"}}, {"first": 54, "second": {"id": "riderBody"}},
                                  {"first": 136, "second": {"id": "riderCapsule"}}],
                  "m_Name": "Rider", "m_IsActive": 1}},
      {"class": "Transform", "id": "riderTransform",
       "fields": {"m_GameObject": {"id": "rider"}, "m_LocalPosition": {"x": 2, "y": 0, "z": 0}, "m_Father": {"id": "ballTransform"}}},
      {"class": "Rigidbody", "id": "riderBody", "fields": {"m_GameObject": {"id": "rider"}, "m_Mass": 2, "m_UseGravity": true}},
      {"class": "CapsuleCollider", "id": "riderCapsule",
       "fields": {"m_GameObject": {"id": "rider"}, "m_Enabled": true, "m_Radius": 0.25, "m_Height": 1, "m_Direction": 0}}
    ])"))
        scene.push_back(object);
    const std::string scratch = Scratch("physics");
    const std::string data = MakeBundle(scratch + "/bundle", scene);
    const PlayerRun run = RunPlayer(scratch, {"--data", data}, nullptr, {{"QUARN_E2E_ACTION", "quit"}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Count(run.out, "E2EProbe quits"), 1u) << run.out;
    for (const char* line : {"Couldn't load physics", "This collider has some illegal parameters", "Could not create actor",
                             "Invalid parameter because it was infinity or nan.", "Too deep hierarchy"})
        EXPECT_EQ(Count(run.out + run.err, line), 0u) << line << "\n" << run.out << run.err;
}

TEST(PlayerWiring, EveryConnectionHoldsItsProductionImplementation)
{
    const std::string scratch = Scratch("connections");
    const std::string data = MakeBundle(scratch + "/bundle");
    WriteFile(scratch + "/replay.txt", "0.5 quit\n");
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt", "--list-connections"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    std::map<std::string, std::string> installed;
    for (const std::string& line : LinesWith(run.err, "connection "))
    {
        if (line.rfind("connection ", 0) != 0)
            continue;
        const size_t colon = line.find(": ");
        ASSERT_NE(colon, std::string::npos) << line;
        installed[line.substr(11, colon - 11)] = line.substr(colon + 2);
    }
    // Subsystems not built yet run as their named do-nothing objects; replace those rows as they land.
    const std::map<std::string, std::string> production = {
        {"script runtime", "embedded script runtime"},
        {"level steps", "engine level steps"},
        {"player platform", "device player platform"},
        {"input", "input manager"},
        {"rendering", "camera pipeline"},
        {"render extras", "render extras module"},
        {"shader pass context", "rendering pipeline"},
        {"GUI", "GUI event manager"},
        {"audio", "audio manager over OpenAL Soft"},
        {"animation", "animation manager"},
        {"physics", "rigid-body kit"},
    };
    EXPECT_EQ(installed, production) << run.out;
}

// Asked for, every start-up step reports its wall time on stderr, in the order the start runs them,
// and the first frame its time since launch; stdout (the console lines tests compare) is untouched.
TEST(PlayerStartup, StartupTimesNameEveryStepInOrderOnStderrOnly)
{
    const std::string scratch = Scratch("startup-times");
    const std::string data = MakeBundle(scratch + "/bundle");
    WriteFile(scratch + "/replay.txt", "0.2 quit\n");
    const PlayerRun plain = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt"});
    const PlayerRun timed = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt", "--startup-times"});
    ASSERT_EQ(timed.status, 0) << timed.out << timed.err;
    EXPECT_TRUE(LinesWith(plain.err, "startup ").empty()) << plain.err;
    EXPECT_TRUE(LinesWith(timed.out, "startup ").empty()) << timed.out;

    const std::vector<std::string> steps = {
        "player start", "assembly digests", "script runtime", "engine without graphics",
        "graphics context and device", "shaders and built-in resources",
        "global managers and script assemblies", "first level load", "shell set-up", "initial orientation",
        "first frame"};
    std::vector<std::string> seen;
    for (const std::string& line : LinesWith(timed.err, "startup "))
    {
        if (line.rfind("startup ", 0) != 0)
            continue;
        const size_t colon = line.find(": ");
        ASSERT_NE(colon, std::string::npos) << line;
        char* end = nullptr;
        const double ms = std::strtod(line.c_str() + colon + 2, &end);
        EXPECT_GE(ms, 0.0) << line;
        EXPECT_TRUE(std::string(end) == " ms" || std::string(end) == " ms after launch") << line;
        const std::string name = line.substr(8, colon - 8);
        if (seen.empty() || seen.back() != name)
            seen.push_back(name);
    }
    EXPECT_EQ(seen, steps) << timed.err;
    EXPECT_EQ(Count(timed.err, "startup first frame: "), 2u) << timed.err;
    EXPECT_EQ(Count(timed.err, " ms after launch"), 2u) << timed.err;
}

TEST(PlayerWiring, AScriptsScreenshotIsWrittenAsAPNG)
{
    const std::string scratch = Scratch("screenshot");
    const std::string data = MakeBundle(scratch + "/bundle", ProbeScene());
    WriteFile(scratch + "/replay.txt", "1.5 quit\n");
    const PlayerRun run =
        RunPlayer(scratch, {"--data", data, "--fixed-clock", "--replay", scratch + "/replay.txt"}, nullptr, {{"QUARN_E2E_ACTION", "screenshot"}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_NE(run.out.find("E2EProbe asked for a screenshot"), std::string::npos) << run.out;
    std::string png;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch + "/data"))
        if (entry.path().filename() == "shot.png")
            png = entry.path().string();
    ASSERT_FALSE(png.empty()) << "no shot.png under " << scratch << "/data";
    std::ifstream in(png, std::ios::binary);
    std::string signature(8, '\0');
    in.read(signature.data(), 8);
    EXPECT_EQ(signature, std::string("\x89PNG\r\n\x1a\n", 8));
}

// The sanitized players draw nothing unless the run needs the pictures, and every way a run says so
// keeps the driver drawing: its replay's screenshot, the test script's screenshot action, a case's
// declaration. A screenshot the harness cannot see coming (the script's action inherited from the
// test process) is blank there, so a case that reads pictures without saying so fails instead of
// comparing nothing; the regular players always draw.
TEST(PlayerHarness, RunsThatReadPicturesSeeWhatTheDriverDrew)
{
    struct Case
    {
        const char* name;
        bool replayShot;     // the replay takes the picture, else the script does at its tenth update
        bool actionInEnv;    // the script's action comes in the run's variables, else from the test process
        bool declared;       // the case declares that it needs the driver's drawing
        bool drawn;
    };
    const Case cases[] = {
        {"a replay's screenshot", true, false, false, true},
        {"the script's screenshot action", false, true, false, true},
        {"a declared need", false, false, true, true},
        {"an unseen screenshot", false, false, false, !kSanitizedPlayer || EveryRunDraws()},
    };
    const std::string scratch = Scratch("harness-drawing");
    const std::string data = MakeBundle(scratch + "/bundle", ProbeSceneWithCamera("E2EProbe", 1.0f, 0.5f, 0.0f));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string run = scratch + "/" + std::to_string(&c - cases);
        WriteFile(run + "/replay.txt", c.replayShot ? "1 screenshot " + run + "/shot.png\n1.5 quit\n" : "1.5 quit\n");
        std::vector<std::pair<std::string, std::string>> env;
        if (c.actionInEnv)
            env.emplace_back("QUARN_E2E_ACTION", "screenshot");
        const bool inherited = !c.replayShot && !c.actionInEnv;
        if (inherited)
            setenv("QUARN_E2E_ACTION", "screenshot", 1);
        std::optional<RealDrawing> drawing;
        if (c.declared)
            drawing.emplace();
        const PlayerRun played = RunPlayer(run, {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock"}, nullptr, env);
        drawing.reset();
        if (inherited)
            unsetenv("QUARN_E2E_ACTION");
        ASSERT_EQ(played.status, 0) << played.out << played.err;
        const std::string png = c.replayShot ? run + "/shot.png" : FindFile(run + "/data", "shot.png");
        Picture picture;
        ASSERT_TRUE(ReadPNG(png, picture)) << "no picture at \"" << png << "\"\n" << played.out;
        const uint8_t* middle = picture.At(picture.width / 2, picture.height / 2);
        EXPECT_EQ(Near(middle, 255, 128, 0), c.drawn) << int(middle[0]) << "," << int(middle[1]) << "," << int(middle[2]);
    }
}

TEST(PlayerStartup, ADamagedOrMissingAssemblyIsRefusedByNameBeforeTheRuntimeOpensIt)
{
    struct Case
    {
        const char* name;
        std::function<void(const std::string& managed)> damage;
        const char* expected;
    };
    const Case cases[] = {
        {"a byte flipped in the engine assembly",
         [](const std::string& managed) {
             std::fstream file(managed + "/QuarnEngine.dll", std::ios::in | std::ios::out | std::ios::binary);
             file.seekg(400);
             char byte = 0;
             file.read(&byte, 1);
             byte = static_cast<char>(byte ^ 0x5A);
             file.seekp(400);
             file.write(&byte, 1);
         },
         "QuarnEngine.dll\" is damaged"},
        {"the engine assembly removed",
         [](const std::string& managed) { std::filesystem::remove(managed + "/QuarnEngine.dll"); },
         "QuarnEngine.dll\" is missing"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string scratch = Scratch("damagedassembly");
        const std::string data = MakeBundle(scratch + "/bundle");
        c.damage(data + "/Managed");
        const PlayerRun run = RunPlayer(scratch, {"--data", data});

        EXPECT_FALSE(IsCrash(run.status)) << run.status << run.err;
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("   mono intialization failed\n"), std::string::npos) << run.err;
    }
}

// What a script sees of the screen: a landscape start turns the 320 x 480 surface before the
// first update; with automatic rotation the view starts in an allowed orientation and the replayed
// device turns follow the allowed orientations.
TEST(PlayerScreen, ALandscapeStartAndReplayedRotationsReachScripts)
{
    struct Case
    {
        const char* name;
        int defaultOrientation;  // player setting: 3 landscape left, 4 automatic rotation
        const char* replay;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"landscape start", 3, "1.0 quit\n", {"E2EProbe screen 480x320 3 stored 480x320"}},
        {"automatic rotation", 4, "0.5 orientation 4\n1.0 orientation 1\n1.5 orientation 3\n2.0 quit\n",
         // Portrait is not among the allowed orientations: the view never shows it.
         {"E2EProbe screen 480x320 3 stored 480x320", "E2EProbe screen 480x320 4 stored 480x320",
          "E2EProbe screen 480x320 3 stored 480x320"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string scratch = Scratch("screen");
        const std::string data = MakePatchedBundle(scratch + "/bundle", ProbeScene(), [&](Json& object) {
            if (object.value("class", "") != "PlayerSettings")
                return;
            object["fields"]["defaultScreenOrientation"] = c.defaultOrientation;
            object["fields"]["useOSAutorotation"] = false;
            object["fields"]["allowedAutorotateToPortrait"] = false;
            object["fields"]["allowedAutorotateToPortraitUpsideDown"] = false;
            object["fields"]["allowedAutorotateToLandscapeRight"] = true;
            object["fields"]["allowedAutorotateToLandscapeLeft"] = true;
        });
        WriteFile(scratch + "/replay.txt", c.replay);
        const PlayerRun run = RunPlayer(scratch, {"--data", data, "--fixed-clock", "--replay", scratch + "/replay.txt"}, nullptr,
                                        {{"QUARN_E2E_ACTION", "screen"}});
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<std::string> seen;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("E2EProbe screen", 0) == 0)
                seen.push_back(line);
        EXPECT_EQ(seen, c.expected) << run.out;
    }
}

// Damage the loader must repair (the builder refuses it unless told not to): two transforms that are
// each other's father, and a game object listing a transform that belongs to another. The player logs
// each repair, runs the scene and quits normally.
TEST(PlayerStartup, AFatherCycleAndAForeignComponentEntryAreRepairedOnLoad)
{
    const Json scene = Json::parse(R"([
      {"class": "GameObject", "id": "a",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "ta"}}], "m_Name": "A", "m_IsActive": 1}},
      {"class": "Transform", "id": "ta",
       "fields": {"m_GameObject": {"id": "a"}, "m_Father": {"id": "tb"}, "m_Children": [{"id": "tb"}]}},
      {"class": "GameObject", "id": "b",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "tb"}}, {"first": 4, "second": {"id": "ta"}}],
                  "m_Name": "B", "m_IsActive": 1}},
      {"class": "Transform", "id": "tb",
       "fields": {"m_GameObject": {"id": "b"}, "m_Father": {"id": "ta"}, "m_Children": [{"id": "ta"}]}}
    ])");
    const std::string scratch = Scratch("repairs");
    const std::string data = scratch + "/bundle/Data";
    const BundleTools::BuildReport report = BundleTools::BuildTestBundle(scene, data, {}, false);
    ASSERT_TRUE(report.succeeded) << report.Errors();
    CopyAssemblies(data);
    EXPECT_FALSE(BundleTools::BuildTestBundle(scene, scratch + "/refused/Data").succeeded) << "the builder refuses it by default";
    WriteFile(scratch + "/replay.txt", "1.0 quit\n");
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt"});

    EXPECT_FALSE(IsCrash(run.status)) << run.status << run.err;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::string all = run.out + run.err;
    EXPECT_NE(all.find("CheckConsistency: Transform father chain loops back on itself"), std::string::npos) << all;
    EXPECT_NE(all.find("Failed to load component (Transform)! Removing it!"), std::string::npos) << all;
}
