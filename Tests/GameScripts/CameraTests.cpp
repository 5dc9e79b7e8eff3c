// The table cameras through the player's frames: fly-in, following, tilting, focus orbit, top view,
// panning.
#include "Tests/Support/GameScriptRuntime.h"

GAME_SCRIPT_TABLE(CameraTable, FlyIn, "CameraTable", "FlyIn");
GAME_SCRIPT_TABLE(CameraTable, Following, "CameraTable", "Following");
GAME_SCRIPT_TABLE(CameraTable, FocusOrbit, "CameraTable", "FocusOrbit");
GAME_SCRIPT_TABLE(CameraTable, MultiBallWideView, "CameraTable", "MultiBallWideView");
GAME_SCRIPT_TABLE(CameraTable, TopView, "CameraTable", "TopView");
GAME_SCRIPT_TABLE(CameraTable, Panning, "CameraTable", "Panning");
GAME_SCRIPT_TABLE(CameraTable, PitchGesture, "CameraTable", "PitchGesture");
