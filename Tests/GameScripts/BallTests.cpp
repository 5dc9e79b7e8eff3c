// The ball: drain and hand-over, kinematic hold, hit and roll sounds.
#include "Runtime/BaseClasses/Tags.h"
#include "Tests/Support/GameScriptRuntime.h"

namespace
{
// The fixture has only the built-in tags; the shipped tag manager has the ball's first.
void RunBallTable(const char* method)
{
    TestSupport::GameScriptRuntime& runtime = TestSupport::GameScriptRuntime::Get();
    if (TagManager::TagIndexFromName("Ball") == -1)
        TagManager::RegisterTag(kFirstUserTag, "Ball");
    const std::string rows = runtime.RunTable("BallTable", method);
    EXPECT_TRUE(rows.empty()) << rows;
}
} // namespace

TEST(BallTable, Drain) { RunBallTable("Drain"); }
TEST(BallTable, TwoBalls) { RunBallTable("TwoBalls"); }
TEST(BallTable, Kinematic) { RunBallTable("Kinematic"); }
TEST(BallTable, Sounds) { RunBallTable("Sounds"); }
