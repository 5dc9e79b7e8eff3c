#pragma once
// The table layout file, read and written byte for byte as the game's layout serializer does:
// little-endian numbers, strings as a 7-bit length prefix (at most five bytes) and UTF-8 bytes.
//
//   name, info text, texture number, skin index, N, N x {part name, reserved, variant,
//   position xyz, Euler angles xyz}, 30 guide-point floats, thumbnail length L, L bytes.
//
// The reader never trusts a count: strings, entries and the thumbnail are taken from the bytes that
// are there, so no allocation exceeds the input's size.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace LayoutFile
{
struct LayoutEntry
{
    std::string objectName;
    int32_t reserved = 0;
    int32_t variant = 0;
    float position[3] = {0, 0, 0};
    float eulerAngles[3] = {0, 0, 0};
};

struct Layout
{
    std::string layoutName;
    std::string infoText;
    int32_t textureNumber = -1;
    int32_t skinIndex = 0;
    std::vector<LayoutEntry> entries;
    std::vector<float> points;  // three per guide point; the writer stores the first 30
    std::vector<uint8_t> thumbnail;
};

enum class ReadMode
{
    // As the game reads: a thumbnail cut short reads as the bytes that are there, and bytes after
    // the thumbnail are ignored.
    Lenient,
    // As the server accepts uploads: the thumbnail whole and nothing after it.
    Whole,
};

// Reads a layout that must carry `expectedName` as its name. Part names have the reader's marker
// text replaced; invalid UTF-8 in a string reads as U+FFFD, as the game's reader does. A negative
// texture number reads as 0. False with `error` for a name mismatch, data that ends early, a
// length prefix over five bytes, or a negative length or count.
bool ReadLayout(std::span<const uint8_t> bytes, const std::string& expectedName, Layout& layout,
                std::string& error, ReadMode mode = ReadMode::Lenient);

// The file's bytes. Missing guide points are written as 0 and a missing thumbnail as length 0, so
// every written file reads back.
std::vector<uint8_t> WriteLayout(const Layout& layout);

// Writes the layout to `path` through a temporary file renamed over it: a reader, or a crash in
// the middle, sees the old file or the new one, never a part. False with `error` on failure.
bool WriteLayoutFile(const std::string& path, const Layout& layout, std::string& error);
}
