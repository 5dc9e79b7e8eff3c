// OnGUI in the real player: a script's controls with the built-in default skin, driven by replayed
// touches and keys, checked on the console and on a screenshot.
#include "Tests/EndToEnd/PlayerRun.h"
#include "Tests/EndToEnd/ScreenshotReading.h"

using namespace E2E;

namespace
{
// The probe script and a camera that clears to black.
Json GUIScene()
{
    return ProbeSceneWithCamera("GUIProbe", 0.0f, 0.0f, 0.0f);
}

} // namespace

TEST(GUIRun, AButtonClicksOnceAPressReleasedOutsideDoesNothingAndAPasswordNeverReachesTheConsole)
{
    const std::string scratch = Scratch("gui-controls");
    const std::string data = MakeBundle(scratch + "/bundle", GUIScene());
    WriteFile(scratch + "/replay.txt",
              // Under the fixed clock the times count in frames (15 apart at least), so each event
              // has its own frame however slowly the machine makes them.
              "0.5 touch began 0 120 70\n"
              "1.0 touch ended 0 120 70\n"
              // pressed on the button, released far from it
              "1.5 touch began 0 120 70\n"
              "2.0 touch moved 0 300 440\n"
              "2.5 touch ended 0 300 440\n"
              // the password field opens the keyboard; the keys type into it; Escape finishes
              "3.0 touch began 0 140 320\n"
              "3.5 touch ended 0 140 320\n"
              "4.0 key down Z\n4.2 key up Z\n"
              "4.5 key down Q\n4.7 key up Q\n"
              "5.0 key down X\n5.2 key up X\n"
              "5.5 key down J\n5.7 key up J\n"
              "6.0 key down Escape\n6.2 key up Escape\n"
              "7.0 quit\n");
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt", "--fixed-clock"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(Count(run.out, "GUIProbe: button clicked"), 1u) << run.out;
    EXPECT_EQ(Count(run.out, "GUIProbe: password of 4 characters"), 1u) << run.out << run.err;
    for (const char* secret : {"zqxj", "ZQXJ"})
    {
        EXPECT_EQ(run.out.find(secret), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find(secret), std::string::npos) << run.err;
    }
}

TEST(GUIRun, TheScreenshotShowsTheButtonsSkinAndTheLabelsGlyphs)
{
    const RealDrawing drawing;  // the probe's screenshot is read
    const std::string scratch = Scratch("gui-skin");
    const std::string data = MakeBundle(scratch + "/bundle", GUIScene());
    // The probe shoots at its tenth frame; under the fixed clock the quit is frame 45 however slow the
    // frames are.
    WriteFile(scratch + "/replay.txt", "1.5 quit\n");
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt", "--fixed-clock"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string png = FindFile(scratch + "/data", "shot.png");
    ASSERT_FALSE(png.empty()) << run.out << run.err;
    Picture picture;
    ASSERT_TRUE(ReadPNG(png, picture));
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 480);
    // The button's frame: the skin texture's fill inside (left of the centred caption), its lighter
    // edge at the rim, black outside.
    const uint8_t* fill = picture.At(52, 70);
    EXPECT_NEAR(fill[0], 58, 12);
    EXPECT_NEAR(fill[1], 64, 12);
    EXPECT_NEAR(fill[2], 120, 12);
    const uint8_t* rim = picture.At(120, 40);
    EXPECT_GT(rim[2], 150) << int(rim[0]) << "," << int(rim[1]) << "," << int(rim[2]);
    const uint8_t* outside = picture.At(20, 70);
    EXPECT_LT(outside[0] + outside[1] + outside[2], 10);
    // The label's glyphs: bright pixels inside its rectangle, none in the empty band below it.
    int glyphPixels = 0, below = 0;
    for (int y = 140; y < 180; ++y)
        for (int x = 40; x < 240; ++x)
            glyphPixels += picture.At(x, y)[0] > 128;
    for (int y = 190; y < 280; ++y)
        for (int x = 40; x < 240; ++x)
            below += picture.At(x, y)[0] > 128;
    EXPECT_GT(glyphPixels, 20);
    EXPECT_EQ(below, 0);
}
