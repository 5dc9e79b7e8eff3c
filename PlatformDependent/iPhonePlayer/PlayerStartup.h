#pragma once
// Start-up helpers beyond the shell's entry points (PlayerEntryPoints.h).

// Screen-manager orientation settings from the player settings' values: the allowed-orientation mask
// of the four autorotation flags (portrait, upside down, landscape right, landscape left) and the
// target orientation of "defaultScreenOrientation".
int AllowedOrientationMaskFromSettings(const bool autorotationAllowed[4]);
int TargetOrientationFromSettings(int defaultScreenOrientation);

// Ends the process at once with the status, output flushed, after PlayerShutdown: no thread of the
// script runtime can hold it.
[[noreturn]] void EndPlayerProcess(int status);
