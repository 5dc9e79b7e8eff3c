// The ball: drain and hand-over, kinematic hold, hit and roll sounds.
#include "Tests/Support/GameScriptRuntime.h"

GAME_SCRIPT_TABLE(BallTable, Drain, "BallTable", "Drain");
GAME_SCRIPT_TABLE(BallTable, TwoBalls, "BallTable", "TwoBalls");
GAME_SCRIPT_TABLE(BallTable, FollowedBallDrains, "BallTable", "FollowedBallDrains");
GAME_SCRIPT_TABLE(BallTable, Kinematic, "BallTable", "Kinematic");
GAME_SCRIPT_TABLE(BallTable, Sounds, "BallTable", "Sounds");
