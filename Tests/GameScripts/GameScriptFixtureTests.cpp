// The fixture's own tables: the game's assemblies as the player loads them, and its frames.
#include "Tests/Support/GameScriptRuntime.h"

GAME_SCRIPT_TABLE(GameScriptFixture, ScriptAssembly, "GameAssemblyTable", "ScriptAssembly");
GAME_SCRIPT_TABLE(GameScriptFixture, Frames, "GameAssemblyTable", "Frames30");
