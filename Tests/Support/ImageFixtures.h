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
// 4x4 8-bit RGB PNG with a gAMA chunk of 1/2.2, mid grey everywhere.
std::vector<uint8_t> GammaPNG();
// A PNG header (signature and IHDR only) claiming the given size: nothing after it.
std::vector<uint8_t> PNGHeaderOnly(uint32_t width, uint32_t height);
// A JPEG of the given size: colour (3) is red in the top half and blue below; grey (1) a gradient.
std::vector<uint8_t> JPEG(int width, int height, int components, bool progressive = false);
// The same bytes with the frame header's size replaced (the scan data still describes the old one).
std::vector<uint8_t> PatchJPEGSize(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height);
} // namespace Fixtures
