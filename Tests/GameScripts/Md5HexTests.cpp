// The request signature digest.
#include "Tests/Support/GameScriptRuntime.h"

GAME_SCRIPT_TABLE(Md5HexTable, Digests, "Md5HexTable", "Digests");
