/*
 * Checks GUIStyle against a rectangle test font whose glyphs the expected numbers treat as 10
 * pixels wide on 16-pixel lines. It covers which state look is chosen, where text and an image are
 * placed, how sizes, selections and cursor positions are computed, and when a wrapped text mesh is
 * made. The fixture gives the style that font and creates an 8x8 background texture and a 64x64
 * image. TearDown flushes the shared text mesh cache and the style resources before deleting the
 * image, background and font.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GUI/GUIStyle.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Tests/GUI/FontFixtures.h"
#include "Tests/Support/EngineClassesEnvironment.h"

namespace
{
class GUIStyleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        font = GUITestFonts::MakeRectangleFont();
        style.font = font;
        background = CreateObject<Texture2D>();
        ASSERT_TRUE(background->InitTexture(8, 8, kTexFormatRGBA32, 0, 1));
        image = CreateObject<Texture2D>();
        ASSERT_TRUE(image->InitTexture(64, 64, kTexFormatRGBA32, 0, 1));
    }
    void TearDown() override
    {
        TextMeshGenerator2::Flush();
        CleanupGUIStyleResources();
        DeleteObject(image);
        DeleteObject(background);
        DeleteObject(font);
    }
    // Keeps the string in m_Text so the returned view, which points at its data, stays valid after
    // the call. The next call overwrites m_Text, so each view must be used before Text is called
    // again.
    UTF16Text Text(const std::u16string& text)
    {
        m_Text = text;
        return MakeUTF16TextView(reinterpret_cast<const uint16_t*>(m_Text.data()), int(m_Text.size()));
    }

    GUIStyle style;
    Font* font = nullptr;
    Texture2D* background = nullptr;
    Texture2D* image = nullptr;
    std::u16string m_Text;
};

// One SelectState case. withBackground names the looks that get the background texture, and the
// four flags go to SelectState in the order hover, active, on, focus. enabled sets the global GUI
// enabled state, and expected names the look that must come back.
struct StateCase
{
    const char* name;
    std::vector<const char*> withBackground;
    bool hover, active, on, focus, enabled;
    const char* expected;
};

TEST_F(GUIStyleTest, StatesWithoutABackgroundAreNeverChosen)
{
    // A look counts only if it has a background. Pressed but not hovered falls to normal although
    // active has one, and focus borrows hover when focused has none. While disabled, hover is
    // ignored and an on toggle shows onNormal.
    const StateCase cases[] = {
        {"hover without a background looks normal", {}, true, false, false, false, true, "normal"},
        {"hover with a background", {"hover"}, true, false, false, false, true, "hover"},
        {"pressed while hovered", {"hover", "active"}, true, true, false, false, true, "active"},
        {"pressed but not hovered", {"active"}, false, true, false, false, true, "normal"},
        {"focus without its own look borrows hover", {"hover"}, false, false, false, true, true, "hover"},
        {"focus with its own look", {"hover", "focused"}, false, false, false, true, true, "focused"},
        {"on family", {"onHover", "onNormal"}, true, false, true, false, true, "onHover"},
        {"on falls back to onNormal", {"onNormal"}, true, false, true, false, true, "onNormal"},
        {"on without onNormal looks normal", {}, true, false, true, false, true, "normal"},
        {"disabled on toggle", {"onHover", "onNormal"}, true, false, true, false, false, "onNormal"},
        {"disabled hover", {"hover"}, true, false, false, false, false, "normal"},
    };
    // Maps look names to GUIStyle member pointers, so cases can name looks and the address
    // SelectState returns can be turned back into a name.
    const std::pair<const char*, GUIStyleState GUIStyle::*> looks[] = {
        {"normal", &GUIStyle::normal},     {"hover", &GUIStyle::hover},       {"active", &GUIStyle::active},
        {"focused", &GUIStyle::focused},   {"onNormal", &GUIStyle::onNormal}, {"onHover", &GUIStyle::onHover},
        {"onActive", &GUIStyle::onActive}, {"onFocused", &GUIStyle::onFocused},
    };
    for (const StateCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh style for each case, so backgrounds set by earlier cases do not carry into it.
        GUIStyle s;
        for (const char* name : c.withBackground)
            for (const auto& [lookName, member] : looks)
                if (std::string(lookName) == name)
                    (s.*member).background = background;
        // GUI enabled is a global setting rather than a SelectState argument, so each case sets it
        // before selecting.
        SetGUIEnabled(c.enabled);
        // SelectState returns one of the style's own members, identified by address below;
        // chosenName stays empty if it matches none of the eight.
        const GUIStyleState* chosen = &s.SelectState(c.hover, c.active, c.on, c.focus);
        std::string chosenName;
        for (const auto& [lookName, member] : looks)
            if (&(s.*member) == chosen)
                chosenName = lookName;
        EXPECT_EQ(chosenName, c.expected);
    }
}

// Padding is left, right, top, bottom. The 40-high rectangle less 4 + 4 leaves 32, so the 64x64
// image shrinks to 32x32 at (10, 4). The text starts 33 past the image's left edge, four glyphs
// make it 40 wide, and the content size is 32 + 40 by 32.
TEST_F(GUIStyleTest, AnImageLeftOfTextShrinksToTheContentHeight)
{
    style.padding = {10, 10, 4, 4};
    style.imagePosition = kImageLeft;
    const GUIContentPlacement placement = style.PlaceContent(Rectf(0, 0, 120, 40), Text(u"abcd"), image);
    EXPECT_EQ(placement.imageRect, Rectf(10, 4, 32, 32));
    EXPECT_EQ(placement.textRect.x - placement.imageRect.x, 33);
    EXPECT_EQ(placement.textRect.width, 40);
    EXPECT_EQ(placement.contentSize, Vector2f(72, 32));
}

struct AlignmentCase
{
    int alignment;
    Vector2f textOrigin;
};

TEST_F(GUIStyleTest, AlignmentPlacesTheContent)
{
    style.imagePosition = kTextOnly;
    // "ab" is 20 x 16 in a 100 x 50 rectangle.
    const AlignmentCase cases[] = {
        {0, {0, 0}}, {4, {40, 17}}, {8, {80, 34}}, {2, {80, 0}}, {9, {0, 0}}, {-3, {0, 0}},
    };
    // Alignments 0 to 8 run left to right, then top to bottom. Alignment 4 gives ((100 - 20) / 2,
    // (50 - 16) / 2) = (40, 17), 8 gives (80, 34) and 2 gives (80, 0). The out-of-range 9 and -3
    // fall back to the upper left.
    for (const AlignmentCase& c : cases)
    {
        style.alignment = c.alignment;
        const GUIContentPlacement placement = style.PlaceContent(Rectf(0, 0, 100, 50), Text(u"ab"), nullptr);
        EXPECT_EQ(placement.textRect.GetPosition(), c.textOrigin) << c.alignment;
    }
}

// Padding adds 3 + 5 = 8 across and 7 + 11 = 18 down, and even empty text is one 16-pixel line
// high. With the image above, the width is the larger of 64 and the text's 30, and the height
// stacks 64 and 16. fixedWidth replaces only x, and fixedHeight replaces y even when 9 is smaller
// than the content.
TEST_F(GUIStyleTest, SizesFollowContentPaddingAndFixedSides)
{
    style.padding = {3, 5, 7, 11};
    EXPECT_EQ(style.CalcSize(Text(u""), nullptr), Vector2f(8, 16 + 18));  // one line high
    EXPECT_EQ(style.CalcSize(Text(u"abc"), nullptr), Vector2f(30 + 8, 16 + 18));
    style.imagePosition = kImageAbove;
    EXPECT_EQ(style.CalcSize(Text(u"abc"), image), Vector2f(64 + 8, 64 + 16 + 18));
    style.fixedWidth = 50;
    EXPECT_EQ(style.CalcSize(Text(u"abc"), image).x, 50);
    style.fixedHeight = 9;
    EXPECT_EQ(style.CalcSize(Text(u"abc"), image), Vector2f(50, 9));
}

TEST_F(GUIStyleTest, SelectionsCoverOneToThreeRectangles)
{
    const Rectf content(10, 20, 200, 100);
    const float line = 16;
    EXPECT_EQ(style.CalculateSelectionRects(content, {30, 20}, {60, 20}, line),
              std::vector<Rectf>{Rectf(30, 20, 31, 16)});
    EXPECT_EQ(style.CalculateSelectionRects(content, {30, 20}, {60, 52}, line),
              (std::vector<Rectf>{Rectf(30, 20, 180, 16), Rectf(10, 36, 200, 16), Rectf(10, 52, 51, 16)}));
    // Ending at the start of a line leaves that line unmarked.
    EXPECT_EQ(style.CalculateSelectionRects(content, {30, 20}, {10, 52}, line),
              (std::vector<Rectf>{Rectf(30, 20, 180, 16), Rectf(10, 36, 200, 16)}));
}

// The cursor at index 2 sits two 10-pixel glyphs past the left padding, plus the content offset:
// (100 + 4 + 20 + 1, 100 + 2 + 1). The reverse query at (125, 104) maps back to index 2, and the
// line height is the font's 16.
TEST_F(GUIStyleTest, CursorQueriesGoThroughThePaddingAndOffsets)
{
    style.padding = {4, 4, 2, 2};
    style.contentOffset = Vector2f(1, 1);
    const Rectf rect(100, 100, 200, 40);
    EXPECT_EQ(style.GetCursorPixelPosition(rect, Text(u"abc"), nullptr, 2), Vector2f(104 + 20 + 1, 102 + 1));
    EXPECT_EQ(style.GetCursorStringIndex(rect, Text(u"abc"), nullptr, Vector2f(125, 104)), 2);
    EXPECT_EQ(style.GetLineHeight(), 16);
}

TEST_F(GUIStyleTest, WordWrapLeavesRoomForAScaledImage)
{
    style.wordWrap = true;
    style.imagePosition = kImageLeft;
    // The mesh holds only the text: 'aaa' and 'bbb' on two lines give 30 by 32.
    TextMeshGenerator2* mesh = style.GetGeneratedText(Text(u"aaa bbb"), Rectf(0, 0, 82, 32), image);
    ASSERT_NE(mesh, nullptr);
    // The image shrinks to 32 wide, leaving 50 for the text: the second word wraps.
    EXPECT_EQ(mesh->GetSize(), Vector2f(30, 32));
    // With kImageOnly no text is laid out, so GetGeneratedText returns nullptr instead of a mesh.
    style.imagePosition = kImageOnly;
    EXPECT_EQ(style.GetGeneratedText(Text(u"aaa bbb"), Rectf(0, 0, 82, 32), image), nullptr);
}
}
