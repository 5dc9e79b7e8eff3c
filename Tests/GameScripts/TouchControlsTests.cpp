// The touch zones, the shake that nudges, the zone hints and the flippers' inputs.
#include "Tests/Support/GameScriptRuntime.h"

GAME_SCRIPT_TABLE(TouchControlsTable, Zones, "TouchControlsTable", "Zones");
GAME_SCRIPT_TABLE(TouchControlsTable, Fingers, "TouchControlsTable", "Fingers");
GAME_SCRIPT_TABLE(TouchControlsTable, Shake, "TouchControlsTable", "Shake");
GAME_SCRIPT_TABLE(TouchControlsTable, HintsAndFlippers, "TouchControlsTable", "HintsAndFlippers");
GAME_SCRIPT_TABLE(TouchControlsTable, ThroughInput, "TouchControlsTable", "ThroughInput");
GAME_SCRIPT_TABLE(TouchControlsTable, QuietFrames, "TouchControlsTable", "QuietFrames");
