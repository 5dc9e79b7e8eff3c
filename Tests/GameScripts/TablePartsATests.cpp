// The first playfield parts: slingshot, rotor, light targets, accelerator, loose pieces, grid tiles
// and the playfield picture's build.
#include "Tests/Support/GameScriptRuntime.h"

GAME_SCRIPT_TABLE(TablePartsATable, Slingshot, "TablePartsATable", "SlingshotKick");
GAME_SCRIPT_TABLE(TablePartsATable, TorqueRotor, "TablePartsATable", "RotorSwing");
GAME_SCRIPT_TABLE(TablePartsATable, LightTargets, "TablePartsATable", "Targets");
GAME_SCRIPT_TABLE(TablePartsATable, BallAccelerator, "TablePartsATable", "Accelerator");
GAME_SCRIPT_TABLE(TablePartsATable, ResettablePart, "TablePartsATable", "LoosePieces");
GAME_SCRIPT_TABLE(TablePartsATable, PartGroupSwitch, "TablePartsATable", "GridTiles");
GAME_SCRIPT_TABLE(TablePartsATable, PlayfieldTexture, "TablePartsATable", "PlayfieldBuild");
