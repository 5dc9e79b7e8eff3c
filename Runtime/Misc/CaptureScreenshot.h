#pragma once
// Screenshots of the next presented frame. A request only records the path; the GL
// surface captures when it presents. Main thread only.
#include <string>

// The file lands in the documents folder; a newer request replaces a pending one.
void RequestScreenshot(const std::string& fileName);
// True when the next presentation captures (a script's request or a drawn frame's).
bool IsScreenshotRequested();
std::string GetRequestedScreenshotPath();
// Reads the render manager's capture rectangle (the whole surface without a render manager),
// clipped to the surface, back from the frame and writes it as a 24-bit PNG, atomically; the
// request is dropped either way.
void CaptureScreenshotIfRequested();

// Pictures of whole frames for replays: a request waits for the next frame the player draws
// (MarkFrameDrawn after a frame ran the loop) and is written when that frame is presented, at the
// drawable's size, to `path` as given. Several requests may wait on the same frame.
void RequestFrameScreenshot(const std::string& path);
void MarkFrameDrawn();
// True while a drawn frame waits to be captured at its presentation.
bool IsFrameScreenshotDue();
// True while a replay's picture waits for its frame or for that frame's presentation.
bool IsFrameScreenshotPending();
