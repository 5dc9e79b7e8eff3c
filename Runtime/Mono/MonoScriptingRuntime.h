#pragma once
// Start-up and shut-down of the embedded script runtime, and raising managed exceptions from
// native code.
#include <cstdarg>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoIncludes.h"

// Puts the runtime's settings (thread suspension, collector threads) into the process environment,
// once; a setting the user made is left as it is. StartScriptRuntime does it when nobody did before,
// but a process with threads of its own must call it before starting any: the environment is not
// safe to change while another thread reads it (a library loading on one reads it through getenv),
// and growing it frees the array such a reader may be walking.
void SetScriptRuntimeEnvironment();
// Prints "Mono path[i] = '...'" per folder, creates the root domain and registers every internal
// call. False when the runtime gives no domain: the caller reports it and ends the process.
bool StartScriptRuntime(const std::vector<std::string>& assemblyFolders, const std::string& configFolder);
void ShutdownScriptRuntime();
// Runs the class library console's static set-up (its standard streams and their encodings) now.
// It compiles and runs some 20 ms of class library code, which would otherwise fall to the engine
// assembly's initializer when it takes over the console; a caller with idle time ahead of that
// (the player, while the GL driver loads on its worker) spends it here instead.
void PrepareScriptConsole();
bool IsScriptRuntimeRunning();
MonoDomain* GetScriptRootDomain();

// The folders given at start-up; an assembly loaded from one of them is a platform assembly.
const std::vector<std::string>& GetPlatformAssemblyFolders();
bool IsPlatformAssembly(const char* path);
// The ':'-joined search path the runtime was given.
std::string JoinAssemblySearchPath(const std::vector<std::string>& folders);

// The engine assembly's image, set by the manager once it is loaded (null before).
void SetEngineImage(MonoImage* image);
MonoImage* GetEngineImage();

// None of these returns: the runtime unwinds to the nearest managed handler. Call them before
// any native object with a destructor is alive in the calling frame.
[[noreturn]] void RaiseNullExceptionObject();
[[noreturn]] void RaiseManagedExceptionV(const char* ns, const char* klass, const char* format, va_list args);
[[noreturn]] void RaiseSecurityException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseSystemException(const char* klass, const char* format, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void RaiseNullReferenceException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseIndexOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseQuarnException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The message a raise would carry (the 5120-byte buffer cuts longer text): for tests.
std::string FormatManagedExceptionMessage(const char* format, va_list args);
