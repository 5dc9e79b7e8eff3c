#pragma once
// The engine's own level steps (scene switch, waking loaded objects, unloading unused assets) as the
// player runs them.

// Installs them into the level-steps connection (LevelStepsInterface.h).
void RegisterEngineLevelSteps();
