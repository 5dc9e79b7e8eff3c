// Connections of the real player that only show over a whole run: a native plug-in's messages
// reaching scripts, the unloading after a level load seeing what scripts let go of, and memory that
// stays flat over many level loads and coroutines.
#include "Tests/EndToEnd/PlayerRun.h"

#include <cstdlib>

using namespace E2E;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WIRING_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define WIRING_UNDER_ASAN 1
#endif

namespace
{
// The first "Unloading N unused Assets" count after `from`; -1 when there is none.
int UnloadedCountAfter(const std::string& out, size_t from)
{
    const size_t at = out.find("Unloading ", from);
    int count = -1;
    if (at == std::string::npos || std::sscanf(out.c_str() + at, "Unloading %d unused Assets", &count) != 1)
        return -1;
    return count;
}

struct NativeRecords
{
    bool found = false;
    long objects = 0, coroutines = 0, pending = 0, residentKB = 0;
};

NativeRecords ParseNativeRecords(const std::string& err)
{
    NativeRecords records;
    const size_t at = err.find("native records: ");
    if (at != std::string::npos)
        records.found = std::sscanf(err.c_str() + at, "native records: %ld objects, %ld coroutines, %ld releases pending, %ld kB resident",
                                    &records.objects, &records.coroutines, &records.pending, &records.residentKB) == 4;
    return records;
}

std::string Describe(const NativeRecords& r)
{
    return std::to_string(r.objects) + " objects, " + std::to_string(r.coroutines) + " coroutines, " +
           std::to_string(r.pending) + " pending, " + std::to_string(r.residentKB) + " kB";
}
} // namespace

TEST(WiringRun, APluginLibrarysMessagesFromItsOwnThreadReachTheScriptByName)
{
    const std::string scratch = Scratch("wiring-plugin-message");
    const std::string data = MakeBundle(scratch + "/bundle", ProbeScene("PluginMessageProbe"));
    const PlayerRun run = RunPlayer(scratch, {"--data", data});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const size_t asked = run.out.find("PluginMessageProbe asks the plug-in");
    const size_t received = run.out.find("PluginMessageProbe received [hello from the plug-in]");
    ASSERT_NE(asked, std::string::npos) << run.out;
    ASSERT_NE(received, std::string::npos) << run.out;
    EXPECT_LT(asked, received);
    EXPECT_EQ(Count(run.out, "PluginMessageProbe received"), 1u) << run.out;
    // Delivery goes on after a message nobody can take, each with its own line.
    EXPECT_NE(run.out.find("SendMessage: object Nobody not found!", asked), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("SendMessage: object Probe does not have receiver for function NoSuchMethod!", asked),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("gave up waiting"), std::string::npos);
}

TEST(WiringRun, ATextAssetAScriptLetsGoOfIsCountedByTheUnloadingAfterTheLevelLoad)
{
    const Json first = Json::parse(R"([
      {"class": "TextAsset", "id": "note", "fields": {"m_Name": "Note", "m_Script": "flipper tuning notes"}},
      {"class": "MonoScript", "id": "holderScript",
       "fields": {"m_Name": "AssetDropProbe", "m_ClassName": "AssetDropProbe", "m_Namespace": "",
                  "m_AssemblyName": "Assembly-CSharp-firstpass.dll"}},
      {"class": "GameObject", "id": "holder",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "holderTransform"}},
                                  {"first": 114, "second": {"id": "holderBehaviour"}}],
                  "m_Name": "Probe", "m_IsActive": 1}},
      {"class": "Transform", "id": "holderTransform", "fields": {"m_GameObject": {"id": "holder"}}},
      {"class": "MonoBehaviour", "id": "holderBehaviour",
       "fields": {"m_GameObject": {"id": "holder"}, "m_Enabled": 1, "m_Script": {"id": "holderScript"},
                  "note": {"id": "note"}}}
    ])");
    std::map<std::string, int> unloaded;
    for (const char* action : {"keep", "drop"})
    {
        SCOPED_TRACE(action);
        const std::string scratch = Scratch(std::string("wiring-asset-") + action);
        const std::string data = MakeTwoLevelBundle(scratch + "/bundle", first, ProbeScene("AssetDropProbe"));
        const PlayerRun run = RunPlayer(scratch, {"--data", data}, nullptr, {{"QUARN_E2E_ASSET_ACTION", action}});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        ASSERT_NE(run.out.find("AssetDropProbe read [flipper tuning notes]"), std::string::npos) << run.out;
        const size_t loads = run.out.find("AssetDropProbe loads level 1");
        ASSERT_NE(loads, std::string::npos) << run.out;
        unloaded[action] = UnloadedCountAfter(run.out, loads);
        ASSERT_GE(unloaded[action], 0) << run.out.substr(loads);
        const std::string held = std::string(action) == "keep" ? "held [flipper tuning notes]" : "held nothing";
        EXPECT_NE(run.out.find("AssetDropProbe in level 1, " + held), std::string::npos) << run.out;
    }
    // The same run but for the one reference: the dropped asset is one more unloaded object.
    EXPECT_GE(unloaded["drop"], unloaded["keep"] + 1) << "keep " << unloaded["keep"] << ", drop " << unloaded["drop"];
}

TEST(WiringRun, ManyLevelLoadsAndFinishedCoroutinesLeaveRecordsAndMemoryFlat)
{
    const std::string scratch = Scratch("wiring-flat");
    const std::string data = MakeTwoLevelBundle(scratch + "/bundle", ProbeScene("FlatProbe"), PlainScene());
    std::vector<std::pair<std::string, std::string>> env = {{"QUARN_FRAME_TIME", "0.001"}};
#if defined(WIRING_UNDER_ASAN)
    // Freed memory waits in the sanitizer's quarantine (256 MB by default) before it is reused, which
    // would read as growth; a small one keeps the resident figure about the program's own memory.
    env.emplace_back("ASAN_OPTIONS", "quarantine_size_mb=4:thread_local_quarantine_size_kb=64");
#endif
    // The same run twice: cut short after a warm-up, and whole; what the whole one holds at its end
    // must be what the warm-up held.
    NativeRecords figures[2];
    const int loads[2] = {50, 500};
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(loads[i]);
        std::vector<std::pair<std::string, std::string>> runEnv = env;
        runEnv.emplace_back("QUARN_E2E_LEVEL_LOADS", std::to_string(loads[i]));
        // Stopped the way a user stops it, which ends through the application's termination
        // (where the figures are printed), once the probe is done.
        bool stopped = false;
        const PlayerRun run = RunPlayer(
            scratch, {"--data", data},
            [&](pid_t pid, const std::string& out) {
                if (!stopped && out.find("FlatProbe done: ") != std::string::npos)
                {
                    stopped = true;
                    kill(pid, SIGTERM);
                }
            },
            runEnv,
            // Five hundred loads under the sanitizer take about a minute on a busy two-core machine.
            std::chrono::seconds(240));
        ASSERT_EQ(run.status, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0) << run.err;
        ASSERT_NE(run.out.find("FlatProbe done: " + std::to_string(loads[i]) + " level loads"), std::string::npos)
            << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);
        figures[i] = ParseNativeRecords(run.err);
        ASSERT_TRUE(figures[i].found) << run.err;
    }
    const NativeRecords& warm = figures[0];
    const NativeRecords& end = figures[1];
    const std::string both = "after the warm-up: " + Describe(warm) + "; at the end: " + Describe(end);
    // Slack for what one frame may hold (one level's objects, one batch of coroutines in flight);
    // a leak per load or per coroutine would be hundreds or thousands.
    EXPECT_LE(end.objects, warm.objects + 20) << both;
    EXPECT_LE(end.coroutines + end.pending, warm.coroutines + warm.pending + 60) << both;
    EXPECT_LE(end.residentKB, warm.residentKB + warm.residentKB / 10 + 16 * 1024) << both;
}
