#pragma once
// The embedded runtime's side of the engine core's script-runtime connection.

// Installs it (see ScriptRuntimeInterface.h). The calls reach the runtime only while it runs.
void RegisterScriptRuntimeSubsystem();
