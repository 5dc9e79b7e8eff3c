#pragma once
// Screenshots of the next presented frame. A request only records the path; the GL
// surface captures when it presents. Main thread only.
#include <string>

// The file lands in the documents folder; a newer request replaces a pending one.
void RequestScreenshot(const std::string& fileName);
bool IsScreenshotRequested();
std::string GetRequestedScreenshotPath();
// Reads the render manager's capture rectangle (the whole surface without a render manager),
// clipped to the surface, back from the frame and writes it as a 24-bit PNG, atomically; the
// request is dropped either way.
void CaptureScreenshotIfRequested();
