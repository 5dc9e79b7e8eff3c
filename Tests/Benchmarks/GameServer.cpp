// The game server over loopback TLS with keep-alive, each beside the same transport answering from
// memory: a score submission beside a fixed text (goal: at most 3x), the list of 1,000 shared
// layouts beside its bytes (goal: at most 1.5x).
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <thread>

#include "ContentNames.h"
#include "Tests/Support/GameServerFixture.h"
#include "Tests/Support/ScratchFolder.h"
#include "Tools/GameServer/GameHttpServer.h"
#include "Tools/GameServer/RequestSignature.h"

namespace
{
namespace CN = ContentNames;
const std::string kKey = "bench-key";

// The game server and a bare server of the same library, both in this process.
struct Servers
{
    TestSupport::ScratchFolder folder{"gameserver-bench"};
    TestSupport::TestCertificates certificates;
    std::unique_ptr<GameServer::GameStore> store;
    std::unique_ptr<GameServer::GameRequestHandler> handler;
    std::unique_ptr<GameServer::GameHttpServer> game;
    std::unique_ptr<httplib::SSLServer> bare;
    std::thread gameThread, bareThread;
    int gamePort = -1, barePort = -1;
    std::string listFromMemory;

    Servers()
    {
        if (!TestSupport::MakeTestCertificates(folder.Folder(), certificates))
            return;
        store = std::make_unique<GameServer::GameStore>(GameServer::OpenSqlDatabase("sqlite:" + folder.Path("game.db")));
        GameServer::SeedContent seed;
        seed.builtinNames = {"Classic"};
        store->Import(seed);
        for (int i = 0; i < 1000; ++i)
        {
            const std::string name = "Shared table " + std::to_string(i);
            store->AddSharedLayout(name, "a table shared by a player", TestSupport::SeedLayoutBytes(name, ""));
        }
        handler = std::make_unique<GameServer::GameRequestHandler>(*store, GameServer::GameServerSettings{kKey, ""});
        GameServer::HttpServerOptions options{certificates.certificateFile, certificates.keyFile};
        options.requestsPerConnection = 1000000;
        game = std::make_unique<GameServer::GameHttpServer>(*handler, options);
        gamePort = game->Bind("127.0.0.1", 0);
        gameThread = std::thread([this] { game->Run(); });

        listFromMemory = handler->Handle({"GET", std::string(CN::ServerListPath), {}, {}, {}}).body;
        bare = std::make_unique<httplib::SSLServer>(certificates.certificateFile.c_str(), certificates.keyFile.c_str());
        bare->set_tcp_nodelay(true);
        bare->set_keep_alive_max_count(1000000);
        bare->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            if (request.path == CN::ServerListPath)
                response.set_content(listFromMemory, "text/plain; charset=utf-8");
            else
                response.set_content("Best on this table: 1 (1 scores)", "text/plain; charset=utf-8");
        });
        barePort = bare->bind_to_any_port("127.0.0.1");
        bareThread = std::thread([this] { bare->listen_after_bind(); });
    }
    ~Servers()
    {
        if (game)
            game->Stop();
        if (bare)
            bare->stop();
        if (gameThread.joinable())
            gameThread.join();
        if (bareThread.joinable())
            bareThread.join();
    }

    std::unique_ptr<httplib::SSLClient> Client(int port) const
    {
        auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
        client->set_ca_cert_path(certificates.caFile.c_str());
        client->enable_server_certificate_verification(true);
        client->set_keep_alive(true);
        return client;
    }
};

Servers& TheServers()
{
    static Servers servers;
    return servers;
}

void Fetch(benchmark::State& state, int port, const std::function<std::string()>& target)
{
    std::unique_ptr<httplib::SSLClient> client = TheServers().Client(port);
    for (auto _ : state)
    {
        httplib::Result result = client->Get(target().c_str());
        if (!result || result->status != 200)
        {
            state.SkipWithError("the request failed");
            break;
        }
        benchmark::DoNotOptimize(result->body.data());
    }
}

void BM_ScoreSubmission(benchmark::State& state)
{
    int64_t score = 0;
    Fetch(state, TheServers().gamePort, [&] {
        const std::string text = std::to_string(++score);
        return std::string(CN::ServerScorePath) + "Classic" + std::string(CN::ServerScoreSeparator) + text +
               std::string(CN::ServerHashSeparator) + GameServer::Md5Hex(text + kKey);
    });
}
BENCHMARK(BM_ScoreSubmission)->Unit(benchmark::kMicrosecond);

void BM_FixedTextReply(benchmark::State& state)
{
    Fetch(state, TheServers().barePort, [] { return std::string("/fixed"); });
}
BENCHMARK(BM_FixedTextReply)->Unit(benchmark::kMicrosecond);

void BM_SharedLayoutList1000(benchmark::State& state)
{
    Fetch(state, TheServers().gamePort, [] { return std::string(CN::ServerListPath); });
}
BENCHMARK(BM_SharedLayoutList1000)->Unit(benchmark::kMicrosecond);

void BM_SharedLayoutListFromMemory(benchmark::State& state)
{
    Fetch(state, TheServers().barePort, [] { return std::string(CN::ServerListPath); });
}
BENCHMARK(BM_SharedLayoutListFromMemory)->Unit(benchmark::kMicrosecond);
}
