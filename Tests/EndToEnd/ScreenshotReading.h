#pragma once
// Reading what a player run left behind: its screenshot files, as RGBA pictures.
#include <gtest/gtest.h>
#include <png.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace E2E
{
struct Picture
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // top row first
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

inline bool ReadPNG(const std::string& path, Picture& out)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    out.width = int(image.width);
    out.height = int(image.height);
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
}

// The first file of that name below the folder; empty when there is none (or no folder).
inline std::string FindFile(const std::string& folder, const std::string& name)
{
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->path().filename() == name)
            return it->path().string();
    return "";
}

inline bool Near(const uint8_t* pixel, int r, int g, int b, int tolerance = 2)
{
    return std::abs(pixel[0] - r) <= tolerance && std::abs(pixel[1] - g) <= tolerance && std::abs(pixel[2] - b) <= tolerance;
}

// Compares with the stored reference picture: per channel within `tolerance`, at most `share` of
// the pixels differing. QUARN_E2E_WRITE_REFERENCES=1 stores the picture as the new reference
// instead (look at it before committing it).
inline testing::AssertionResult MatchesReference(const std::string& png, const std::string& name, int tolerance, double share)
{
    const std::string reference = std::string(QUARN_SOURCE_DIR) + "/Tests/EndToEnd/References/" + name;
    if (const char* write = std::getenv("QUARN_E2E_WRITE_REFERENCES"); write && std::string(write) == "1")
    {
        std::filesystem::create_directories(std::filesystem::path(reference).parent_path());
        std::filesystem::copy_file(png, reference, std::filesystem::copy_options::overwrite_existing);
        return testing::AssertionSuccess() << "reference written";
    }
    Picture expected, actual;
    if (!ReadPNG(reference, expected))
        return testing::AssertionFailure() << "no reference " << reference;
    if (!ReadPNG(png, actual))
        return testing::AssertionFailure() << "unreadable " << png;
    if (expected.width != actual.width || expected.height != actual.height)
        return testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << ", reference "
                                           << expected.width << "x" << expected.height;
    size_t differing = 0;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x)
            if (!Near(actual.At(x, y), expected.At(x, y)[0], expected.At(x, y)[1], expected.At(x, y)[2], tolerance))
                ++differing;
    const double allowed = share * actual.width * actual.height;
    if (double(differing) > allowed)
        return testing::AssertionFailure() << differing << " pixels differ from " << reference;
    return testing::AssertionSuccess();
}
}
