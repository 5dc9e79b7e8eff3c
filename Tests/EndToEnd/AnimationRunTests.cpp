#include "PlayerRun.h"

using namespace E2E;

namespace
{
size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

// A game object with an Animation that plays a clip moving it from x 0 to 2 over one second once,
// with events along the way, and the probe script beside it.
Json AnimatedScene()
{
    Json scene = ProbeScene("AnimationProbe");
    scene[1]["fields"]["m_Component"].push_back(Json{{"first", 111}, {"second", {{"id", "probeAnimation"}}}});
    scene.push_back(Json::parse(R"(
      {"class": "Animation", "id": "probeAnimation",
       "fields": {"m_GameObject": {"id": "probe"}, "m_Enabled": 1, "m_Animation": {"id": "moveClip"},
                  "m_Animations": [{"id": "moveClip"}], "m_PlayAutomatically": true}})"));
    scene.push_back(Json::parse(R"(
      {"class": "AnimationClip", "id": "moveClip", "generator": "animation-clip",
       "params": {"wrapMode": 1,
                  "positions": [{"path": "", "keys": [[0, 0, 0, 0], [1, 2, 0, 0]]}],
                  "events": [{"time": 0.25, "function": "OnBad"},
                             {"time": 0.5, "function": "OnHit", "string": "half", "int": 7},
                             {"time": 0.75, "function": "OnCount", "int": 3},
                             {"time": 0.9, "function": "OnLater"}]},
       "fields": {"m_Name": "Move"}})"));
    return scene;
}
} // namespace

// The real player with its production connections: the clip moves the transform, its events reach
// the script with their arguments, and the clip ends on its final pose.
TEST(AnimationPlayer, AClipMovesATransformAndCallsTheScript)
{
    const std::string scratch = Scratch("animation");
    const std::string data = MakeBundle(scratch + "/bundle", AnimatedScene());
    WriteFile(scratch + "/replay.txt", "10 quit\n");
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string all = run.out + run.err;

    EXPECT_EQ(Occurrences(all, "AnimationProbe OnHit half 7 from Move at x 1.0"), 1u) << all;
    EXPECT_EQ(Occurrences(all, "AnimationProbe OnCount 3"), 1u) << all;
    EXPECT_EQ(Occurrences(all, "AnimationProbe OnLater starts"), 1u) << all;
    EXPECT_EQ(Occurrences(all, "AnimationProbe OnLater resumed"), 1u) << all;
    EXPECT_EQ(Occurrences(all, "AnimationProbe OnBad was called"), 0u) << all;
    EXPECT_EQ(Occurrences(all, "Failed to call AnimationEvent OnBad of class AnimationProbe."), 1u) << all;
    EXPECT_EQ(Occurrences(all, "AnimationProbe after the clip: x 2.00 playing False states 1"), 1u) << all;
    EXPECT_LT(all.find("AnimationProbe OnHit"), all.find("AnimationProbe OnCount")) << all;
}
