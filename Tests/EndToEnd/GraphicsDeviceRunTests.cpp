// The player on its production graphics device: the ES 2.0 device is created on the headless
// context, and the built-in shaders of a bundle build and run on it without GLSL errors.
#include "Tests/EndToEnd/PlayerRun.h"

using namespace E2E;

TEST(PlayerGraphics, OpenGLES20DeviceRunsTheBundlesShaders)
{
    const std::string scratch = Scratch("gles20");
    const std::string data = MakeBundle(scratch + "/bundle");
    WriteFile(scratch + "/replay.txt", "1.0 quit\n");
    // The shaders compile as the frames first draw with them: under the fixed clock the run draws
    // its 30 frames before the quit, however slow a loaded machine is.
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt", "--fixed-clock"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string console = run.out + run.err;
    EXPECT_NE(console.find("Creating OpenGLES2.0 graphics device\n"), std::string::npos) << console;
    EXPECT_NE(console.find("Renderer: "), std::string::npos) << console;
    EXPECT_EQ(console.find("GLSL info log"), std::string::npos) << console;
    EXPECT_EQ(console.find("failed to compile"), std::string::npos) << console;
}
