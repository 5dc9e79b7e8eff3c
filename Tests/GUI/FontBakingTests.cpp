/*
 * Tests the bundle builder's font path: finding a font file by name, baking a TrueType font into
 * glyph records and an alpha texture, the errors FontFromTTF reports for bad parameters, and a
 * build, dump and rebuild cycle of a bundle with a font and its glyph texture. Each test gets a
 * scratch content folder, and SetUp seeds it with a text file under Fonts so the unreadable-font
 * error can be reached. DejaVuSans.ttf must be found in the system font folders, outside the
 * content folder.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Runtime/Graphics/TextureFormat.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/ScratchFolder.h"
#include "Tools/BundleBuilder/BundleBuilder.h"
#include "Tools/BundleBuilder/BundleDump.h"
#include "Tools/BundleBuilder/FontSources.h"

using BundleTools::Json;

namespace
{
class FontBakingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(content.Path("Fonts"));
        // The file exists but holds only text, which separates "cannot be read" from "is not a
        // font".
        std::ofstream(content.Path("Fonts/notafont.ttf")) << "these are words, not outlines";
    }
    TestSupport::ScratchFolder content{"font-content"};
};

TEST_F(FontBakingTest, ASystemFontBakesIntoGlyphRecordsOnAPowerOfTwoAlphaTexture)
{
    std::string path, error;
    ASSERT_TRUE(BundleTools::ResolveFontFile("DejaVuSans.ttf", content.Folder(), path, &error)) << error;
    BundleTools::BakedFont baked;
    // Bakes 16-pixel glyphs for every character from space to tilde inclusive: 126 - 32 + 1 = 95
    // glyphs.
    ASSERT_TRUE(BundleTools::BakeFont(path, 16, ' ', '~', baked, &error)) << error;
    EXPECT_EQ(baked.glyphs.size(), size_t('~' - ' ' + 1));
    // x & (x - 1) is zero only for powers of two (and zero).
    EXPECT_EQ(baked.textureWidth & (baked.textureWidth - 1), 0);
    EXPECT_EQ(baked.textureHeight & (baked.textureHeight - 1), 0);
    EXPECT_GT(baked.lineSpacing, 16.0f);
    EXPECT_GT(baked.ascent, 0.0f);

    const BundleTools::BakedGlyph& space = baked.glyphs[0];
    EXPECT_EQ(space.code, ' ');
    EXPECT_GT(space.advance, 0.0f);
    // The space advances the pen but has no quad to draw.
    EXPECT_EQ(space.vertWidth, 0.0f);
    const BundleTools::BakedGlyph& capital = baked.glyphs['H' - ' '];
    // Hanging from the line top with y up: the top at or below 0, the height negative.
    EXPECT_LE(capital.vertY, 0.0f);
    EXPECT_LT(capital.vertHeight, 0.0f);
    // Its texels are inked: the middle of the glyph's texture rectangle is not empty.
    int inked = 0;
    // Converts the glyph's texture coordinates to a texel corner, then walks a box of the quad's
    // width and its height (the negated vertHeight), counting texels above 128.
    const int x0 = int(capital.uvX * baked.textureWidth), y0 = int(capital.uvY * baked.textureHeight);
    for (int y = y0; y < y0 + int(-capital.vertHeight); ++y)
        for (int x = x0; x < x0 + int(capital.vertWidth); ++x)
            inked += baked.alpha[size_t(y) * baked.textureWidth + x] > 128;
    EXPECT_GT(inked, 10);
}

TEST_F(FontBakingTest, BakerErrorsNameTheirSource)
{
    struct Case
    {
        Json params;
        const char* fragment;
    } cases[] = {
        {Json{{"ttf", "NoSuchFont.ttf"}, {"size", 16}}, "font \"NoSuchFont.ttf\" is not in the system font folders"},
        {Json{{"ttf", "Fonts/missing.ttf"}, {"size", 16}}, "font \"Fonts/missing.ttf\" cannot be read"},
        {Json{{"ttf", "Fonts/notafont.ttf"}, {"size", 16}}, "notafont.ttf\" is not a font that can be read"},
        {Json{{"ttf", "DejaVuSans.ttf"}, {"size", 0}}, "DejaVuSans.ttf\": size 0 must be 1 to 512 pixels"},
        {Json{{"ttf", "../outside.ttf"}, {"size", 16}}, "must be a path below Content/"},
        {Json{{"ttf", "DejaVuSans.ttf"}}, "\"size\" must be a whole number of pixels"},
    };
    // Every parameter set must fail, with an error that contains its fragment: an unknown font
    // name, a missing content file, a file that is not a font, a size outside 1 to 512, a path
    // leaving the content folder, and a missing size.
    for (const Case& c : cases)
    {
        Json fields;
        std::string error;
        EXPECT_FALSE(BundleTools::FontFromTTF(content.Folder(), c.params, fields, &error)) << c.params.dump();
        EXPECT_NE(std::string::npos, error.find(c.fragment)) << error;
    }
}

TEST_F(FontBakingTest, ABakedFontRoundTripsThroughTheDump)
{
    const Json params = {{"ttf", "DejaVuSans.ttf"}, {"size", 12}, {"characters", "AZ"}};
    // The texture comes from the font-texture generator, and the font points to it by the id
    // "glyphs", so both objects must resolve within the one file.
    const Json objects = Json::array({
        Json{{"class", "Texture2D"}, {"id", "glyphs"}, {"generator", "font-texture"}, {"params", params}},
        Json{{"class", "Font"}, {"generator", "font"}, {"params", params},
             {"fields", {{"m_Name", "Baked"}, {"m_Texture", {{"id", "glyphs"}}}}}},
    });
    BundleTools::BuildOptions options;
    options.outputFolder = content.Path("Data");
    options.incremental = false;
    BundleTools::BuildReport built = BundleTools::BuildBundle(
        std::vector<std::pair<std::string, Json>>{{"font.json", Json{{"file", "sharedassets0.assets"}, {"objects", objects}}}},
        options);
    ASSERT_TRUE(built.succeeded) << built.Errors();

    std::vector<std::string> errors;
    // The built folder is dumped back to sources, collected, and rebuilt into a second folder;
    // byte-equal asset files show that the dump keeps everything the builder wrote.
    ASSERT_TRUE(BundleTools::DumpFolder(content.Path("Data"), content.Path("Dump"), errors));
    std::vector<BundleTools::BundleSource> dumped;
    ASSERT_TRUE(BundleTools::CollectSources(content.Path("Dump"), dumped, errors));
    options.outputFolder = content.Path("Rebuilt");
    BundleTools::BuildReport rebuilt = BundleTools::BuildBundle(dumped, options);
    ASSERT_TRUE(rebuilt.succeeded) << rebuilt.Errors();
    // Reads a whole file as raw bytes, so the comparison covers every byte.
    auto read = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::vector<char>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    };
    const std::vector<char> original = read(content.Path("Data/sharedassets0.assets"));
    ASSERT_FALSE(original.empty());
    EXPECT_EQ(original, read(content.Path("Rebuilt/sharedassets0.assets")));
}
}
