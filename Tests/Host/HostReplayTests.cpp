/*
 * Tests the text parser for recorded input sessions. Each line is a time in seconds, an event word
 * and its arguments, with blank lines and text after # ignored. ParseHostReplay turns the text
 * into HostReplayEvent records in file order. LoadHostReplayFile reads a file and prefixes errors
 * with its name. A session that fails anywhere yields an error naming the line and no events at
 * all.
 */
#include "Kits/Host/HostReplay.h"
#include "HostTestSupport.h"
#include <gtest/gtest.h>
#include <filesystem>

TEST(HostReplay, ParsesEveryEventKindInOrder)
{
    // Thirteen events follow a comment line and a blank line, both of which still count towards
    // line numbers.
    const std::string text =
        "# a session\n"
        "\n"
        "0     touch began 0 10 20.5\n"
        "0.05  touch moved 0 12 22   # dragging\n"
        "0.1   touch ended 0 12 22\n"
        "0.2   accel 0.1 -0.98 0.05\n"
        "0.3   orientation 3\n"
        "0.4   key down Left Shift\n"
        "0.5   key up Space\n"
        "1     focus lost\n"
        "1.5   focus gained\n"
        "2     minimise\n"
        "2.5   restore\n"
        "2.6   memorywarning\n"
        "3     quit\n";
    std::vector<HostReplayEvent> events;
    std::string error;
    ASSERT_TRUE(ParseHostReplay(text, events, error)) << error;
    ASSERT_EQ(events.size(), 13u);

    EXPECT_EQ(events[0].kind, kReplayTouch);
    EXPECT_EQ(events[0].touch.phase, kHostTouchBegan);
    EXPECT_EQ(events[0].touch.id, 0);
    EXPECT_FLOAT_EQ(events[0].touch.x, 10.0f);
    EXPECT_FLOAT_EQ(events[0].touch.y, 20.5f);
    EXPECT_EQ(events[1].touch.phase, kHostTouchMoved);
    EXPECT_EQ(events[1].line, 4);
    EXPECT_EQ(events[2].touch.phase, kHostTouchEnded);
    EXPECT_EQ(events[3].kind, kReplayAccelerometer);
    EXPECT_DOUBLE_EQ(events[3].accel[1], -0.98);
    EXPECT_EQ(events[4].orientation, 3);
    // The key name is the rest of the line, inner spaces included.
    EXPECT_EQ(events[5].key, "Left Shift");
    EXPECT_TRUE(events[5].keyDown);
    EXPECT_EQ(events[6].key, "Space");
    EXPECT_FALSE(events[6].keyDown);
    const HostReplayKind lifecycle[] = {kReplayFocusLost, kReplayFocusGained, kReplayMinimise,
                                        kReplayRestore, kReplayMemoryWarning, kReplayQuit};
    // Events 7 to 12 are the argument-free lifecycle events, in file order.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(events[7 + i].kind, lifecycle[i]) << i;
    EXPECT_DOUBLE_EQ(events.back().time, 3.0);
}

TEST(HostReplay, KeepsOutOfRangeOrientationsForTheShellToIgnore)
{
    std::vector<HostReplayEvent> events;
    std::string error;
    // Any integer orientation is kept; its range is not checked by the parser.
    ASSERT_TRUE(ParseHostReplay("0 orientation 7\n", events, error)) << error;
    EXPECT_EQ(events[0].orientation, 7);
}

TEST(HostReplay, RefusesMalformedSessionsWithTheLine)
{
    // Times must parse, be non-negative and never decrease. The NUL case uses the length
    // constructor, 20 bytes, because the literal alone would end at the NUL. A comment straight
    // after screenshot leaves it with no file name.
    struct Case
    {
        std::string text;
        const char* expected;
    } cases[] = {
        {std::string("0 quit\n1 quit\0 junk\n", 20), "line 2: NUL byte"},
        {"0 quit\nabc quit\n", "line 2: bad time"},
        {"-1 quit\n", "line 1: bad time"},
        {"1 quit\n0.5 quit\n", "line 2: time goes backwards"},
        {"0\n", "line 1: missing event"},
        {"0 jump\n", "line 1: unknown event 'jump'"},
        {"0 touch began 0 1\n", "line 1: 'touch' takes 4 arguments"},
        {"0 touch pressed 0 1 2\n", "line 1: unknown touch phase"},
        {"0 touch began -1 1 2\n", "line 1: bad touch id"},
        {"0 touch began 0 x 2\n", "line 1: bad touch position"},
        {"0 accel 1 2\n", "line 1: 'accel' takes 3 arguments"},
        {"0 accel 1 2 nan\n", "line 1: bad accelerometer value"},
        {"0 orientation 1.5\n", "line 1: bad orientation"},
        {"0 key down\n", "line 1: 'key' takes down or up"},
        {"0 focus away\n", "line 1: 'focus' takes lost or gained"},
        {"# ok\n0 quit now\n", "line 2: 'quit' takes 0 arguments"},
        {"0 screenshot\n", "line 1: 'screenshot' takes a file name"},
        {"0 screenshot   # shot.png\n", "line 1: 'screenshot' takes a file name"},
    };
    for (const Case& c : cases)
    {
        std::vector<HostReplayEvent> events;
        std::string error;
        EXPECT_FALSE(ParseHostReplay(c.text, events, error)) << c.text;
        // Only a substring is required, so extra context such as a file name may surround the
        // message.
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " gave: " << error;
        // A half-parsed session must not be played.
        EXPECT_TRUE(events.empty()) << c.text;
    }
}

// A picture's file name is the rest of the line, taken from the working folder the player started in.
TEST(HostReplay, ScreenshotNamesAFileFromTheWorkingFolder)
{
    std::vector<HostReplayEvent> events;
    std::string error;
    // The name runs up to the comment, with trailing spaces dropped and inner spaces kept.
    // Relative names resolve against the current folder, and absolute ones stay as written.
    ASSERT_TRUE(ParseHostReplay("1.5 screenshot shots/first frame.png  # the table\n2 screenshot /tmp/b.png\n", events, error))
        << error;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, kReplayScreenshot);
    EXPECT_EQ(events[0].time, 1.5);
    EXPECT_EQ(events[0].path, (std::filesystem::current_path() / "shots/first frame.png").string());
    EXPECT_EQ(events[1].path, "/tmp/b.png");
}

TEST(HostReplay, FileErrorsNameTheFile)
{
    const std::string folder = ScratchFolder("replay");
    std::vector<HostReplayEvent> events;
    std::string error;
    EXPECT_FALSE(LoadHostReplayFile(folder + "/missing.txt", events, error));
    EXPECT_NE(error.find("missing.txt"), std::string::npos);

    WriteWholeFile(folder + "/bad.txt", "0 quit\n1 warp\n");
    EXPECT_FALSE(LoadHostReplayFile(folder + "/bad.txt", events, error));
    // Errors from a file start with its name, followed by the line number from the parser.
    EXPECT_NE(error.find("bad.txt: line 2"), std::string::npos) << error;

    // A folder reads as an empty session that would never end.
    EXPECT_FALSE(LoadHostReplayFile(folder, events, error));
    // A directory is refused outright instead of being read as empty text.
    EXPECT_NE(error.find("is a directory"), std::string::npos) << error;
}
