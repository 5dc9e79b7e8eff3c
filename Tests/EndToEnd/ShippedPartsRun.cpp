// The shipped bundle as a player gets it (no probes): the table-wide pieces that no layout places
// act in play. A built-in table is picked in the menu and played by the replay alone under a fixed
// clock; what the pieces do is read from the screenshots.
#include "Tests/EndToEnd/GameBundle.h"
#include "Tests/EndToEnd/ReplayLines.h"
#include "Tests/EndToEnd/ScreenshotReading.h"

namespace
{
using namespace E2E;

// The menu's right arrow beside the preview, and the preview, which plays the shown table
// (1024 x 768).
const char* const kPartsRunRightArrow = "467 424";
const char* const kPartsRunPreview = "332 424";

// The moments of a run: the menu is up by 2 s and the table is asked for at kPartsRunPlayAt. Half a
// second later the table stands bare (its layout not yet read); three seconds later its picture is
// built and the camera overlooks the whole table, where the points below were read (1024 x 768).
constexpr double kPartsRunPlayAt = 4.0;
constexpr double kPartsRunBare = 0.5, kPartsRunBuilt = 3.0;

struct PartsRunTable
{
    const char* name;
    int arrowSteps;  // right-arrow taps from the first built-in table
    int skin;        // the skin its layout stores
};

// Two built-in tables, one of each of the first two skins. The first has three bumpers, whose
// grid cells are cut into its picture.
const PartsRunTable kPartsRunTables[] = {{"Classic", 0, 0}, {"Carnival", 1, 1}};

// The right wall's inner face, the top of the lane wall (where the guide wire runs), and two
// points of the row of waiting balls: one covered only once they have rolled against the lane
// wall, one covered only where the second ball was put down.
constexpr int kPartsRunWallX = 880, kPartsRunWallY = 500;
constexpr int kPartsRunWireLeft = 600, kPartsRunWireTop = 90, kPartsRunWireRight = 720, kPartsRunWireBottom = 340;
constexpr int kPartsRunSpareRow = 583, kPartsRunSpareRested = 788, kPartsRunSpareLaid = 730;
// The table's area on screen in the built view.
constexpr int kPartsRunTableLeft = 100, kPartsRunTableTop = 100, kPartsRunTableRight = 900, kPartsRunTableBottom = 660;

struct PartsRunShots
{
    Picture bare, built;
};

// Plays the table that its right-arrow taps select and reads its two screenshots.
void PlayBuiltinTable(const std::string& root, const std::string& data, const PartsRunTable& table, bool gles1,
                      PartsRunShots& shots)
{
    const std::string device = gles1 ? "ES11" : "ES20";
    const std::string run = root + "/" + table.name + "-" + device;
    std::filesystem::create_directories(run + "/home");
    std::string replay;
    for (int i = 0; i < table.arrowSteps; ++i)
        replay += Replay::Tap(2.5 + 0.4 * i, kPartsRunRightArrow);
    replay += Replay::Tap(kPartsRunPlayAt, kPartsRunPreview) + Replay::Shot(kPartsRunPlayAt + kPartsRunBare, run + "/bare.png") +
              Replay::Shot(kPartsRunPlayAt + kPartsRunBuilt, run + "/built.png") +
              std::to_string(kPartsRunPlayAt + kPartsRunBuilt + 0.5) + " quit\n";
    WriteFile(run + "/replay.txt", replay);
    std::vector<std::string> args = {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--seed", "7",
                                     "--size", "1024x768"};
    if (gles1)
        args.push_back("--gles1");
    const PlayerRun played = RunPlayer(run, args, nullptr, {{"HOME", run + "/home"}}, std::chrono::seconds(240));
    ASSERT_EQ(played.status, 0) << played.out << played.err;
    EXPECT_EQ(played.out.find("Exception"), std::string::npos) << played.out;
    ASSERT_TRUE(ReadPNG(run + "/bare.png", shots.bare)) << played.out;
    ASSERT_TRUE(ReadPNG(run + "/built.png", shots.built)) << played.out;
    EXPECT_TRUE(MatchesReference(run + "/built.png", "ShippedGameRun/parts-" + std::string(table.name) + "-" + device + ".png", 8,
                                 0.004));
}

size_t CountPixels(const Picture& picture, int left, int top, int right, int bottom, bool (*wanted)(const uint8_t*))
{
    size_t count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            count += wanted(picture.At(x, y));
    return count;
}

bool PartsRunGold(const uint8_t* p)
{
    return p[0] > 150 && p[1] > 100 && p[0] - p[2] > 90;
}

bool PartsRunWhite(const uint8_t* p)
{
    return p[0] > 240 && p[1] > 240 && p[2] > 240;
}

// Both tables on one device.
void CheckTableWidePieces(bool gles1)
{
    const std::string root = Scratch(std::string("shipped-parts-") + (gles1 ? "es11" : "es20"));
    const std::string data = MakeGameBundle(root);
    PartsRunShots shots[std::size(kPartsRunTables)];
    for (size_t t = 0; t < std::size(kPartsRunTables); ++t)
    {
        const PartsRunTable& table = kPartsRunTables[t];
        SCOPED_TRACE(table.name);
        ASSERT_NO_FATAL_FAILURE(PlayBuiltinTable(root, data, table, gles1, shots[t]));
        const Picture& built = shots[t].built;

        // The walls take the part skin of the table (their switcher follows the skin index).
        const uint8_t* wall = built.At(kPartsRunWallX, kPartsRunWallY);
        if (table.skin == 0)
            EXPECT_GT(wall[0], wall[2] + 10) << "a wall of the first skin is warm grey";
        else
            EXPECT_GT(wall[2], wall[0] + 30) << "a wall of the second skin is blue-grey";
        // The guide wire is a ribbon the game builds at start: without it the lane wall's top has
        // no gold at all.
        EXPECT_GT(CountPixels(built, kPartsRunWireLeft, kPartsRunWireTop, kPartsRunWireRight, kPartsRunWireBottom, PartsRunGold),
                  40u);
        // The waiting balls were put down in a row and pushed along it to the lane wall.
        EXPECT_TRUE(PartsRunWhite(built.At(kPartsRunSpareRested, kPartsRunSpareRow)));
        EXPECT_FALSE(PartsRunWhite(built.At(kPartsRunSpareLaid, kPartsRunSpareRow)));
    }

    // The first table's picture covers its surface except where its bumpers took grid cells: there
    // the round mask cuts the cell's corners, and the bare surface of the first moments shows.
    const uint8_t* surface = shots[0].bare.At(500, 350);
    const int r = surface[0], g = surface[1], b = surface[2];
    size_t cut = 0;
    for (int y = kPartsRunTableTop; y < kPartsRunTableBottom; ++y)
        for (int x = kPartsRunTableLeft; x < kPartsRunTableRight; ++x)
            cut += Near(shots[0].built.At(x, y), r, g, b, 2);
    EXPECT_GT(cut, 50u) << "no cell cut into the picture";
    EXPECT_LT(cut, 5000u) << "the picture does not cover the table";
}

TEST(ShippedGameRun, TableWidePiecesActInPlayOnGLES20)
{
    CheckTableWidePieces(false);
}

TEST(ShippedGameRun, TableWidePiecesActInPlayOnGLES11)
{
    CheckTableWidePieces(true);
}
} // namespace
