// Runs the built player headless on bundles made by the content builder, drives it with replay files and
// checks its console lines, exit status and frame counts.
#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/Serialize/SerializedFileMetadata.h"
#include "Tools/BundleBuilder/BundleBuilder.h"

using BundleTools::Json;

namespace
{
const std::string kPlayerPath = std::string(QUARN_BINARY_DIR) + "/bin/player";
const char* const kPlayer = kPlayerPath.c_str();

struct PlayerRun
{
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

std::string Scratch(const std::string& name)
{
    const std::filesystem::path path = std::filesystem::path(QUARN_BINARY_DIR) / "e2e-tests" / name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path.string();
}

void WriteFile(const std::string& path, const std::string& content)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// The assemblies of a player bundle: the runtime's and the engine's as the player ships them, with
// the test script as the first-pass C# assembly.
void CopyAssemblies(const std::string& dataFolder)
{
    const std::filesystem::path managed = std::filesystem::path(dataFolder) / "Managed";
    std::filesystem::create_directories(managed);
    const auto options = std::filesystem::copy_options::overwrite_existing;
    for (const char* folder : {QUARN_PLAYER_MANAGED_DIR, QUARN_E2E_MANAGED_DIR})
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_regular_file())
                std::filesystem::copy_file(entry.path(), managed / entry.path().filename(), options);
}

// A scene with one plain game object.
Json PlainScene()
{
    return Json::parse(R"([
      {"class": "GameObject", "id": "root",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "rootTransform"}}], "m_Name": "Root", "m_IsActive": 1}},
      {"class": "Transform", "id": "rootTransform", "fields": {"m_GameObject": {"id": "root"}}}
    ])");
}

// A scene with a game object that runs the test script.
Json ProbeScene()
{
    return Json::parse(R"([
      {"class": "MonoScript", "id": "probeScript",
       "fields": {"m_Name": "E2EProbe", "m_ClassName": "E2EProbe", "m_Namespace": "",
                  "m_AssemblyName": "Assembly-CSharp-firstpass.dll"}},
      {"class": "GameObject", "id": "probe",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "probeTransform"}},
                                  {"first": 114, "second": {"id": "probeBehaviour"}}],
                  "m_Name": "Probe", "m_IsActive": 1}},
      {"class": "Transform", "id": "probeTransform", "fields": {"m_GameObject": {"id": "probe"}}},
      {"class": "MonoBehaviour", "id": "probeBehaviour",
       "fields": {"m_GameObject": {"id": "probe"}, "m_Enabled": 1, "m_Script": {"id": "probeScript"}}}
    ])");
}

// A bundle made by the content builder from the tree's project settings and the given first scene.
// Returns its data folder.
std::string MakeBundle(const std::string& root, const Json& scene = PlainScene())
{
    const std::string data = root + "/Data";
    const BundleTools::BuildReport report = BundleTools::BuildTestBundle(scene, data);
    EXPECT_TRUE(report.succeeded) << report.Errors();
    CopyAssemblies(data);
    return data;
}

// A bundle whose build settings list a second level, "level0" (level index 1), holding `secondScene`.
std::string MakeTwoLevelBundle(const std::string& root, const Json& firstScene, const Json& secondScene)
{
    std::vector<BundleTools::BundleSource> texts;
    std::vector<std::string> errors;
    const std::filesystem::path content(BundleTools::DefaultContentFolder());
    EXPECT_TRUE(BundleTools::CollectSources((content / "ProjectSettings").string(), texts, errors));
    std::ifstream builtin(content / "BuiltinResources.json");
    texts.push_back({"Content/BuiltinResources.json", std::string((std::istreambuf_iterator<char>(builtin)),
                                                                  std::istreambuf_iterator<char>())});
    std::vector<std::pair<std::string, Json>> sources;
    bool listed = false;
    for (const BundleTools::BundleSource& text : texts)
    {
        Json parsed = Json::parse(text.text);
        for (Json& object : parsed["objects"])
            if (object.value("class", "") == "BuildSettings")
            {
                object["fields"]["levels"].push_back("Assets/Second.scene");
                listed = true;
            }
        sources.emplace_back(text.name, std::move(parsed));
    }
    EXPECT_TRUE(listed) << "no build settings among the project settings";
    sources.emplace_back("(first scene)", Json{{"file", "mainData"}, {"objects", firstScene}});
    sources.emplace_back("(second scene)", Json{{"file", "level0"}, {"objects", secondScene}});
    const std::string data = root + "/Data";
    BundleTools::BuildOptions options;
    options.outputFolder = data;
    options.constantsFile = BundleTools::DefaultConstantsFile();
    options.incremental = false;
    const BundleTools::BuildReport report = BundleTools::BuildBundle(sources, options);
    EXPECT_TRUE(report.succeeded) << report.Errors();
    CopyAssemblies(data);
    return data;
}

// Rewrites the object table of a built file so that the object at `pathID` claims another class:
// what a damaged or mismatched build looks like to the player. False when the file cannot be read
// back or re-encoded in place.
bool SetStoredClassID(const std::string& path, int pathID, int classID)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SerializedFileLayout layout;
    std::string error;
    if (bytes.size() < 20 || !DecodeSerializedFileHeader(bytes.data(), 0, bytes.size(), layout, &error))
        return false;
    SerializedFileMetadata metadata;
    if (!ParseSerializedFileMetadata(bytes.data() + layout.metadataPosition, layout.metadataSize, layout, false, 0, path,
                                     metadata, &error))
        return false;
    const std::vector<uint8_t> before = EncodeSerializedFileMetadata(metadata, layout.dataOffset, SerializedFileEncoding());
    bool found = false;
    for (SerializedObjectEntry& entry : metadata.objects)
        if (entry.pathID == pathID)
        {
            entry.classID = static_cast<int16_t>(classID);
            found = true;
        }
    const std::vector<uint8_t> after = EncodeSerializedFileMetadata(metadata, layout.dataOffset, SerializedFileEncoding());
    const auto at = std::search(bytes.begin(), bytes.end(), before.begin(), before.end());
    if (!found || at == bytes.end() || before.size() != after.size())
        return false;
    std::copy(after.begin(), after.end(), at);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                 static_cast<std::streamsize>(bytes.size()));
    return true;
}

// Starts the player; onStdout sees the output so far and may act on the process.
// `env` is added to the player's environment (the test script reads its action from there).
PlayerRun RunPlayer(const std::string& scratch, const std::vector<std::string>& args,
                    const std::function<void(pid_t, const std::string&)>& onStdout = nullptr,
                    const std::vector<std::pair<std::string, std::string>>& env = {})
{
    PlayerRun run;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
        return run;
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("QUARN_HEADLESS", "1", 1);
        setenv("QUARN_FRAME_STATS", "1", 1);
        setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (scratch + "/cache").c_str(), 1);
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(kPlayer));
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(kPlayer, argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (open > 0 && std::chrono::steady_clock::now() < deadline)
    {
        if (poll(fds, 2, 1000) < 0)
            break;
        for (int i = 0; i < 2; ++i)
        {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0)
            {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(n));
            if (i == 0 && onStdout)
                onStdout(pid, run.out);
        }
    }
    if (open > 0)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    for (const pollfd& fd : fds)
        if (fd.fd >= 0)
            close(fd.fd);
    return run;
}

// The shell's life-cycle lines, without the accelerometer watchdog's.
std::vector<std::string> LifeCycleLines(const std::string& out)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.find("->") != std::string::npos && line != "-> force accelerometer registration")
            lines.push_back(line);
    return lines;
}

struct FrameStats
{
    bool found = false;
    int run = 0, paused = 0;
    double seconds = 0;
};

FrameStats ParseFrameStats(const std::string& err)
{
    FrameStats stats;
    const size_t pos = err.find("frame stats: ");
    if (pos != std::string::npos)
        stats.found = std::sscanf(err.c_str() + pos, "frame stats: %d run, %d paused, %lf s", &stats.run,
                                  &stats.paused, &stats.seconds) == 3;
    return stats;
}
}

TEST(PlayerRun, HeadlessRunEndsOnAReplayedQuit)
{
    const std::string scratch = Scratch("quit");
    const std::string data = MakeBundle(scratch + "/bundle");
    WriteFile(scratch + "/replay.txt", "2.0 quit\n");
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt"});

    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> expected = {"-> applicationDidFinishLaunching()", "-> applicationWillTerminate()"};
    EXPECT_EQ(LifeCycleLines(run.out), expected) << run.out;
    const FrameStats stats = ParseFrameStats(run.err);
    ASSERT_TRUE(stats.found) << run.err;
    ASSERT_GT(stats.seconds, 1.5);
    // Paced at 30 frames per second: never faster, and not far slower even on a busy machine.
    const double rate = stats.run / stats.seconds;
    EXPECT_LE(rate, 31.5) << stats.run << " frames in " << stats.seconds << " s";
    EXPECT_GE(rate, 10.0) << stats.run << " frames in " << stats.seconds << " s";
    EXPECT_EQ(stats.paused, 0);
}

TEST(PlayerRun, FocusLossPausesThePlayerUntilFocusReturns)
{
    const std::string scratch = Scratch("focus");
    const std::string data = MakeBundle(scratch + "/bundle");
    WriteFile(scratch + "/replay.txt",
              "0.5 focus lost\n"
              "1.5 focus gained\n"
              "2.0 quit\n");
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt"});

    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> expected = {"-> applicationDidFinishLaunching()", "-> applicationDidResignActive()",
                                               "-> applicationDidBecomeActive()", "-> applicationWillTerminate()"};
    EXPECT_EQ(LifeCycleLines(run.out), expected) << run.out;
    const FrameStats stats = ParseFrameStats(run.err);
    ASSERT_TRUE(stats.found) << run.err;
    // About a second of frames was skipped while the player was paused.
    EXPECT_GE(stats.paused, 10) << run.err;
    EXPECT_GE(stats.run, 10) << run.err;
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
    const std::string scratch = Scratch("sigterm");
    const std::string data = MakeBundle(scratch + "/bundle");
    bool sent = false;
    const PlayerRun run = RunPlayer(scratch, {"--data", data}, [&](pid_t pid, const std::string& out) {
        if (!sent && out.find("-> applicationDidFinishLaunching()") != std::string::npos)
        {
            kill(pid, SIGTERM);
            sent = true;
        }
    });
    ASSERT_TRUE(sent) << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("-> applicationWillTerminate()"), std::string::npos) << run.out;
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

namespace
{
// Lines of the output that contain `marker`, in order.
std::vector<std::string> LinesWith(const std::string& out, const std::string& marker)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.find(marker) != std::string::npos)
            lines.push_back(line);
    return lines;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size()))
        ++count;
    return count;
}

// A status that a crash would give (a signal, or the runtime's own abort).
bool IsCrash(int status)
{
    return status >= 128 || status == 127;
}
}

TEST(PlayerStartup, ScriptLinesFollowTheLaunchInTheirOrderEachWithItsSourceSuffix)
{
    const std::string scratch = Scratch("script");
    const std::string data = MakeBundle(scratch + "/bundle", ProbeScene());
    WriteFile(scratch + "/replay.txt", "1.0 quit\n");
    // Given relative to the working folder, the data folder still reaches the runtime absolute.
    const std::string relativeData = std::filesystem::relative(data).string();
    const PlayerRun run = RunPlayer(scratch, {"--data", relativeData, "--replay", scratch + "/replay.txt"});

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
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt"});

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
    // The store is written just after each line; the pause and the time before the quit last
    // long enough for the write to show. Each wait ends at the first file holding the expected count
    // (up to 5 s: on a loaded machine the write can take far longer than it does alone).
    const auto waitForCount = [&](long count) {
        std::string file;
        for (int i = 0; i < 250 && StoredNumberAfter(file, "pauses") != count; ++i)
        {
            usleep(20000);
            file = ReadWholeFile(prefs);
        }
        return file;
    };
    std::string whilePaused, afterResume;
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt"},
                                    [&](pid_t, const std::string& out) {
                                        if (whilePaused.empty() && out.find("OnApplicationPause True") != std::string::npos)
                                            whilePaused = waitForCount(1) + " ";
                                        if (afterResume.empty() && out.find("OnApplicationPause False") != std::string::npos)
                                            afterResume = waitForCount(2) + " ";
                                    });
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
        RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt"}, nullptr, {{"QUARN_E2E_ACTION", "level"}});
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
}

TEST(PlayerStartup, CancelledQuitMissingLevelAndNullSurvivorLeaveTheRunAsItWas)
{
    const std::string scratch = Scratch("refused");
    const std::string data = MakeBundle(scratch + "/bundle", ProbeScene());
    WriteFile(scratch + "/replay.txt", "1.5 quit\n");
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt"}, nullptr,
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
