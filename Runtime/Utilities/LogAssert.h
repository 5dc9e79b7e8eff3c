#pragma once
// The engine's one log function and its console output.
#include <cstdint>
#include <cstdarg>
#include <cstddef>
#include <string>

enum LogType
{
    LogType_Error = 0,
    LogType_Assert = 1,
    LogType_Warning = 2,
    LogType_Log = 3,
    LogType_Exception = 4,
};

// Mode bits passed with every message; they select the LogType and nothing else.
enum LogMode : uint32_t
{
    kLogModeError = 0x1,
    kLogModeAssert = 0x2,
    kLogModeLog = 0x4,
    kLogModeGpuProgramError = 0x11,
    // Carries the error bit 0x40: a script assembly that failed to load is reported as an error.
    kLogModeAssemblyLoadFailed = 0x44,
    kLogModeWarning = 0x200,
    kLogModeScriptClassError = 0x804,
    kLogModeFatal = 0x8011,
    kLogModeManagedException = 0x20104,
    kLogModeScriptLog = 0x4400,
    kLogModeScriptWarning = 0x4200,
    kLogModeScriptError = 0x4100,
};

typedef void (*LogCallback)(const std::string& message, const std::string& stackTrace, LogType type);
typedef void (*LogScriptStackHook)(std::string& message, std::string& stackTrace, std::string& file, int& line);

LogType LogTypeFromMode(uint32_t mode);

void LogMessage(const char* message, int errorNumber, const char* file, int line, uint32_t mode,
                int contextInstanceID = 0, int identifier = 0);
void LogMessageString(const std::string& message, int errorNumber, const char* file, int line, uint32_t mode,
                      int contextInstanceID = 0, int identifier = 0);
// consoleStackTrace == nullptr means "none": the console line may then take the single-line form.
// A call made while another is being written on the same thread (e.g. from the callback) is dropped.
void WriteLogMessage(const char* message, const std::string& callbackStackTrace, const std::string* consoleStackTrace,
                     int errorNumber, const char* file, int line, uint32_t mode, int contextInstanceID,
                     int identifier);

// The callback runs on the main thread only, unless anyThread is set. nullptr removes it.
void SetLogCallback(LogCallback callback, bool anyThread);
void SetLogScriptStackHook(LogScriptStackHook hook);

// Plain console text: no suffix, flushed after every write.
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleVPrintf(const char* format, va_list args);
// Plain console bytes, written whole (no format buffer, embedded zero bytes kept) and flushed.
void ConsoleWrite(const char* data, size_t size);

// The console drops text until the player settings exist; the engine tells it once they do.
// Dropped text is echoed to standard error so a failed start is never silent.
// Once text has gone to the console its stream stays chosen for the rest of the run.
void SetConsoleOutputAvailable(bool available);
bool IsConsoleOutputAvailable();

// The platform's plain line output (life-cycle lines such as "-> applicationDidFinishLaunching()"):
// written to standard error whether or not the console is available; a missing final newline is added.
void PlatformLinePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace LogDetail
{
// "Runtime/Misc/Player.cpp" -> "Runtime/Misc/Player": source paths are reported without extension.
// Computed once per distinct path pointer, so later calls with the same pointer do not allocate:
// pass string literals (or texts that live as long as the program), never a temporary buffer.
const char* SourcePathWithoutExtension(const char* path);

// The same, done by the compiler for a literal path (see QUARN_LOG_SOURCE).
template <size_t N>
struct SourcePathLiteral
{
    char text[N] {};
    consteval SourcePathLiteral(const char (&path)[N])
    {
        size_t end = N - 1;
        size_t dot = end;
        for (size_t i = 0; i < N - 1; ++i)
        {
            if (path[i] == '/')
                dot = end;
            else if (path[i] == '.')
                dot = i;
        }
        for (size_t i = 0; i < dot; ++i)
            text[i] = path[i];
    }
};

template <SourcePathLiteral Path>
struct SourcePathConstant
{
    static constexpr const char* value = Path.text;
};

// Lets tests start from "no console stream chosen yet".
void ResetConsoleForTesting();
}

#define QUARN_LOG_SOURCE (::LogDetail::SourcePathConstant<::LogDetail::SourcePathLiteral(__FILE__)>::value)

#define ErrorString(msg) LogMessageString((msg), 0, QUARN_LOG_SOURCE, __LINE__, kLogModeError)
#define ErrorStringObject(msg, instanceID) LogMessageString((msg), 0, QUARN_LOG_SOURCE, __LINE__, kLogModeError, (instanceID))
#define WarningString(msg) LogMessageString((msg), 0, QUARN_LOG_SOURCE, __LINE__, kLogModeWarning)
#define WarningStringObject(msg, instanceID) LogMessageString((msg), 0, QUARN_LOG_SOURCE, __LINE__, kLogModeWarning, (instanceID))
#define LogString(msg) LogMessageString((msg), 0, QUARN_LOG_SOURCE, __LINE__, kLogModeLog)
#define FatalErrorString(msg) LogMessageString((msg), 0, QUARN_LOG_SOURCE, __LINE__, kLogModeFatal)
#define AssertString(msg) LogMessageString((msg), 0, QUARN_LOG_SOURCE, __LINE__, kLogModeAssert)
// A failed internal consistency test: logged as an error, execution continues.
#define QUARN_ASSERT(cond) do { if (!(cond)) ErrorString("Assertion failed: " #cond); } while (0)
