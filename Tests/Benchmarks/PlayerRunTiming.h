#pragma once
// Wall time of whole runs of the player beside the benchmark binary, on the bundle ./play builds
// (its Data folder): headless, 1024 x 768, fixed clock, unpaced, offline. Frame costs come from the
// difference between two runs, so start-up and level loads drop out.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace BenchPlayer
{
inline std::filesystem::path BinaryFolder()
{
    return std::filesystem::canonical("/proc/self/exe").parent_path();
}

inline bool HaveBundle()
{
    const std::filesystem::path bin = BinaryFolder();
    return std::filesystem::exists(bin / "player") && std::filesystem::exists(bin / "Data/mainData");
}

// Wall seconds of one player run on `replay` (which ends with a quit line); negative when it failed.
inline double RunSeconds(const std::string& scratch, bool gles1, const std::string& replay)
{
    const std::filesystem::path bin = BinaryFolder();
    std::ofstream(scratch + "/replay.txt", std::ios::trunc) << replay;
    std::filesystem::remove_all(scratch + "/config");
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QUARN_GAME_SERVER QUARN_HEADLESS=1 ALSOFT_DRIVERS=null "
                                "HOME=" + scratch + " XDG_CONFIG_HOME=" + scratch + "/config XDG_DATA_HOME=" + scratch +
                                "/data XDG_CACHE_HOME=" + scratch + "/cache " + (bin / "player").string() +
                                (gles1 ? " --gles1" : "") + " --fixed-clock --size 1024x768 --data " +
                                (bin / "Data").string() + " --replay " + scratch + "/replay.txt >/dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace BenchPlayer
