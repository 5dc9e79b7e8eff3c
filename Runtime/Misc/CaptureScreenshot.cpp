#include "Runtime/Misc/CaptureScreenshot.h"
#include "Classes/GlesSupport.h"
#include "Kits/Host/HostFiles.h"
#include "PlatformDependent/iPhonePlayer/SystemServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Utilities/LogAssert.h"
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

bool WriteRGBA8AsPNG24(const std::string& path, const unsigned char* rgbaBottomUp, int width, int height,
                       std::string* error)
{
    if (!rgbaBottomUp || width <= 0 || height <= 0)
    {
        if (error)
            *error = "empty image";
        return false;
    }
    // Image rows are bottom first like GL's; the encoder writes the top row first.
    const ImageView rgba(width, height, width * 4, kTexFormatRGBA32, const_cast<unsigned char*>(rgbaBottomUp));
    Image rgb(width, height, kTexFormatRGB24);
    BlitImage(rgb, rgba, kImageBlitCopy);
    std::vector<uint8_t> bytes;
    if (!EncodeImageToPNG(rgb, bytes))
    {
        if (error)
            *error = "PNG encoding failed";
        return false;
    }
    return HostWriteFileAtomically(path, bytes.data(), bytes.size(), error);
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
