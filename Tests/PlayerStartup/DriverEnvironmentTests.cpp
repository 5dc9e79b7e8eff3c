// The driver's shader cache goes under the player's cache folder unless the user chose a folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "PlatformDependent/iPhonePlayer/DriverEnvironment.h"

namespace
{
// Reads an environment variable, returning nullopt when it is unset so that unset and empty stay
// distinct.
std::optional<std::string> Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Sets the variable, or unsets it for nullopt. It is used both to stage each case and to put back
// the process's own values.
void Restore(const char* name, const std::optional<std::string>& value)
{
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}
} // namespace

TEST(DriverEnvironment, TheShaderCacheGoesToThePlayersFolderOnlyWhenTheUserNamedNone)
{
    struct Case
    {
        const char* shaderDir;   // the user's settings before the player starts (null: unset)
        const char* glslDir;
        const char* folder;      // the player's cache folder
        const char* expectShaderDir;
    };
    // Each case gives the user's two variables and the player's folder. With nothing set, the
    // shader dir becomes the folder. A user's own shader dir is kept. A user's GLSL dir alone
    // leaves the shader dir unset. An empty folder sets nothing.
    const Case cases[] = {
        {nullptr, nullptr, "/cache/QuarnPlayer", "/cache/QuarnPlayer"},
        {"/mine", nullptr, "/cache/QuarnPlayer", "/mine"},
        // The older name alone is still the user's choice: the newer one would override it.
        {nullptr, "/old", "/cache/QuarnPlayer", nullptr},
        {nullptr, nullptr, "", nullptr},
    };
    // Saves the process's real values so that the test leaves the environment as it found it.
    const std::optional<std::string> shaderBefore = Variable("MESA_SHADER_CACHE_DIR"), glslBefore = Variable("MESA_GLSL_CACHE_DIR");
    for (const Case& c : cases)
    {
        Restore("MESA_SHADER_CACHE_DIR", c.shaderDir ? std::optional<std::string>(c.shaderDir) : std::nullopt);
        Restore("MESA_GLSL_CACHE_DIR", c.glslDir ? std::optional<std::string>(c.glslDir) : std::nullopt);
        SetDriverShaderCacheFolder(c.folder);
        EXPECT_EQ(Variable("MESA_SHADER_CACHE_DIR"), c.expectShaderDir ? std::optional<std::string>(c.expectShaderDir) : std::nullopt)
            << "folder \"" << c.folder << "\"";
        // The GLSL variable is never written in any case, only read back.
        EXPECT_EQ(Variable("MESA_GLSL_CACHE_DIR"), c.glslDir ? std::optional<std::string>(c.glslDir) : std::nullopt);
    }
    Restore("MESA_SHADER_CACHE_DIR", shaderBefore);
    Restore("MESA_GLSL_CACHE_DIR", glslBefore);
}

TEST(DriverEnvironment, PacedFramesAreDrawnOnOneThreadUnlessTheUserChoseACount)
{
    struct Case
    {
        const char* before;   // the user's thread count (null: unset)
        bool paced;
        const char* expect;
    };
    // Pacing sets "0" only when the user gave no count. Unpaced drawing leaves an unset variable
    // unset, and a user's "4" is kept either way.
    const Case cases[] = {
        {nullptr, true, "0"},
        {nullptr, false, nullptr},
        {"4", true, "4"},
        {"4", false, "4"},
    };
    const std::optional<std::string> before = Variable("LP_NUM_THREADS");
    for (const Case& c : cases)
    {
        Restore("LP_NUM_THREADS", c.before ? std::optional<std::string>(c.before) : std::nullopt);
        SetDriverDrawingThreads(c.paced);
        EXPECT_EQ(Variable("LP_NUM_THREADS"), c.expect ? std::optional<std::string>(c.expect) : std::nullopt)
            << (c.paced ? "paced" : "unpaced") << ", user's count " << (c.before ? c.before : "unset");
    }
    // Puts back the thread count the process started with.
    Restore("LP_NUM_THREADS", before);
}
