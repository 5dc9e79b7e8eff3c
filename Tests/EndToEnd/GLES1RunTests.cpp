// The player on a forced OpenGL ES 1.1 context: the fixed-function device is created and the
// game runs its frames and quits like on ES 2.0.
#include "Tests/EndToEnd/PlayerRun.h"

using namespace E2E;

TEST(GLES1Run, ForcedES11ContextRunsTheFixedFunctionDevice)
{
    const std::string scratch = Scratch("gles1");
    const std::string data = MakeBundle(scratch + "/bundle");
    WriteFile(scratch + "/replay.txt", "1.0 quit\n");
    // Under the fixed clock the second before the quit is its 30 frames, however long a loaded
    // machine takes to draw them.
    const PlayerRun run =
        RunPlayer(scratch, {"--gles1", "--data", data, "--replay", scratch + "/replay.txt", "--fixed-clock"});

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(1u, Count(run.out, "Creating OpenGLES1.x graphics device\n")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("Version:  OpenGL ES-CM 1.1")) << run.out;
    const FrameStats stats = ParseFrameStats(run.err);
    ASSERT_TRUE(stats.found) << run.err;
    EXPECT_EQ(stats.run, 30) << run.err;
}
