#pragma once
// Releases asked for by managed finalizers. The finalizer thread may not touch engine state that
// the main thread uses without locks, so it only enqueues; the main thread drains once per frame.
typedef void (*MainThreadReleaseFunction)(void* record);

// Any thread.
void EnqueueMainThreadRelease(MainThreadReleaseFunction function, void* record);
// Main thread, once per frame (the player loop calls it after the end-of-frame calls).
void DrainScriptFinalizerQueue();
// Number of releases waiting (for tests).
size_t GetPendingScriptFinalizerReleases();
