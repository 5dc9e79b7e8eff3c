// The game server as a process on 127.0.0.1 with a test CA, talked to through the host kit's URL
// connection as the game talks to it.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "ContentNames.h"
#include "Tests/GameServer/GameServerProcess.h"
#include "Tests/GameServer/HostileClient.h"
#include "Tests/GameServer/PostgresCluster.h"
#include "Tests/Support/TestChildProcess.h"
#include "Tests/Support/CaseNames.h"
#include "Tests/Support/GameServerClient.h"
#include "Tests/Support/GameServerFixture.h"
#include "Tests/Support/ScratchFolder.h"
#include "Tests/Support/SchedulingLateness.h"
#include "Tools/GameServer/RequestSignature.h"
#include "Tools/GameServer/SqliteDatabase.h"
#include <algorithm>
#include <sqlite3.h>


#if defined(__SANITIZE_THREAD__)
constexpr bool kUnderThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kUnderThreadSanitizer = true;
#else
constexpr bool kUnderThreadSanitizer = false;
#endif
#else
constexpr bool kUnderThreadSanitizer = false;
#endif

namespace
{
namespace CN = ContentNames;
using namespace TestSupport;

const std::string kRequestKey = "test-request-key-5f3a";

std::string Sig(const std::string& text) { return GameServer::Md5Hex(text + kRequestKey); }

std::vector<FormPart> UploadForm(const std::string& name, const std::string& bytes, std::string signature = {})
{
    const std::string fileName = name + std::string(CN::LayoutExtension);
    return {{std::string(CN::ServerUploadSignatureField), signature.empty() ? Sig(fileName) : signature},
            {std::string(CN::ServerUploadNameField), fileName},
            {std::string(CN::ServerUploadFileField), bytes, true}};
}

std::string ScoreTarget(const std::string& table, const std::string& score)
{
    return std::string(CN::ServerScorePath) + table + std::string(CN::ServerScoreSeparator) + score +
           std::string(CN::ServerHashSeparator) + Sig(score);
}

std::string RatingTarget(const std::string& table, const std::string& sigName = {})
{
    return std::string(CN::ServerRatingPath) + table + std::string(CN::ServerHashSeparator) +
           Sig(sigName.empty() ? table : sigName);
}

std::string RateTarget(const std::string& table, const std::string& stars, const std::string& sig = {})
{
    return std::string(CN::ServerRatePath) + table + std::string(CN::ServerStarsSeparator) + stars +
           std::string(CN::ServerHashSeparator) + (sig.empty() ? Sig(table) : sig);
}

// One server for the suite: its data, certificates and seed live in one scratch folder.
struct ServerSite
{
    TestSupport::ScratchFolder folder{"gameserver-http"};
    TestSupport::TestCertificates certificates;
    bool ready = false;

    ServerSite()
    {
        if (!TestSupport::MakeTestCertificates(folder.Folder(), certificates))
            return;
        TestSupport::MakeSeedFolder(folder.Path("seed"));
        std::ofstream(folder.Path("request.key")) << kRequestKey << "\n";
        ready = true;
    }

    std::vector<std::string> Arguments(const std::string& data, bool import) const
    {
        std::vector<std::string> arguments = {"--data", folder.Path(data), "--listen", "127.0.0.1:0",
                                              "--tls-cert", certificates.certificateFile, "--tls-key",
                                              certificates.keyFile, "--key-file", folder.Path("request.key"),
                                              // The cases below send up to 100 requests at once from one address.
                                              "--max-connections-per-address", "128", "--ratings-per-minute", "100000",
                                              "--scores-per-minute", "100000", "--uploads-per-minute", "100000"};
        if (import)
        {
            arguments.push_back("--import");
            arguments.push_back(folder.Path("seed"));
        }
        return arguments;
    }
};

class GameServerHttp : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sSite = new ServerSite();
        if (sSite->ready)
            sServer = new TestSupport::GameServerProcess(sSite->folder.Folder(), sSite->Arguments("data", true));
    }
    static void TearDownTestSuite()
    {
        delete sServer;
        sServer = nullptr;
        delete sSite;
        sSite = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(sSite->ready) << "openssl could not make the test certificates";
        ASSERT_NE(sServer->Port(), 0) << sServer->Output();
        HostURLSetExtraCAFile(sSite->certificates.caFile);
    }
    void TearDown() override { HostURLSetExtraCAFile(""); }

    static Reply Get(const std::string& target) { return Fetch(GetRequest(sServer->Url(target))); }
    static Reply Post(const std::vector<FormPart>& parts)
    {
        return Fetch(FormRequest(sServer->Url(std::string(CN::ServerUploadPath)), parts));
    }

    // Rows of every table that a request could change.
    static std::vector<std::string> StoredCounts()
    {
        GameServer::SqliteDatabase database(sSite->folder.Path("data/game.db"));
        std::vector<std::string> counts;
        database.Transaction([&] {
            counts = database.Query("SELECT (SELECT COUNT(*) FROM scores), (SELECT COUNT(*) FROM game_tables),"
                                    " (SELECT COALESCE(SUM(votes), 0) FROM ratings)", {})
                         .at(0);
        });
        return counts;
    }

    static inline ServerSite* sSite = nullptr;
    static inline TestSupport::GameServerProcess* sServer = nullptr;
};

TEST_F(GameServerHttp, AnswersEveryRequestOfTheGame)
{
    const std::string ext(CN::LayoutExtension);
    EXPECT_EQ(Get(std::string(CN::ServerCountPath)).body, "2");
    const std::string list = Get(std::string(CN::ServerListPath)).body;
    EXPECT_EQ(list.substr(0, list.find(CN::ServerListLineSeparator)),
              "Alpha" + ext + std::string(CN::ServerListFieldSeparator) + "the first");
    EXPECT_NE(list.find("Beta" + ext + std::string(CN::ServerListFieldSeparator) + "the second"), std::string::npos);

    const Reply layout = Get(std::string(CN::ServerLayoutPath) + "Alpha" + std::string(CN::ServerLayoutSuffix));
    EXPECT_EQ(layout.status, 200);
    EXPECT_TRUE(layout.body == TestSupport::SeedLayoutBytes("Alpha", "the first"));
    EXPECT_EQ(Get(std::string(CN::ServerImagePath) + std::string(CN::ServerImagePreviewPrefix) + "001" +
                  std::string(CN::ServerImageExtension))
                  .body,
              "\xFF\xD8\xFF" + std::string(CN::ServerImagePreviewPrefix) + "1");
    EXPECT_EQ(Get(std::string(CN::ServerImagePath) + std::string(CN::ServerImageTexturePrefix) + "002" +
                  std::string(CN::ServerImageExtension))
                  .body,
              "\xFF\xD8\xFF" + std::string(CN::ServerImageTexturePrefix) + "2");

    // An upload is listed and served; a space in its name travels escaped in the download path.
    const std::string bytes = TestSupport::SeedLayoutBytes("My Gamma", "uploaded", 5);
    const Reply upload = Post(UploadForm("My Gamma", bytes));
    EXPECT_EQ(upload.status, 200) << upload.body;
    EXPECT_TRUE(upload.body != CN::ServerUploadBadLayout && upload.body != CN::ServerUploadBadSignature &&
                upload.body != CN::ServerUploadNameTaken);
    EXPECT_NE(Get(std::string(CN::ServerListPath)).body.find("My Gamma" + ext), std::string::npos);
    EXPECT_TRUE(Get(std::string(CN::ServerLayoutPath) + "My" + std::string(CN::ServerLayoutSpaceEscape) + "Gamma" +
                  std::string(CN::ServerLayoutSuffix))
                  .body == bytes);

    EXPECT_EQ(Get(ScoreTarget("Classic", "1500")).body, "Best on this table: 1500 (1 scores)");
    EXPECT_EQ(Get(ScoreTarget("Classic", "900")).body, "Best on this table: 1500 (2 scores)");
    EXPECT_EQ(Get(ScoreTarget("My%20Gamma", "0")).body, "Best on this table: 0 (1 scores)") << "an uploaded table takes scores";
    EXPECT_EQ(Get(RatingTarget("Beta")).body, "0") << "an unrated table";
    EXPECT_EQ(Get(RateTarget("Beta", "4")).body, "4");
    EXPECT_EQ(Get(RateTarget("Beta", "5")).body, "4.5");
    EXPECT_EQ(Get(RatingTarget("Beta")).body, "4.5");
    EXPECT_EQ(Get(RatingTarget("Classic")).body, "0") << "built-in tables are known too";

    EXPECT_EQ(Get(std::string(CN::ServerMusicBasePath)).body, sServer->Url(std::string(CN::ServerMusicTrackPath)));
    EXPECT_EQ(Get(std::string(CN::ServerMusicListPath)).body,
              "Tune" + std::string(CN::ServerMusicFieldSeparator) + "A tune" + std::string(CN::ServerMusicFieldSeparator) + "60");
    EXPECT_EQ(Get(std::string(CN::ServerMusicTrackPath) + "Tune" + std::string(CN::ServerMusicTrackExtension)).body,
              "M.K. module bytes");
}

struct Refusal
{
    std::string name;
    std::string target;              // a GET, or empty for the upload below
    std::vector<FormPart> upload;
    int status;
    std::string body;
};

class GameServerHttpRefusal : public GameServerHttp, public ::testing::WithParamInterface<Refusal>
{
};

TEST_P(GameServerHttpRefusal, AnswersAndStoresNothing)
{
    const Refusal& refusal = GetParam();
    const std::vector<std::string> before = StoredCounts();
    const Reply reply = refusal.target.empty() ? Post(refusal.upload) : Get(refusal.target);
    EXPECT_TRUE(reply.finished) << reply.error;
    EXPECT_EQ(reply.status, refusal.status);
    EXPECT_EQ(reply.body, refusal.body);
    EXPECT_EQ(StoredCounts(), before);
}

std::vector<Refusal> Refusals()
{
    const std::string badLayout(CN::ServerUploadBadLayout), minus = "-1", marker(CN::ServerErrorMarker);
    const std::string scoreRefused = "Score not accepted";
    std::string upper = Sig("Alpha");
    for (char& c : upper)
        c = (char)toupper(c);
    const std::string name201(201, 'n');
    std::string withMarker = TestSupport::SeedLayoutBytes("Marked", "see " + marker);
    // A model number past the seed's palette of eight.
    LayoutFile::Layout unknownModel = TestSupport::SeedLayout("Eta", "");
    unknownModel.entries[0].objectName =
        "Bumper" + std::string(CN::PartFieldSeparator) + "8" + std::string(CN::PartFieldSeparator) + "0";
    const std::vector<uint8_t> unknownBytes = LayoutFile::WriteLayout(unknownModel);
    std::vector<Refusal> refusals = {
        {"wrong signature", RateTarget("Alpha", "3", Sig("Beta")), {}, 403, minus},
        {"upper case signature", RateTarget("Alpha", "3", upper), {}, 403, minus},
        {"short signature", RateTarget("Alpha", "3", Sig("Alpha").substr(1)), {}, 403, minus},
        {"missing signature", std::string(CN::ServerRatePath) + "Alpha" + std::string(CN::ServerStarsSeparator) + "3", {}, 400, minus},
        {"repeated field", RateTarget("Alpha", "3") + std::string(CN::ServerStarsSeparator) + "3", {}, 400, minus},
        {"score minus one", ScoreTarget("Classic", "-1"), {}, 400, scoreRefused},
        {"score 1e3", ScoreTarget("Classic", "1e3"), {}, 400, scoreRefused},
        {"score past 2 to the 63", ScoreTarget("Classic", "9223372036854775808"), {}, 400, scoreRefused},
        {"score with leading zero", ScoreTarget("Classic", "010"), {}, 400, scoreRefused},
        {"score for an unknown table", ScoreTarget("Nobody", "10"), {}, 404, scoreRefused},
        {"stars 0", RateTarget("Alpha", "0"), {}, 400, minus},
        {"stars 6", RateTarget("Alpha", "6"), {}, 400, minus},
        {"name with a path", RatingTarget("../x"), {}, 404, minus},
        {"name with an escaped slash", RatingTarget("a%2Fb", "a/b"), {}, 404, minus},
        {"name with NUL", RatingTarget("a%00b", std::string("a\0b", 3)), {}, 404, minus},
        {"name of 201 bytes", RatingTarget(name201), {}, 404, minus},
        {"bad percent escape", RatingTarget("a%zz"), {}, 400, minus},
        {"unknown table", RateTarget("Nobody", "3"), {}, 404, minus},
        {"layout outside its folder", std::string(CN::ServerLayoutPath) + "..%2F..%2Fgame.db" + std::string(CN::ServerLayoutSuffix), {}, 400, marker},
        {"layout not shared", std::string(CN::ServerLayoutPath) + "Classic" + std::string(CN::ServerLayoutSuffix), {}, 404, std::string(CN::ServerMissingMarker)},
        {"image not padded", std::string(CN::ServerImagePath) + std::string(CN::ServerImagePreviewPrefix) + "1" + std::string(CN::ServerImageExtension), {}, 400, marker},
        {"image past the highest", std::string(CN::ServerImagePath) + std::string(CN::ServerImagePreviewPrefix) + "003" + std::string(CN::ServerImageExtension), {}, 404, std::string(CN::ServerMissingMarker)},
        {"upload of 300 KiB", "", UploadForm("Huge", std::string(300 * 1024, 'x')), 413, badLayout},
        {"upload of bytes that are no layout", "", UploadForm("Junk", "not a layout at all"), 400, badLayout},
        {"upload under another name", "", UploadForm("Delta", TestSupport::SeedLayoutBytes("Other", "")), 400, badLayout},
        {"upload holding a marker", "", UploadForm("Marked", withMarker), 400, badLayout},
        {"upload of an existing name", "", UploadForm("Alpha", TestSupport::SeedLayoutBytes("Alpha", "again")), 409, std::string(CN::ServerUploadNameTaken)},
        {"upload of a builtin name", "", UploadForm("Classic", TestSupport::SeedLayoutBytes("Classic", "")), 409, std::string(CN::ServerUploadNameTaken)},
        {"upload with a wrong signature", "", UploadForm("Epsilon", TestSupport::SeedLayoutBytes("Epsilon", ""), Sig("x")), 403, std::string(CN::ServerUploadBadSignature)},
        {"upload with a path name", "", UploadForm("../Zeta", TestSupport::SeedLayoutBytes("../Zeta", "")), 400, badLayout},
        {"upload naming a missing model", "", UploadForm("Eta", std::string(unknownBytes.begin(), unknownBytes.end())), 400, badLayout},
    };
    std::vector<FormPart> missingFile = UploadForm("Theta", TestSupport::SeedLayoutBytes("Theta", ""));
    missingFile.pop_back();
    refusals.push_back({"upload without its file", "", missingFile, 400, badLayout});
    return refusals;
}

INSTANTIATE_TEST_SUITE_P(Requests, GameServerHttpRefusal, ::testing::ValuesIn(Refusals()), TestSupport::NameWithUnderscores());

TEST_F(GameServerHttp, SqlTextInNamesIsJustText)
{
    const std::string name = "Robert'); DROP TABLE scores;--";
    ASSERT_EQ(Post(UploadForm(name, TestSupport::SeedLayoutBytes(name, "x' OR '1'='1"))).status, 200);
    EXPECT_NE(Get(std::string(CN::ServerListPath)).body.find(name + std::string(CN::LayoutExtension)), std::string::npos);
    EXPECT_EQ(Get(RatingTarget("Robert')%3B%20DROP%20TABLE%20scores%3B--", name)).body, "0");
    EXPECT_EQ(Get(ScoreTarget("Alpha", "7")).status, 200) << "the scores are still there";
}

TEST_F(GameServerHttp, ConcurrentRatingsAverageExactly)
{
    // Signed for Delta, uploaded first so that no other case has rated it.
    ASSERT_EQ(Post(UploadForm("Delta", TestSupport::SeedLayoutBytes("Delta", ""))).status, 200);
    std::vector<Reply> replies(100);
    std::vector<std::shared_ptr<HostURLConnection>> connections;
    int64_t starSum = 0;
    // In waves of 16 at once: concurrent enough to race the store, and within the server's cap on
    // connections from one address (32), which refuses the excess at once, as it should.
    const size_t wave = 16;
    for (size_t first = 0; first < replies.size(); first += wave)
    {
        for (size_t i = first; i < std::min(replies.size(), first + wave); ++i)
        {
            const int stars = (int)(i * 7 % 5) + 1;
            starSum += stars;
            connections.push_back(HostURLConnection::Start(GetRequest(sServer->Url(RateTarget("Delta", std::to_string(stars)))),
                                                           Record(replies[i])));
        }
        PumpUntilIdle();
    }
    for (const Reply& reply : replies)
        ASSERT_EQ(reply.status, 200) << reply.error;
    const Reply rating = Get(RatingTarget("Delta"));
    ASSERT_TRUE(rating.finished) << rating.error;
    EXPECT_EQ(std::stod(rating.body), (double)starSum / 100.0);
}

TEST_F(GameServerHttp, TrustsOnlyThroughTheTestCA)
{
    HostURLSetExtraCAFile("");
    EXPECT_FALSE(Get(std::string(CN::ServerCountPath)).finished);
    HostURLSetExtraCAFile(sSite->certificates.caFile);
    const Reply trusted = Get(std::string(CN::ServerCountPath));
    EXPECT_TRUE(trusted.finished) << trusted.error;
    HostURLRequest plain = GetRequest("http://127.0.0.1:" + std::to_string(sServer->Port()) + std::string(CN::ServerCountPath));
    EXPECT_NE(Fetch(plain).body, "2") << "no plain HTTP";
}

TEST_F(GameServerHttp, KeepsTheKeyOutOfEveryOutput)
{
    const Reply refused = Get(RateTarget("Alpha", "3", Sig("Beta")));
    const Reply base = Get(std::string(CN::ServerMusicBasePath));
    EXPECT_EQ(refused.body.find(kRequestKey), std::string::npos);
    EXPECT_EQ(base.body.find(kRequestKey), std::string::npos);
    EXPECT_EQ(sServer->Output().find(kRequestKey), std::string::npos);
    EXPECT_NE(sServer->Output().find("wrong signature"), std::string::npos) << "refusals are logged";
}

TEST_F(GameServerHttp, DataSurvivesARestartAndAKillDuringAnUpload)
{
    TestSupport::GameServerProcess first(sSite->folder.Folder(), sSite->Arguments("restart", true));
    ASSERT_NE(first.Port(), 0) << first.Output();
    const Reply kept = Fetch(FormRequest(first.Url(std::string(CN::ServerUploadPath)),
                                         UploadForm("Kept", TestSupport::SeedLayoutBytes("Kept", "before the kill"))));
    ASSERT_EQ(kept.status, 200) << kept.body;
    ASSERT_EQ(Fetch(GetRequest(first.Url(RateTarget("Kept", "2")))).body, "2");

    // A large upload is on its way when the server is killed.
    const std::string big = TestSupport::SeedLayoutBytes("Big", "cut off", 4000);
    Reply cut;
    std::shared_ptr<HostURLConnection> connection =
        HostURLConnection::Start(FormRequest(first.Url(std::string(CN::ServerUploadPath)), UploadForm("Big", big)), Record(cut));
    for (int i = 0; i < 3; ++i)
    {
        HostURLPump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    first.Stop(SIGKILL);
    PumpUntilIdle();

    TestSupport::GameServerProcess second(sSite->folder.Folder(), sSite->Arguments("restart", false));
    ASSERT_NE(second.Port(), 0) << second.Output();
    const std::string list = Fetch(GetRequest(second.Url(std::string(CN::ServerListPath)))).body;
    EXPECT_NE(list.find("Alpha"), std::string::npos);
    EXPECT_NE(list.find("Kept"), std::string::npos);
    EXPECT_EQ(Fetch(GetRequest(second.Url(RatingTarget("Kept")))).body, "2");
    const Reply bigLayout =
        Fetch(GetRequest(second.Url(std::string(CN::ServerLayoutPath) + "Big" + std::string(CN::ServerLayoutSuffix))));
    if (list.find("Big") != std::string::npos)
        EXPECT_TRUE(bigLayout.body == big) << "an upload is stored whole or not at all";
    else
        EXPECT_EQ(bigLayout.body, CN::ServerMissingMarker);
    EXPECT_EQ(WEXITSTATUS(second.Stop(SIGTERM)), 0) << "SIGTERM stops the server cleanly";
}

// A case killed at its time limit dies without running a destructor: the server it started must
// not keep running beside the cases that come after it.
TEST_F(GameServerHttp, AServerEndsWithTheProcessThatStartedIt)
{
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t starter = fork();
    if (starter == 0)
    {
        // The stand-in for a test process: it starts a server, says which, and is killed.
        // Its output goes to a folder of its own: the suite's later servers number their files from
        // the count this copy of the process advanced.
        const std::string output = sSite->folder.Path("orphan-output");
        std::filesystem::create_directories(output);
        TestSupport::GameServerProcess server(output, sSite->Arguments("orphan", false));
        const pid_t started = server.Port() != 0 ? server.Pid() : -1;
        (void)!write(report[1], &started, sizeof started);
        raise(SIGKILL);
    }
    close(report[1]);
    pid_t server = -1;
    const ssize_t got = read(report[0], &server, sizeof server);
    close(report[0]);
    waitpid(starter, nullptr, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof server));
    ASSERT_GT(server, 0) << "the stand-in's server never listened";

    EXPECT_TRUE(TestSupport::EndedWithin(server, std::chrono::seconds(30))) << "the server outlived the process that started it";
}

TEST_F(GameServerHttp, ServesFromPostgreSQLTheSameWay)
{
    TestSupport::PostgresCluster cluster;
    ASSERT_TRUE(cluster.Running()) << cluster.Error();
    const std::string storage = cluster.CreateDatabase("served");
    ASSERT_FALSE(storage.empty());
    std::vector<std::string> arguments = sSite->Arguments("postgres-data", true);
    arguments.push_back("--storage");
    arguments.push_back(storage);
    TestSupport::GameServerProcess server(sSite->folder.Folder(), arguments);
    ASSERT_NE(server.Port(), 0) << server.Output();
    EXPECT_EQ(Fetch(GetRequest(server.Url(std::string(CN::ServerListPath)))).body,
              "Alpha" + std::string(CN::LayoutExtension) + std::string(CN::ServerListFieldSeparator) + "the first" +
              std::string(CN::ServerListLineSeparator) + "Beta" + std::string(CN::LayoutExtension) +
              std::string(CN::ServerListFieldSeparator) + "the second");
    EXPECT_EQ(Fetch(GetRequest(server.Url(RateTarget("Beta", "2")))).body, "2");
    EXPECT_EQ(Fetch(FormRequest(server.Url(std::string(CN::ServerUploadPath)),
                                UploadForm("Alpha", TestSupport::SeedLayoutBytes("Alpha", "again"))))
                  .body,
              CN::ServerUploadNameTaken);
    EXPECT_EQ(Fetch(GetRequest(server.Url(ScoreTarget("Classic", "77")))).status, 200);
}

// The transport's limits, small enough for the cases below to hit them quickly.
constexpr int kDeadlineMs = 1500, kHandshakeMs = 1000, kIdleMs = 2000, kPerAddress = 16;
// What a closing may take beyond its limit on a test machine, and what a legitimate request may take
// while an attack is on; both grow with the lateness the machine is seen to cause meanwhile.
constexpr int kSlackMs = 1000, kLegitimateMs = 1000;

std::vector<std::string> LimitArguments()
{
    return {"--request-deadline-ms", std::to_string(kDeadlineMs), "--handshake-deadline-ms", std::to_string(kHandshakeMs),
            "--idle-seconds", std::to_string(kIdleMs / 1000), "--max-connections-per-address", std::to_string(kPerAddress)};
}

struct Attack
{
    std::string name;
    int connections;
    HostileClientPlan plan;
    std::vector<int> statuses;  // the replies an admitted connection gets, in order; none: closed without one
    int closedWithinMs;         // every connection is closed by then, from its attack under way
};

void PrintTo(const Attack& attack, std::ostream* out) { *out << attack.name; }

class GameServerHttpHostile : public GameServerHttp, public ::testing::WithParamInterface<Attack>
{
protected:
    static void SetUpTestSuite()
    {
        GameServerHttp::SetUpTestSuite();
        if (!sSite->ready)
            return;
        std::vector<std::string> arguments = sSite->Arguments("hostile", true);
        for (std::string& argument : LimitArguments())
            arguments.push_back(argument);
        sTarget = new TestSupport::GameServerProcess(sSite->folder.Folder(), arguments);
    }
    static void TearDownTestSuite()
    {
        delete sTarget;
        sTarget = nullptr;
        GameServerHttp::TearDownTestSuite();
    }

    static inline TestSupport::GameServerProcess* sTarget = nullptr;
};

TEST_P(GameServerHttpHostile, AnswersOrClosesInTimeAndKeepsServingOthers)
{
    const Attack& attack = GetParam();
    ASSERT_NE(sTarget->Port(), 0) << sTarget->Output();
    const SchedulingLateness lateness;
    std::atomic<int> started{0};
    HostileClientPlan plan = attack.plan;
    plan.started = &started;
    std::vector<HostileOutcome> outcomes((size_t)attack.connections);
    std::vector<std::thread> clients;
    for (HostileOutcome& outcome : outcomes)
        clients.emplace_back([&outcome, &plan] { outcome = RunHostileClient(sTarget->Port(), plan); });

    // A legitimate client from another address once the whole attack is on (each attacker
    // connected and its opening sent, or refused), however long a loaded machine takes to get there.
    while (started.load() < attack.connections)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto start = std::chrono::steady_clock::now();
    const Reply legitimate = Fetch(GetRequest(sTarget->Url(std::string(CN::ServerCountPath))));
    const double legitimateMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double lateAtAnswer = lateness.WorstMs();
    EXPECT_EQ(legitimate.body, "2") << legitimate.error;
    // A legitimate request needs a handful of round trips, each a wake-up on both sides.
    EXPECT_LT(legitimateMs, kLegitimateMs + 8 * lateAtAnswer) << "wake-ups came up to " << lateAtAnswer << " ms late";
    const long residentKiB = sTarget->ResidentKiB();
    for (std::thread& client : clients)
        client.join();
    // A closing is the server's timer and the client's read, each a wake-up, and the write between.
    const double lateAtClose = lateness.WorstMs();
    const double closedWithinMs = attack.closedWithinMs + 4 * lateAtClose;

    int answered = 0, refusedAtOnce = 0;
    std::string timings;  // connected / closed after, in ms (s: secured, r: reset), for the message of a miscount
    for (const HostileOutcome& outcome : outcomes)
    {
        timings += " " + std::to_string((int)outcome.connectedAfterMs) + "/" + std::to_string((int)outcome.closedAfterMs) +
                   (outcome.secured ? "s" : "") + (outcome.reset ? "r" : "");
        ASSERT_TRUE(outcome.connected) << std::strerror(outcome.connectError);
        EXPECT_GE(outcome.closedAfterMs, 0) << "still open when the client gave up";
        // Each limit counts from a moment of the server's after the attack got under way (its accept,
        // the handshake's end, a request's first byte): the handshakes of a whole attack take a
        // loaded machine a second and more before that.
        EXPECT_LE(outcome.closedAfterMs - std::max(outcome.startedAfterMs, 0.0), closedWithinMs)
            << "wake-ups came up to " << lateAtClose << " ms late";
        std::vector<int> statuses;
        for (const HttpReplyText& reply : SplitReplies(outcome.received))
            statuses.push_back(reply.status);
        // A refusal is a reset as the server accepts, before it says a word: the handshake never
        // done and nothing received (an admitted client stuck in its handshake still has the
        // server's hello). Not by time: a loaded machine has run the server's accepts more than a
        // second late.
        const bool refused = outcome.received.empty() && outcome.closedAfterMs >= 0 && !outcome.secured;
        if (refused)
            ++refusedAtOnce;
        else if (statuses == attack.statuses)
            ++answered;
        else
            ADD_FAILURE() << "a connection got " << testing::PrintToString(statuses) << " after " << outcome.closedAfterMs << " ms";
    }
    // Connections past the per-address cap are closed at once, not queued. The cap is on
    // connections open together: one that a loaded machine started after an admitted one had
    // been closed may take its place, so only those that connected before the first admitted
    // closing contend.
    using Ms = std::chrono::duration<double, std::milli>;
    std::chrono::steady_clock::time_point firstAdmittedClose = std::chrono::steady_clock::time_point::max();
    for (const HostileOutcome& outcome : outcomes)
        if ((outcome.secured || !outcome.received.empty()) && outcome.closedAfterMs >= 0)
            firstAdmittedClose = std::min(firstAdmittedClose, outcome.begun + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                                                   Ms(outcome.closedAfterMs)));
    int contenders = 0;
    for (const HostileOutcome& outcome : outcomes)
    {
        const double connectedMs = outcome.connectedAfterMs >= 0 ? outcome.connectedAfterMs : outcome.closedAfterMs;
        contenders += outcome.begun + std::chrono::duration_cast<std::chrono::steady_clock::duration>(Ms(connectedMs)) < firstAdmittedClose;
    }
    EXPECT_GE(refusedAtOnce, contenders - kPerAddress) << contenders << " contended;" << timings;
    EXPECT_GE(answered, 1);
    // The thread sanitizer's shadow memory multiplies the server's own: its bound says nothing there.
    if (!kUnderThreadSanitizer)
        EXPECT_LT(std::max(residentKiB, sTarget->ResidentKiB()), 100 * 1024);
}

std::vector<Attack> Attacks()
{
    const std::string count = "GET " + std::string(CN::ServerCountPath) + " HTTP/1.1\r\nHost: a\r\n";
    std::string manyHeaders = count;
    for (int i = 0; i < 100000; ++i)
        manyHeaders += "X-H: v\r\n";
    const auto plan = [](std::string opening, std::string trickle = {}, bool handshake = true) {
        HostileClientPlan made;
        made.opening = std::move(opening);
        made.trickle = std::move(trickle);
        made.handshake = handshake;
        return made;
    };
    // A client that says hello and then nothing of its handshake: the server answers the hello
    // (so an admitted connection is told from a refused one by what came back), and only its
    // handshake deadline can end the wait.
    HostileClientPlan slowHandshake = plan("", "", false);
    slowHandshake.helloOnly = true;
    return {
        {"slowloris headers", 40, plan(count, std::string(400, 'x')), {408}, kDeadlineMs + kSlackMs},
        {"slowloris body", 40,
         plan("POST " + std::string(CN::ServerUploadPath) + " HTTP/1.1\r\nHost: a\r\nContent-Length: 1000\r\n\r\n",
              std::string(1000, 'x')),
         {408}, kDeadlineMs + kSlackMs},
        {"slow handshake", 40, slowHandshake, {}, kHandshakeMs + kSlackMs},
        {"idle connections", 40, plan(""), {}, kIdleMs + kSlackMs},
        {"100000 headers", 4, plan(manyHeaders + "\r\n"), {431}, kDeadlineMs + kSlackMs},
        {"a 1 MB header line", 4, plan(count + "X-Big: " + std::string(1 << 20, 'a') + "\r\n\r\n"), {431}, kDeadlineMs + kSlackMs},
        {"huge content length", 4,
         plan("POST " + std::string(CN::ServerUploadPath) + " HTTP/1.1\r\nContent-Length: 99999999999999\r\n\r\n"), {413}, 500},
        {"negative content length", 4,
         plan("POST " + std::string(CN::ServerUploadPath) + " HTTP/1.1\r\nContent-Length: -5\r\n\r\n"), {400}, 500},
        {"pipelined requests", 1,
         plan(count + "\r\n" + "GET /nothing-here HTTP/1.1\r\nHost: a\r\n\r\n" + count + "Connection: close\r\n\r\n"),
         {200, 404, 200}, 500},
        {"HTTP 1 0", 1, plan("GET " + std::string(CN::ServerCountPath) + " HTTP/1.0\r\n\r\n"), {200}, 500},
    };
}

INSTANTIATE_TEST_SUITE_P(Attacks, GameServerHttpHostile, ::testing::ValuesIn(Attacks()), TestSupport::NameWithUnderscores());

// The server full in two ways: every connection it may hold is open, or its one worker is held
// and its queue taken. A connection past either bound is closed at once, never left waiting for a
// place; a legitimate request made when the load goes is answered.
struct Overload
{
    std::string name;
    std::vector<std::string> limits;
    // Connections that take the server's places, each from its own address; stuck in their
    // handshake, each holds a worker too.
    int holders;
    bool queuedRequest;      // a legitimate request sent while the holders hold, which waits its turn
};

void PrintTo(const Overload& overload, std::ostream* out) { *out << overload.name; }

class GameServerHttpOverload : public GameServerHttp, public ::testing::WithParamInterface<Overload>
{
};

// Waits until `ready` holds, for as long as only a hang takes; false when it never did.
bool WaitUntil(const std::function<bool()>& ready)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ready())
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST_P(GameServerHttpOverload, RefusesTheExcessAtOnceAndServesWhenTheLoadGoes)
{
    const Overload& overload = GetParam();
    // Every deadline far beyond the test's life: only the bounds can close a connection early.
    std::vector<std::string> arguments = sSite->Arguments("overload", true);
    arguments.insert(arguments.end(), {"--handshake-deadline-ms", "120000", "--request-deadline-ms", "120000",
                                       "--idle-seconds", "120"});
    arguments.insert(arguments.end(), overload.limits.begin(), overload.limits.end());
    TestSupport::GameServerProcess server(sSite->folder.Folder(), arguments);
    ASSERT_NE(server.Port(), 0) << server.Output();
    const int socketsIdle = server.OpenSockets();

    const std::vector<std::string> sources = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5",
                                              "127.0.0.6", "127.0.0.7", "127.0.0.8", "127.0.0.9"};
    ASSERT_LE(overload.holders + 2, (int)sources.size());
    // Each holder says a TLS hello and no more: the server's answering hello shows that it was admitted
    // and a worker took it. The holders hold until the excess has been judged, so a place never comes
    // free before then, however long a loaded machine takes to get there.
    std::vector<HostileOutcome> held((size_t)overload.holders);
    std::vector<std::thread> holders;
    std::atomic<int> holding{0};
    std::atomic<bool> leave{false};
    for (int i = 0; i < overload.holders; ++i)
    {
        HostileClientPlan plan;
        plan.source = sources[(size_t)i].c_str();
        plan.handshake = false;
        plan.helloOnly = true;
        plan.giveUpMs = 100000;
        plan.answered = &holding;
        plan.leave = &leave;
        holders.emplace_back([&, i, plan] { held[(size_t)i] = RunHostileClient(server.Port(), plan); });
        // In order: each holder has its place before the next comes.
        EXPECT_TRUE(WaitUntil([&] { return holding.load() > i; })) << "holder " << i << " never answered";
    }
    Reply queued;
    std::thread queuedClient;
    if (overload.queuedRequest)
    {
        queuedClient = std::thread([&] { queued = Fetch(GetRequest(server.Url(std::string(CN::ServerCountPath)))); });
        // The server queues a connection before it accepts the next: once it holds the request's
        // socket, the excess comes after it.
        EXPECT_TRUE(WaitUntil([&] { return server.OpenSockets() > socketsIdle + overload.holders; }))
            << "the server never accepted the queued request";
    }

    // The excess, a plain connection and a TLS client, from addresses no other connection uses. Each
    // gives up well before the server's deadlines could close it: one kept waiting stays open to then.
    HostileOutcome excess[2];
    for (int i = 0; i < 2; ++i)
    {
        HostileClientPlan plan;
        plan.source = sources[(size_t)overload.holders + (size_t)i].c_str();
        plan.handshake = i == 1;
        plan.giveUpMs = 30000;
        excess[i] = RunHostileClient(server.Port(), plan);
        EXPECT_TRUE(excess[i].connected) << std::strerror(excess[i].connectError);
        EXPECT_TRUE(excess[i].received.empty());
        // Closed while every place was still held: refused, never admitted when a place came free.
        EXPECT_GE(excess[i].closedAfterMs, 0) << "excess connection " << i << " was kept waiting";
        EXPECT_FALSE(excess[i].secured) << "excess connection " << i;
    }

    leave = true;
    for (std::thread& holder : holders)
        holder.join();
    for (const HostileOutcome& outcome : held)
        EXPECT_TRUE(outcome.connected && !outcome.received.empty() && outcome.closedAfterMs < 0)
            << "a holder lost its place before it left";
    if (queuedClient.joinable())
    {
        queuedClient.join();
        EXPECT_EQ(queued.body, "2") << "the request waiting its turn is answered once the worker is free: " << queued.error;
    }
    // The server sees the holders' ends as they come: once it has closed their sockets their places
    // are free (the queued request's connection may stay, kept alive).
    EXPECT_TRUE(WaitUntil([&] { return server.OpenSockets() <= socketsIdle + (overload.queuedRequest ? 1 : 0); }))
        << "the server kept the holders' connections";
    const Reply after = Fetch(GetRequest(server.Url(std::string(CN::ServerCountPath))));
    EXPECT_EQ(after.body, "2") << after.error;
}

INSTANTIATE_TEST_SUITE_P(Bounds, GameServerHttpOverload,
                         ::testing::Values(Overload{"connection cap", {"--max-connections", "4"}, 4, false},
                                           Overload{"worker queue", {"--threads", "1", "--queue", "1"}, 1, true}),
                         TestSupport::NameWithUnderscores());

TEST_F(GameServerHttp, KeptAliveConnectionAnswersInOrderAndClosesAtItsRequestLimit)
{
    std::vector<std::string> arguments = sSite->Arguments("kept-alive", true);
    arguments.insert(arguments.end(), {"--requests-per-connection", "3"});
    TestSupport::GameServerProcess server(sSite->folder.Folder(), arguments);
    ASSERT_NE(server.Port(), 0) << server.Output();
    const std::string count = "GET " + std::string(CN::ServerCountPath) + " HTTP/1.1\r\nHost: a\r\n\r\n";
    HostileClientPlan plan;
    plan.source = "127.0.0.1";
    plan.opening = count + count + count + count;
    const HostileOutcome outcome = RunHostileClient(server.Port(), plan);
    const std::vector<HttpReplyText> replies = SplitReplies(outcome.received);
    ASSERT_EQ(replies.size(), 3u) << "the fourth request is past the limit: the connection closes after the third";
    for (const HttpReplyText& reply : replies)
        EXPECT_EQ(reply.body, "2");
    EXPECT_NE(outcome.received.find("Connection: keep-alive"), std::string::npos);
    EXPECT_NE(outcome.received.find("Connection: close"), std::string::npos);
    EXPECT_GE(outcome.closedAfterMs, 0);
}

TEST_F(GameServerHttp, SigtermFinishesTheRequestInFlightAndExitsWithinTheDeadline)
{
    std::vector<std::string> arguments = sSite->Arguments("sigterm", true);
    for (std::string& argument : LimitArguments())
        arguments.push_back(argument);
    setenv("GAMESERVER_TEST_LAYOUT_STALL_MS", "800", 1);
    TestSupport::GameServerProcess server(sSite->folder.Folder(), arguments);
    unsetenv("GAMESERVER_TEST_LAYOUT_STALL_MS");
    ASSERT_NE(server.Port(), 0) << server.Output();
    const SchedulingLateness lateness;

    HostileClientPlan download;
    download.opening = "GET " + std::string(CN::ServerLayoutPath) + "Alpha" + std::string(CN::ServerLayoutSuffix) +
                       " HTTP/1.1\r\nHost: a\r\n\r\n";
    HostileClientPlan slowloris;
    slowloris.opening = "GET " + std::string(CN::ServerCountPath) + " HTTP/1.1\r\n";
    slowloris.trickle = std::string(400, 'x');
    std::atomic<int> slowStarted{0};
    slowloris.started = &slowStarted;
    HostileOutcome downloaded, slow;
    std::thread downloader([&] { downloaded = RunHostileClient(server.Port(), download); });
    std::thread attacker([&] { slow = RunHostileClient(server.Port(), slowloris); });
    // The signal comes while the download is held in the server and the slow client is under way
    // (fixed waits lost the race on a loaded machine: the request was not yet read when the server
    // stopped). Only a hung server meets the bound.
    const auto held = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while ((server.Output().find("holding a layout download") == std::string::npos || slowStarted.load() == 0) &&
           std::chrono::steady_clock::now() < held)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto start = std::chrono::steady_clock::now();
    const int status = server.Stop(SIGTERM);
    const double stopMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    downloader.join();
    attacker.join();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_LE(stopMs, kDeadlineMs + kSlackMs + 4 * lateness.WorstMs()) << "wake-ups came up to " << lateness.WorstMs() << " ms late";
    const std::vector<HttpReplyText> replies = SplitReplies(downloaded.received);
    ASSERT_EQ(replies.size(), 1u) << "the download in flight is answered";
    EXPECT_EQ(replies[0].status, 200);
    EXPECT_TRUE(replies[0].body == TestSupport::SeedLayoutBytes("Alpha", "the first"));
    EXPECT_GE(slow.closedAfterMs, 0);
}

// A raw request from 127.0.0.1 whose reply headers matter (Retry-After), closed after its reply.
HostileOutcome RawGet(int port, const std::string& target)
{
    HostileClientPlan plan;
    plan.source = "127.0.0.1";
    plan.opening = "GET " + target + " HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n";
    return RunHostileClient(port, plan);
}

std::vector<FormPart> WithRequestId(std::vector<FormPart> form, const std::string& id)
{
    form.push_back({std::string(CN::ServerRequestIdField), id});
    return form;
}

TEST_F(GameServerHttp, ARetryWithItsRequestIdIsStoredOnceAndAnsweredAlike)
{
    const std::string bytes = TestSupport::SeedLayoutBytes("Retried", "sent twice");
    const Reply first = Post(WithRequestId(UploadForm("Retried", bytes), "upload-id-0001"));
    const Reply again = Post(WithRequestId(UploadForm("Retried", bytes), "upload-id-0001"));
    EXPECT_EQ(first.status, 200) << first.body << first.error;
    EXPECT_EQ(again.status, first.status);
    EXPECT_EQ(again.body, first.body) << "a retry is not \"name taken\"";
    const Reply other = Post(WithRequestId(UploadForm("Retried", bytes), "upload-id-0002"));
    EXPECT_EQ(other.body, CN::ServerUploadNameTaken) << "another request for the same name is refused as before";
    const Reply reused = Post(WithRequestId(UploadForm("Renamed", TestSupport::SeedLayoutBytes("Renamed", "")), "upload-id-0001"));
    EXPECT_EQ(reused.body, CN::ServerUploadNameTaken) << "an id names one upload only";
    const std::string list = Get(std::string(CN::ServerListPath)).body;
    EXPECT_EQ(list.find("Retried"), list.rfind("Retried"));
    EXPECT_EQ(list.find("Renamed"), std::string::npos);

    const std::vector<std::string> before = StoredCounts();
    const std::string target = ScoreTarget("Retried", "300") + std::string(CN::ServerRequestIdSeparator) + "score-id-0001";
    const Reply scored = Get(target);
    EXPECT_EQ(Get(ScoreTarget("Retried", "500")).body, "Best on this table: 500 (2 scores)") << "a score without an id";
    const Reply rescored = Get(target);
    EXPECT_EQ(scored.body, "Best on this table: 300 (1 scores)");
    EXPECT_EQ(rescored.body, scored.body) << "the retry gets the first answer, not today's standing";
    EXPECT_EQ(std::stoll(StoredCounts()[0]), std::stoll(before[0]) + 2);
    EXPECT_EQ(Get(ScoreTarget("Retried", "1") + std::string(CN::ServerRequestIdSeparator) + "short").status, 400);
}

TEST_F(GameServerHttp, QuotasAnswer429WithRetryAfterAndStoreNothing)
{
    std::vector<std::string> arguments = sSite->Arguments("quota", true);
    // The suite's generous quotas come first; these, later, win.
    arguments.insert(arguments.end(), {"--scores-per-minute", "3", "--uploads-per-minute", "1"});
    TestSupport::GameServerProcess server(sSite->folder.Folder(), arguments);
    ASSERT_NE(server.Port(), 0) << server.Output();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Fetch(GetRequest(server.Url(ScoreTarget("Classic", "10")))).status, 200);
    const HostileOutcome limited = RawGet(server.Port(), ScoreTarget("Classic", "10"));
    const std::vector<HttpReplyText> replies = SplitReplies(limited.received);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].status, 429);
    EXPECT_EQ(replies[0].body, CN::ServerTryAgainLater);
    EXPECT_NE(limited.received.find("Retry-After: "), std::string::npos);
    EXPECT_EQ(Fetch(GetRequest(server.Url(RateTarget("Alpha", "3")))).body, "3") << "ratings have a quota of their own";
    EXPECT_EQ(Fetch(FormRequest(server.Url(std::string(CN::ServerUploadPath)),
                                UploadForm("Quota1", TestSupport::SeedLayoutBytes("Quota1", ""))))
                  .status,
              200);
    const Reply second = Fetch(FormRequest(server.Url(std::string(CN::ServerUploadPath)),
                                           UploadForm("Quota2", TestSupport::SeedLayoutBytes("Quota2", ""))));
    EXPECT_EQ(second.status, 429);
    EXPECT_EQ(second.body, CN::ServerTryAgainLater);
    EXPECT_EQ(Fetch(GetRequest(server.Url(std::string(CN::ServerListPath)))).body.find("Quota2"), std::string::npos);
}

TEST_F(GameServerHttp, ListIsPagedAndTheCapPrunesTheOldestUnratedFirst)
{
    std::vector<std::string> arguments = sSite->Arguments("paged", true);
    arguments.insert(arguments.end(), {"--max-shared-layouts", "60"});
    TestSupport::GameServerProcess server(sSite->folder.Folder(), arguments);
    ASSERT_NE(server.Port(), 0) << server.Output();
    const auto upload = [&](const std::string& name) {
        return Fetch(FormRequest(server.Url(std::string(CN::ServerUploadPath)), UploadForm(name, TestSupport::SeedLayoutBytes(name, ""))));
    };
    const auto page = [&](const std::string& number) {
        return Fetch(GetRequest(server.Url(std::string(CN::ServerListPath) + std::string(CN::ServerListPageSeparator) + number)));
    };
    ASSERT_EQ(Fetch(GetRequest(server.Url(RateTarget("Beta", "5")))).status, 200);
    for (int i = 0; i < 58; ++i)
        ASSERT_EQ(upload("Paged" + std::to_string(i)).status, 200);
    // 60 layouts: the cap, nothing pruned yet.
    const std::string whole = Fetch(GetRequest(server.Url(std::string(CN::ServerListPath)))).body;
    const std::string first = page("0").body, second = page("1").body;
    const std::string lineSeparator(CN::ServerListLineSeparator);
    EXPECT_EQ(std::count(first.begin(), first.end(), lineSeparator[0]), 49) << "a page holds at most its lines";
    EXPECT_EQ(first + lineSeparator + second, whole) << "the pages in order are the whole list";
    EXPECT_EQ(page("2").body, "");
    EXPECT_EQ(page("x").body, CN::ServerErrorMarker);
    EXPECT_EQ(page("-1").status, 400);

    // One past the cap: the oldest unrated (Alpha, not the rated Beta) goes, with its download.
    ASSERT_EQ(upload("Paged58").status, 200);
    const std::string pruned = Fetch(GetRequest(server.Url(std::string(CN::ServerListPath)))).body;
    EXPECT_EQ(pruned.find("Alpha"), std::string::npos);
    EXPECT_EQ(pruned.rfind("Beta", 0), 0u);
    EXPECT_NE(pruned.find("Paged58"), std::string::npos) << "listed at once after its upload";
    EXPECT_EQ(Fetch(GetRequest(server.Url(std::string(CN::ServerLayoutPath) + "Alpha" + std::string(CN::ServerLayoutSuffix)))).body,
              CN::ServerMissingMarker);
}

enum class StorageFault { SqliteLocked, PostgresStopped, PostgresFrozen };

struct FaultCase
{
    std::string name;
    StorageFault fault;
};

class GameServerHttpStorageFault : public GameServerHttp, public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P(GameServerHttpStorageFault, FailsFastWith503AndRecoversWithoutARestart)
{
    constexpr int kTimeoutMs = 500;
    const StorageFault fault = GetParam().fault;
    std::unique_ptr<TestSupport::PostgresCluster> cluster;
    std::vector<std::string> arguments = sSite->Arguments("fault-" + GetParam().name, true);
    arguments.insert(arguments.end(), {"--db-timeout-ms", std::to_string(kTimeoutMs)});
    if (fault != StorageFault::SqliteLocked)
    {
        cluster = std::make_unique<TestSupport::PostgresCluster>();
        ASSERT_TRUE(cluster->Running()) << cluster->Error();
        const std::string storage = cluster->CreateDatabase("faults");
        ASSERT_FALSE(storage.empty());
        arguments.insert(arguments.end(), {"--storage", storage});
    }
    TestSupport::GameServerProcess server(sSite->folder.Folder(), arguments);
    ASSERT_NE(server.Port(), 0) << server.Output();
    ASSERT_EQ(Fetch(GetRequest(server.Url(ScoreTarget("Classic", "5")))).status, 200);

    sqlite3* locker = nullptr;
    switch (fault)
    {
    case StorageFault::SqliteLocked:
        // Another writer holds the file's write lock for longer than the timeout.
        ASSERT_EQ(sqlite3_open(sSite->folder.Path("fault-" + GetParam().name + "/game.db").c_str(), &locker), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(locker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        break;
    case StorageFault::PostgresStopped: ASSERT_TRUE(cluster->Stop()); break;
    case StorageFault::PostgresFrozen: cluster->Signal(SIGSTOP); break;
    }

    const SchedulingLateness lateness;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const auto start = std::chrono::steady_clock::now();
        const HostileOutcome failed = RawGet(server.Port(), ScoreTarget("Classic", "7"));
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const std::vector<HttpReplyText> replies = SplitReplies(failed.received);
        ASSERT_EQ(replies.size(), 1u) << failed.received;
        EXPECT_EQ(replies[0].status, 503);
        EXPECT_EQ(replies[0].body, CN::ServerTryAgainLater) << "never a refusal of the client's data";
        EXPECT_NE(failed.received.find("Retry-After: "), std::string::npos);
        EXPECT_LT(ms, kTimeoutMs * 2 + 1500.0 + 8 * lateness.WorstMs()) << "wake-ups came up to " << lateness.WorstMs() << " ms late";
    }
    const Reply upload = Fetch(FormRequest(server.Url(std::string(CN::ServerUploadPath)),
                                           UploadForm("Faulted", TestSupport::SeedLayoutBytes("Faulted", ""))));
    EXPECT_EQ(upload.status, 503);
    EXPECT_EQ(upload.body, CN::ServerTryAgainLater);
    using Ms = std::chrono::duration<double, std::milli>;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Fetch(GetRequest(server.Url(std::string(CN::ServerMusicBasePath)))).status, 200) << "a request without data";
    EXPECT_LT(Ms(std::chrono::steady_clock::now() - start).count(), kLegitimateMs + 8 * lateness.WorstMs())
        << "wake-ups came up to " << lateness.WorstMs() << " ms late";

    switch (fault)
    {
    case StorageFault::SqliteLocked:
        sqlite3_exec(locker, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(locker);
        break;
    case StorageFault::PostgresStopped: ASSERT_TRUE(cluster->Start()); break;
    case StorageFault::PostgresFrozen: cluster->Signal(SIGCONT); break;
    }
    // A connection the fault broke may fail one more request; then the server serves again.
    Reply recovered;
    for (int attempt = 0; attempt < 3 && recovered.status != 200; ++attempt)
        recovered = Fetch(GetRequest(server.Url(ScoreTarget("Classic", "9"))));
    EXPECT_EQ(recovered.status, 200) << recovered.body;
    EXPECT_EQ(recovered.body, "Best on this table: 9 (2 scores)") << "the failed requests stored nothing";
    EXPECT_TRUE(server.Running());
}

INSTANTIATE_TEST_SUITE_P(Backends, GameServerHttpStorageFault,
                         ::testing::Values(FaultCase{"SQLite locked", StorageFault::SqliteLocked},
                                           FaultCase{"PostgreSQL stopped", StorageFault::PostgresStopped},
                                           FaultCase{"PostgreSQL frozen", StorageFault::PostgresFrozen}),
                         TestSupport::NameWithUnderscores());
}
