// The clips play under the fixed clock, a frame moving them 1/30 s: on the wall clock one frame that
// a loaded machine ran late could carry a clip past an event and the probe's end together, and the
// coroutine the event started would never resume before the quit. The probes quit by themselves;
// the replay's quit only ends a run that never gets there.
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
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt", "--fixed-clock"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string all = run.out + run.err;

    EXPECT_EQ(Occurrences(all, "AnimationProbe OnHit half 7 from Move on the way"), 1u) << all;
    EXPECT_EQ(Occurrences(all, "AnimationProbe OnCount 3"), 1u) << all;
    EXPECT_EQ(Occurrences(all, "AnimationProbe OnLater starts"), 1u) << all;
    EXPECT_EQ(Occurrences(all, "AnimationProbe OnLater resumed"), 1u) << all;
    EXPECT_EQ(Occurrences(all, "AnimationProbe OnBad was called"), 0u) << all;
    EXPECT_EQ(Occurrences(all, "Failed to call AnimationEvent OnBad of class AnimationProbe."), 1u) << all;
    EXPECT_EQ(Occurrences(all, "AnimationProbe after the clip: x 2.00 playing False states 1"), 1u) << all;
    EXPECT_LT(all.find("AnimationProbe OnHit"), all.find("AnimationProbe OnCount")) << all;
}

// The script API: curves, the state enumerator's bounds and each kind of event argument.
TEST(AnimationPlayer, ScriptsUseCurvesStatesAndEventArguments)
{
    Json scene = ProbeScene("AnimationApiProbe");
    scene[1]["fields"]["m_Component"].push_back(Json{{"first", 111}, {"second", {{"id", "probeAnimation"}}}});
    scene.push_back(Json::parse(R"(
      {"class": "Animation", "id": "probeAnimation",
       "fields": {"m_GameObject": {"id": "probe"}, "m_Enabled": 1, "m_Animation": {"id": "eventClip"},
                  "m_Animations": [{"id": "eventClip"}], "m_PlayAutomatically": true}})"));
    scene.push_back(Json::parse(R"(
      {"class": "AnimationClip", "id": "eventClip", "generator": "animation-clip",
       "params": {"wrapMode": 1,
                  "floats": [{"path": "", "classID": 111, "attribute": "m_UserAABB.m_Center.x", "keys": [[0, 0], [1, 1]]},
                             {"path": "", "classID": 114, "script": {"id": "probeScript"}, "attribute": "animatedFloat",
                              "keys": [[0, 0], [1, 4]]},
                             {"path": "", "classID": 114, "script": {"id": "probeScript"}, "attribute": "animatedInt",
                              "keys": [[0, 0], [1, 4]]}],
                  "events": [{"time": 0.1, "function": "OnFloat", "float": 2.5},
                             {"time": 0.2, "function": "OnEnum", "int": 2},
                             {"time": 0.3, "function": "OnString", "string": "text"},
                             {"time": 0.4, "function": "OnObject"},
                             {"time": 0.5, "function": "OnEvent"}]},
       "fields": {"m_Name": "Events"}})"));
    const std::string scratch = Scratch("animation-api");
    const std::string data = MakeBundle(scratch + "/bundle", scene);
    WriteFile(scratch + "/replay.txt", "10 quit\n");
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt", "--fixed-clock"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string all = run.out + run.err;
    for (const char* line :
         {"AnimationApiProbe sorted 0 1 2 length 3", "AnimationApiProbe linear 0.500", "AnimationApiProbe duplicate -1 value 10",
          "AnimationApiProbe empty keys 0", "AnimationApiProbe index out of range", "AnimationApiProbe states 1",
          "AnimationApiProbe state error QuarnException: Animation State out of bounds!", "AnimationApiProbe OnFloat 2.50",
          "AnimationApiProbe OnEnum Blue", "AnimationApiProbe OnString text", "AnimationApiProbe OnObject null",
          "AnimationApiProbe OnEvent firing Events function OnEvent", "AnimationApiProbe kept event is released",
          "AnimationApiProbe fields float 4.0 int 0"})
        EXPECT_EQ(Occurrences(all, line), 1u) << line << "\n" << all;
}
