/*
 * Checks the ad files that WriteAdResources puts into a fresh output folder. The first test
 * decodes each banner PNG and compares its size with the size list and its top-left pixel with
 * fixed colour values. The second test reads the shared constants file and checks its publisher
 * key name against the native reader's constant. It then writes the resources twice, with and
 * without a publisher ID, and reads the ID back from Info.plist. Each test works in its own
 * cleared folder under the build directory.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Game/NativePlugins/AdNetworkManager.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Utilities/File.h"
#include "Tools/BundleBuilder/AdResources.h"
#include "Tools/BundleBuilder/BundleBuilder.h"
#include "Tools/BundleBuilder/SharedConstants.h"

using namespace BundleTools;

namespace
{
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Folder(const char* name)
{
    // Removing the folder before creating it means files left by an earlier run cannot make a
    // check pass.
    const std::filesystem::path folder = std::filesystem::path(QUARN_BINARY_DIR) / "ad-resource-tests" / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}
}

TEST(AdResources, BannersInEverySizeDecodeToTheirSize)
{
    const std::string folder = Folder("banners");
    std::vector<std::string> errors;
    // An empty constants map is passed, so the banners alone are under test here.
    WriteAdResources(folder, {}, errors);
    ASSERT_TRUE(errors.empty());
    for (const BannerSize& size : BundleBannerSizes())
    {
        // The file name is built from the size, e.g. a 320 by 50 banner is read from
        // "Ads/banner-320x50.png".
        const std::string path = folder + "/Ads/banner-" + std::to_string(size.width) + "x" +
                                 std::to_string(size.height) + ".png";
        const std::vector<uint8_t> bytes = ReadBytes(path);
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(DecodePNGToRGBA(bytes.data(), bytes.size(), width, height, rgba)) << path;
        EXPECT_EQ(width, size.width);
        EXPECT_EQ(height, size.height);
        // Opaque, with the gold frame in the top-left corner (rows come top first).
        EXPECT_EQ(rgba[3], 255);
        EXPECT_EQ(rgba[0], 250);
        EXPECT_EQ(rgba[2], 30);
    }
}

TEST(AdResources, PublisherIdentifierReachesTheNativeReaderUnderTheSharedKey)
{
    // The native reader's key is the one the constants class names.
    std::string text;
    ASSERT_TRUE(ReadTextFile(text, DefaultConstantsFile()));
    std::map<std::string, std::string> constants;
    std::vector<std::string> errors;
    ASSERT_TRUE(ParseSharedConstants(text, constants, errors, "ContentNames.cs"));
    EXPECT_EQ(constants["InfoKeyAdNetworkPublisher"], kAdNetworkPublisherInfoKey);

    const std::string withId = Folder("with-id");
    // The characters < and & must be escaped in an XML property list, so reading back the same
    // string shows they were written and parsed correctly.
    constants["AdNetworkPublisherID"] = "a<b&c";
    WriteAdResources(withId, constants, errors);
    EXPECT_EQ(ReadAdNetworkPublisherIdentifier(withId + "/Info.plist"), "a<b&c");

    const std::string withoutId = Folder("without-id");
    // An empty ID must still produce Info.plist, and reading it must give an empty string.
    constants["AdNetworkPublisherID"] = "";
    WriteAdResources(withoutId, constants, errors);
    EXPECT_TRUE(std::filesystem::exists(withoutId + "/Info.plist"));
    EXPECT_EQ(ReadAdNetworkPublisherIdentifier(withoutId + "/Info.plist"), "");
    // The same errors vector collects from both writes, so this checks that neither write reported
    // anything.
    EXPECT_TRUE(errors.empty());
}
