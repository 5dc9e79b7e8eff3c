// The game shell's settings, stored lists, stars, scores, next table, information pages, server
// texts and requests, and process runner.
#include "Tests/Support/GameScriptRuntime.h"

// Each entry names GameShellTable as suite and table class, and each method name matches its test
// name.
GAME_SCRIPT_TABLE(GameShellTable, StoredLists, "GameShellTable", "StoredLists");
GAME_SCRIPT_TABLE(GameShellTable, Settings, "GameShellTable", "Settings");
GAME_SCRIPT_TABLE(GameShellTable, ScoreBadge, "GameShellTable", "ScoreBadge");
GAME_SCRIPT_TABLE(GameShellTable, InfoFitsItsBox, "GameShellTable", "InfoFitsItsBox");
GAME_SCRIPT_TABLE(GameShellTable, RestoredSharedSelection, "GameShellTable", "RestoredSharedSelection");
GAME_SCRIPT_TABLE(GameShellTable, UnlistableFolder, "GameShellTable", "UnlistableFolder");
GAME_SCRIPT_TABLE(GameShellTable, StarsAndRatings, "GameShellTable", "StarsAndRatings");
// Milestones and MilestonesInPlay are separate methods of the same table.
GAME_SCRIPT_TABLE(GameShellTable, Milestones, "GameShellTable", "Milestones");
GAME_SCRIPT_TABLE(GameShellTable, MilestonesInPlay, "GameShellTable", "MilestonesInPlay");
// Covers the next table and its submission under one method name.
GAME_SCRIPT_TABLE(GameShellTable, NextTableAndSubmission, "GameShellTable", "NextTableAndSubmission");
GAME_SCRIPT_TABLE(GameShellTable, InfoPages, "GameShellTable", "InfoPages");
GAME_SCRIPT_TABLE(GameShellTable, ServerTexts, "GameShellTable", "ServerTexts");
GAME_SCRIPT_TABLE(GameShellTable, ServerRequests, "GameShellTable", "ServerRequests");
// Processes is the last method of the shell table here; it covers the process runner named in the
// header line.
GAME_SCRIPT_TABLE(GameShellTable, Processes, "GameShellTable", "Processes");
