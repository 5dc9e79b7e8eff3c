/*
 * Tests TextMeshGenerator2, a cache of laid-out text meshes looked up by the arguments Get passes,
 * and the layout each entry holds. The layout cases cover line breaks, wrapping, tabs, alignment,
 * cursor lookups, the length cap and kerning. The fixture makes TestFrame the cache's frame
 * source, so eviction follows gFrame, which tests advance by hand. TearDown flushes the cache and
 * resets the frame source before deleting the font the entries were built with. Expected numbers
 * treat each glyph as 10 wide, a space as 5, and lines as 16 high.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Tests/GUI/FontFixtures.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Frame number the generator sees through TestFrame; SetUp resets it to 100 for each test.
int gFrame = 0;
int TestFrame()
{
    return gFrame;
}

class TextMeshTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gFrame = 100;
        TextMeshGenerator2::SetFrameSource(&TestFrame);
        font = GUITestFonts::MakeRectangleFont();
    }
    void TearDown() override
    {
        TextMeshGenerator2::Flush();
        TextMeshGenerator2::SetFrameSource(nullptr);
        DeleteObject(font);
    }
    // Returns the shared cache entry by reference, so tests compare addresses to see whether two
    // requests got the same entry; the final argument is 0 in every call here.
    TextMeshGenerator2& Get(const std::u16string& text, int alignment = 0, float wrap = 0, float tab = 16,
                            int size = 0)
    {
        return TextMeshGenerator2::Get(MakeUTF16TextView(reinterpret_cast<const uint16_t*>(text.data()), int(text.size())),
                                       font, alignment, wrap, tab, size, 0);
    }
    // Left edge of character i's quad.
    static float Left(const TextMeshGenerator2& mesh, int i) { return mesh.GetVertices()[size_t(i) * 4].x; }
    // Each character owns four vertices; Left reads the first one's x and Top its y, the quad's
    // left and top edges.
    static float Top(const TextMeshGenerator2& mesh, int i) { return mesh.GetVertices()[size_t(i) * 4].y; }

    Font* font = nullptr;
};

// The cache ends with four entries: first, wrapped, 'hellO' and the alignment-2 request. The
// alignment-9 request added none.
TEST_F(TextMeshTest, EntriesAreSharedByEveryKeyField)
{
    TextMeshGenerator2& first = Get(u"hello", 0, 0);
    TextMeshGenerator2& wrapped = Get(u"hello", 0, 100);
    EXPECT_NE(&first, &wrapped);
    EXPECT_EQ(&Get(u"hello", 0, 0), &first);
    EXPECT_EQ(&Get(u"hello", 9, 0), &first);  // alignment 9 matches any entry
    EXPECT_NE(&Get(u"hellO", 0, 0), &first);
    EXPECT_NE(&Get(u"hello", 2, 0), &first);
    EXPECT_EQ(TextMeshGenerator2::GetCacheSize(), 4u);
}

// Both calls happen at frame 100, and the second refreshes the entry's last use. At frame 105 the
// collection keeps it; at 106, six frames on, it is evicted.
TEST_F(TextMeshTest, EntriesUnusedForSixFramesAreEvicted)
{
    Get(u"old");
    Get(u"old");  // found: last used now
    gFrame += 5;
    TextMeshGenerator2::GarbageCollect();
    EXPECT_EQ(TextMeshGenerator2::GetCacheSize(), 1u);
    gFrame += 1;
    TextMeshGenerator2::GarbageCollect();
    EXPECT_EQ(TextMeshGenerator2::GetCacheSize(), 0u);
}

TEST_F(TextMeshTest, NewlinesStartLinesAndCursorPositionsFollowThem)
{
    TextMeshGenerator2& mesh = Get(u"ab\ncd");
    EXPECT_EQ(mesh.GetBounds(), Rectf(0, 0, 20, 32));
    const std::vector<Vector2f> expected = {{0, 0}, {10, 0}, {20, 0}, {0, 16}, {10, 16}, {20, 16}};
    EXPECT_EQ(mesh.GetCursorPositions(), expected);
    EXPECT_EQ(mesh.GetIndices().size(), 4u * 6);  // newline and end draw nothing
    // A glyph's quad hangs from the line top.
    EXPECT_EQ(Top(mesh, 3), 16);
    EXPECT_EQ(mesh.GetVertices()[3 * 4 + 2].y, 28);
}

// cursors[k] is the expected cursor position at text index indices[k]; bounds is the whole
// layout's rectangle.
struct LayoutCase
{
    const char* name;
    std::u16string text;
    int alignment;
    float wrap;
    float tab;
    std::vector<Vector2f> cursors;  // expected positions of selected indices
    std::vector<int> indices;
    Rectf bounds;
};

TEST_F(TextMeshTest, LinesWrapBreakAndAlignAsLaidOut)
{
    // Traced with glyphs 10 wide and spaces 5, 'aaa bbb' is 65 wide, so at wrap 50 'bbb' starts at
    // (0, 16), and 'abcdefg' at 35 fits three glyphs per line. After 'ab' a tab jumps from 20 to
    // the stop 32. Right alignment shifts each line left by its width, but a wrapped line drops
    // its trailing space (30, not 35). A negative wrap gives 'ab' three lines with a on the
    // second. A tab past 45 goes to the next line, where e follows its stop at 16.
    const LayoutCase cases[] = {
        {"the second word moves to the next line", u"aaa bbb", 0, 50, 16, {{0, 0}, {30, 0}, {0, 16}, {30, 16}},
         {0, 3, 4, 7}, Rectf(0, 0, 30, 32)},
        {"a long word breaks before the first character that does not fit", u"abcdefg", 0, 35, 16,
         {{20, 0}, {0, 16}, {0, 32}}, {2, 3, 6}, Rectf(0, 0, 30, 48)},
        {"a tab moves to the next stop", u"ab\tc", 0, 0, 16, {{20, 0}, {32, 0}, {42, 0}}, {2, 3, 4},
         Rectf(0, 0, 42, 16)},
        {"right alignment ends every line at zero", u"aaa bbb\nc", 2, 0, 16, {{-65, 0}, {-10, 16}, {0, 16}},
         {0, 8, 9}, Rectf(-65, 0, 65, 32)},
        {"a wrapped right-aligned line ends before its trailing space", u"aaa bbb", 2, 50, 16,
         {{-30, 0}, {-30, 16}}, {0, 4}, Rectf(-30, 0, 30, 32)},
        {"centre alignment", u"ab", 1, 0, 16, {{-10, 0}, {10, 0}}, {0, 2}, Rectf(-10, 0, 20, 16)},
        {"a negative wrap width puts every character on a line of its own", u"ab", 0, -1, 16,
         {{0, 16}, {0, 32}}, {0, 1}, Rectf(0, 0, 10, 48)},
        {"a tab beyond the wrap width starts the next line", u"abcd\te", 0, 45, 16, {{40, 0}, {16, 16}},
         {4, 5}, Rectf(0, 0, 40, 32)},
    };
    for (const LayoutCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TextMeshGenerator2& mesh = Get(c.text, c.alignment, c.wrap, c.tab);
        for (size_t k = 0; k < c.indices.size(); ++k)
            EXPECT_EQ(mesh.GetCursorPositions()[size_t(c.indices[k])], c.cursors[k]) << "index " << c.indices[k];
        EXPECT_EQ(mesh.GetBounds(), c.bounds);
    }
}

// Index 99 clamps to the end (20, 16) and -4 to the start, both offset by the rectangle's corner.
// A point picks the nearer character boundary, so 104 gives 0 and 106 gives 1. Past a line's end
// the index stops before its newline (190 gives 2), and points above or below the text give its
// first or last index.
TEST_F(TextMeshTest, CursorQueriesStayInsideTheText)
{
    TextMeshGenerator2& mesh = Get(u"ab\ncd");
    const Rectf rect(100, 50, 200, 100);
    EXPECT_EQ(mesh.GetCursorPosition(rect, 99), Vector2f(120, 66));
    EXPECT_EQ(mesh.GetCursorPosition(rect, -4), Vector2f(100, 50));
    struct PointCase
    {
        Vector2f point;
        int index;
    };
    const PointCase points[] = {
        {{104, 55}, 0}, {{106, 55}, 1}, {{116, 55}, 2}, {{190, 55}, 2},
        {{101, 70}, 3}, {{117, 70}, 5}, {{100, 900}, 5}, {{100, -900}, 0},
    };
    for (const PointCase& p : points)
        EXPECT_EQ(mesh.GetCursorIndexAtPosition(rect, p.point), p.index) << p.point.x << "," << p.point.y;
}

// The offset is the anchor point in the rectangle, not the text's corner, because centred and
// right-aligned meshes already start at negative x. Alignment 4 gives (10 + 100 / 2, 20 + (50 -
// 16) / 2), and 8 gives the right edge 110 with y 20 + 34.
TEST_F(TextMeshTest, AnchorsPlaceTheTextInItsRectangle)
{
    const Rectf rect(10, 20, 100, 50);
    EXPECT_EQ(Get(u"ab", 0).GetTextOffset(rect), Vector2f(10, 20));
    EXPECT_EQ(Get(u"ab", 4).GetTextOffset(rect), Vector2f(60, 37));
    EXPECT_EQ(Get(u"ab", 8).GetTextOffset(rect), Vector2f(110, 54));
}

// The font is not dynamic, so the size override 20 warns when the entry is made and is stored as
// size 0. The repeat and the size-0 request both return that entry silently, and only the new text
// 'y' warns a second time.
TEST_F(TextMeshTest, SizeOverridesOfFixedFontsWarnOncePerNewEntry)
{
    TestSupport::LogCapture log;
    TextMeshGenerator2& first = Get(u"x", 0, 0, 16, 20);
    EXPECT_EQ(&Get(u"x", 0, 0, 16, 20), &first);
    EXPECT_EQ(&Get(u"x", 0, 0, 16, 0), &first);  // cached as size 0
    Get(u"y", 0, 0, 16, 20);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Font size and style overrides are only supported for dynamic fonts.",
                                                        "Font size and style overrides are only supported for dynamic fonts."}));
}

// The 20000 characters are cut to kMaxLaidOutCharacters so every vertex index fits in 16 bits. The
// highest index sits five below the vertex count, leaving four final vertices that no triangle
// uses. The cursor for index 20000 clamps to the cut end, at 10 pixels per laid-out character.
TEST_F(TextMeshTest, LongTextsAreCutSoIndicesStaySixteenBit)
{
    const std::u16string text(20000, u'a');
    TextMeshGenerator2& mesh = Get(text);
    EXPECT_EQ(mesh.GetLaidOutLength(), TextMeshGenerator2::kMaxLaidOutCharacters);
    EXPECT_LE(mesh.GetVertices().size(), 65536u);
    uint16_t highest = 0;
    for (uint16_t index : mesh.GetIndices())
        highest = std::max(highest, index);
    EXPECT_EQ(size_t(highest), mesh.GetVertices().size() - 5);  // the last drawn quad's last vertex
    EXPECT_EQ(mesh.GetCursorPosition(Rectf(), 20000).x, 163820);
}

TEST_F(TextMeshTest, KerningMovesThePenButNotTheLineWidth)
{
    DeleteObject(font);
    // Replaces the fixture's font with one that has an A-V kerning pair of -3, stored in the same
    // member so TearDown deletes this one.
    font = GUITestFonts::MakeRectangleFont({{{'A', 'V'}, -3.0f}});
    TextMeshGenerator2& mesh = Get(u"AV", 2);
    EXPECT_EQ(Left(mesh, 1), 10 - 3 - 20);  // kerned pen, right aligned by the unkerned width 20
    // The bounds also keep the unkerned width 20, not 17.
    EXPECT_EQ(mesh.GetBounds().width, 20);
}
}
