// Layout files: their bytes, damaged and interrupted files, plain names, folder listing, install.
#include "Tests/Support/GameScriptRuntime.h"

GAME_SCRIPT_TABLE(LayoutFileTable, Format, "LayoutFileTable", "Format");
GAME_SCRIPT_TABLE(LayoutFileTable, Damaged, "LayoutFileTable", "Damaged");
GAME_SCRIPT_TABLE(LayoutFileTable, KilledSave, "LayoutFileTable", "KilledSave");
GAME_SCRIPT_TABLE(LayoutFileTable, MoveOldFiles, "LayoutFileTable", "MoveOldFiles");
GAME_SCRIPT_TABLE(LayoutFileTable, PlainNames, "LayoutFileTable", "PlainNames");
GAME_SCRIPT_TABLE(LayoutFileTable, Listing, "LayoutFileTable", "Listing");
GAME_SCRIPT_TABLE(LayoutFileTable, Install, "LayoutFileTable", "Install");
