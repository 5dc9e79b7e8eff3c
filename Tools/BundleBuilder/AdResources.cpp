/*
 * Generates the bundle's ad files: one PNG banner for each size in BundleBannerSizes under
 * <outputFolder>/Ads, and a small Info.plist beside that folder. WriteAdResources drives the whole
 * job. For each size it creates an RGBA32 image, has PaintBanner fill it and saves it. It then
 * assembles the plist text from the shared constants. Every failed write adds a message to the
 * caller's error list and the run carries on, so one bad file never stops the others.
 */
#include "Tools/BundleBuilder/AdResources.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Utilities/File.h"
#include "Kits/Host/HostPageText.h"
#include "Tools/BundleBuilder/SharedConstants.h"
#include <cmath>
#include <filesystem>

namespace BundleTools
{
const std::vector<BannerSize>& BundleBannerSizes()
{
    // A function-local static, built on first use, so every caller gets the same list.
    // WriteAdResources names each file from a pair here: {320, 50} becomes banner-320x50.png.
    static const std::vector<BannerSize> kSizes = {{320, 50}, {480, 32}, {768, 66}, {1024, 66}, {468, 60}};
    return kSizes;
}

namespace
{
// The game's own banner: a deep blue band framed in gold, with a row of gold balls rolling along it.
void PaintBanner(Image& image)
{
    const int w = image.GetWidth(), h = image.GetHeight();
    // Frame thickness in pixels: 3 for banners at least 40 pixels high, 2 below that. A 50-pixel
    // banner gets 3 and a 32-pixel banner gets 2.
    const int border = h >= 40 ? 3 : 2;
    // Ball size and spacing scale with the banner height. For h = 50 the radius is 14 and the
    // centre-to-centre spacing is 3.5 radii, or 49 pixels.
    const float radius = h * 0.28f;
    const float spacing = radius * 3.5f;
    for (int row = 0; row < h; ++row)
    {
        // Images are stored bottom row first; the picture is painted top row first.
        uint8_t* out = image.GetRowPtr(h - 1 - row);
        for (int x = 0; x < w; ++x, out += 4)
        {
            // The background gradient uses integer division, so blue rises from 150 on the top row
            // toward 210. Row 25 of 50 gets 150 + 1500 / 50 = 180.
            uint8_t r = 24, g = 40, b = static_cast<uint8_t>(150 + 60 * row / h);
            if (x < border || x >= w - border || row < border || row >= h - border)
                r = 250, g = 200, b = 30;
            else
            {
                // Horizontal offset from the nearest ball centre, with centres at multiples of
                // spacing. With spacing 49 and x = 60: fmod(84.5, 49) - 24.5 = 11, so the pixel is
                // 11 to the right of the centre at 49.
                const float cx = std::fmod(x + spacing / 2, spacing) - spacing / 2;
                // Every ball is centred on the band's middle row.
                const float cy = row - h / 2.0f;
                if (cx * cx + cy * cy <= radius * radius)
                    r = 250, g = 200, b = 30;
            }
            // Each pixel is four bytes in R, G, B, A order, and alpha is always fully opaque.
            out[0] = r;
            out[1] = g;
            out[2] = b;
            out[3] = 255;
        }
    }
}
}

void WriteAdResources(const std::string& outputFolder, const std::map<std::string, std::string>& constants,
                      std::vector<std::string>& errors, bool keepBanners)
{
    namespace fs = std::filesystem;
    const fs::path ads = fs::path(outputFolder) / "Ads";
    std::error_code ec;
    // The error_code overload does not throw. ec is not checked here; each banner save reports its
    // own failure.
    fs::create_directories(ads, ec);
    for (const BannerSize& size : BundleBannerSizes())
    {
        const std::string path =
            (ads / ("banner-" + std::to_string(size.width) + "x" + std::to_string(size.height) + ".png")).string();
        // In an incremental build, a banner that already exists as a regular file is skipped. A
        // banner depends only on its size, so a rebuild could not change it.
        if (keepBanners && fs::is_regular_file(path, ec))
            continue;
        Image image(size.width, size.height, kTexFormatRGBA32);
        PaintBanner(image);
        if (!SaveImageToPNGFile(image, path))
            errors.push_back("cannot write the banner \"" + path + "\"");
    }

    // The plist always names the executable. The publisher key/value pair is added below only when
    // both constants are non-empty.
    std::string plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n"
        "\t<key>CFBundleExecutable</key>\n\t<string>player</string>\n";
    const std::string key = SharedConstant(constants, "InfoKeyAdNetworkPublisher");
    const std::string value = SharedConstant(constants, "AdNetworkPublisherID");
    if (!key.empty() && !value.empty())
        plist += "\t<key>" + EscapeHTMLText(key) + "</key>\n\t<string>" + EscapeHTMLText(value) + "</string>\n";
    plist += "</dict>\n</plist>\n";
    const std::string plistPath = (fs::path(outputFolder) / "Info.plist").string();
    if (!WriteTextFile(plist, plistPath))
        errors.push_back("cannot write \"" + plistPath + "\"");
}
}
