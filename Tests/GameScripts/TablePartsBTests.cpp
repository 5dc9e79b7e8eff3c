// The rest of the playfield: plunger, bumper and scorers, hit sounds, catchers, hole and lock, lift,
// spinner, ribbon, the table controller and skins.
#include "Tests/Support/GameScriptRuntime.h"

GAME_SCRIPT_TABLE(TablePartsBTable, Plunger, "TablePartsBTable", "Plunger");
GAME_SCRIPT_TABLE(TablePartsBTable, Bumper, "TablePartsBTable", "BumperPulse");
GAME_SCRIPT_TABLE(TablePartsBTable, TorqueKicker, "TablePartsBTable", "KickerWait");
GAME_SCRIPT_TABLE(TablePartsBTable, MovingBouncer, "TablePartsBTable", "BouncerSink");
GAME_SCRIPT_TABLE(TablePartsBTable, HitSounds, "TablePartsBTable", "HitSounds");
GAME_SCRIPT_TABLE(TablePartsBTable, Catchers, "TablePartsBTable", "Catchers");
GAME_SCRIPT_TABLE(TablePartsBTable, KickoutHole, "TablePartsBTable", "HoleHold");
GAME_SCRIPT_TABLE(TablePartsBTable, TimedBallLock, "TablePartsBTable", "BallLock");
GAME_SCRIPT_TABLE(TablePartsBTable, BallLift, "TablePartsBTable", "LiftCarry");
GAME_SCRIPT_TABLE(TablePartsBTable, Spinner, "TablePartsBTable", "SpinnerGate");
GAME_SCRIPT_TABLE(TablePartsBTable, TrailRibbon, "TablePartsBTable", "Ribbon");
GAME_SCRIPT_TABLE(TablePartsBTable, TableController, "TablePartsBTable", "TableNudge");
GAME_SCRIPT_TABLE(TablePartsBTable, SkinMaterialSwitcher, "TablePartsBTable", "SkinSwitcher");
