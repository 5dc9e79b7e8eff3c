#pragma once
// Start-up helpers beyond the shell's entry points (PlayerEntryPoints.h).

// Screen-manager orientation settings from the player settings' values: the allowed-orientation mask
// of the four autorotation flags (portrait, upside down, landscape right, landscape left) and the
// target orientation of "defaultScreenOrientation".
int AllowedOrientationMaskFromSettings(const bool autorotationAllowed[4]);
int TargetOrientationFromSettings(int defaultScreenOrientation);

// Wires the engine parts that meet at start-up (level loading, level switch, engine life cycle,
// loading-thread script attachment). Idempotent; PlayerInitApplication calls it first.
void InstallPlayerSubsystemHooks();
