// Scripts that destroy or disable objects from inside the engine's callbacks, throw on their own
// threads and finalizers, and pass hostile sizes: the real player logs what happened and plays on.
// These are the cases the sanitized build exists for.

#include <atomic>
#include <csignal>
#include <thread>

#include "Tests/EndToEnd/BareClient.h"
#include "Tests/EndToEnd/PlayerRun.h"

using namespace E2E;

namespace
{
// A game object `id` with a transform at `x` and the given further components (class ID, id).
void AddObject(Json& scene, const std::string& id, float x, float z,
               const std::vector<std::pair<int, Json>>& components)
{
    Json list = Json::array({{{"first", 4}, {"second", {{"id", id + "Transform"}}}}});
    for (const auto& [classID, component] : components)
    {
        list.push_back({{"first", classID}, {"second", {{"id", component["id"]}}}});
        Json object = component;
        object["fields"]["m_GameObject"] = {{"id", id}};
        scene.push_back(object);
    }
    scene.push_back({{"class", "GameObject"}, {"id", id},
                     {"fields", {{"m_Component", list}, {"m_Name", id}, {"m_IsActive", 1}}}});
    scene.push_back({{"class", "Transform"}, {"id", id + "Transform"},
                     {"fields", {{"m_GameObject", {{"id", id}}}, {"m_LocalPosition", {{"x", x}, {"y", 0}, {"z", z}}}}}});
}

Json Behaviour(const std::string& id, const std::string& script)
{
    return {{"class", "MonoBehaviour"}, {"id", id}, {"fields", {{"m_Enabled", 1}, {"m_Script", {{"id", script}}}}}};
}

Json Script(const std::string& id, const std::string& className)
{
    return {{"class", "MonoScript"}, {"id", id},
            {"fields", {{"m_Name", className}, {"m_ClassName", className}, {"m_Namespace", ""},
                        {"m_AssemblyName", "Assembly-CSharp-firstpass.dll"}}}};
}

// Three cubes "A", "B", "C" in a row before a camera, each with the destroy probe and a network
// view that synchronises it (scene view IDs 1 to 3); the camera has the probe too (for image
// filters), and "Survivor", without a renderer, reports that play goes on.
Json DestroyScene()
{
    Json scene = Json::array({{{"class", "Mesh"}, {"id", "cubeMesh"}, {"generator", "cube"}, {"params", {{"size", 1}}}}});
    AddObject(scene, "Cam", 0, -6,
              {{20, {{"class", "Camera"}, {"id", "camCamera"}, {"fields", {{"m_Enabled", 1}}}}},
               {114, Behaviour("camProbe", "probeScript")}});
    int index = 0;
    for (const std::string id : {"A", "B", "C"})
    {
        ++index;
        AddObject(scene, id, float(index * 2 - 4), 0,
                  {{33, {{"class", "MeshFilter"}, {"id", id + "Filter"}, {"fields", {{"m_Mesh", {{"id", "cubeMesh"}}}}}}},
                   {23, {{"class", "MeshRenderer"}, {"id", id + "Renderer"},
                         {"fields", {{"m_Enabled", true}, {"m_Materials", Json::array({{{"id", "materialDefaultDiffuse"}}})}}}}},
                   {114, Behaviour(id + "Probe", "probeScript")},
                   {148, {{"class", "NetworkView"}, {"id", id + "View"},
                          {"fields", {{"m_Enabled", 1}, {"m_StateSynchronization", 2}, {"m_Observed", {{"id", id + "Probe"}}},
                                      {"m_ViewID", {{"m_ID", index}, {"m_Type", 1}}}}}}}});
    }
    Json survivor = Behaviour("survivorProbe", "probeScript");
    survivor["fields"]["copyPrefab"] = {{"id", "copyOfB"}};
    AddObject(scene, "Survivor", 0, 0, {{114, survivor}});
    return scene;
}

// The shared assets: the probe's script and "Copy", a prefab the survivor instantiates over the
// network, with the probe and a network view.
std::vector<std::pair<std::string, Json>> DestroyPrefabSources()
{
    Json objects = Json::array({{{"class", "PreloadData"}, {"pathID", 1}}, Script("probeScript", "DestroyProbe")});
    AddObject(objects, "copyOfB", 0, 0,
              {{114, Behaviour("copyProbe", "probeScript")},
               {148, {{"class", "NetworkView"}, {"id", "copyView"},
                      {"fields", {{"m_Enabled", 1}, {"m_StateSynchronization", 2}, {"m_Observed", {{"id", "copyProbe"}}}}}}}});
    for (Json& object : objects)
        if (object.value("id", "") == "copyOfB")
            object["fields"]["m_Name"] = "Copy";
    return {{"(prefabs)", {{"file", "sharedassets0.assets"}, {"objects", objects}}}};
}

struct DestroyCase
{
    const char* callback;
    const char* action;
    const char* target;
};

std::string CaseName(const testing::TestParamInfo<DestroyCase>& info)
{
    return std::string(info.param.callback) + "_" + info.param.action + "_" + info.param.target;
}

std::vector<DestroyCase> DestroyCases()
{
    std::vector<DestroyCase> cases;
    for (const char* callback : {"Awake", "OnEnable", "Start", "Update", "OnBecameVisible", "OnWillRenderObject",
                                 "OnRenderImage", "OnNetworkInstantiate", "OnSerializeNetworkView"})
    {
        for (const char* target : {"self", "neighbour", "next"})
            cases.push_back({callback, "destroy", target});
        for (const char* target : {"self", "next"})
            cases.push_back({callback, "disable", target});
    }
    // A remote call delivered to B on the server itself.
    for (const char* target : {"self", "neighbour", "next"})
        cases.push_back({"RPC", "destroy", target});
    return cases;
}

class DestroyInCallback : public testing::TestWithParam<DestroyCase>
{
};

// How often a script's line shows; builds differ in whether the log echoes it on both streams.
size_t Seen(const PlayerRun& run, const std::string& line)
{
    return std::max(Count(run.out, line), Count(run.err, line));
}
} // namespace

// Whichever object the script removes from under the engine's walk, the player logs the act, the
// other objects go on updating and the run ends cleanly.
TEST_P(DestroyInCallback, PlayerLogsTheActAndPlaysOn)
{
    const DestroyCase& c = GetParam();
    const std::string callback = c.callback;
    const bool network = callback == "OnNetworkInstantiate" || callback == "OnSerializeNetworkView" || callback == "RPC";
    const std::string scratch = Scratch(std::string("destroy-") + CaseName({c, 0}));
    const std::string data = MakeBundle(scratch + "/bundle", DestroyScene(), DestroyPrefabSources());
    const std::string what = callback + " " + c.action + " " + c.target;
    const int port = network ? FreeUdpPort() : 0;
    // A case without a network runs under the fixed clock, where the replay's two seconds are 60
    // frames: the act and the 20 frames the probe counts after it come before the quit however slow
    // the machine. A network case starts its server first, and a state is sent only once a client
    // joined, in real time: it runs on the wall clock without a quit and is ended once the probe says
    // play went on, not at a time the join may come after. Its client stays until then.
    std::vector<std::string> args = {"--data", data};
    if (!network)
    {
        WriteFile(scratch + "/replay.txt", "2 quit\n");
        args.insert(args.end(), {"--replay", scratch + "/replay.txt", "--fixed-clock"});
    }
    std::atomic<bool> ended{false};
    std::thread client;
    if (callback == "OnSerializeNetworkView")
        client = std::thread([port, &ended] {
            BareClient peer;
            // Only a player that never starts its server keeps the client waiting this long.
            if (peer.Join(port, 100))
                while (!ended)
                    peer.Pump(20);
        });
    bool stopped = false;
    const PlayerRun run = RunPlayer(
        scratch, args,
        [&](pid_t pid, const std::string& out) {
            if (network && !stopped && out.find("DestroyProbe scene plays on") != std::string::npos)
            {
                stopped = true;
                kill(pid, SIGTERM);
            }
        },
        {{"QUARN_DESTROY_CASE", what}, {"QUARN_NET_PORT", std::to_string(port)}});
    ended = true;
    if (client.joinable())
        client.join();
    const std::string all = run.out + run.err;
    ASSERT_EQ(run.status, 0) << all;
    EXPECT_EQ(Count(all, "ERROR: AddressSanitizer"), 0u) << all;
    EXPECT_EQ(Count(all, "runtime error:"), 0u) << all;
    // An object whose script method is running leaves play at once but is deleted after the
    // callback: scripts see it gone from the next delayed-call pass. Any other goes at once.
    const bool gone = std::string(c.action) == "destroy" && std::string(c.target) != "self";
    EXPECT_EQ(Seen(run, "DestroyProbe " + what + " done, target gone " + (gone ? "True" : "False")), 1u) << all;
    // Deactivated objects cannot be found by name either.
    // The camera and the network copy are not among the three.
    const bool selfOutside = callback == "OnRenderImage" || callback == "OnNetworkInstantiate";
    const std::string removed = std::string(c.target) == "self" ? (selfOutside ? "" : "B")
                                : std::string(c.target) == "neighbour" ? "A" : "C";
    std::string expected = "DestroyProbe scene plays on,";
    for (const std::string id : {"A", "B", "C"})
        expected += " " + id + " " + (id == removed ? "False" : "True");
    EXPECT_EQ(Seen(run, expected), 1u) << all;
    // Scripts that define it are called after the camera drew, renderer or not.
    EXPECT_EQ(Seen(run, "DestroyProbe OnRenderObject after the camera drew"), 1u) << all;
}

INSTANTIATE_TEST_SUITE_P(ScriptProof, DestroyInCallback, testing::ValuesIn(DestroyCases()), CaseName);

namespace
{
// Runs the player on a scene of the given probe alone until the replay quits it, under the fixed
// clock: the frames a probe counts before its last line come before the quit however slow the machine.
PlayerRun RunProbe(const std::string& probe, const char* replay = "2 quit\n")
{
    const std::string scratch = Scratch("scriptproof-" + probe);
    const std::string data = MakeBundle(scratch + "/bundle", ProbeScene(probe));
    WriteFile(scratch + "/replay.txt", replay);
    return RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt", "--fixed-clock"});
}

void ExpectNoSanitizerReport(const std::string& all)
{
    EXPECT_EQ(Count(all, "ERROR: AddressSanitizer"), 0u) << all;
    EXPECT_EQ(Count(all, "runtime error:"), 0u) << all;
}
} // namespace

// An exception escaping a script's own thread and one thrown by a finalizer are logged with the
// frame that threw; the player neither ends nor stalls and exits cleanly after its replay.
TEST(ScriptProof, ThreadAndFinalizerExceptionsAreLoggedAndPlayGoesOn)
{
    const PlayerRun run = RunProbe("ThrowingThreadsProbe");
    const std::string all = run.out + run.err;
    ASSERT_EQ(run.status, 0) << all;
    ExpectNoSanitizerReport(all);
    for (const char* line : {"ThrowingThreadsProbe both threw", "ThrowingThreadsProbe plays on"})
        EXPECT_EQ(Seen(run, line), 1u) << line << "\n" << all;
    for (const char* thrower : {"thrown on a script thread", "thrown by a finalizer"})
    {
        const std::vector<std::string> lines = LinesWith(all, thrower);
        ASSERT_FALSE(lines.empty()) << thrower << "\n" << all;
        EXPECT_NE(lines[0].find("Unhandled exception on a script thread or in a finalizer"), std::string::npos) << lines[0];
    }
    // The stack names the throwing methods.
    EXPECT_NE(all.find("ThrowingThreadsProbe.ThrowOnThread"), std::string::npos) << all;
    EXPECT_NE(all.find("ThrowsWhenFinalized.Finalize"), std::string::npos) << all;
}

// Sized calls given regions past the object, negative and huge sizes and int.MaxValue counts
// answer with a logged error or an exception, never an allocation failure, and leave the
// objects as they were.
TEST(ScriptProof, HostileSizesGiveErrorsAndPlayGoesOn)
{
    const PlayerRun run = RunProbe("HostileArgumentsProbe");
    const std::string all = run.out + run.err;
    ASSERT_EQ(run.status, 0) << all;
    ExpectNoSanitizerReport(all);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"texture negative: raised QuarnException", ""},
        {"texture huge: raised QuarnException", ""},
        {"read past: returned array of 16", "Texture rectangle is out of bounds"},
        {"read huge: returned null", "Texture rectangle is out of bounds"},
        {"read max: returned null", "Texture rectangle is out of bounds"},
        {"read level: returned array of 1", "Invalid mip level"},
        {"write short: returned null", "Array size must be at least width*height"},
        {"write past: returned null", "Texture rectangle is out of bounds"},
        {"write max: returned null", "Array size must be at least width*height"},
        {"resize max: returned False", "Texture has out of range"},
        {"submeshes max: raised QuarnException", ""},
        {"submeshes negative: raised QuarnException", ""},
        {"texture still whole: returned 4x4 16", ""},
    };
    for (const auto& [outcome, logged] : expected)
    {
        EXPECT_EQ(Seen(run, "HostileArgumentsProbe " + outcome), 1u) << outcome << "\n" << all;
        if (!logged.empty())
            EXPECT_NE(all.find(logged), std::string::npos) << logged;
    }
    // Whatever these answer, they answer without ending the run.
    for (const char* name : {"read screen huge: ", "triangles of max: ", "render texture sizes: "})
        EXPECT_EQ(Seen(run, std::string("HostileArgumentsProbe ") + name), 1u) << name << "\n" << all;
    EXPECT_EQ(Seen(run, "HostileArgumentsProbe plays on"), 1u) << all;
}
