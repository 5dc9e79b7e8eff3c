/*
 * Tests TextRendering, which lays a string out into vertex and index arrays the caller supplies
 * and returns the counts written and a bounding box. The cases cover how the block is anchored,
 * how lines align within it, tab widths, pixel snapping, which characters get triangles and the
 * length cap. The fixture uses the rectangle font with an A-V kerning pair of -3, line spacing 1
 * and tab size 16. Lines grow along negative y, so the first spans 0 to -16.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/GUI/TextRendering.h"
#include "Tests/GUI/FontFixtures.h"
#include "Tests/Support/EngineClassesEnvironment.h"

namespace
{
class TextRenderingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        font = GUITestFonts::MakeRectangleFont({{{'A', 'V'}, -3.0f}});
        layout.SetFont(font);
        layout.lineSpacing = 1;
        layout.tabSize = 16;
    }
    void TearDown() override { DeleteObject(font); }

    // RenderText is given only pointers, so the buffers are sized first: four vertices and six
    // indices per character, plus one spare quad.
    TextRendering::Result Render(const std::string& text)
    {
        layout.SetText(text);
        vertices.assign(layout.GetText().size() * 4 + 4, TextVertex());
        indices.assign(layout.GetText().size() * 6 + 6, 0);
        return layout.RenderText(vertices.data(), indices.data());
    }
    float QuadLeft(int quad) const { return vertices[size_t(quad) * 4].position.x; }

    Font* font = nullptr;
    TextRendering layout;
    std::vector<TextVertex> vertices;
    std::vector<uint16_t> indices;
};

// With no lines the block has no size, so anchor 8, which otherwise moves the block left and up,
// leaves the bounds at the origin.
TEST_F(TextRenderingTest, AnEmptyTextHasNoLinesAndCollapsesOntoTheAnchor)
{
    layout.anchor = 8;
    const TextRendering::Result result = Render("");
    EXPECT_EQ(result.vertexCount, 0);
    EXPECT_EQ(result.bounds.GetMin(), Vector3f(0, 0, 0));
    EXPECT_EQ(result.bounds.GetMax(), Vector3f(0, 0, 0));
}

struct BlockCase
{
    const char* name;
    const char* text;
    int anchor;
    Vector3f min, max;
};

TEST_F(TextRenderingTest, TheAnchorPlacesTheMeasuredBlock)
{
    // 'ab\ncdef' is 40 by 32. Anchor 0 hangs it below and right of the origin, and anchor 8 puts
    // it above and left. A final newline adds no line, trailing spaces and kerning add no width,
    // and GetTextBounds agrees with the rendered bounds.
    const BlockCase cases[] = {
        {"upper left", "ab\ncdef", 0, {0, -32, 0}, {40, 0, 0}},
        {"lower right", "ab\ncdef", 8, {-40, 0, 0}, {0, 32, 0}},
        {"middle centre", "ab", 4, {-10, -8, 0}, {10, 8, 0}},
        {"a final newline starts no line", "ab\n", 0, {0, -16, 0}, {20, 0, 0}},
        {"trailing spaces do not count", "ab  ", 0, {0, -16, 0}, {20, 0, 0}},
        {"kerning does not widen the line", "AV", 0, {0, -16, 0}, {20, 0, 0}},
    };
    for (const BlockCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        layout.anchor = int16_t(c.anchor);
        const TextRendering::Result result = Render(c.text);
        EXPECT_EQ(result.bounds.GetMin(), c.min);
        EXPECT_EQ(result.bounds.GetMax(), c.max);
        EXPECT_EQ(layout.GetTextBounds().GetMin(), c.min);
    }
}

// The block is 40 wide from 'cdef'. Right alignment starts 'ab' at 40 - 20 = 20 and centring at
// 10. Quad 3 is 'c', after a, b and the newline.
TEST_F(TextRenderingTest, LinesAlignWithinTheBlock)
{
    layout.alignment = 2;
    Render("ab\ncdef");
    EXPECT_EQ(QuadLeft(0), 20);  // the short line starts the difference of the widths to the right
    EXPECT_EQ(QuadLeft(3), 0);
    EXPECT_EQ(vertices[3 * 4].position.y, -16);  // one line lower

    layout.alignment = 1;
    Render("ab\ncdef");
    EXPECT_EQ(QuadLeft(0), 10);
}

// 'a' ends at 10, the tab jumps to the stop at 16 and 'b' ends at 26, while 'xxxxxx' makes the
// block 60 wide. Centring shifts the tabbed line by (60 - 26) / 2 = 17 and right alignment by 34.
// Quad 2 is 'b', and its left edge plus 10 must end at 26 plus that shift.
TEST_F(TextRenderingTest, TabsAreMeasuredAtTheStopsTheLayoutUses)
{
    for (int16_t alignment : {0, 1, 2})
    {
        SCOPED_TRACE(alignment);
        layout.alignment = alignment;
        const TextRendering::Result result = Render("a\tb\nxxxxxx");
        EXPECT_EQ(layout.GetLineWidth(0).first, 26);  // a, the stop at 16, then b
        // The tabbed line is right-, centre- or left-aligned by its true extent: b ends at 26 + shift.
        const float shift = alignment == 0 ? 0 : (alignment == 1 ? 17 : 34);
        EXPECT_EQ(QuadLeft(2) + 10, 26 + shift);
        EXPECT_EQ(result.bounds.GetMax().x, 60);
    }
}

TEST_F(TextRenderingTest, PixelCorrectSnapsRectangleFontsOnly)
{
    // At characterSize 0.75 glyph edges would fall on fractions, yet with pixelCorrect every
    // coordinate of the rectangle font must come out whole.
    layout.pixelCorrect = true;
    layout.characterSize = 0.75f;
    const TextRendering::Result result = Render("abc def");
    for (int i = 0; i < result.vertexCount; ++i)
    {
        EXPECT_EQ(vertices[size_t(i)].position.x, std::floor(vertices[size_t(i)].position.x)) << i;
        EXPECT_EQ(vertices[size_t(i)].position.y, std::floor(vertices[size_t(i)].position.y)) << i;
    }

    // A Font created and awakened with no further setup; with it, the second quad starts at 0.3
    // even though pixelCorrect is still set.
    Font* grid = CreateObject<Font>();
    grid->AwakeAfterLoad(0);
    layout.SetFont(grid);
    layout.characterSize = 0.3f;
    Render("ab");
    EXPECT_FLOAT_EQ(QuadLeft(1), 0.3f);  // one cell of 0.3, not snapped
    DeleteObject(grid);
}

// Five characters get 20 vertices, four each including the space and newline, but only a, b and c
// get six indices. The second drawn quad refers to vertices 8 to 11, which belong to b (character
// 2), skipping the space's.
TEST_F(TextRenderingTest, DrawnCharactersAloneHaveTriangles)
{
    const TextRendering::Result result = Render("a b\nc");
    EXPECT_EQ(result.vertexCount, 20);
    EXPECT_EQ(result.indexCount, 18);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin() + 6, indices.begin() + 12),
              (std::vector<uint16_t>{9, 10, 8, 10, 11, 8}));
}

// The buffers hold all 20000 characters, yet only kMaxLaidOutCharacters get quads. The highest
// index written is 4 * kMaxLaidOutCharacters - 1, which fits in a 16-bit index.
TEST_F(TextRenderingTest, LongTextsAreCutSoIndicesStaySixteenBit)
{
    layout.SetText(std::vector<uint16_t>(20000, 'a'));
    vertices.assign(20000 * 4, TextVertex());
    indices.assign(20000 * 6, 0);
    const TextRendering::Result result = layout.RenderText(vertices.data(), indices.data());
    EXPECT_EQ(result.vertexCount, 4 * TextRendering::kMaxLaidOutCharacters);
    EXPECT_EQ(*std::max_element(indices.begin(), indices.end()), 4 * TextRendering::kMaxLaidOutCharacters - 1);
}
}
