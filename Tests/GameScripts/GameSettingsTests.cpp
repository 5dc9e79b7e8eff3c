// The game's server settings: file, overrides, refusals, and the key kept out of the log.
#include "Tests/Support/GameScriptRuntime.h"

GAME_SCRIPT_TABLE(GameScriptFixture, GameSettings, "GameSettingsTable", "Settings");
