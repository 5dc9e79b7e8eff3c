#pragma once
// Screenshots of the next presented frame. A request only records the path; the GL
// surface captures when it presents. Main thread only.
#include <string>

// The file lands in the documents folder; a newer request replaces a pending one.
void RequestScreenshot(const std::string& fileName);
bool IsScreenshotRequested();
std::string GetRequestedScreenshotPath();
// Reads the frame back and writes it as a 24-bit PNG; the request is dropped either way.
void CaptureScreenshotIfRequested();

// Writes RGBA rows (bottom row first, as GL reads them) as a 24-bit RGB PNG with the
// top row first. The file is replaced atomically. False with a reason on failure.
bool WriteRGBA8AsPNG24(const std::string& path, const unsigned char* rgbaBottomUp, int width, int height,
                       std::string* error);
