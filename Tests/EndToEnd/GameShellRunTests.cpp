// The shipped shell played by replayed touches on both GL devices, against the game server on
// loopback: fresh preferences, fixed clock, frames paced to real time (downloads take real time),
// 1024 x 768. Screenshots of the menu, the HUD, the game-over box and the information screen (each
// with the options bar) match reviewed references;
// the settings the touches changed are stored at quit and come back at the next start.
#include "Tests/EndToEnd/GameServerRun.h"
#include "Tests/EndToEnd/ReplayLines.h"
#include "Tests/EndToEnd/ScreenshotReading.h"
#include "Tests/EndToEnd/WaveReading.h"

namespace
{
using namespace E2E;

// Touch points of the menu and the HUD at 1024 x 768 (the screen's centre is 512, 384).
struct Point
{
    int x, y;
};
const Point kHelpToggle = {647, 444}, kZonesToggle = {647, 514}, kEffectsSlider = {612, 269};
const Point kSharedTab = {332, 249}, kLeftArrow = {197, 424}, kRightArrow = {467, 424}, kPreview = {332, 424};
const Point kListSliderStart = {240, 529}, kListSliderEnd = {428, 529}, kPlayAgain = {432, 444};
const Point kShellAboutButton = {752, 30};

std::string Tap(double at, Point p)
{
    return Replay::Tap(at, std::to_string(p.x) + " " + std::to_string(p.y));
}

// A finger drawn from `from` to `to` in a few steps, held there a moment, then lifted.
std::string Drag(double at, Point from, Point to)
{
    std::string events;
    for (int step = 0; step <= 4; ++step)
    {
        const int x = from.x + (to.x - from.x) * step / 4, y = from.y + (to.y - from.y) * step / 4;
        events += std::to_string(at + 0.1 * step) + (step == 0 ? " touch began 1 " : " touch moved 1 ") + std::to_string(x) +
                  " " + std::to_string(y) + "\n";
    }
    const std::string where = " " + std::to_string(to.x) + " " + std::to_string(to.y) + "\n";
    return events + std::to_string(at + 0.8) + " touch stationary 1" + where + std::to_string(at + 1.0) + " touch ended 1" + where;
}


class GameShellRun : public testing::TestWithParam<bool>
{
};

TEST_P(GameShellRun, TouchesDriveTheMenuAndAGameAndTheSettingsSurviveARestart)
{
    const bool gles1 = GetParam();
    const std::string device = gles1 ? "ES11" : "ES20";
    const std::string root = Scratch("game-shell-run-" + device);
    // A third shared table that sorts first, so that the slider passes a stored table on its way
    // to one that is not stored yet.
    ServerUnderTest server(root + "/server", [](const std::string& seed) {
        WriteFile(seed + "/shared/Aardvark" + std::string(ContentNames::LayoutExtension),
                  TestSupport::SeedLayoutBytes("Aardvark", "the zeroth"));
    });
    ASSERT_TRUE(server.Up()) << (server.process ? server.process->Output() : "openssl failed");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "ShellRunProbe"}});

    const std::string run = root + "/run";
    WriteFile(run + "/replay.txt", Replay::Shot(2.0, run + "/menu.png") + Tap(2.5, kHelpToggle) + Tap(3.0, kZonesToggle) +
                                       Tap(3.5, kEffectsSlider) + Tap(4.0, kSharedTab) + Tap(5.5, kRightArrow) +
                                       Tap(7.0, kLeftArrow) + Drag(8.0, kListSliderStart, kListSliderEnd) +
                                       Replay::Shot(10.5, run + "/menu-shared.png") + Tap(11.0, kPreview) +
                                       Replay::Shot(12.5, run + "/hud.png") + Replay::Shot(19.0, run + "/game-over.png") +
                                       Tap(20.0, kPlayAgain) + "21.5 quit\n");
    std::vector<std::pair<std::string, std::string>> env = GameEnvironment(server, run);
    const std::string recording = run + "/sound.wav";
    // Frames stay paced to the wall: the shared list and the scores come from the server in wall time,
    // and the taps must find them there. The recording itself is in game time either way.
    env.insert(env.end(), {{"QUARN_FRAME_TIME", "0.0333333"}, SoundRecordingEnv(recording)});
    std::vector<std::string> args = {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--seed", "5",
                                     "--size", "1024x768", "--ca-file", server.certificates.caFile};
    if (gles1)
        args.push_back("--gles1");
    const PlayerRun played = RunPlayer(run, args, nullptr, env, std::chrono::seconds(240));
    ASSERT_EQ(played.status, 0) << played.err;

    // Start-up reached the menu, which starts with the defaults of a first start.
    EXPECT_EQ(LinesWith(played.out, "shell-run menu "),
              std::vector<std::string>{"shell-run menu Classic source 0 help True zones True effects 1 music 0.5"})
        << played.out;
    // The shared tab selects its first table and the arrows step right and back; the list slider,
    // held, passes the stored second table and stops on the last, which the release downloads.
    EXPECT_EQ(LinesWith(played.out, "shell-run select "),
              (std::vector<std::string>{"shell-run select Aardvark source 1 index 0", "shell-run select Alpha source 1 index 1",
                                        "shell-run select Aardvark source 1 index 0", "shell-run select Alpha source 1 index 1",
                                        "shell-run select Beta source 1 index 2"}))
        << played.out;
    // The preview touch shows the loading label in the menu (the frame of the touch, and the frame
    // that asks for the level, which loads at its end), then the play level; play again loads it
    // once more. The game-over box stops play.
    const std::vector<std::string> loading = LinesWith(played.out, "shell-run loading ");
    EXPECT_GE(loading.size(), 1u);
    EXPECT_LE(loading.size(), 2u);
    for (const std::string& line : loading)
        EXPECT_EQ(line, "shell-run loading Menu");
    EXPECT_EQ(LinesWith(played.out, "shell-run play "), (std::vector<std::string>{"shell-run play 1", "shell-run play 2"}))
        << played.out;
    EXPECT_EQ(LinesWith(played.out, "shell-run game-over "),
              std::vector<std::string>{"shell-run game-over time-scale 0"}) << played.out;

    // The game-over sound is heard: its leading tone starts at 392 Hz and falls two octaves over
    // 1.4 s, so where 392 Hz is loudest, 196 Hz (the same voice an octave down) follows 0.7 s later.
    Recording sound;
    ASSERT_TRUE(ReadFloatWav(recording, sound)) << "no complete recording at " << recording;
    const size_t window = 2048, step = 512, later = size_t(0.7 * sound.rate);
    size_t start = 0;
    double peak = 0;
    for (size_t f = 0; f + window + later <= sound.Frames(); f += step)
        if (const double a = Amplitude(sound, f, window, 392); a > peak)
            peak = a, start = f;
    const double highThen = peak, lowThen = Amplitude(sound, start, window, 196);
    const double highLater = Amplitude(sound, start + later, window, 392), lowLater = Amplitude(sound, start + later, window, 196);
    EXPECT_GT(highThen, 0.005) << "no game-over sound in the recording";
    EXPECT_GT(highThen, 10 * lowThen) << "at " << double(start) / sound.rate << " s";
    EXPECT_GT(lowLater, 0.005) << "the tone did not fall an octave";
    EXPECT_GT(lowLater, 2 * highLater) << "at " << double(start + later) / sound.rate << " s";

    // The play pictures allow a little more: the session is paced to real time (downloads), so the
    // play level can start a frame earlier or later against the replay's clock, and the ball and the
    // camera following it then stand a pixel or two apart.
    struct Picture
    {
        const char* name;
        double share;
    };
    for (const Picture& picture : {Picture{"menu", 0.002}, Picture{"menu-shared", 0.002}, Picture{"hud", 0.005},
                                   Picture{"game-over", 0.005}})
    {
        SCOPED_TRACE(picture.name);
        EXPECT_TRUE(MatchesReference(run + "/" + picture.name + ".png",
                                     "GameShellRun/" + std::string(picture.name) + "-" + device + ".png", 8, picture.share));
    }

    // The server tables the touches selected were downloaded into the server source's folder.
    for (const char* table : {"Aardvark", "Alpha", "Beta"})
        EXPECT_TRUE(std::filesystem::exists(GameDataFolder(run) + std::string(ContentNames::LayoutFolder1) + "/" + table +
                                            std::string(ContentNames::LayoutExtension)))
            << table;

    // The quit stored the seven entries and both lists the touches changed.
    const std::string preferences = ReadWhole(run + "/config/QuarnPlayer/preferences");
    for (const std::string& entry :
         {"i\tHelpPicture\t0\n", "i\tTouchZones\t0\n", "i\tStoredOption\t0\n", "s\tTableName\tBeta\n",
          "i\tTableSource\t1\n", "f\tMusicVolume\t0x1p-1\n", "s\tTableScores\t\\nBeta\\t", "s\tRatedTables\t\n"})
        EXPECT_NE(preferences.find(entry), std::string::npos) << entry << " in\n" << preferences;
    EXPECT_EQ(preferences.find("f\tEffectsVolume\t0x1p+0\n"), std::string::npos) << preferences;

    // The next start's menu shows them; the bar leads on to the information screen.
    WriteFile(run + "/replay.txt", Tap(1.5, kShellAboutButton) + Replay::Shot(3.0, run + "/about.png") + "3.5 quit\n");
    const PlayerRun again = RunPlayer(run, args, nullptr, env, std::chrono::seconds(120));
    ASSERT_EQ(again.status, 0) << again.err;
    const std::vector<std::string> menu = LinesWith(again.out, "shell-run menu ");
    ASSERT_EQ(menu.size(), 1u) << again.out;
    EXPECT_EQ(menu[0].rfind("shell-run menu Beta source 1 help False zones False effects 0.", 0), 0u) << menu[0];
    EXPECT_NE(menu[0].find(" music 0.5"), std::string::npos) << menu[0];
    EXPECT_TRUE(MatchesReference(run + "/about.png", "GameShellRun/about-" + device + ".png", 8, 0.002));
}

INSTANTIATE_TEST_SUITE_P(Devices, GameShellRun, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "GLES11" : "GLES20"; });
}
