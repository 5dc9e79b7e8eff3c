/*
 * Routes engine messages to an optional script stack hook, an optional callback and a console
 * line, and also provides plain console and platform printing. LogMessage lets the hook rewrite
 * the message, file, line and stack trace, then hands everything to WriteLogMessage.
 * WriteLogMessage maps the mode bits to a LogType, calls the callback and writes one formatted
 * console line per message. Console text goes to stderr until output is declared available; after
 * that the first write latches stdout into an atomic for the rest of the run. The settings live in
 * atomics, so setters and loggers on different threads share no lock.
 */
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadLocalValue.h"
#include <atomic>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace
{
// Consulted for the stream choice only while gConsoleStream is still null, so clearing it after
// stdout has been latched changes nothing but IsConsoleOutputAvailable.
std::atomic<bool> gConsoleAvailable {false};
std::atomic<FILE*> gConsoleStream {nullptr};
std::atomic<LogCallback> gLogCallback {nullptr};
std::atomic<bool> gLogCallbackAnyThread {false};
std::atomic<LogScriptStackHook> gScriptStackHook {nullptr};

// Never destroyed: messages logged from static destructors at exit must still find a valid key.
ThreadSpecificValue& ReentrancyFlag()
{
    static ThreadSpecificValue* flag = new ThreadSpecificValue();
    return *flag;
}

// Created with the program, like the flag above, so the first log call is not the one paying for it.
struct LoggerStaticInit
{
    LoggerStaticInit() { ReentrancyFlag(); }
} gLoggerStaticInit;

// The stream once chosen, or null while text is to be dropped.
FILE* ConsoleStream()
{
    // Fast path once a stream is latched: no further check of availability.
    FILE* stream = gConsoleStream.load(std::memory_order_acquire);
    if (stream)
        return stream;
    if (!gConsoleAvailable.load(std::memory_order_acquire))
        return nullptr;
    FILE* expected = nullptr;
    // Only the first caller to find the stream null installs stdout; a caller that loses the race
    // gets the winner through the reload.
    gConsoleStream.compare_exchange_strong(expected, stdout, std::memory_order_acq_rel);
    return gConsoleStream.load(std::memory_order_acquire);
}

void ConsoleOutput(const char* format, va_list args)
{
    FILE* stream = ConsoleStream();
    // Without a latched stream the text goes to stderr and nothing is latched, so a later write
    // can still pick stdout.
    FILE* out = stream ? stream : stderr;
    vfprintf(out, format, args);
    fflush(out);
}

// The attribute lets the compiler check the format literals in WriteLogMessage against their
// arguments.
void ConsoleOutputF(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleOutputF(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsoleOutput(format, args);
    va_end(args);
}
}

// Tested from most to least severe, so the first match wins. kLogModeManagedException (0x20104) is
// an Exception even though it also holds 0x100. kLogModeScriptError (0x4100) is an Error through
// 0x100. kLogModeWarning (0x200) fails the error and assert tests and is a Warning.
// kLogModeScriptLog (0x4400) matches none and is a Log.
LogType LogTypeFromMode(uint32_t mode)
{
    if (mode & 0x20000) return LogType_Exception;
    if (mode & 0x2951) return LogType_Error;
    if (mode & 0x2) return LogType_Assert;
    if (mode & 0x1280) return LogType_Warning;
    return LogType_Log;
}

void LogMessage(const char* message, int errorNumber, const char* file, int line, uint32_t mode, int contextInstanceID, int identifier)
{
    // Stay empty when no hook is installed, so neither output gets a trace.
    std::string callbackStackTrace;
    std::string consoleStackTrace;
    LogScriptStackHook hook = gScriptStackHook.load(std::memory_order_acquire);
    if (hook)
    {
        // Copies that the hook may rewrite; a null message or file becomes an empty string here.
        std::string text = message ? message : "";
        std::string hookFile = file ? file : "";
        hook(text, callbackStackTrace, hookFile, line);
        // Taken after the hook ran, so the callback and the console carry the same trace.
        consoleStackTrace = callbackStackTrace;
        // The c_str pointers stay valid because text and hookFile outlive this call.
        WriteLogMessage(text.c_str(), callbackStackTrace, &consoleStackTrace, errorNumber, hookFile.c_str(), line, mode,
                        contextInstanceID, identifier);
        return;
    }
    WriteLogMessage(message, callbackStackTrace, &consoleStackTrace, errorNumber, file, line, mode, contextInstanceID, identifier);
}

void LogMessageString(const std::string& message, int errorNumber, const char* file, int line, uint32_t mode, int contextInstanceID, int identifier)
{
    LogMessage(message.c_str(), errorNumber, file, line, mode, contextInstanceID, identifier);
}

// A non-null consoleStackTrace always appends '\n' and the trace, even when the trace is empty.
// That puts a newline in the text and selects the two-line form.
void WriteLogMessage(const char* message, const std::string& callbackStackTrace, const std::string* consoleStackTrace,
                     int errorNumber, const char* file, int line, uint32_t mode, int, int)
{
    ThreadSpecificValue& flag = ReentrancyFlag();
    // The flag is this thread's own value, non-null while a write is under way; other threads are
    // not held back by it.
    if (flag.Get() != nullptr)
        return;
    LogType type = LogTypeFromMode(mode);
    // Cleared on every way out, so a callback that throws does not silence this thread for good.
    struct FlagScope
    {
        ThreadSpecificValue& flag;
        explicit FlagScope(ThreadSpecificValue& f) : flag(f) { flag.Set(reinterpret_cast<void*>(1)); }
        ~FlagScope() { flag.Set(nullptr); }
    } scope(flag);

    // Null pointers become empty text, so the callback and the %s conversions always receive valid
    // strings.
    if (!message)
        message = "";
    if (!file)
        file = "";

    LogCallback callback = gLogCallback.load(std::memory_order_acquire);
    // The callback gets the bare message with the trace as a separate argument, not the console's
    // combined text.
    if (callback && (gLogCallbackAnyThread.load(std::memory_order_acquire) || IsMainThread()))
        callback(message, callbackStackTrace, type);

    std::string text = message;
    if (consoleStackTrace)
    {
        text += '\n';
        text += *consoleStackTrace;
    }
    bool multiLine = text.find('\n') != std::string::npos;
    // One formatted write per message, so lines from different threads do not interleave.
    if (errorNumber == 0)
        ConsoleOutputF(multiLine ? "%s \n(Filename: %s Line: %li)\n\n" : "%s (Filename: %s Line: %li)\n",
                       text.c_str(), file, static_cast<long>(line));
    else
        ConsoleOutputF(multiLine ? "%s \n(Error: %li Filename: %s Line: %li)\n\n" : "%s (Error: %li Filename: %s Line: %li)\n",
                       text.c_str(), static_cast<long>(errorNumber), file, static_cast<long>(line));
}

void SetLogCallback(LogCallback callback, bool anyThread)
{
    // anyThread is stored before the callback. A logger whose acquire load sees the new callback
    // therefore also sees its flag.
    gLogCallbackAnyThread.store(anyThread, std::memory_order_release);
    gLogCallback.store(callback, std::memory_order_release);
}

void SetLogScriptStackHook(LogScriptStackHook hook)
{
    gScriptStackHook.store(hook, std::memory_order_release);
}

void ConsoleVPrintf(const char* format, va_list args)
{
    ConsoleOutput(format, args);
}

void ConsolePrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsoleOutput(format, args);
    va_end(args);
}

void ConsoleWrite(const char* data, size_t size)
{
    FILE* stream = ConsoleStream();
    FILE* out = stream ? stream : stderr;
    fwrite(data, 1, size, out);
    fflush(out);
}

void SetConsoleOutputAvailable(bool available)
{
    gConsoleAvailable.store(available, std::memory_order_release);
}

bool IsConsoleOutputAvailable()
{
    return gConsoleAvailable.load(std::memory_order_acquire);
}

void PlatformLinePrintf(const char* format, ...)
{
    char buffer[4096];
    va_list args;
    va_start(args, format);
    // The text is truncated to 4095 characters; written counts the untruncated length, so the real
    // length is taken with strlen.
    int written = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (written < 0)
        return;
    size_t length = strlen(buffer);
    bool hasNewline = length > 0 && buffer[length - 1] == '\n';
    // Passing the buffer through "%s" keeps any '%' in the formatted text literal.
    fprintf(stderr, hasNewline ? "%s" : "%s\n", buffer);
    fflush(stderr);
}

const char* LogDetail::SourcePathWithoutExtension(const char* path)
{
    if (!path)
        return "";
    // Leaked like the reentrancy flag, so calls made during static destruction still find a live
    // lock and cache.
    static Mutex* lock = new Mutex();
    static auto* cache = new std::unordered_map<const char*, std::string>();
    Mutex::AutoLock guard(*lock);
    // Keyed by pointer, not text: two pointers to equal text get separate entries, and a reused
    // buffer returns the result computed for its first contents.
    auto found = cache->find(path);
    if (found != cache->end())
        return found->second.c_str();
    std::string stripped = path;
    size_t slash = stripped.rfind('/');
    size_t dot = stripped.rfind('.');
    // Only a dot after the last slash counts: "lib.v2/readme" is kept whole, and "a/b.c.d" becomes
    // "a/b.c".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        stripped.erase(dot);
    // The returned pointer stays valid because entries are never erased and unordered_map elements
    // keep their address across rehashing.
    return cache->emplace(path, std::move(stripped)).first->second.c_str();
}

void LogDetail::ResetConsoleForTesting()
{
    // Both are cleared, so the next write goes to stderr until availability is set again.
    gConsoleStream.store(nullptr, std::memory_order_release);
    gConsoleAvailable.store(false, std::memory_order_release);
}
