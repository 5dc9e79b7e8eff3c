#pragma once
// What a fuzz target needs before its first input: this thread as the main thread, the engine's
// classes registered and the recording device in place of a GL one, so upload paths run without GL.
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Threads/Thread.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace TestSupport
{
// Starts the engine for fuzzing on the first call; later calls do nothing.
inline void StartEngineForFuzzing()
{
    static const bool started = [] {
        RecordMainThread();
        InitializeEngineClasses();
        SetGfxDevice(new RecordingGfxDevice);
        return true;
    }();
    (void)started;
}
} // namespace TestSupport
