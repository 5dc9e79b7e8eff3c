// The shipped track, fill and mirror parts in the real player: built as a stored layout starts
// them, then swept with balls at twice the speed cap (PartSweepProbe); no ball goes through a wall.
// The playfield parts are swept the same way at the speed cap while their scripts play.

#include <fstream>
#include <regex>
#include <set>

#include "Tests/EndToEnd/GameBundle.h"

using namespace E2E;

namespace
{
Json ContentSource(const std::string& relative, const std::string& file)
{
    std::ifstream in(BundleTools::DefaultContentFolder() + "/" + relative);
    Json source = Json::parse(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    source["file"] = file;
    return source;
}

// The playfield parts swept, kicked or pushed by their own scripts.
const char* const kSweptParts[] = {"Slingshot", "Bumper", "Rotor", "Accelerator", "FastLane", "SwingGate",
                                   "Shuttle", "Turntable", "Sled", "Spinner"};

// The part prefabs with the table's shared assets they use, moved into the first scene's shared
// file; a camera facing the mirror's place; a ball on layer 31, which the physics settings keep
// from hitting itself; the probe.
std::string SweepBundle(const std::string& root)
{
    Json scene = Json::parse(R"({"file": "mainData", "scene": [
      {"name": "Main Camera", "tag": "MainCamera", "position": [0, 5, 30], "rotation": {"euler": [30, 0, 0]},
       "components": [{"class": "Camera"}]},
      {"name": "SweepBall", "id": "sweepBall", "layer": 31, "active": false,
       "components": [{"class": "SphereCollider", "fields": {"m_Radius": 0.5}},
                      {"class": "Rigidbody", "fields": {"m_Mass": 1, "m_CollisionDetection": 2}}]},
      {"name": "Probe", "components": [{"script": "PartSweepProbe", "assembly": "Assembly-GameProbes.dll",
        "fields": {"trackPrefab": {"id": "partTrack"}, "fillPrefabs": [{"id": "partCurveWallFill"}, {"id": "partArcWallFill"}],
                   "mirrorPrefab": {"id": "partMirror"}, "ballPrefab": {"id": "sweepBall"}}}]}
    ]})");
    Json& probeFields = scene["scene"][2]["components"][0]["fields"];
    probeFields["partPrefabs"] = Json::array();
    for (const char* part : kSweptParts)
        probeFields["partPrefabs"].push_back({{"id", std::string("part") + part}});
    const std::vector<std::pair<std::string, Json>> extra = {
        {"(sweep scene)", scene},
        {"Content/Prefabs/TableAssets.json", ContentSource("Prefabs/TableAssets.json", "sharedassets0.assets")},
        {"Content/Prefabs/Tracks.json", ContentSource("Prefabs/Tracks.json", "sharedassets0.assets")},
        {"Content/Prefabs/TableParts.json", ContentSource("Prefabs/TableParts.json", "sharedassets0.assets")},
        {"Content/Prefabs/PartsA.json", ContentSource("Prefabs/PartsA.json", "sharedassets0.assets")},
        {"Content/Prefabs/PartsB.json", ContentSource("Prefabs/PartsB.json", "sharedassets0.assets")}};
    return MakePatchedBundle(
        root, Json::array(),
        [](Json& object) {
            const std::string klass = object.value("class", "");
            if (klass == "MonoManager")
                object["fields"]["m_AssemblyNames"].push_back(kGameProbeAssembly);
            if (klass == "PhysicsManager")
            {
                Json matrix = Json::array();
                for (int layer = 0; layer < 32; ++layer)
                    matrix.push_back(layer == 31 ? 0x7FFFFFFFu : 0xFFFFFFFFu);
                object["fields"]["m_LayerCollisionMatrix"] = matrix;
            }
        },
        nullptr, extra, [](const std::string& data) { CopyGameAssemblies(data, true); });
}
} // namespace

// Every track kind and variant, and both fills of each fill part: 1,000 shots each at 50 units a
// second (the speed cap is 25), none through a surface. The tracks stand on level 1, so their
// lowest point lies at least 2 units up less the tube's or channel's depth below the path.
TEST(PartSweep, NoBallPassesATrackOrFillWallAtTwiceTheSpeedCap)
{
    const std::string scratch = Scratch("part-sweep");
    const std::string data = SweepBundle(scratch + "/bundle");
    WriteFile(scratch + "/replay.txt", "600 quit\n");
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt", "--fixed-clock"}, nullptr,
                                    {}, std::chrono::seconds(600));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("Exception"), std::string::npos) << run.out;
    ASSERT_NE(run.out.find("sweep done"), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.out.find("mirror texture 256 cameras 1"), std::string::npos) << run.out;
    // The crossing count sees balls go through a track that does not stop them.
    std::smatch control;
    ASSERT_TRUE(std::regex_search(run.out, control, std::regex(R"(sweep control crossed (\d+))"))) << run.out;
    EXPECT_GT(std::stoi(control[1]), 100);

    // Balls rolled along the straight track's floor at 6 units a second cross an inner edge of its
    // mesh every half unit (the seams between segments and the quads' diagonals); no edge throws
    // them up (about 0.09 units a second at most on the tube, 0.05 on the rail; a contact kept
    // where the ball met the edge threw them up by 0.53 at every one).
    int rolls = 0;
    const std::regex roll(R"(sweep roll (\d) up (-?[\d.]+))");
    for (std::sregex_iterator it(run.out.begin(), run.out.end(), roll), end; it != end; ++it, ++rolls)
        EXPECT_LT(std::stod((*it)[2]), 0.15) << (*it).str();
    EXPECT_EQ(rolls, 2) << run.out;

    const std::regex track(R"(sweep track (\d) (\d) vertices (\d+) lowest (-?[\d.]+) shots (\d+) crossed (\d+) bounced (\d+))");
    int tracks = 0;
    for (std::sregex_iterator it(run.out.begin(), run.out.end(), track), end; it != end; ++it, ++tracks)
    {
        const std::smatch& m = *it;
        SCOPED_TRACE(m.str());
        EXPECT_GT(std::stoi(m[3]), 0);
        EXPECT_GT(std::stod(m[4]), 1.5);
        EXPECT_EQ(std::stoi(m[5]), 1000);
        EXPECT_EQ(std::stoi(m[6]), 0);
        // Shots up to 40 degrees off the track meet its walls.
        EXPECT_GT(std::stoi(m[7]), 300);
    }
    EXPECT_EQ(tracks, 6) << run.out;
    const std::regex fill(R"(sweep fill (\w+) (\d) triangles (\d+) shots (\d+) crossed (\d+) bounced (\d+))");
    int fills = 0;
    for (std::sregex_iterator it(run.out.begin(), run.out.end(), fill), end; it != end; ++it, ++fills)
    {
        const std::smatch& m = *it;
        SCOPED_TRACE(m.str());
        EXPECT_GT(std::stoi(m[3]), 0);
        EXPECT_EQ(std::stoi(m[4]), 1000);
        EXPECT_EQ(std::stoi(m[5]), 0);
        // Every shot is aimed at a face of the fill.
        EXPECT_GT(std::stoi(m[6]), 900);
    }
    EXPECT_EQ(fills, 4) << run.out;

    // The playfield parts: shots at the speed cap, and the balls the slingshot kicks, the bumper and
    // catchers throw and the accelerator pushes, never pass a solid collider.
    const std::regex part(R"(sweep part (\w+) colliders (\d+) shots (\d+) crossed (\d+) bounced (\d+))");
    std::set<std::string> swept;
    for (std::sregex_iterator it(run.out.begin(), run.out.end(), part), end; it != end; ++it)
    {
        const std::smatch& m = *it;
        SCOPED_TRACE(m.str());
        swept.insert(m[1]);
        EXPECT_GT(std::stoi(m[2]), 0);
        // The flaps that turn about their middle (the swing gate's and the spinner's) included: struck
        // while they turn at their top speed, they stop a ball as a wall would.
        EXPECT_EQ(std::stoi(m[4]), 0);
        // Most shots meet the part.
        EXPECT_GT(std::stoi(m[5]), std::stoi(m[3]) / 4);
    }
    EXPECT_EQ(swept.size(), std::size(kSweptParts)) << run.out;
}

// The table's plunger pulled to its full stretch by its key and let go, launch after launch, with
// the table's own ball lying on the rod: the ball leaves the lane at the speed cap and its centre
// never crosses a wall, the rod or a part on its way (PlungerSweepProbe).
TEST(PartSweep, APlungerAtFullPullSendsNoBallThroughTheTable)
{
    const std::string scratch = Scratch("plunger-sweep");
    const std::string data = MakeGameBundle(scratch + "/bundle", {{kEveryLevel, "PlungerSweepProbe"}});
    // The spring is softest after 140/15 game seconds, 2.33 s of the fixed clock at the game's time
    // scale of 4: each hold lasts 3, and the ball is followed for a while after each release.
    std::string replay;
    for (int launch = 0; launch < 3; ++launch)
        replay += std::to_string(8 + 6 * launch) + " key down Down\n" + std::to_string(11 + 6 * launch) + " key up Down\n";
    WriteFile(scratch + "/replay.txt", replay + "40 quit\n");
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt", "--fixed-clock", "--seed", "3"},
                                    nullptr, {}, std::chrono::seconds(300));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_NE(run.out.find("plunger-sweep ready"), std::string::npos) << run.out;
    ASSERT_NE(run.out.find("plunger-sweep done"), std::string::npos) << run.out;
    const std::regex launch(R"(plunger-sweep launch (\d) held ([\d.]+) fastest ([\d.]+) reach (-?[\d.]+) crossed (\d)(.*))");
    int launches = 0;
    for (std::sregex_iterator it(run.out.begin(), run.out.end(), launch), end; it != end; ++it, ++launches)
    {
        const std::smatch& m = *it;
        SCOPED_TRACE(m.str());
        EXPECT_GE(std::stod(m[2]), 140.0 / 15) << "not a full pull";
        EXPECT_GT(std::stod(m[3]), 20.0) << "the ball was not launched at speed";
        // The lane runs from the rod (z -18) to the table's upper end (z 22).
        EXPECT_GT(std::stod(m[4]), 15.0) << "the ball did not reach the top of the table";
        EXPECT_EQ(m[5], "0") << "the ball went through" << m[6];
    }
    EXPECT_EQ(launches, 3) << run.out;
}
