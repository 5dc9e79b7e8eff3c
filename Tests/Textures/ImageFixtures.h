#pragma once
// Small pictures made on the fly with libpng and libjpeg, so every file test states what it holds.
#include <cstdint>
#include <vector>

namespace Fixtures
{
// 2x1 palette PNG: entry 0 red with tRNS alpha 0, entry 1 blue, opaque.
std::vector<uint8_t> PalettePNGWithTransparency();
// 8x8 16-bit grey PNG, pixel (x, y) = 0x1000 * ((x + y) % 8) + 0xFF (top row first), optionally interlaced.
std::vector<uint8_t> Grey16PNG(bool interlaced);
// A JPEG of the given size: colour (3) is red in the top half and blue below; grey (1) a gradient.
std::vector<uint8_t> JPEG(int width, int height, int components);
} // namespace Fixtures
