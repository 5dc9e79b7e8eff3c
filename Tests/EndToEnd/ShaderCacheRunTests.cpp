// The player keeps the GL driver's compiled shaders in its own cache folder from launch to launch:
// the first launch writes them, and once a launch has seen every shader the game draws with, the
// next one finds them all there and compiles nothing new. Its generated programs are kept there as
// the driver's binaries: a launch that loads one leaves its file as it was, one that compiles it
// again writes it anew.
#include "Tests/EndToEnd/GameBundle.h"

#include <map>
#include <set>
#include <sys/stat.h>

using namespace E2E;

namespace
{
std::set<std::string> FilesUnder(const std::string& folder)
{
    std::set<std::string> files;
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
            if (entry.is_regular_file())
                files.insert(entry.path().string());
    return files;
}

// The kept program binaries by name, each with the file's identity (a file written anew is
// another file).
std::map<std::string, std::uintmax_t> ProgramBinariesUnder(const std::string& folder)
{
    std::map<std::string, std::uintmax_t> files;
    for (const std::string& file : FilesUnder(folder + "/QuarnPlayer/ProgramBinaries"))
    {
        struct stat info{};
        if (stat(file.c_str(), &info) == 0)
            files[file] = info.st_ino;
    }
    return files;
}

TEST(ShaderCacheRun, ThePlayersCacheFolderKeepsTheCompiledShadersForTheNextLaunch)
{
    const std::string root = Scratch("shader-cache");
    const std::string data = MakeGameBundle(root);
    // Every launch shares one cache folder, the player's own (named, so the runs do not share the
    // suite's): the menu, then the table with the ball launched.
    const std::string run = root + "/run";
    std::filesystem::create_directories(run + "/home");
    WriteFile(run + "/replay.txt", "1 touch began 0 272 30\n1.1 touch ended 0 272 30\n6 touch began 1 512 587\n"
                                   "7 touch ended 1 512 587\n9 quit\n");
    const std::string cache = run + "/cache";
    std::set<std::string> after[3];
    std::map<std::string, std::uintmax_t> programs[3];
    for (int launch = 0; launch < 3; ++launch)
    {
        const PlayerRun result = RunPlayer(run, {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--seed", "5",
                                                 "--size", "1024x768"},
                                           nullptr, {{"ALSOFT_DRIVERS", "null"}, {"XDG_CACHE_HOME", cache}},
                                           std::chrono::seconds(300));
        ASSERT_EQ(result.status, 0) << result.err;
        after[launch] = FilesUnder(cache);
        programs[launch] = ProgramBinariesUnder(cache);
    }
    ASSERT_FALSE(after[0].empty()) << "the first launch left no compiled shaders under " << cache;
    for (const std::string& file : after[0])
        EXPECT_EQ(file.rfind(cache + "/QuarnPlayer/", 0), 0u) << file << " is outside the player's own cache folder";
    // The driver may store a second form of a shader the first time it loads one from the cache;
    // after that, a launch doing the same finds everything.
    EXPECT_EQ(after[2], after[1]);
    EXPECT_FALSE(programs[0].empty()) << "the first launch kept no program binaries";
    EXPECT_EQ(programs[2], programs[1]) << "a launch compiled programs it had kept";
}
} // namespace
