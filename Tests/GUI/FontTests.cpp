/*
 * Checks how Font turns character codes into render rectangles, widths, line spacing and kerning.
 * Grid fonts take their cells from the character index, and rectangle fonts from the fixture's
 * per-character records, after case conversion and the start offset are applied. The FontTest
 * fixture keeps every font a test creates through Track and deletes them all in TearDown, so fonts
 * are freed even when an assertion ends a test early. The last test writes a font to bytes and
 * reads it back, and the copy must write out identical bytes.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Tests/GUI/FontFixtures.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ObjectBytes.h"

namespace
{
struct FontTest : testing::Test
{
    void TearDown() override
    {
        for (Font* font : fonts)
            DeleteObject(font);
    }
    Font* Track(Font* font)
    {
        fonts.push_back(font);
        return font;
    }
    std::vector<Font*> fonts;
};

// A default font after AwakeAfterLoad is a 16 x 16 grid. Code 17 is column 1 of row 1 counted from
// the top, so u = 1/16, and v = 1 - 2/16 = 14/16 because texture v runs bottom-up.
TEST_F(FontTest, GridCellsComeFromTheIndexRowByRowFromTheTop)
{
    Font* font = Track(CreateObject<Font>());
    font->AwakeAfterLoad(0);
    Rectf vert, uv;
    // Preset to true so the assertion proves the call wrote false instead of leaving the value
    // alone.
    bool flipped = true;
    font->GetCharacterRenderInfo(17, 0, 0, vert, uv, flipped);
    EXPECT_EQ(vert, Rectf(0, 0, 1, -1));
    EXPECT_EQ(uv, Rectf(1 / 16.0f, 14 / 16.0f, 1 / 16.0f, 1 / 16.0f));
    EXPECT_FALSE(flipped);
    EXPECT_EQ(font->GetCharacterWidth(17), 1.0f);  // one cell without its own width
}

TEST_F(FontTest, AGridWithoutCellsIsRefusedAndAnswersNeutrally)
{
    Font* font = Track(CreateObject<Font>());
    // Zero columns means the grid has no cells; the test expects AwakeAfterLoad to log exactly one
    // error.
    font->SetGrid(true, 0, 16);
    TestSupport::LogCapture log;
    font->AwakeAfterLoad(0);
    EXPECT_EQ(log.ErrorMessages().size(), 1u);
    // Outputs start non-empty so the expectations show the call overwrote them with empty
    // rectangles.
    Rectf vert(1, 1, 1, 1), uv(1, 1, 1, 1);
    bool flipped;
    font->GetCharacterRenderInfo('A', 0, 0, vert, uv, flipped);
    EXPECT_EQ(vert, Rectf());
    EXPECT_EQ(uv, Rectf());
}

// One row of the table: case mode, start offset, input code and the index GetCharacterIndex should
// return.
struct IndexCase
{
    const char* name;
    int convertCase;
    int startOffset;
    int code;
    int expectedIndex;
};

TEST_F(FontTest, CaseConversionTouchesAsciiLettersOnly)
{
    // Mode 1 upper-cases, mode 2 lower-cases and mode 0 leaves the code. The index is the code
    // minus the start offset, so 10 - 32 = -22. 0x161 stays whole because only ASCII letters
    // convert. With offset -2147483647, 'A' would give 65 + 2147483647, past INT_MAX, and the
    // expected answer is -1.
    const IndexCase cases[] = {
        {"upper case maps a to A", 1, 0, 'a', 'A'},
        {"lower case maps Q to q", 2, 0, 'Q', 'q'},
        {"a high byte is not a letter", 1, 0, 0xE9, 0xE9},
        {"a code above 255 keeps its high bits", 1, 0, 0x161, 0x161},
        {"below the start offset", 0, 32, 10, -22},
        {"a corrupt start offset has no index", 0, -2147483647, 'A', -1},
    };
    for (const IndexCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh font per row, so one row's mode and offset never carry into the next.
        Font* font = Track(CreateObject<Font>());
        font->m_ConvertCase = c.convertCase;
        font->m_AsciiStartOffset = c.startOffset;
        EXPECT_EQ(font->GetCharacterIndex(c.code), c.expectedIndex);
    }
}

TEST_F(FontTest, IndicesBelowZeroHaveNoRecord)
{
    Font* font = Track(GUITestFonts::MakeRectangleFont());
    // With offset 32, code 10 maps to index -22, and the test expects no record: an empty
    // rectangle and width 0.
    font->m_AsciiStartOffset = 32;
    Rectf vert, uv;
    bool flipped;
    font->GetCharacterRenderInfo(10, 0, 0, vert, uv, flipped);
    EXPECT_EQ(vert, Rectf());
    EXPECT_EQ(font->GetCharacterWidth(10), 0.0f);
}

TEST_F(FontTest, LineSpacingScalesWithTheRequestedSize)
{
    Font* font = Track(CreateObject<Font>());
    font->m_FontSize = 16;
    font->m_LineSpacing = 18;
    // Spacing scales as 18 * 32 / 16 = 36. A requested size of 0 stands for the font's own size
    // and returns 18 unchanged.
    EXPECT_EQ(font->GetLineSpacing(32), 36);
    EXPECT_EQ(font->GetLineSpacing(0), 18);
}

TEST_F(FontTest, RecordsWithoutAnIndexTakeTheirListPosition)
{
    Font* font = Track(CreateObject<Font>());
    font->SetGrid(false, 16, 16);
    // None of the 66 records sets an index, so each is keyed by its list position. Code 65 finds
    // the last record (width 7), and 66 is one past the end (width 0).
    std::vector<CharacterInfo> rects(66);
    for (CharacterInfo& info : rects)
        info.width = 3;
    rects[65].width = 7;
    font->SetRects(rects);
    font->AwakeAfterLoad(0);
    EXPECT_EQ(font->GetCharacterWidth(65), 7);
    EXPECT_EQ(font->GetCharacterWidth(66), 0);
}

TEST_F(FontTest, SizeOverridesOfFixedFontsAreRefused)
{
    Font* font = Track(GUITestFonts::MakeRectangleFont());
    TestSupport::LogCapture log;
    // 16 equals the fixture's font size, so it is no override and nothing is logged; 20 differs,
    // so one error is logged and the fixed width 10 still comes back.
    EXPECT_EQ(font->GetCharacterWidth('x', 16, 0), 10);  // its own size counts as none
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(font->GetCharacterWidth('x', 20, 0), 10);
    EXPECT_EQ(log.ErrorMessages(),
              std::vector<std::string>{"Font size and style overrides are only supported for dynamic fonts."});
}

TEST_F(FontTest, DynamicFontsLoadWithoutCharacters)
{
    Font* font = Track(GUITestFonts::MakeRectangleFont());
    // Reloading as dynamic: the test expects two errors, a fallback name list of Arial, and no
    // characters, so the width is 0.
    font->m_ConvertCase = Font::kDynamicFont;
    TestSupport::LogCapture log;
    font->AwakeAfterLoad(0);
    EXPECT_EQ(log.ErrorMessages(), (std::vector<std::string>{"Font does not contain font names!",
                                                             "Dynamic Font Rendering is not supported on this platform!"}));
    EXPECT_EQ(font->m_FontNames, std::vector<std::string>{"Arial"});
    EXPECT_EQ(font->GetCharacterWidth('x'), 0);
}

TEST_F(FontTest, KerningPairsAreFoundWhateverTheirOrderOnDisk)
{
    // Stored in code order, (65, 66) comes before (200, 65); searched by signed low bytes, 200
    // (-56) comes first. Both must be found.
    Font* font = Track(GUITestFonts::MakeRectangleFont({{{65, 66}, -2.0f}, {{200, 65}, -3.0f}, {{10, 130}, 1.5f}}));
    float value = 0;
    ASSERT_TRUE(font->GetKerning(65, 66, &value));
    EXPECT_EQ(value, -2.0f);
    ASSERT_TRUE(font->GetKerning(200, 65, &value));
    EXPECT_EQ(value, -3.0f);
    ASSERT_TRUE(font->GetKerning(10, 130, &value));
    EXPECT_EQ(value, 1.5f);
    // Codes that differ only above their low byte share the pair's value.
    ASSERT_TRUE(font->GetKerning(65 + 256, 66, &value));
    EXPECT_EQ(value, -2.0f);
    // Pairs are ordered: (66, 65) is not found even though (65, 66) is stored.
    EXPECT_FALSE(font->GetKerning(66, 65, &value));
}

TEST_F(FontTest, TheTransferRoundTripsEveryField)
{
    Font* font = Track(GUITestFonts::MakeRectangleFont({{{65, 66}, -2.0f}}));
    font->m_Ascent = 12.5f;
    font->SetPerCharacterKerning({{'i', 0.5f}});
    const std::vector<UInt8> bytes = TestSupport::WriteObjectBytes(*font);
    Font* copy = Track(CreateObject<Font>());
    const TestSupport::ReadResult read = TestSupport::ReadObjectBytes(*copy, bytes);
    ASSERT_FALSE(read.outOfBounds);
    // An end position equal to the size proves the reader consumed every byte written, no fewer.
    EXPECT_EQ(read.endPosition, bytes.size());
    copy->AwakeAfterLoad(0);
    EXPECT_EQ(copy->GetFontSize(), 16);
    EXPECT_EQ(copy->GetAscent(), 12.5f);
    EXPECT_FALSE(copy->IsGridFont());
    EXPECT_EQ(copy->GetCharacterWidth('x'), 10);
    float value = 0;
    EXPECT_TRUE(copy->GetKerning(65, 66, &value));
    // Identical bytes from the copy catch any field that is written but not read back.
    EXPECT_EQ(TestSupport::WriteObjectBytes(*copy), bytes);
}
}
