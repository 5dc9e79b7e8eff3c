// Every host test runs with its user folders inside the build tree, so nothing reads or
// writes the real user's configuration.
#include "HostTestSupport.h"
#include <gtest/gtest.h>

namespace
{
struct UserFoldersInBuildTree : ::testing::Environment
{
    void SetUp() override
    {
        const std::string root = ScratchFolder("xdg");
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    }
};

const auto* gEnvironment = ::testing::AddGlobalTestEnvironment(new UserFoldersInBuildTree);
}
