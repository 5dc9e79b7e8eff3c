// The layout file reader and writer: the format's details, damaged files, and the atomic write.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "ContentNames.h"
#include "Tests/Support/ScratchFolder.h"
#include "Tools/LayoutFile/LayoutFile.h"

namespace
{
using LayoutFile::Layout;
using LayoutFile::ReadLayout;
using LayoutFile::ReadMode;
using LayoutFile::WriteLayout;

// The byte offsets in the damage tests are worked out from this layout: a name of 6 bytes, an info
// text of 9, two entries, thirty point values and a five-byte thumbnail. The point values step
// from -1 to 2 in halves, so reordered values show up.
Layout SampleLayout()
{
    Layout layout;
    layout.layoutName = "Sample";
    layout.infoText = "two parts";
    layout.textureNumber = 3;
    layout.skinIndex = 1;
    LayoutFile::LayoutEntry bumper;
    bumper.objectName = "Bumper~2~7";
    bumper.variant = 1;
    bumper.position[0] = 1.5f;
    bumper.position[2] = -7.25f;
    bumper.eulerAngles[1] = 90;
    LayoutFile::LayoutEntry ramp;
    ramp.objectName = "Ramp~5~8|3.5|0|-7|1|0|4";
    ramp.reserved = 12;
    layout.entries = {bumper, ramp};
    for (int i = 0; i < 30; ++i)
        layout.points.push_back(0.5f * (float)(i % 7) - 1.0f);
    layout.thumbnail = {0xFF, 0xD8, 0xFF, 0xE0, 0x00};
    return layout;
}

// Lenient is the default; tests pass Whole where trailing bytes or truncation must also be
// refused.
bool Read(const std::vector<uint8_t>& bytes, const std::string& name, Layout& layout, std::string& error,
          ReadMode mode = ReadMode::Lenient)
{
    return ReadLayout(bytes, name, layout, error, mode);
}

// Writes little-endian, so -1 gives FF FF FF FF.
void PutInt(std::vector<uint8_t>& bytes, size_t at, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(uint32_t(value) >> (8 * i));
}

TEST(LayoutFileFormat, WritesTheFieldsAsTheGameDoes)
{
    Layout layout = SampleLayout();
    layout.infoText.clear();
    layout.layoutName = std::string(200, 'n');
    layout.textureNumber = -1;
    layout.points.resize(33, 2.0f);  // eleven points: only ten are written
    const std::vector<uint8_t> bytes = WriteLayout(layout);
    // The name length 200 is written as C8 01: the low seven bits 72 with the high bit set, then 1
    // for 128. The name therefore takes 2 + 200 = 202 bytes.
    EXPECT_EQ(bytes[0], 0xC8);
    EXPECT_EQ(bytes[1], 0x01);
    EXPECT_EQ(bytes[202], 0x00) << "an empty info text is the single byte 0";
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 203, bytes.begin() + 207), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    size_t entryBytes = 0;
    for (const LayoutFile::LayoutEntry& entry : layout.entries)
        entryBytes += 1 + entry.objectName.size() + 8 + 24;
    // 202 bytes of name, 1 of empty info, 12 for texture, skin and entry count, the entries, ten
    // points of three floats (120), a 4-byte thumbnail length, then the thumbnail. The eleventh
    // point is not written.
    EXPECT_EQ(bytes.size(), 202 + 1 + 12 + entryBytes + 30 * 4 + 4 + layout.thumbnail.size());

    Layout read;
    std::string error;
    ASSERT_TRUE(Read(bytes, layout.layoutName, read, error)) << error;
    EXPECT_EQ(read.textureNumber, 0) << "a negative texture number reads as 0";
    EXPECT_EQ(read.points.size(), 30u);
}

TEST(LayoutFileFormat, RoundTripKeepsEverythingButTheMarkerInPartNames)
{
    Layout layout = SampleLayout();
    // On read the marker in a part name is replaced by LayoutNameMarkerReplacement; every other
    // field round-trips unchanged.
    layout.entries[0].objectName = "Bumper~2~7" + std::string(ContentNames::LayoutNameMarker);
    Layout read;
    std::string error;
    ASSERT_TRUE(Read(WriteLayout(layout), "Sample", read, error)) << error;
    EXPECT_EQ(read.layoutName, layout.layoutName);
    EXPECT_EQ(read.infoText, layout.infoText);
    EXPECT_EQ(read.textureNumber, 3);
    EXPECT_EQ(read.skinIndex, 1);
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[0].objectName, "Bumper~2~7" + std::string(ContentNames::LayoutNameMarkerReplacement));
    EXPECT_EQ(read.entries[1].objectName, layout.entries[1].objectName);
    EXPECT_EQ(read.entries[1].reserved, 12);
    EXPECT_EQ(read.entries[0].variant, 1);
    EXPECT_EQ(read.entries[0].position[2], -7.25f);
    EXPECT_EQ(read.entries[0].eulerAngles[1], 90.0f);
    EXPECT_EQ(read.points, layout.points);
    EXPECT_EQ(read.thumbnail, layout.thumbnail);
    // What was read writes back to the same bytes.
    layout.entries[0].objectName = read.entries[0].objectName;
    EXPECT_EQ(WriteLayout(read), WriteLayout(layout));
}

TEST(LayoutFileFormat, MissingPointsAndThumbnailStillReadBack)
{
    Layout layout = SampleLayout();
    layout.entries.clear();
    layout.points = {1, 2, 3};
    layout.thumbnail.clear();
    Layout read;
    std::string error;
    // Reading always yields 30 point values, with zeros after the three given ones.
    ASSERT_TRUE(Read(WriteLayout(layout), "Sample", read, error)) << error;
    ASSERT_EQ(read.points.size(), 30u);
    EXPECT_EQ(read.points[2], 3.0f);
    EXPECT_EQ(read.points[29], 0.0f);
    EXPECT_TRUE(read.thumbnail.empty());
    EXPECT_TRUE(read.entries.empty());
}

TEST(LayoutFileFormat, InvalidUtf8ReadsAsReplacementCharacters)
{
    Layout layout = SampleLayout();
    // The explicit length of 10 keeps the bytes as given. The lone FF and the cut sequence each
    // read as one EF BF BD, and the complete four-byte sequence stays.
    layout.infoText = std::string("a\xFF" "b\xE2\x82" "c\xF0\x9F\x98\x80", 10);
    Layout read;
    std::string error;
    ASSERT_TRUE(Read(WriteLayout(layout), "Sample", read, error)) << error;
    EXPECT_EQ(read.infoText, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xF0\x9F\x98\x80");
}

TEST(LayoutFileDamage, EveryTruncationFailsExceptInsideTheThumbnail)
{
    const std::vector<uint8_t> whole = WriteLayout(SampleLayout());
    const size_t thumbnailStart = whole.size() - SampleLayout().thumbnail.size();
    // Every prefix shorter than the whole file is tried. A lenient read succeeds only once
    // everything up to and including the thumbnail length is present, and then returns the
    // thumbnail bytes that exist. Whole mode refuses every prefix.
    for (size_t size = 0; size < whole.size(); ++size)
    {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + (std::ptrdiff_t)size);
        Layout read;
        std::string error;
        const bool lenient = Read(cut, "Sample", read, error);
        EXPECT_EQ(lenient, size >= thumbnailStart) << "cut at " << size;
        if (lenient)
        {
            EXPECT_EQ(read.thumbnail.size(), size - thumbnailStart) << "a short thumbnail is the bytes that are there";
        }
        else
        {
            EXPECT_FALSE(error.empty());
        }
        EXPECT_FALSE(Read(cut, "Sample", read, error, ReadMode::Whole)) << "cut at " << size;
    }
}

TEST(LayoutFileDamage, HostileLengthsAndCountsFailWithoutAllocating)
{
    const std::vector<uint8_t> whole = WriteLayout(SampleLayout());
    // The name takes 1 + 6 bytes, the info 1 + 9, and texture and skin 8, which puts the entry
    // count at offset 25.
    const size_t countAt = 1 + 6 + 1 + 9 + 8;       // after name, info, texture and skin
    // The thumbnail length is the 4 bytes before the 5 thumbnail bytes.
    const size_t thumbnailLengthAt = whole.size() - 5 - 4;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool lenientReads;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> bytes = whole;
        PutInt(bytes, countAt, -1);
        cases.push_back({"negative entry count", bytes, false});
        PutInt(bytes, countAt, INT32_MAX);
        // A count of INT32_MAX with only 40 bytes behind it must fail on the missing data.
        bytes.resize(countAt + 4 + 40);
        cases.push_back({"entry count near 2^31 behind 40 bytes", bytes, false});
    }
    {
        std::vector<uint8_t> bytes = whole;
        PutInt(bytes, thumbnailLengthAt, -5);
        cases.push_back({"negative thumbnail length", bytes, false});
        PutInt(bytes, thumbnailLengthAt, INT32_MAX);
        // A huge thumbnail length still reads leniently, taking the bytes that are there as a
        // truncation does; Whole mode refuses it.
        cases.push_back({"thumbnail length near 2^31", bytes, true});
    }
    // The remaining byte cases are a length prefix six bytes long, FF FF FF FF 0F giving
    // 0xFFFFFFFF (negative as int32), and F0 FF FF FF 07 giving 0x7FFFFFF0 with one byte of data.
    cases.push_back({"six-byte string length", {0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, false});
    cases.push_back({"negative string length", {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, false});
    cases.push_back({"string longer than the data", {0xF0, 0xFF, 0xFF, 0xFF, 0x07, 'a'}, false});
    {
        std::vector<uint8_t> bytes = whole;
        // Byte 1 is the name's first character, so the name reads "Xample" instead of the "Sample"
        // the caller asked for.
        bytes[1] = 'X';
        cases.push_back({"name mismatch", bytes, false});
    }
    for (const Case& c : cases)
    {
        Layout read;
        // Three preset entries show whether a read starts empty: the sample has only two, so more
        // than two would be leftovers.
        read.entries.resize(3);
        std::string error;
        EXPECT_EQ(Read(c.bytes, "Sample", read, error), c.lenientReads) << c.name;
        EXPECT_FALSE(Read(c.bytes, "Sample", read, error, ReadMode::Whole)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_LE(read.entries.size(), 2u) << c.name << ": a read starts from no entries";
        EXPECT_LE(read.thumbnail.size(), c.bytes.size()) << c.name;
    }
}

TEST(LayoutFileDamage, WholeModeRefusesBytesAfterTheThumbnail)
{
    std::vector<uint8_t> bytes = WriteLayout(SampleLayout());
    // One trailing byte is ignored by a lenient read and refused in Whole mode.
    bytes.push_back(0);
    Layout read;
    std::string error;
    EXPECT_TRUE(Read(bytes, "Sample", read, error));
    EXPECT_FALSE(Read(bytes, "Sample", read, error, ReadMode::Whole));
}

TEST(LayoutFileWrite, ReplacesTheFileWholeAndLeavesNoTemporary)
{
    TestSupport::ScratchFolder folder("layout-write");
    const std::string path = folder.Path("Sample.layt");
    Layout layout = SampleLayout();
    std::string error;
    ASSERT_TRUE(LayoutFile::WriteLayoutFile(path, layout, error)) << error;
    layout.entries.clear();
    // Writing again over the same path leaves a single regular file, sized to the second layout's
    // bytes, so no temporary file remains.
    ASSERT_TRUE(LayoutFile::WriteLayoutFile(path, layout, error)) << error;
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Folder()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
    EXPECT_EQ(std::filesystem::file_size(path), WriteLayout(layout).size());
    // Writing into a missing subfolder fails, and the error names the path.
    EXPECT_FALSE(LayoutFile::WriteLayoutFile(folder.Path("missing/Sample.layt"), layout, error));
    EXPECT_NE(error.find("missing/Sample.layt"), std::string::npos);
}
}
