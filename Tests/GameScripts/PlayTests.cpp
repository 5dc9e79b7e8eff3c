// The play scripts' speed cap, camera angles, grid cells, bumper push and trail ribbon mesh.
#include "Tests/Support/GameScriptRuntime.h"

GAME_SCRIPT_TABLE(PlayTable, SpeedCap, "PlayTable", "SpeedCap");
GAME_SCRIPT_TABLE(PlayTable, Cameras, "PlayTable", "Cameras");
GAME_SCRIPT_TABLE(PlayTable, GridCells, "PlayTable", "GridCells");
GAME_SCRIPT_TABLE(PlayTable, Ribbon, "PlayTable", "Ribbon");
