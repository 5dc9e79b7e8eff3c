// The game's plug-ins keep layouts, installed data and cached images under the home folder. The
// runtime reads $HOME once, so this test binary points it at a fresh folder before anything starts,
// and no test ever writes into the real home of whoever runs it.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
struct TemporaryHome
{
    std::string path;

    TemporaryHome()
    {
        char pattern[] = "/tmp/quarn-game-home-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        path = pattern;
        setenv("HOME", path.c_str(), 1);
    }

    ~TemporaryHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

TemporaryHome home;
} // namespace
