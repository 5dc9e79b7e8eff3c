#pragma once
// Running the built player headless on bundles made by the content builder: bundles, replay files,
// the run itself and readers of its console output.
#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "Runtime/Serialize/SerializedFileMetadata.h"
#include "Runtime/Mono/AssemblyDigestList.h"
#include "Tools/BundleBuilder/BundleBuilder.h"
#include "Tests/EndToEnd/FileBytes.h"
#include "Tests/Support/TestChildProcess.h"
#include <chrono>
#include <string>
#include <vector>

using BundleTools::Json;

namespace E2E
{
inline const std::string kPlayerPath = std::string(QUARN_BINARY_DIR) + "/bin/player";
inline const char* const kPlayer = kPlayerPath.c_str();

struct PlayerRun
{
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// A test's scratch folders are removed when it ends without failing: every case copies or builds a
// whole bundle, and all of them kept side by side fill gigabytes in each build configuration. A
// failing test's folders stay for a look, as do all of them with QUARN_KEEP_E2E_FOLDERS set.
class ScratchCleaner : public testing::EmptyTestEventListener
{
public:
    ScratchCleaner() { testing::UnitTest::GetInstance()->listeners().Append(this); }

    void Add(const std::filesystem::path& path) { m_Folders.push_back(path); }

    void OnTestEnd(const testing::TestInfo& info) override
    {
        const bool keep = info.result()->Failed() || std::getenv("QUARN_KEEP_E2E_FOLDERS") != nullptr;
        std::error_code ignored;  // a folder left behind costs only disk space
        if (!keep)
            for (const std::filesystem::path& folder : m_Folders)
                std::filesystem::remove_all(folder, ignored);
        m_Folders.clear();
    }

private:
    std::vector<std::filesystem::path> m_Folders;
};

// The listeners own what is appended to them, so the cleaner is made once and never deleted here.
inline ScratchCleaner& TheScratchCleaner()
{
    static ScratchCleaner* cleaner = new ScratchCleaner;
    return *cleaner;
}

// A new folder "e2e-tests/<name>-XXXXXX" of this process alone. The same case may run in two
// processes at once (a whole binary beside ctest, two configurations' runs, a colleague's run in the
// same build folder) and two cases may pick one name: a folder shared by name was emptied by one
// process while the other was building its bundle or running its player there.
inline std::string Scratch(const std::string& name)
{
    std::filesystem::path pattern = std::filesystem::path(QUARN_BINARY_DIR) / "e2e-tests" / (name + "-XXXXXX");
    std::filesystem::create_directories(pattern.parent_path());
    std::string path = pattern.string();
    if (mkdtemp(path.data()) == nullptr)
    {
        ADD_FAILURE() << "cannot make a scratch folder " << pattern << ": " << std::strerror(errno);
        return path;
    }
    TheScratchCleaner().Add(path);
    return path;
}

inline void WriteFile(const std::string& path, const std::string& content)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Copies the files of an assembly folder (assemblies, symbols, native plug-ins) but not its digest
// list: ./play's content build may be replacing the player's (through a temporary file beside it)
// while a test copies, and every bundle writes its own anyway.
inline void CopyManagedFiles(const std::filesystem::path& from, const std::filesystem::path& to)
{
    const auto options = std::filesystem::copy_options::overwrite_existing;
    for (const auto& entry : std::filesystem::directory_iterator(from))
        if (entry.path().filename().string().rfind(kAssemblyDigestListName, 0) != 0 && entry.is_regular_file())
            std::filesystem::copy_file(entry.path(), to / entry.path().filename(), options);
}

// The assemblies of a player bundle: the runtime's and the engine's as the player ships them, with
// the test script as the first-pass C# assembly.
inline void CopyAssemblies(const std::string& dataFolder)
{
    const std::filesystem::path managed = std::filesystem::path(dataFolder) / "Managed";
    std::filesystem::create_directories(managed);
    for (const char* folder : {QUARN_PLAYER_MANAGED_DIR, QUARN_E2E_MANAGED_DIR})
        CopyManagedFiles(folder, managed);
    // The same list the content builder writes, which the player checks before opening any of them.
    std::string error;
    EXPECT_TRUE(WriteAssemblyDigestList(managed.string(), &error)) << error;
}

// A scene with one plain game object.
inline Json PlainScene()
{
    return Json::parse(R"([
      {"class": "GameObject", "id": "root",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "rootTransform"}}], "m_Name": "Root", "m_IsActive": 1}},
      {"class": "Transform", "id": "rootTransform", "fields": {"m_GameObject": {"id": "root"}}}
    ])");
}

// A scene with a game object that runs a test script (a class of the first-pass C# assembly).
inline Json ProbeScene(const std::string& className = "E2EProbe")
{
    Json scene = Json::parse(R"([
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
    scene[0]["fields"]["m_Name"] = className;
    scene[0]["fields"]["m_ClassName"] = className;
    return scene;
}

// The probe scene with a camera that clears to the given colour (a picture drawn into part of the
// surface leaves that colour showing).
inline Json ProbeSceneWithCamera(const std::string& className, float r, float g, float b)
{
    Json scene = ProbeScene(className);
    const Json camera = Json::parse(R"([
      {"class": "GameObject", "id": "cam",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "camTransform"}}, {"first": 20, "second": {"id": "camCamera"}}],
                  "m_Name": "Camera", "m_IsActive": 1}},
      {"class": "Transform", "id": "camTransform", "fields": {"m_GameObject": {"id": "cam"}}},
      {"class": "Camera", "id": "camCamera",
       "fields": {"m_GameObject": {"id": "cam"}, "m_Enabled": 1, "m_ClearFlags": 2,
                  "m_BackGroundColor": {"r": 0, "g": 0, "b": 0, "a": 1}}}
    ])");
    for (const Json& object : camera)
        scene.push_back(object);
    Json& colour = scene.back()["fields"]["m_BackGroundColor"];
    colour["r"] = r;
    colour["g"] = g;
    colour["b"] = b;
    return scene;
}

// A bundle made by the content builder from the tree's project settings and the given first scene
// (plus any other sources: shared assets, prefabs). Returns its data folder.
inline std::string MakeBundle(const std::string& root, const Json& scene = PlainScene(),
                              const std::vector<std::pair<std::string, Json>>& extraSources = {})
{
    const std::string data = root + "/Data";
    // The builder reads script fields through the assemblies the bundle ships.
    CopyAssemblies(data);
    const BundleTools::BuildReport report = BundleTools::BuildTestBundle(scene, data, extraSources);
    EXPECT_TRUE(report.succeeded) << report.Errors();
    CopyAssemblies(data);
    return data;
}

// A bundle from the tree's project settings, each of whose objects `patch` may change, with the given
// first scene and, when not null, a second level "level0" (level index 1) holding `secondScene`, plus
// any other sources; `copyAssemblies` fills the data folder's Managed folder (the test assemblies by
// default).
inline std::string MakePatchedBundle(const std::string& root, const Json& firstScene,
                                     const std::function<void(Json& object)>& patch, const Json* secondScene = nullptr,
                                     const std::vector<std::pair<std::string, Json>>& extraSources = {},
                                     const std::function<void(const std::string&)>& copyAssemblies = CopyAssemblies)
{
    std::vector<BundleTools::BundleSource> texts;
    std::vector<std::string> errors;
    const std::filesystem::path content(BundleTools::DefaultContentFolder());
    EXPECT_TRUE(BundleTools::CollectSources((content / "ProjectSettings").string(), texts, errors));
    std::ifstream builtin(content / "BuiltinResources.json");
    texts.push_back({"Content/BuiltinResources.json", std::string((std::istreambuf_iterator<char>(builtin)),
                                                                  std::istreambuf_iterator<char>())});
    std::vector<std::pair<std::string, Json>> sources;
    for (const BundleTools::BundleSource& text : texts)
    {
        Json parsed = Json::parse(text.text);
        for (Json& object : parsed["objects"])
        {
            BundleTools::UseEngineTestSettings(object);
            patch(object);
        }
        sources.emplace_back(text.name, std::move(parsed));
    }
    sources.emplace_back("(first scene)", Json{{"file", "mainData"}, {"objects", firstScene}});
    if (secondScene)
        sources.emplace_back("(second scene)", Json{{"file", "level0"}, {"objects", *secondScene}});
    sources.insert(sources.end(), extraSources.begin(), extraSources.end());
    const std::string data = root + "/Data";
    copyAssemblies(data);
    BundleTools::BuildOptions options;
    options.outputFolder = data;
    options.constantsFile = BundleTools::DefaultConstantsFile();
    options.incremental = false;
    const BundleTools::BuildReport report = BundleTools::BuildBundle(sources, options);
    EXPECT_TRUE(report.succeeded) << report.Errors();
    copyAssemblies(data);
    return data;
}

// A bundle whose build settings list a second level, "level0" (level index 1), holding `secondScene`.
inline std::string MakeTwoLevelBundle(const std::string& root, const Json& firstScene, const Json& secondScene)
{
    bool listed = false;
    const std::string data = MakePatchedBundle(
        root, firstScene,
        [&](Json& object) {
            if (object.value("class", "") == "BuildSettings")
            {
                object["fields"]["levels"].push_back("Assets/Second.scene");
                listed = true;
            }
        },
        &secondScene);
    EXPECT_TRUE(listed) << "no build settings among the project settings";
    return data;
}

// Rewrites the object table of a built file so that the object at `pathID` claims another class:
// what a damaged or mismatched build looks like to the player. False when the file cannot be read
// back or re-encoded in place.
inline bool SetStoredClassID(const std::string& path, int pathID, int classID)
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

// The game's own files of a run (layouts, table assets, caches): the player's data folder.
inline std::string GameDataFolder(const std::string& scratch)
{
    return scratch + "/data/QuarnPlayer";
}

// The entries of a folder, or none when there is no folder.
inline std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The driver's compiled shaders, shared by the runs of one build folder. Each run would otherwise
// start with an empty cache of its own and compile every shader it draws with, which is most of a
// short run's time (more in the sanitized builds, whose allocator the driver's compiler goes through),
// to the same result every time: the driver keys its cache by its own build and the shader's text,
// and writes it safely from several processes at once. QUARN_E2E_SHARED_SHADERS=0 turns it off.
inline std::string SharedShaderCacheFolder()
{
    return std::string(QUARN_BINARY_DIR) + "/e2e-shader-cache";
}

// A run that sets the driver's variables or its own cache home: its test is about what the player or
// the driver does there, so the harness leaves the driver as the run asks for it.
inline bool SetsDriverEnvironment(const std::vector<std::pair<std::string, std::string>>& env)
{
    for (const auto& entry : env)
    {
        const std::string& name = entry.first;
        if (name == "XDG_CACHE_HOME" || name.rfind("MESA_", 0) == 0 || name.rfind("LP_", 0) == 0 ||
            name.rfind("GALLIUM_", 0) == 0)
            return true;
    }
    return false;
}

// Such a run keeps the player's own shader cache.
inline bool UsesSharedShaderCache(const std::vector<std::pair<std::string, std::string>>& env)
{
    const char* setting = std::getenv("QUARN_E2E_SHARED_SHADERS");
    if (setting != nullptr && std::strcmp(setting, "0") == 0)
        return false;
    return !SetsDriverEnvironment(env);
}

// Whether the players of this build run under the address sanitizer.
#ifdef QUARN_E2E_SANITIZED_PLAYER
inline constexpr bool kSanitizedPlayer = true;
#else
inline constexpr bool kSanitizedPlayer = false;
#endif

// Declares, for the runs started while it lives, that the case reads what the driver drew: a
// picture a script takes or reads back, a thumbnail made from the screen, the driver's own output.
// Cases whose replay takes a screenshot need not say so (see NeedsRealDrawing).
class RealDrawing
{
public:
    RealDrawing() { ++Depth(); }
    ~RealDrawing() { --Depth(); }
    RealDrawing(const RealDrawing&) = delete;
    RealDrawing& operator=(const RealDrawing&) = delete;

    static bool Declared() { return Depth() > 0; }

private:
    static int& Depth()
    {
        static int depth = 0;
        return depth;
    }
};

// QUARN_E2E_REAL_DRAWING=1 makes every run draw (to look at the pictures of a sanitized run).
inline bool EveryRunDraws()
{
    const char* always = std::getenv("QUARN_E2E_REAL_DRAWING");
    return always != nullptr && std::strcmp(always, "1") == 0;
}

// Whether a run with these arguments and variables needs the driver to draw: the case said so, its
// replay or its test script takes a screenshot, or it sets the driver's variables itself.
inline bool NeedsRealDrawing(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env)
{
    if (RealDrawing::Declared() || EveryRunDraws() || SetsDriverEnvironment(env))
        return true;
    for (const auto& [name, value] : env)
        if (name == "QUARN_E2E_ACTION" && value == "screenshot")
            return true;
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--replay")
        {
            std::string replay;
            // A replay that cannot be read fails the run anyway; drawing costs it nothing then.
            if (!ReadFileBytes(args[i + 1], replay))
                return true;
            std::istringstream lines(replay);
            std::string at, action;
            for (std::string line; std::getline(lines, line);)
                if (std::istringstream(line) >> at >> action && action == "screenshot")
                    return true;
        }
    return false;
}

// The sanitized players draw nothing unless the run needs the pictures. The software driver's
// drawing is most of a sanitized player's time, and none of it is the player's code: the driver is
// not instrumented, so its reads of the player's vertex and index data were never checked there.
// With nothing rasterised the player makes every GL call, upload and shader compile as before, and
// gets the same GL errors; the regular build's runs draw and compare every picture.
inline bool SkipsDrawing(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env)
{
    return kSanitizedPlayer && !NeedsRealDrawing(args, env);
}

// Starts the player; onStdout sees the output so far and may act on the process.
// `env` is added to the player's environment (the test script reads its action from there); an
// ASAN_OPTIONS entry is added to the suite's and the harness's sanitizer settings and overrides them.
// A run still going after `limit` is killed (status 137); the default leaves room for a
// sanitized player on a machine busy with the rest of the suite.
inline PlayerRun RunPlayer(const std::string& scratch, const std::vector<std::string>& args,
                    const std::function<void(pid_t, const std::string&)>& onStdout = nullptr,
                    const std::vector<std::pair<std::string, std::string>>& env = {},
                    std::chrono::seconds limit = std::chrono::seconds(120))
{
    PlayerRun run;
    const bool sharedShaders = UsesSharedShaderCache(env);
    const bool skipsDrawing = SkipsDrawing(args, env);
    const std::string sharedShaderFolder = SharedShaderCacheFolder();
    // The game writes nothing into the home folder itself: what the run finds there before it
    // starts is all that may be there after it.
    const std::string homeFolder = scratch + "/home";
    const std::vector<std::string> homeBefore = FolderEntries(homeFolder);
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
        return run;
    const pid_t testProcess = getpid();
    const pid_t pid = fork();
    if (pid == 0)
    {
        TestSupport::EndWithTheTestProcess(testProcess);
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
        // A run must never see (or leave anything in) the home of the user running the tests.
        const std::string home = scratch + "/home";
        mkdir(home.c_str(), 0700);
        setenv("HOME", home.c_str(), 1);
        // The player's software driver draws on the player's thread alone unless the caller or the
        // case says otherwise: under the fixed clock the player leaves it a drawing thread per core,
        // and with the suite running a case per core those threads only add hand-offs (a one-minute
        // table replay at 720 x 400: 20.5 CPU-s with them, 18.8 without on ES 2.0, 19.1 and 16.4 on
        // ES 1.1; pictures byte-identical either way).
        setenv("LP_NUM_THREADS", "0", 0);
        // A sanitized player keeps a quarter of the default quarantine: the software driver frees
        // frame-sized buffers every frame, which pushed the default through fresh pages (a third of
        // a launch's CPU time to its table's first picture, some 600 MB a player). Only the players:
        // a binary that runs the leak check at exit has seen that check's tracer crash with the
        // smaller quarantine (the GL binaries, 3 runs in 75). Players hand freed pages back to the
        // kernel as by default, whatever the suite asks of its own processes: cases weigh a player's
        // resident memory, and pages kept for reuse grew it by a quarter over a minute of level loads.
        // Set before the case's own variables, whose sanitizer settings come after these and win.
        if (const char* sanitizer = std::getenv("ASAN_OPTIONS"))
            setenv("ASAN_OPTIONS",
                   (std::string(sanitizer) + ":quarantine_size_mb=64:allocator_release_to_os_interval_ms=5000").c_str(), 1);
        for (const auto& [name, value] : env)
        {
            const char* current = name == "ASAN_OPTIONS" ? std::getenv("ASAN_OPTIONS") : nullptr;
            setenv(name.c_str(), current != nullptr ? (std::string(current) + ":" + value).c_str() : value.c_str(), 1);
        }
        if (sharedShaders)
            setenv("MESA_SHADER_CACHE_DIR", sharedShaderFolder.c_str(), 1);
        if (skipsDrawing)
            setenv("GALLIUM_NOOP", "1", 1);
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
    const auto deadline = std::chrono::steady_clock::now() + limit;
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
    // Only the run's own home is checked: a test may point HOME elsewhere through `env`.
    if (std::none_of(env.begin(), env.end(), [&](const auto& e) { return e.first == "HOME" && e.second != homeFolder; }))
    {
        const std::vector<std::string> homeAfter = FolderEntries(homeFolder);
        for (const std::string& name : homeAfter)
            if (!std::binary_search(homeBefore.begin(), homeBefore.end(), name))
                ADD_FAILURE() << "the run left \"" << name << "\" in its home folder " << homeFolder;
    }
    return run;
}

// The shell's life-cycle lines, without the accelerometer watchdog's.
inline std::vector<std::string> LifeCycleLines(const std::string& out)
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

inline FrameStats ParseFrameStats(const std::string& err)
{
    FrameStats stats;
    const size_t pos = err.find("frame stats: ");
    if (pos != std::string::npos)
        stats.found = std::sscanf(err.c_str() + pos, "frame stats: %d run, %d paused, %lf s", &stats.run,
                                  &stats.paused, &stats.seconds) == 3;
    return stats;
}

// A file's whole text (empty when it cannot be read).
inline std::string ReadWhole(const std::string& path)
{
    std::string bytes;
    ReadFileBytes(path, bytes);
    return bytes;
}

// ./play of the tree, run one at a time: every run builds into and writes the same build folder.
inline std::string PlayCommand(const std::filesystem::path& source)
{
    return "flock " + std::string(QUARN_BINARY_DIR) + "/play.lock " + (source / "play").string();
}

// Lines of the output that contain `marker`, in order.

inline std::vector<std::string> LinesWith(const std::string& out, const std::string& marker)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.find(marker) != std::string::npos)
            lines.push_back(line);
    return lines;
}

inline size_t Count(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size()))
        ++count;
    return count;
}

// A status that a crash would give (a signal, or the runtime's own abort).
inline bool IsCrash(int status)
{
    return status >= 128 || status == 127;
}
} // namespace E2E
