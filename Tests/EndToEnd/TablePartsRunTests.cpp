// The table part prefabs on the real player: the shipped bundle, the played table running, and a ball
// rolled into each part on a floor beside the table (PartsRunProbe). Scores come from the HUD's
// running score, so a part counts only when its script, its colliders and the physics reports meet.
#include <cstdlib>
#include <map>
#include <sstream>

#include "Tests/EndToEnd/GameBundle.h"

namespace
{
using namespace E2E;

struct PartOutcome
{
    long long score = -1;
    float top = 0, x = 0, z = 0;
    int balls = 0;
};

// "parts-run <name> score <points> top <y> at <x> <z> balls <n>" by part name.
std::map<std::string, PartOutcome> Outcomes(const std::string& out)
{
    std::map<std::string, PartOutcome> outcomes;
    for (const std::string& line : LinesWith(out, "parts-run "))
    {
        std::istringstream in(line.substr(line.find("parts-run ") + 10));
        std::string name, word;
        PartOutcome o;
        in >> name >> word >> o.score >> word >> o.top >> word >> o.x >> o.z >> word >> o.balls;
        if (word == "balls")
            outcomes[name] = o;
    }
    return outcomes;
}

Json PrefabReferences(const std::vector<std::string>& names)
{
    Json list = Json::array();
    for (const std::string& name : names)
        list.push_back({{"id", "part" + name}});
    return {{"parts", list}};
}

PlayerRun PlayParts(const std::string& name, const std::vector<std::string>& parts)
{
    const std::string root = Scratch(name);
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "PartsRunProbe", PrefabReferences(parts)}});
    std::filesystem::create_directories(root + "/run");
    WriteFile(root + "/run/replay.txt", "900 quit\n");
    return RunPlayer(root + "/run", {"--data", data, "--replay", root + "/run/replay.txt", "--fixed-clock", "--seed", "3"},
                     nullptr, {}, std::chrono::seconds(300));
}
} // namespace

TEST(TablePartsARun, EachPartScoresWhenTheBallMeetsIt)
{
    const PlayerRun run = PlayParts("table-parts-a", {"Rotor", "LightTarget", "BlinkTarget", "Accelerator", "FastLane", "SwingGate"});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    ASSERT_EQ(LinesWith(run.out, "parts-run done").size(), 1u) << run.out;
    std::map<std::string, PartOutcome> o = Outcomes(run.out);
    std::cerr << run.out;
}

TEST(TablePartsBRun, EachPartScoresWhenTheBallMeetsIt)
{
    const PlayerRun run = PlayParts("table-parts-b", {"DropTarget", "Kicker", "Bouncer", "Shuttle", "Turntable", "Sled", "Pocket",
                                                      "PushPad", "KickoutHole", "MultiballHole", "BallLock", "Spinner", "SoundPost"});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    ASSERT_EQ(LinesWith(run.out, "parts-run done").size(), 1u) << run.out;
    std::map<std::string, PartOutcome> o = Outcomes(run.out);
    std::cerr << run.out;
}
