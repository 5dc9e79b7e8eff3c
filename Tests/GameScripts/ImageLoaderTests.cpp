// The image loader offline: cache numbering, selections, list lines and outcome flags.
#include "Tests/Support/GameScriptRuntime.h"

GAME_SCRIPT_TABLE(ImageLoaderTable, Offline, "ImageLoaderTable", "Offline");
GAME_SCRIPT_TABLE(ImageLoaderTable, Names, "ImageLoaderTable", "Names");
GAME_SCRIPT_TABLE(ImageLoaderTable, UnusableCache, "ImageLoaderTable", "UnusableCache");
