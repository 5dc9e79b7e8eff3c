#pragma once
// Fuzz targets over the game's classes: the engine as StartEngineForFuzzing starts it, then the
// game-script runtime the C# tables run in (GameScriptRuntime.h), started once per process.
#include "Tests/Support/FuzzEngine.h"
#include "Tests/Support/GameScriptRuntime.h"

namespace TestSupport
{
inline GameScriptRuntime& StartGameScriptsForFuzzing()
{
    StartEngineForFuzzing();
    return GameScriptRuntime::Get();
}
} // namespace TestSupport
