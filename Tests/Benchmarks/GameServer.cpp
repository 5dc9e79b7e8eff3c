// The game server over loopback TLS with keep-alive, each beside the same transport answering from
// memory: a score submission beside a fixed text (goal: at most 3x), the list of 1,000 shared
// layouts beside its bytes (goal: at most 1.5x).
//
// The realistic mix (list pages, downloads, rating reads, scores, ratings and now and then an
// upload) at 1, 8, 32 and 128 clients, each on its own kept-alive connection, beside the server's
// cheapest request on the same connections; the mix with 20,000 shared layouts beside 20 (goal: at
// least 0.8x); PostgreSQL beside SQLite at 8 clients (goal: at least 0.7x).
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "ContentNames.h"
#include "Tests/GameServer/PostgresCluster.h"
#include "Tests/Support/GameServerFixture.h"
#include "Tests/Support/ScratchFolder.h"
#include "Tools/GameServer/GameHttpServer.h"
#include "Tools/GameServer/RequestSignature.h"

namespace
{
namespace CN = ContentNames;
// The same key goes into the server settings and into every signature built below as Md5Hex(text +
// kKey), so changing it in one place changes both sides at once.
const std::string kKey = "bench-key";

// The game server and a bare server of the same library, both in this process.
struct Servers
{
    // Holds game.db and, through SqliteSite, the mix-N.db files of the SQLite mix sites.
    TestSupport::ScratchFolder folder{"gameserver-bench"};
    TestSupport::TestCertificates certificates;
    std::unique_ptr<GameServer::GameStore> store;
    std::unique_ptr<GameServer::GameRequestHandler> handler;
    std::unique_ptr<GameServer::GameHttpServer> game;
    std::unique_ptr<httplib::SSLServer> bare;
    std::thread gameThread, bareThread;
    int gamePort = -1, barePort = -1;
    std::string listFromMemory;

    // If the test certificates cannot be made, the constructor returns with both ports at -1 and
    // no servers, so every request fails and each benchmark ends through SkipWithError.
    Servers()
    {
        if (!TestSupport::MakeTestCertificates(folder.Folder(), certificates))
            return;
        store = std::make_unique<GameServer::GameStore>(GameServer::OpenSqlDatabase("sqlite:" + folder.Path("game.db")));
        GameServer::SeedContent seed;
        seed.builtinNames = {"Classic"};
        store->Import(seed);
        // The 1,000 layouts go in one at a time through AddSharedLayout, after the import of the
        // built-in table.
        for (int i = 0; i < 1000; ++i)
        {
            const std::string name = "Shared table " + std::to_string(i);
            store->AddSharedLayout(name, "a table shared by a player", TestSupport::SeedLayoutBytes(name, ""));
        }
        GameServer::GameServerSettings settings{kKey, ""};
        // One address sends everything here: no quota.
        settings.uploadsPerMinute = settings.scoresPerMinute = settings.ratingsPerMinute = 0;
        handler = std::make_unique<GameServer::GameRequestHandler>(*store, settings);
        GameServer::HttpServerOptions options{certificates.certificateFile, certificates.keyFile};
        // A very high limit keeps one kept-alive connection open for the whole benchmark loop.
        options.requestsPerConnection = 1000000;
        game = std::make_unique<GameServer::GameHttpServer>(*handler, options);
        // Port 0 lets the system choose a free port; Bind returns the one chosen.
        gamePort = game->Bind("127.0.0.1", 0);
        gameThread = std::thread([this] { game->Run(); });

        // The list is asked of the handler directly, before the bare server starts. The bare
        // server then replies with exactly the bytes the game server makes for this list, with no
        // store work per request.
        listFromMemory = handler->Handle({"GET", std::string(CN::ServerListPath), {}, {}, {}}).body;
        bare = std::make_unique<httplib::SSLServer>(certificates.certificateFile.c_str(), certificates.keyFile.c_str());
        bare->set_tcp_nodelay(true);
        bare->set_keep_alive_max_count(1000000);
        // Any path other than the list, "/fixed" among them, gets the fixed score-like text.
        bare->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            if (request.path == CN::ServerListPath)
                response.set_content(listFromMemory, "text/plain; charset=utf-8");
            else
                response.set_content("Best on this table: 1 (1 scores)", "text/plain; charset=utf-8");
        });
        // bind_to_any_port returns the chosen port; listen_after_bind blocks its thread until stop
        // is called.
        barePort = bare->bind_to_any_port("127.0.0.1");
        bareThread = std::thread([this] { bare->listen_after_bind(); });
    }
    // Both servers are stopped before either thread is joined, because Run and listen_after_bind
    // block until stopped. The null checks cover a constructor that returned early.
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

    // The client checks the server certificate against the test CA file and keeps its connection
    // alive, so each benchmark thread reuses one TLS session.
    std::unique_ptr<httplib::SSLClient> Client(int port) const
    {
        auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
        client->set_ca_cert_path(certificates.caFile.c_str());
        client->enable_server_certificate_verification(true);
        client->set_keep_alive(true);
        return client;
    }
};

// Built on first use by whichever benchmark runs first, and kept until the program exits.
Servers& TheServers()
{
    static Servers servers;
    return servers;
}

// The target is called anew on each iteration, so it can vary per request. The first failed or
// non-200 reply ends the loop with an error.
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

// The score is incremented before each request, so every submission carries new text and its own
// signature Md5Hex(text + kKey).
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

// A game server in this process on its own data, for the mix.
struct MixSite
{
    TestSupport::ScratchFolder folder{"gameserver-mix"};
    std::unique_ptr<GameServer::GameStore> store;
    std::unique_ptr<GameServer::GameRequestHandler> handler;
    std::unique_ptr<GameServer::GameHttpServer> server;
    std::thread thread;
    int port = -1;

    MixSite(const std::string& storage, int sharedLayouts)
    {
        // The certificates of TheServers are reused, so building a MixSite first builds those
        // servers.
        const TestSupport::TestCertificates& certificates = TheServers().certificates;
        GameServer::SqlOptions sqlOptions;
        sqlOptions.connections = 64;
        store = std::make_unique<GameServer::GameStore>(GameServer::OpenSqlDatabase(storage, sqlOptions));
        GameServer::SeedContent seed;
        seed.builtinNames = {"Classic"};
        // Unlike Servers, all seeded layouts go through a single Import call.
        for (int i = 0; i < sharedLayouts; ++i)
        {
            const std::string name = "Shared table " + std::to_string(i);
            seed.sharedLayouts.push_back({name, "a table shared by a player", TestSupport::SeedLayoutBytes(name, "")});
        }
        store->Import(seed);
        GameServer::GameServerSettings settings{kKey, ""};
        settings.uploadsPerMinute = settings.scoresPerMinute = settings.ratingsPerMinute = 0;
        // The mix downloads the oldest layouts: none may be pruned under it.
        settings.maxSharedLayouts = 0;
        handler = std::make_unique<GameServer::GameRequestHandler>(*store, settings);
        GameServer::HttpServerOptions options{certificates.certificateFile, certificates.keyFile};
        options.requestsPerConnection = 1000000;
        options.maxConnectionsPerAddress = 1024;
        server = std::make_unique<GameServer::GameHttpServer>(*handler, options);
        port = server->Bind("127.0.0.1", 0);
        thread = std::thread([this] { server->Run(); });
    }
    ~MixSite()
    {
        server->Stop();
        thread.join();
    }
};

// Keeps one site per layout count, made on first request. The mutex is needed because every
// benchmark thread calls this at the start of its run.
MixSite& SqliteSite(int sharedLayouts)
{
    static std::map<int, std::unique_ptr<MixSite>> sites;
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<MixSite>& site = sites[sharedLayouts];
    if (!site)
    {
        TestSupport::ScratchFolder& folder = TheServers().folder;
        site = std::make_unique<MixSite>("sqlite:" + folder.Path("mix-" + std::to_string(sharedLayouts) + ".db"), sharedLayouts);
    }
    return *site;
}

// Returns null when the cluster is not running or CreateDatabase returns an empty string, and
// RunMix then skips. A null site is retried on the next call.
MixSite* PostgresSite()
{
    static TestSupport::PostgresCluster cluster;
    static std::unique_ptr<MixSite> site;
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (!site && cluster.Running())
    {
        const std::string storage = cluster.CreateDatabase("mix");
        if (!storage.empty())
            site = std::make_unique<MixSite>(storage, 1000);
    }
    return site.get();
}

// Shared by all threads and sites, so score texts and upload names never repeat within the
// process; atomic because threads draw from it at once.
std::atomic<int64_t> gMixCounter{0};

// One step of a player's session, in the proportions a menu-and-play session makes them.
std::string MixTarget(int64_t step, std::string& uploadName)
{
    const std::string n = std::to_string(gMixCounter++);
    // Each round of 20 steps makes 4 list pages, 3 downloads, 4 rating reads, 3 scores, 3 ratings,
    // 2 counts and 1 upload (step 19).
    switch (step % 20)
    {
    case 0: case 5: case 10: case 15:
        // The page cycles 0, 1, 2 with each round: step 45 gives 45 % 20 = 5, a list request, and
        // 45 / 20 % 3 = 2, so page 2.
        return std::string(CN::ServerListPath) + std::string(CN::ServerListPageSeparator) + std::to_string(step / 20 % 3);
    case 1: case 6: case 11:
        // Only tables 1, 6 and 11 are fetched, which exist even in the 20-layout site. The space
        // is written as %20 in the path.
        return std::string(CN::ServerLayoutPath) + "Shared%20table%20" + std::to_string(step % 20) + std::string(CN::ServerLayoutSuffix);
    case 2: case 7: case 12: case 16:
        return std::string(CN::ServerRatingPath) + "Classic" + std::string(CN::ServerHashSeparator) + GameServer::Md5Hex("Classic" + kKey);
    case 3: case 8: case 13:
        return std::string(CN::ServerScorePath) + "Classic" + std::string(CN::ServerScoreSeparator) + n +
               std::string(CN::ServerHashSeparator) + GameServer::Md5Hex(n + kKey);
    case 4: case 9: case 14:
        return std::string(CN::ServerRatePath) + "Classic" + std::string(CN::ServerStarsSeparator) + "4" +
               std::string(CN::ServerHashSeparator) + GameServer::Md5Hex("Classic" + kKey);
    case 17: case 18:
        return std::string(CN::ServerCountPath);
    default:
        // An empty target together with a set uploadName tells RunMix to send a multipart POST
        // instead of a GET.
        uploadName = "Mixed upload " + n;
        return {};
    }
}

void RunMix(benchmark::State& state, MixSite* site, bool cheapest)
{
    if (site == nullptr || site->port < 0)
    {
        state.SkipWithError("no server for this back end");
        return;
    }
    std::unique_ptr<httplib::SSLClient> client = TheServers().Client(site->port);
    // Threads start 7 steps apart in the cycle: thread 3 starts at step 21, which is 1 within a
    // round, a download. This keeps threads from all sending the same kind of request at once.
    int64_t step = state.thread_index() * 7;
    for (auto _ : state)
    {
        std::string uploadName;
        // The cheapest request uses the same client and connection as the mix, so only the work
        // behind the request differs.
        const std::string target = cheapest ? std::string(CN::ServerMusicBasePath) : MixTarget(step++, uploadName);
        const auto send = [&]() {
            if (uploadName.empty())
                return client->Get(target.c_str());
            // The upload is signed over the file name with its layout extension, not over the bare
            // upload name.
            const std::string fileName = uploadName + std::string(CN::LayoutExtension);
            const std::string bytes = TestSupport::SeedLayoutBytes(uploadName, "mixed");
            httplib::MultipartFormDataItems form = {
                {std::string(CN::ServerUploadSignatureField), GameServer::Md5Hex(fileName + kKey), "", ""},
                {std::string(CN::ServerUploadNameField), fileName, "", ""},
                {std::string(CN::ServerUploadFileField), bytes, "file.dat", "application/octet-stream"}};
            return client->Post(std::string(CN::ServerUploadPath).c_str(), form);
        };
        const httplib::Result result = send();
        if (!result || result->status != 200)
        {
            state.SkipWithError("a request of the mix failed");
            break;
        }
        benchmark::DoNotOptimize(result->body.data());
    }
    // With one item per request, items per second reads as requests per second for each thread
    // count.
    state.SetItemsProcessed(state.iterations());
}

void BM_Mix(benchmark::State& state) { RunMix(state, &SqliteSite(1000), false); }
// Real time is used because the threads mostly wait on the network, where their CPU time would
// understate the cost.
BENCHMARK(BM_Mix)->Threads(1)->Threads(8)->Threads(32)->Threads(128)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_CheapestRequest(benchmark::State& state) { RunMix(state, &SqliteSite(1000), true); }
BENCHMARK(BM_CheapestRequest)->Threads(1)->Threads(8)->Threads(32)->Threads(128)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_MixWith20SharedLayouts(benchmark::State& state) { RunMix(state, &SqliteSite(20), false); }
BENCHMARK(BM_MixWith20SharedLayouts)->Threads(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_MixWith20000SharedLayouts(benchmark::State& state) { RunMix(state, &SqliteSite(20000), false); }
BENCHMARK(BM_MixWith20000SharedLayouts)->Threads(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Runs only when a PostgreSQL cluster is available; this site holds 1,000 layouts, as the SQLite
// mix at 8 clients does.
void BM_MixOnPostgreSQL(benchmark::State& state) { RunMix(state, PostgresSite(), false); }
BENCHMARK(BM_MixOnPostgreSQL)->Threads(8)->UseRealTime()->Unit(benchmark::kMicrosecond);
}
