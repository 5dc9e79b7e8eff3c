#pragma once
// Headless GL for the overlay tests, and a fixture movie written with FFmpeg's encoders.
#include <cstdint>
#include <string>
#include <vector>

struct RGB
{
    uint8_t r, g, b;
};

// Writes a lossless movie (FFV1 in Matroska) of `frames` frames at `fps`, each filled with the colour
// of its index in `colours` (cycling). False when the encoder is missing or writing failed.
bool WriteTestMovie(const std::string& path, int width, int height, int fps, int frames, const std::vector<RGB>& colours);

// A headless context and graphics device of the given drawable size (ES 1.1 when asked), and its end.
bool StartHeadlessGL(int width, int height, bool forceES1 = false);
void StopHeadlessGL();

// The drawable's pixel at (x, y) with y from the top, after drawing the overlays.
RGB DrawOverlaysAndRead(int x, int y);
bool Near(const RGB& pixel, const RGB& expected, int tolerance = 6);
