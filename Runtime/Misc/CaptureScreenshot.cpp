/*
 * Serves two kinds of screenshot request from the same presentation hook. A script request is a
 * single pending path in the documents folder. Replay frame requests move from a waiting list to a
 * due list once a frame is drawn. CaptureScreenshotIfRequested first drains the due list at full
 * surface size, then takes the script request at the render manager's capture rectangle; each
 * capture is a GPU readback saved as PNG.
 */
#include "Runtime/Misc/CaptureScreenshot.h"
#include "Classes/GlesSupport.h"
#include "Kits/Host/HostFiles.h"
#include "PlatformDependent/iPhonePlayer/SystemServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Utilities/LogAssert.h"
#include <algorithm>
#include <vector>

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderManager.h"

static const char kCaptureLogSource[] = "Runtime/Misc/CaptureScreenshot";
static bool gScreenshotPending = false;
static std::string gScreenshotPath;
// Replay requests: waiting for a frame to be drawn, then due at that frame's presentation.
static std::vector<std::string> gFrameWaiting;
static std::vector<std::string> gFrameDue;

static std::string JoinPath(const std::string& folder, const std::string& name)
{
    // An empty folder returns name untouched, leading slashes included.
    if (folder.empty())
        return name;
    size_t start = 0;
    // Leading slashes of name are dropped and one separator is put between the two, so "docs/"
    // with "//a.png" gives "docs/a.png".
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
    return gScreenshotPending || !gFrameDue.empty();
}

void RequestFrameScreenshot(const std::string& path)
{
    gFrameWaiting.push_back(path);
}

void MarkFrameDrawn()
{
    // Appended after any frames still due, so earlier requests are captured first.
    gFrameDue.insert(gFrameDue.end(), gFrameWaiting.begin(), gFrameWaiting.end());
    gFrameWaiting.clear();
}

bool IsFrameScreenshotDue()
{
    return !gFrameDue.empty();
}

bool IsFrameScreenshotPending()
{
    return !gFrameWaiting.empty() || !gFrameDue.empty();
}

std::string GetRequestedScreenshotPath()
{
    // Only the script request; replay paths are not reported here.
    return gScreenshotPending ? gScreenshotPath : std::string();
}

namespace
{
// The capture rectangle in whole pixels (truncated), clipped to the surface: a window rectangle
// reaching past the surface would otherwise read undefined pixels.
RectInt CaptureRect(int surfaceWidth, int surfaceHeight)
{
    Rectf rect(0, 0, float(surfaceWidth), float(surfaceHeight));
    if (RenderManager* manager = GetRenderManagerPtr())
        rect = manager->GetCaptureRect();
    RectInt r;
    r.x = std::max(int(rect.x), 0);
    r.y = std::max(int(rect.y), 0);
    // Example: a rect at x -10.5 with width 100 on a 50-wide surface truncates x to -10, clamps it
    // to 0, and gets width min(90, 50) - 0 = 50. A rectangle wholly off the surface ends with
    // width 0.
    r.width = std::min(int(rect.x) + int(rect.width), surfaceWidth) - r.x;
    r.height = std::min(int(rect.y) + int(rect.height), surfaceHeight) - r.y;
    r.width = std::max(r.width, 0);
    r.height = std::max(r.height, 0);
    return r;
}
} // namespace

static void CaptureRectToFile(const RectInt& rect, const std::string& path);

void CaptureScreenshotIfRequested()
{
    const GlesSurfaceBuffers& surface = GetGlesSurface();
    if (!gFrameDue.empty())
    {
        RectInt whole;
        whole.x = whole.y = 0;
        whole.width = int(surface.width);
        whole.height = int(surface.height);
        std::vector<std::string> paths;
        // Swapping empties the due list before capturing, so each due path is attempted once, even
        // when a capture fails.
        paths.swap(gFrameDue);
        for (const std::string& path : paths)
            CaptureRectToFile(whole, path);
    }
    if (!gScreenshotPending)
        return;
    const std::string path = gScreenshotPath;
    // Cleared before capturing, so a failed capture is not retried.
    gScreenshotPending = false;
    gScreenshotPath.clear();
    CaptureRectToFile(CaptureRect(int(surface.width), int(surface.height)), path);
}

static void CaptureRectToFile(const RectInt& rect, const std::string& path)
{
    // An empty rectangle makes a 0-sized image and goes straight to the failure message without a
    // readback.
    const bool empty = rect.width <= 0 || rect.height <= 0;
    Image image(empty ? 0 : rect.width, empty ? 0 : rect.height, kTexFormatRGBA32);
    if (empty || image.IsEmpty() || !IsGfxDevice() ||
        !GetGfxDevice().ReadbackImage(image, rect.x, rect.y, rect.width, rect.height, 0, 0))
    {
        LogMessage("Failed to capture screen shot", 0, kCaptureLogSource, 148, kLogModeError);
        return;
    }
    // The readback is RGBA32 and is dropped to RGB24, so the PNG has no alpha channel.
    image.Reformat(rect.width, rect.height, kTexFormatRGB24, kImageBlitCopy);
    if (!SaveImageToPNGFile(image, path))
        LogMessage("Failed to store screen shot", 0, kCaptureLogSource, 108, kLogModeError);
}
