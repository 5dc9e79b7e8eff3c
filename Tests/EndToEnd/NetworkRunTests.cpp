// Three player processes on 127.0.0.1 play one session over the real networking kit: a server,
// a client and a client that joins late. A bare kit peer forges what a hostile client would send.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <thread>

#include "Runtime/Network/NetworkViewID.h"
#include "Tests/EndToEnd/BareClient.h"
#include "Tests/EndToEnd/PlayerRun.h"
#include "Tools/NetworkServer/NetworkServices.h"

using namespace E2E;

namespace
{
// The probe carries a network view (scene ID 1) for its calls; the ball's view (scene ID 2, the
// server's) synchronises its transform with delta compression.
Json NetworkScene()
{
    Json scene = ProbeScene("NetworkProbe");
    scene[1]["fields"]["m_Component"].push_back({{"first", 148}, {"second", {{"id", "probeView"}}}});
    scene.push_back(Json::parse(R"({"class": "NetworkView", "id": "probeView",
        "fields": {"m_GameObject": {"id": "probe"}, "m_Enabled": 1, "m_StateSynchronization": 0,
                   "m_Observed": {"id": "probeTransform"}, "m_ViewID": {"m_ID": 1, "m_Type": 1}}})"));
    for (const char* text : {
             R"({"class": "GameObject", "id": "ball",
                 "fields": {"m_Component": [{"first": 4, "second": {"id": "ballTransform"}},
                                            {"first": 148, "second": {"id": "ballView"}}],
                            "m_Name": "Ball", "m_IsActive": 1}})",
             R"({"class": "Transform", "id": "ballTransform",
                 "fields": {"m_GameObject": {"id": "ball"}, "m_LocalPosition": {"x": 0, "y": -50, "z": 0}}})",
             R"({"class": "NetworkView", "id": "ballView",
                 "fields": {"m_GameObject": {"id": "ball"}, "m_Enabled": 1, "m_StateSynchronization": 1,
                            "m_Observed": {"id": "ballTransform"}, "m_ViewID": {"m_ID": 2, "m_Type": 1}}})"})
        scene.push_back(Json::parse(text));
    // The probe instantiates this prefab over the network through its script field.
    for (Json& object : scene)
        if (object.value("id", "") == "probeBehaviour")
            object["fields"]["puckPrefab"] = {{"id", "puck"}};
    return scene;
}

// The shared assets of the first level: a prefab whose network view synchronises its transform.
std::vector<std::pair<std::string, Json>> PrefabSources()
{
    return {{"(prefabs)", Json::parse(R"({"file": "sharedassets0.assets", "objects": [
        {"class": "PreloadData", "pathID": 1},
        {"class": "GameObject", "id": "puck",
         "fields": {"m_Component": [{"first": 4, "second": {"id": "puckTransform"}},
                                    {"first": 148, "second": {"id": "puckView"}}],
                    "m_Name": "Puck", "m_IsActive": 1}},
        {"class": "Transform", "id": "puckTransform", "fields": {"m_GameObject": {"id": "puck"}}},
        {"class": "NetworkView", "id": "puckView",
         "fields": {"m_GameObject": {"id": "puck"}, "m_Enabled": 1, "m_StateSynchronization": 1,
                    "m_Observed": {"id": "puckTransform"}}}]})")}};
}

// One player process on its own thread; its output so far can be read while it runs. Each run of
// the session waits on the others' launches (a server lives through a client's and a late
// client's), so its time limit is one that only a hung session meets on a loaded machine.
class BackgroundPlayer
{
public:
    BackgroundPlayer(const std::string& scratch, const std::string& data, const std::string& role, int port,
                     const std::vector<std::pair<std::string, std::string>>& moreEnv = {})
    {
        std::vector<std::pair<std::string, std::string>> env = {{"QUARN_NET_ROLE", role}, {"QUARN_NET_PORT", std::to_string(port)}};
        env.insert(env.end(), moreEnv.begin(), moreEnv.end());
        m_Thread = std::thread([=, this] {
            std::filesystem::create_directories(scratch);
            PlayerRun run = RunPlayer(scratch, {"--data", data},
                                      [this](pid_t pid, const std::string& out) {
                                          {
                                              std::lock_guard<std::mutex> lock(m_Mutex);
                                              m_Out = out;
                                              m_Pid = pid;
                                          }
                                          m_Changed.notify_all();
                                      },
                                      env, std::chrono::seconds(360));
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_Run = run;
                m_Done = true;
            }
            m_Changed.notify_all();
        });
    }
    // A test that gives up does not wait for the player's own time limit.
    ~BackgroundPlayer()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (!m_Done && m_Pid > 0)
                kill(m_Pid, SIGKILL);
        }
        Join();
    }
    std::string Out()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Done ? m_Run.out : m_Out;
    }
    // Waits for a line with the text, or for the player to end without one (its time limit bounds
    // the wait); the output so far either way.
    bool WaitFor(const std::string& text)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        bool found = false;
        m_Changed.wait(lock, [&] {
            found = (m_Done ? m_Run.out : m_Out).find(text) != std::string::npos;
            return found || m_Done;
        });
        return found;
    }
    bool Ended()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Done;
    }
    PlayerRun Join()
    {
        if (m_Thread.joinable())
            m_Thread.join();
        return m_Run;
    }

private:
    std::thread m_Thread;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::string m_Out;
    PlayerRun m_Run;
    bool m_Done = false;
    pid_t m_Pid = 0;
};

// A kit peer that joins like a client and then sends what no honest client would; it stays
// connected until the server has said it refused all three, so none is lost with its leaving.
void ForgeAgainst(int port, BackgroundPlayer& serverPlayer)
{
    BareClient client;
    ASSERT_TRUE(client.Join(port, 120));
    NetworkKit::Peer& peer = client.Peer();
    const NetworkKit::Address server = client.Server();

    // A state for the probe's view, which the server owns.
    NetworkKit::BitStream state;
    state.WriteUInt8(27);
    state.WriteUInt64(NetworkKit::GetTimeMs());
    state.WriteUInt8(128);
    NetworkViewID::Scene(1).Write(state);
    for (int i = 0; i < 10; ++i)
    {
        state.WriteBit(true);
        state.WriteFloat(1.0f);
    }
    peer.Send(state, 1, NetworkKit::kReliableOrdered, 0, server, false);
    // The server's ball destroyed by someone who does not own it.
    NetworkKit::BitStream destroy;
    NetworkViewID::Scene(2).Write(destroy);
    peer.CallRemote("__RPCNetworkDestroy", destroy.GetData(), uint32_t(destroy.GetNumberOfBitsUsed()), 1, 3, 0, server, false, true, 1);
    // Every buffered call removed, in the name of player 1.
    NetworkKit::BitStream remove;
    remove.WriteUInt8(130);
    remove.WriteInt32(1);
    NetworkViewID().Write(remove);
    remove.WriteUInt32(0xFFFFFFFFu);
    peer.Send(remove, 1, NetworkKit::kReliableOrdered, 0, server, false);
    for (const char* refusal : {"the sender does not own the view", "Network.Destroy of view ID", "a client may only remove its own calls"})
        while (serverPlayer.Out().find(refusal) == std::string::npos && !serverPlayer.Ended())
            client.Pump(20);
}
} // namespace

TEST(NetworkRun, ASessionOfThreePlayersWithAForgingPeer)
{
    const std::string scratch = Scratch("network-session");
    const std::string data = MakeBundle(scratch, NetworkScene(), PrefabSources());

    BackgroundPlayer server(scratch + "/server", data, "server", 0);
    ASSERT_TRUE(server.WaitFor("NetProbe server started")) << server.Out();
    EXPECT_NE(server.Out().find("NetProbe OnServerInitialized 0"), std::string::npos);
    std::smatch match;
    const std::string started = server.Out();
    ASSERT_TRUE(std::regex_search(started, match, std::regex("NetProbe server started NoError port (\\d+)"))) << started;
    const int port = std::stoi(match[1]);

    BackgroundPlayer client(scratch + "/client", data, "client", port);
    ASSERT_TRUE(client.WaitFor("NetProbe client ball followed")) << client.Out() << server.Out();
    ASSERT_TRUE(client.WaitFor("NetProbe client puck followed")) << client.Out() << server.Out();
    // The client's answer is in before the late client can end the session.
    ASSERT_TRUE(server.WaitFor("NetProbe server AllKinds")) << client.Out() << server.Out();
    ForgeAgainst(port, server);
    BackgroundPlayer late(scratch + "/late", data, "late", port);

    const PlayerRun serverRun = server.Join();
    const PlayerRun clientRun = client.Join();
    const PlayerRun lateRun = late.Join();
    EXPECT_EQ(serverRun.status, 0) << serverRun.err;
    EXPECT_EQ(clientRun.status, 0) << clientRun.err;
    EXPECT_EQ(lateRun.status, 0) << lateRun.err;
    const std::string& s = serverRun.out;
    const std::string& c = clientRun.out;
    const std::string& l = lateRun.out;

    EXPECT_NE(s.find("NetProbe OnPlayerConnected 1"), std::string::npos) << s;
    EXPECT_NE(c.find("NetProbe OnConnectedToServer"), std::string::npos) << c;
    EXPECT_NE(c.find("NetProbe client AllKinds True 7 2.5 from server 3:3 1,2,3 1 SceneID: 1 Level Prefix: 0 1 from 0"), std::string::npos) << c;
    EXPECT_NE(s.find("NetProbe server AllKinds False -3 -0.5 from client 3:7 -1,-2,-3 0 SceneID: 1 Level Prefix: 0 1 from 1"), std::string::npos)
        << s;
    EXPECT_NE(c.find("NetProbe client Buffered 42"), std::string::npos) << c;
    EXPECT_NE(l.find("NetProbe late Buffered 42"), std::string::npos) << l;
    EXPECT_NE(l.find("NetProbe late ball followed"), std::string::npos) << l;
    // The instantiated prefab appears on both clients (the late one through the server's buffer)
    // and follows the server's moves.
    EXPECT_NE(c.find("NetProbe client puck followed"), std::string::npos) << c;
    EXPECT_NE(l.find("NetProbe late puck followed"), std::string::npos) << l;

    // The forged messages were refused, each with its line, and changed nothing.
    EXPECT_NE(s.find("the sender does not own the view"), std::string::npos) << s;
    EXPECT_NE(s.find("Network.Destroy of view ID 'SceneID: 2 Level Prefix: 0' from player 2 was ignored"), std::string::npos) << s;
    EXPECT_NE(s.find("a client may only remove its own calls"), std::string::npos) << s;

    EXPECT_NE(c.find("NetProbe OnDisconnectedFromServer 19"), std::string::npos) << c;
    EXPECT_NE(l.find("NetProbe OnDisconnectedFromServer 19"), std::string::npos) << l;
}

// A client that knows only the server's guid reaches it through the facilitator of the network
// services: the server keeps a connection there, the facilitator introduces the two, and the session
// then runs directly (the client gets the server's calls).
TEST(NetworkRun, AClientReachesAServerByItsGuidThroughTheFacilitator)
{
    NetworkServicesOptions options;
    options.masterPort = options.testerPort = options.proxyPort = options.facilitatorPort = 0;
    NetworkServices services(options);
    ASSERT_TRUE(services.Start());
    std::atomic<bool> stop {false};
    std::thread pump([&] {
        while (!stop)
        {
            services.Pump();
            NetworkKit::SleepMs(2);
        }
    });
    struct StopPump
    {
        std::atomic<bool>& stop;
        std::thread& pump;
        ~StopPump()
        {
            stop = true;
            pump.join();
        }
    } stopPump {stop, pump};
    const std::vector<std::pair<std::string, std::string>> facilitator = {{"QUARN_NET_FACILITATOR", std::to_string(services.GetFacilitatorPort())}};

    const std::string scratch = Scratch("network-facilitator");
    const std::string data = MakeBundle(scratch, NetworkScene(), PrefabSources());
    BackgroundPlayer server(scratch + "/server", data, "natserver", 0, facilitator);
    ASSERT_TRUE(server.WaitFor("NetProbe server started")) << server.Out();
    std::smatch match;
    const std::string started = server.Out();
    ASSERT_TRUE(std::regex_search(started, match, std::regex("NetProbe server started NoError port \\d+ guid (\\d+)"))) << started;
    const std::string guid = match[1];

    // The guid is all the client is given: no address, no port.
    std::vector<std::pair<std::string, std::string>> clientEnv = facilitator;
    clientEnv.push_back({"QUARN_NET_GUID", guid});
    BackgroundPlayer client(scratch + "/client", data, "natclient", 0, clientEnv);
    const PlayerRun clientRun = client.Join();
    const PlayerRun serverRun = server.Join();
    EXPECT_EQ(clientRun.status, 0) << clientRun.err;
    EXPECT_EQ(serverRun.status, 0) << serverRun.err;
    EXPECT_NE(clientRun.out.find("NetProbe connecting NoError"), std::string::npos) << clientRun.out;
    EXPECT_NE(clientRun.out.find("NetProbe OnConnectedToServer"), std::string::npos) << clientRun.out;
    EXPECT_NE(clientRun.out.find("NetProbe natclient AllKinds True 7 2.5 from server"), std::string::npos) << clientRun.out;
    EXPECT_NE(serverRun.out.find("NetProbe OnPlayerConnected 1"), std::string::npos) << serverRun.out;
    EXPECT_NE(serverRun.out.find("NetProbe OnPlayerDisconnected 1"), std::string::npos) << serverRun.out;
}
