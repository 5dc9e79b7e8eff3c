#include "Runtime/Misc/CaptureScreenshot.h"
#include "Classes/GlesSupport.h"
#include "Kits/Host/HostFiles.h"
#include "PlatformDependent/iPhonePlayer/SystemServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/LogAssert.h"
#include <csetjmp>
#include <png.h>
#include <vector>

static bool gScreenshotPending = false;
static std::string gScreenshotPath;

static std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    size_t start = 0;
    while (start < name.size() && name[start] == '/')
        ++start;
    if (folder.back() == '/')
        return folder + name.substr(start);
    return folder + "/" + name.substr(start);
}

void RequestScreenshot(const std::string& fileName)
{
    gScreenshotPath = JoinPath(GetDocumentsPath(), fileName);
    gScreenshotPending = true;
}

bool IsScreenshotRequested()
{
    return gScreenshotPending;
}

std::string GetRequestedScreenshotPath()
{
    return gScreenshotPending ? gScreenshotPath : std::string();
}

namespace
{
struct PNGMemoryWriter
{
    std::vector<unsigned char> bytes;
};

void WriteToMemory(png_structp png, png_bytep data, png_size_t length)
{
    auto* writer = static_cast<PNGMemoryWriter*>(png_get_io_ptr(png));
    writer->bytes.insert(writer->bytes.end(), data, data + length);
}

void FlushMemory(png_structp) {}

// Encodes rows with libpng; kept apart from C++ objects with destructors because
// libpng reports errors by longjmp.
bool EncodePNG24(PNGMemoryWriter& writer, const std::vector<png_bytep>& rows, int width, int height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &writer, WriteToMemory, FlushMemory);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
}

bool WriteRGBA8AsPNG24(const std::string& path, const unsigned char* rgbaBottomUp, int width, int height,
                       std::string* error)
{
    if (!rgbaBottomUp || width <= 0 || height <= 0)
    {
        if (error)
            *error = "empty image";
        return false;
    }
    const size_t rowBytes = size_t(width) * 3;
    std::vector<unsigned char> rgb(rowBytes * size_t(height));
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
    {
        // GL rows start at the bottom; image files start at the top.
        const unsigned char* src = rgbaBottomUp + size_t(height - 1 - y) * size_t(width) * 4;
        unsigned char* dst = rgb.data() + size_t(y) * rowBytes;
        for (int x = 0; x < width; ++x)
        {
            dst[x * 3 + 0] = src[x * 4 + 0];
            dst[x * 3 + 1] = src[x * 4 + 1];
            dst[x * 3 + 2] = src[x * 4 + 2];
        }
        rows[size_t(y)] = dst;
    }
    PNGMemoryWriter writer;
    if (!EncodePNG24(writer, rows, width, height))
    {
        if (error)
            *error = "PNG encoding failed";
        return false;
    }
    return HostWriteFileAtomically(path, writer.bytes.data(), writer.bytes.size(), error);
}

void CaptureScreenshotIfRequested()
{
    if (!gScreenshotPending)
        return;
    const std::string path = gScreenshotPath;
    gScreenshotPending = false;
    gScreenshotPath.clear();

    const GlesSurfaceBuffers& surface = GetGlesSurface();
    const int width = static_cast<int>(surface.width);
    const int height = static_cast<int>(surface.height);
    std::vector<unsigned char> pixels(size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0) * 4);
    if (!IsGfxDevice() || pixels.empty() || !GetGfxDevice().ReadbackPixels(0, 0, width, height, pixels.data()))
    {
        ErrorString("Failed to capture screen shot");
        return;
    }
    std::string error;
    if (!WriteRGBA8AsPNG24(path, pixels.data(), width, height, &error))
        ErrorString("Failed to store screen shot");
}
