// Provisional implementation: the full logger (re-entrancy flag, callback, formats) replaces it.
#include "Runtime/Utilities/LogAssert.h"
#include <cstdio>
#include <cstring>

static bool gConsoleAvailable = false;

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
    std::string empty;
    WriteLogMessage(message, empty, &empty, errorNumber, file, line, mode, contextInstanceID, identifier);
}

void LogMessageString(const std::string& message, int errorNumber, const char* file, int line, uint32_t mode, int contextInstanceID, int identifier)
{
    LogMessage(message.c_str(), errorNumber, file, line, mode, contextInstanceID, identifier);
}

void WriteLogMessage(const char* message, const std::string&, const std::string* consoleStackTrace, int errorNumber, const char* file, int line, uint32_t, int, int)
{
    std::string text = message;
    if (consoleStackTrace) { text += "\n"; text += *consoleStackTrace; }
    bool multi = text.find('\n') != std::string::npos;
    if (errorNumber == 0)
        ConsolePrintf(multi ? "%s \n(Filename: %s Line: %li)\n\n" : "%s (Filename: %s Line: %li)\n", text.c_str(), file, (long)line);
    else
        ConsolePrintf(multi ? "%s \n(Error: %li Filename: %s Line: %li)\n\n" : "%s (Error: %li Filename: %s Line: %li)\n", text.c_str(), (long)errorNumber, file, (long)line);
}

void SetLogCallback(LogCallback, bool) {}
void SetLogScriptStackHook(LogScriptStackHook) {}

void ConsoleVPrintf(const char* format, va_list args)
{
    FILE* out = gConsoleAvailable ? stdout : stderr;
    vfprintf(out, format, args);
    fflush(out);
}

void ConsolePrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsoleVPrintf(format, args);
    va_end(args);
}

void SetConsoleOutputAvailable(bool available) { gConsoleAvailable = available; }
bool IsConsoleOutputAvailable() { return gConsoleAvailable; }

const char* LogDetail::SourcePathWithoutExtension(const char* path)
{
    // Provisional: the extension stays. The full logger strips it into a per-call-site cache.
    return path;
}
