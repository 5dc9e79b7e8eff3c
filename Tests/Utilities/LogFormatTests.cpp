/*
 * Tests how log modes map to log types and how WriteLogMessage and LogMessage format console
 * lines, sending them to standard output or, while console output is not yet available, to
 * standard error. A recording callback installed with SetLogCallback stores each call in gRecords
 * along with the thread it ran on, and gCallbackAction lets a test run code from inside the
 * callback, to show that logging from within the callback is dropped while other threads still
 * log. The LogOutput fixture resets the console and makes output available before each test, and
 * removes the callback afterwards so no test inherits another's.
 */
#include <gtest/gtest.h>
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

TEST(LogTypeFromMode, ClassifiesModesInPriorityOrder)
{
    struct Case { uint32_t mode; LogType type; };
    // The table shows which type wins when bits combine: 0x3 holds the bits that alone give Error
    // and Assert and yields Error, 0x804 holds the bit 0x4 that alone gives Log yet yields Error,
    // and 0x0 with no bits falls back to Log.
    const Case cases[] = {
        {0x1, LogType_Error}, {0x2, LogType_Assert}, {0x4, LogType_Log}, {0x11, LogType_Error},
        {0x200, LogType_Warning}, {0x804, LogType_Error}, {0x8011, LogType_Error},
        {0x20104, LogType_Exception}, {0x4400, LogType_Log}, {0x4200, LogType_Warning}, {0x4100, LogType_Error},
        // A failed script assembly load carries the error bit 0x40: it is an error, not a notice.
        {0x44, LogType_Error},
        {0x3, LogType_Error}, {0x80, LogType_Warning}, {0x0, LogType_Log},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogTypeFromMode(c.mode), c.type) << std::hex << c.mode;
}

namespace
{
struct CallbackRecord
{
    std::string message;
    std::string stackTrace;
    LogType type;
    bool onMainThread;
};

// Filled from whichever thread calls the callback; every test reads it only after that thread has
// finished logging.
std::vector<CallbackRecord> gRecords;
std::atomic<int> gCallbackCalls {0};
// A plain function pointer, so the lambdas assigned to it cannot capture and must reach state
// through globals or statics.
void (*gCallbackAction)() = nullptr;

void RecordingCallback(const std::string& message, const std::string& stackTrace, LogType type)
{
    ++gCallbackCalls;
    gRecords.push_back({message, stackTrace, type, IsMainThread()});
    if (gCallbackAction)
        gCallbackAction();
}

// Console available, callback recording; stdout captured per test.
class LogOutput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Makes the thread running the test count as the main thread for IsMainThread.
        RecordMainThread();
        LogDetail::ResetConsoleForTesting();
        SetConsoleOutputAvailable(true);
        gRecords.clear();
        gCallbackCalls = 0;
        gCallbackAction = nullptr;
    }
    void TearDown() override
    {
        // Removes the recording callback so that later tests log without it.
        SetLogCallback(nullptr, false);
        gCallbackAction = nullptr;
        LogDetail::ResetConsoleForTesting();
    }
};
}

TEST_F(LogOutput, ConsoleLinesTakeTheFourFormats)
{
    const std::string emptyTrace;
    const std::string trace = "at Foo.Bar ()";
    struct Case
    {
        const char* message;
        const std::string* consoleTrace;
        int errorNumber;
        int line;
        const char* expected;
    };
    const Case cases[] = {
        {"Boom", nullptr, 0, 12, "Boom (Filename: Runtime/Misc/Player Line: 12)\n"},
        {"Boom", nullptr, -7, 12, "Boom (Error: -7 Filename: Runtime/Misc/Player Line: 12)\n"},
        {"Two\nlines", nullptr, 0, 3, "Two\nlines \n(Filename: Runtime/Misc/Player Line: 3)\n\n"},
        {"Two\nlines", nullptr, 42, 3, "Two\nlines \n(Error: 42 Filename: Runtime/Misc/Player Line: 3)\n\n"},
        // A present but empty stack trace still adds the newline, so the multi-line form is taken.
        {"Boom", &emptyTrace, 0, 5, "Boom\n \n(Filename: Runtime/Misc/Player Line: 5)\n\n"},
        {"Boom", &trace, 0, -1, "Boom\nat Foo.Bar () \n(Filename: Runtime/Misc/Player Line: -1)\n\n"},
        {"Boom", &trace, 2147483647, -2147483647 - 1,
         "Boom\nat Foo.Bar () \n(Error: 2147483647 Filename: Runtime/Misc/Player Line: -2147483648)\n\n"},
    };
    for (const Case& c : cases)
    {
        ::testing::internal::CaptureStdout();
        // The second argument is the trace given to the callback and the third is the trace
        // printed to the console; only the console trace varies here.
        WriteLogMessage(c.message, "", c.consoleTrace, c.errorNumber, "Runtime/Misc/Player", c.line, kLogModeError, 0, 0);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.expected) << c.message << " " << c.errorNumber;
    }
}

TEST_F(LogOutput, LogMessageAlwaysTakesTheMultiLineForm)
{
    ::testing::internal::CaptureStdout();
    LogMessage("Single", 0, "Runtime/Misc/Player", 7, kLogModeLog);
    // The output matches the empty-trace form, with the newline, the space and the trailing blank
    // line, even though the message has one line.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Single\n \n(Filename: Runtime/Misc/Player Line: 7)\n\n");
}

TEST_F(LogOutput, CallbackGetsMessageTraceAndType)
{
    SetLogCallback(RecordingCallback, false);
    ::testing::internal::CaptureStdout();
    // The trace passed as the second argument reaches the callback even though no console trace is
    // given.
    WriteLogMessage("Exception!", "trace for scripts", nullptr, 0, "Assets/Foo", 9, kLogModeManagedException, 0, 0);
    LogMessage("Careful", 0, "Runtime/Misc/Player", 1, kLogModeWarning);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(gRecords.size(), 2u);
    EXPECT_EQ(gRecords[0].message, "Exception!");
    EXPECT_EQ(gRecords[0].stackTrace, "trace for scripts");
    EXPECT_EQ(gRecords[0].type, LogType_Exception);
    // A message from LogMessage reaches the callback with an empty trace.
    EXPECT_EQ(gRecords[1].stackTrace, "");
    EXPECT_EQ(gRecords[1].type, LogType_Warning);
}

TEST_F(LogOutput, LogFromInsideTheCallbackIsDroppedWhole)
{
    SetLogCallback(RecordingCallback, false);
    // The callback logs again from inside itself; that inner message must be neither printed nor
    // passed to the callback.
    gCallbackAction = [] { LogMessage("inner", 0, "Runtime/Misc/Player", 2, kLogModeError); };
    ::testing::internal::CaptureStdout();
    LogMessage("outer", 0, "Runtime/Misc/Player", 1, kLogModeError);
    std::string out = ::testing::internal::GetCapturedStdout();
    // Only one call: the inner LogMessage never reached the callback.
    EXPECT_EQ(gCallbackCalls.load(), 1);
    EXPECT_EQ(out, "outer\n \n(Filename: Runtime/Misc/Player Line: 1)\n\n");

    // The flag is cleared afterwards: the next call on this thread is written again.
    gCallbackAction = nullptr;
    ::testing::internal::CaptureStdout();
    LogMessage("again", 0, "Runtime/Misc/Player", 3, kLogModeError);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("again"), std::string::npos);
    EXPECT_EQ(gCallbackCalls.load(), 2);
}

namespace
{
std::atomic<bool> gWorkerLogged {false};

void* LogFromWorker(void*)
{
    LogMessage("from worker", 0, "Runtime/Misc/Worker", 4, kLogModeError);
    gWorkerLogged = true;
    return nullptr;
}
}

TEST_F(LogOutput, AnotherThreadLogsNormallyWhileTheCallbackRuns)
{
    // While the main thread is inside the callback, a worker's message is still written; it does not
    // reach the callback, which was installed for the main thread only.
    SetLogCallback(RecordingCallback, false);
    gWorkerLogged = false;
    // Static so the capture-less lambda can use it; HasHandle keeps the worker from being started
    // a second time if the callback runs again.
    static Thread worker;
    gCallbackAction = [] {
        if (worker.HasHandle())
            return;
        // The worker logs and is waited for while the main thread is still inside its callback.
        worker.Run(LogFromWorker, nullptr);
        worker.WaitForExit(false);
    };
    ::testing::internal::CaptureStdout();
    LogMessage("main", 0, "Runtime/Misc/Player", 1, kLogModeError);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(gWorkerLogged);
    // The worker's line was printed in full while the callback was running on the main thread.
    EXPECT_NE(out.find("from worker\n \n(Filename: Runtime/Misc/Worker Line: 4)\n\n"), std::string::npos) << out;
    ASSERT_EQ(gRecords.size(), 1u);
    EXPECT_EQ(gRecords[0].message, "main");
}

TEST_F(LogOutput, WorkerReachesTheCallbackOnlyWhenInstalledForAnyThread)
{
    for (bool anyThread : {false, true})
    {
        gRecords.clear();
        // With anyThread false the callback is installed for the main thread only, so the worker's
        // message is printed but not recorded.
        SetLogCallback(RecordingCallback, anyThread);
        Thread worker;
        ::testing::internal::CaptureStdout();
        worker.Run(LogFromWorker, nullptr);
        worker.WaitForExit(false);
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("from worker"), std::string::npos);
        // Lists each record with its thread flag; it is shown only when the size check fails.
        std::string seen;
        for (const CallbackRecord& r : gRecords)
            seen += r.message + "|" + std::to_string(r.onMainThread) + "\n";
        ASSERT_EQ(gRecords.size(), anyThread ? 1u : 0u) << anyThread << "\n" << seen << out;
        if (anyThread)
        {
            // The record came from the worker, not from the test's thread.
            EXPECT_FALSE(gRecords[0].onMainThread);
        }
    }
}

TEST_F(LogOutput, TextBeforeTheSettingsExistGoesOnlyToStandardErrorAndTheCallback)
{
    // After this reset console output is not available, and SetUp's availability no longer
    // applies.
    LogDetail::ResetConsoleForTesting();
    SetLogCallback(RecordingCallback, false);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    LogMessage("early", 0, "Runtime/Misc/Player", 1, kLogModeError);
    ConsolePrintf("plain %d\n", 5);
    std::string err = ::testing::internal::GetCapturedStderr();
    std::string out = ::testing::internal::GetCapturedStdout();
    // Nothing reached standard output: the formatted log line and the plain ConsolePrintf text
    // both went to standard error, in call order.
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "early\n \n(Filename: Runtime/Misc/Player Line: 1)\n\nplain 5\n");
    // The callback still received the early message.
    EXPECT_EQ(gRecords.size(), 1u);

    // Once available, the console stream is standard output and stays chosen.
    SetConsoleOutputAvailable(true);
    ::testing::internal::CaptureStdout();
    ConsolePrintf("now %s", "visible");
    SetConsoleOutputAvailable(false);
    // Turning availability off again does not move the stream back, so this text still reaches
    // standard output.
    ConsolePrintf(" still");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "now visible still");
}

TEST_F(LogOutput, PlatformLinesGoToStandardErrorWithOneNewline)
{
    LogDetail::ResetConsoleForTesting();
    ::testing::internal::CaptureStderr();
    PlatformLinePrintf("-> applicationDidResignActive()");
    // A newline is added only when the text lacks one, so both lines end with exactly one.
    PlatformLinePrintf("-> registered mono modules %d\n", 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "-> applicationDidResignActive()\n-> registered mono modules 0\n");
}

TEST(LogSource, PathsAreReportedWithoutExtension)
{
    // QUARN_LOG_SOURCE yields this file's own path with the extension removed.
    EXPECT_STREQ(QUARN_LOG_SOURCE, "Tests/Utilities/LogFormatTests");
    struct Case { const char* path; const char* expected; };
    // Only the last extension of the last path component is removed: Player.mm.cpp keeps .mm, and
    // the dot in Misc.d is left alone.
    const Case cases[] = {
        {"Runtime/Misc/Player.cpp", "Runtime/Misc/Player"},
        {"Runtime/Misc/Player.mm.cpp", "Runtime/Misc/Player.mm"},
        {"Runtime/Misc.d/Player", "Runtime/Misc.d/Player"},
        {"Player", "Player"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(LogDetail::SourcePathWithoutExtension(c.path), c.expected) << c.path;
    constexpr LogDetail::SourcePathLiteral literal("Runtime/Misc.d/Player.h");
    // The literal is built at compile time: in Runtime/Misc.d/Player.h the last r of Player is at
    // index 20, and the dot at 21 has become the terminator.
    static_assert(literal.text[20] == 'r' && literal.text[21] == '\0');
}

TEST(LogSource, SamePathPointerGivesTheSameCachedText)
{
    static const char path[] = "Runtime/Graphics/Transform.cpp";
    const char* first = LogDetail::SourcePathWithoutExtension(path);
    // The same input pointer gives back the identical result pointer, not just equal text.
    EXPECT_EQ(LogDetail::SourcePathWithoutExtension(path), first);
    EXPECT_STREQ(first, "Runtime/Graphics/Transform");
}
