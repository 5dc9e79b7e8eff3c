#pragma once
// What the executable contains that the script runtime cannot discover itself.

// Registers the ahead-of-time compiled script modules. The script runtime runs with
// the JIT, so there is nothing to register; the call is kept for its place in start-up.
void RegisterScriptModules();

// Native plug-in functions that scripts declare against "__Internal", in registration
// order. The runtime resolves them from the executable's exported symbols; the table
// also keeps the linker from dropping them.
struct NativePluginFunction
{
    const char* name;
    void* function;  // null while the plug-in that provides it is not built
};
const NativePluginFunction* GetNativePluginFunctions(int* outCount);

// Installs every subsystem the engine core calls, one registration function per subsystem, a
// do-nothing object for each one not built yet. PlayerInitApplication refuses to start while a
// connection is missing (see Runtime/Misc/SubsystemInterfaces/SubsystemConnection.h).
void RegisterPlayerSubsystems();
