/*
 * Exercises the bundle builder's path from picture files to Texture2D fields. The fixture writes a
 * valid 3x2 PNG and a broken PNG into a scratch content folder. The tests convert them to texture
 * fields and check each build error message. One test builds a bundle, dumps it to sources,
 * rebuilds from the dump, and requires byte-identical output.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Image.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/ScratchFolder.h"
#include "Tools/BundleBuilder/BundleBuilder.h"
#include "Tools/BundleBuilder/BundleDump.h"
#include "Tools/BundleBuilder/TextureSources.h"

using BundleTools::Json;

namespace
{
class TextureSourceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A 3x2 picture: bottom row red, green, blue; top row white, black, grey (half transparent).
        Image picture(3, 2, kTexFormatRGBA32);
        // Rows are listed bottom first: red, green, blue, then white, black and the
        // half-transparent grey.
        const uint8_t pixels[24] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                    255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 128};
        std::memcpy(picture.GetImageData(), pixels, 24);
        std::vector<uint8_t> png;
        ASSERT_TRUE(EncodeImageToPNG(picture, png));
        Write("Textures/pic.png", png);
        // The file has PNG-like leading bytes followed by junk, so no decoder accepts it.
        Write("Textures/broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        // Creates the parent folders first, because a stream cannot open a file in a missing
        // folder.
        std::filesystem::create_directories(std::filesystem::path(content.Path(name)).parent_path());
        std::ofstream(content.Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                   std::streamsize(bytes.size()));
    }
    // Each test gets its own scratch content folder.
    TestSupport::ScratchFolder content{"textures-content"};
};
}

TEST_F(TextureSourceTest, PictureBecomesTextureFields)
{
    Json fields;
    std::string error;
    ASSERT_TRUE(BundleTools::TextureFromImageFile(content.Folder(), Json{{"image", "Textures/pic.png"}, {"mipmaps", true},
                                                                    {"wrapMode", 1}, {"readable", false}},
                                                  fields, &error))
        << error;
    EXPECT_EQ(3, fields["m_Width"]);
    EXPECT_EQ(kTexFormatRGBA32, fields["m_TextureFormat"]);
    // With mipmaps on, the size covers the whole chain of the 3x2 picture, not only level 0.
    EXPECT_EQ(FullMipChainSize(3, 2, kTexFormatRGBA32), fields["m_CompleteImageSize"]);
    EXPECT_EQ(false, fields["m_IsReadable"]);
    EXPECT_EQ(1, fields["m_TextureSettings"]["m_WrapMode"]);
    const std::string hex = fields["image data"];
    // The first 48 hex digits are the 24 bytes of level 0, in the fixture's order, with the grey's
    // alpha of 128 kept.
    EXPECT_EQ("ff0000ff00ff00ff0000ffffffffffff000000ff80808080", hex.substr(0, 48));

    Json rgb;
    ASSERT_TRUE(BundleTools::TextureFromImageFile(content.Folder(), Json{{"image", "Textures/pic.png"}, {"format", 3}}, rgb,
                                                  &error));
    // 18 bytes for 6 pixels is three bytes each, in one level because mipmaps is not requested.
    EXPECT_EQ(18, rgb["m_CompleteImageSize"]);
}

TEST_F(TextureSourceTest, MissingOrUndecodableFilesAreBuildErrorsNamingTheFile)
{
    struct Case
    {
        Json params;
        const char* fragment;
    } cases[] = {
        {Json{{"image", "Textures/none.png"}}, "image \"Textures/none.png\" cannot be read"},
        {Json{{"image", "Textures/broken.png"}}, "image \"Textures/broken.png\" is neither a PNG nor a JPEG"},
        {Json{{"image", "../outside.png"}}, "must be a path below Content/"},
        {Json{{"image", "Textures/pic.png"}, {"format", 10}}, "cannot be made from a picture"},
        {Json{{"image", "Textures/pic.png"}, {"colour", 1}}, "unknown key \"colour\""},
    };
    for (const Case& c : cases)
    {
        Json fields;
        std::string error;
        EXPECT_FALSE(BundleTools::TextureFromImageFile(content.Folder(), c.params, fields, &error)) << c.params.dump();
        EXPECT_NE(std::string::npos, error.find(c.fragment)) << error;
    }
}

TEST_F(TextureSourceTest, BuiltBundleDumpsAndRebuildsByteForByte)
{
    const std::string folder = content.Folder();
    // The generator captures the folder by value, so it stays valid for the whole build.
    BundleTools::RegisterContentGenerator("texture2d-scratch", [folder](const Json& params, Json& fields,
                                                                        std::string* error) {
        return BundleTools::TextureFromImageFile(folder, params, fields, error);
    });
    const Json objects = Json::array({Json{{"class", "Texture2D"}, {"generator", "texture2d-scratch"},
                                           {"params", {{"image", "Textures/pic.png"}, {"mipmaps", true}}},
                                           {"fields", {{"m_Name", "Pic"}}}}});
    BundleTools::BuildOptions options;
    options.outputFolder = content.Path("Data");
    options.incremental = false;
    // A non-incremental build of one source file holding a single generated texture.
    BundleTools::BuildReport built =
        BundleTools::BuildBundle(std::vector<std::pair<std::string, Json>>{
            {"pic.json", Json{{"file", "sharedassets0.assets"}, {"objects", objects}}}}, options);
    ASSERT_TRUE(built.succeeded) << built.Errors();

    std::vector<std::string> errors;
    // Dumps the built bundle to sources and collects them back for a second build.
    ASSERT_TRUE(BundleTools::DumpFolder(content.Path("Data"), content.Path("Dump"), errors));
    std::vector<BundleTools::BundleSource> dumped;
    ASSERT_TRUE(BundleTools::CollectSources(content.Path("Dump"), dumped, errors));
    options.outputFolder = content.Path("Rebuilt");
    BundleTools::BuildReport rebuilt = BundleTools::BuildBundle(dumped, options);
    ASSERT_TRUE(rebuilt.succeeded) << rebuilt.Errors();
    auto read = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::vector<char>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    };
    const std::vector<char> original = read(content.Path("Data/sharedassets0.assets"));
    ASSERT_FALSE(original.empty());
    // Rebuilding from the dump must reproduce the built file byte for byte.
    EXPECT_EQ(original, read(content.Path("Rebuilt/sharedassets0.assets")));

    Json missing = objects;
    missing[0]["params"]["image"] = "Textures/none.png";
    options.outputFolder = content.Path("Bad");
    BundleTools::BuildReport failed =
        BundleTools::BuildBundle(std::vector<std::pair<std::string, Json>>{
            {"bad.json", Json{{"file", "sharedassets0.assets"}, {"objects", missing}}}}, options);
    EXPECT_FALSE(failed.succeeded);
    // A build error must name both the source file and the image that cannot be read.
    EXPECT_NE(std::string::npos, failed.Errors().find("bad.json")) << failed.Errors();
    EXPECT_NE(std::string::npos, failed.Errors().find("Textures/none.png")) << failed.Errors();
}
