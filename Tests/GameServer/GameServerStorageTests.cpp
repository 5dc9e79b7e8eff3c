// The game server's store on each database it runs on: the same cases on SQLite and on a PostgreSQL
// server of the test's own.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Tests/GameServer/PostgresCluster.h"
#include "Tests/Support/TestChildProcess.h"
#include "Tests/Support/GameServerFixture.h"
#include "Tests/Support/ScratchFolder.h"
#include "Tools/GameServer/GameStore.h"
#include "Tools/GameServer/ServerSeed.h"

namespace
{
using GameServer::GameStore;
using GameServer::SqlValue;

// Each case runs once per backend named by its parameter, "SQLite" or "PostgreSQL", and SetUp
// gives it a new empty database in m_Storage before the body runs.
class GameServerStorage : public ::testing::TestWithParam<std::string>
{
protected:
    // One PostgreSQL cluster serves the whole suite: it is started before the first case, SQLite
    // cases included, and deleted after the last.
    static void SetUpTestSuite() { sCluster = new TestSupport::PostgresCluster(); }
    static void TearDownTestSuite()
    {
        delete sCluster;
        sCluster = nullptr;
    }

    // A new empty database of the case's backend, as a storage URI.
    std::string FreshStorage()
    {
        // The SQLite file is numbered by a per-case counter inside the case's own scratch folder,
        // so a second call in one case gives game2.db beside game1.db.
        if (GetParam() == "SQLite")
            return "sqlite:" + m_Folder.Path("game" + std::to_string(++m_Databases) + ".db");
        // The cluster outlives each case, so this counter is static and spans all cases: database
        // names run game1, game2 and so on and never repeat within the process.
        static int sDatabases = 0;
        return sCluster->CreateDatabase("game" + std::to_string(++sDatabases));
    }

    void SetUp() override
    {
        // A cluster that failed to start stops the PostgreSQL case here with its error text,
        // before FreshStorage asks it for a database.
        if (GetParam() == "PostgreSQL")
            ASSERT_TRUE(sCluster->Running()) << sCluster->Error();
        m_Storage = FreshStorage();
        // An empty URI means no database could be made, and the case ends before opening a store.
        ASSERT_FALSE(m_Storage.empty());
    }

    GameServer::SeedContent Seed()
    {
        // The seed folder is written again on every call and then read back.
        TestSupport::MakeSeedFolder(m_Folder.Path("seed"));
        GameServer::SeedContent seed;
        std::string error;
        // A failed read is reported, but the case goes on with whatever seed was filled in.
        EXPECT_TRUE(GameServer::ReadServerSeed(m_Folder.Path("seed"), seed, error)) << error;
        return seed;
    }

    // Every row the store keeps, in a fixed order.
    static std::vector<GameServer::SqlRow> Snapshot(GameStore& store)
    {
        std::vector<GameServer::SqlRow> rows;
        // All seven queries run in one transaction so the snapshot is one consistent state; each
        // ORDER BY makes two snapshots comparable row by row.
        store.Database().Transaction([&] {
            for (const char* query :
                 {"SELECT name, shared, info, layout, position, score_count FROM game_tables ORDER BY name",
                  "SELECT table_name, score FROM scores ORDER BY table_name, score",
                  "SELECT table_name, star_sum, votes FROM ratings ORDER BY table_name",
                  "SELECT kind, number, bytes FROM images ORDER BY kind, number", "SELECT file, bytes FROM tracks ORDER BY file",
                  "SELECT name, value FROM settings ORDER BY name", "SELECT version FROM schema_version ORDER BY version"})
                for (GameServer::SqlRow& row : store.Database().Query(query, {}))
                    rows.push_back(std::move(row));
        });
        return rows;
    }

    static inline TestSupport::PostgresCluster* sCluster = nullptr;
    TestSupport::ScratchFolder m_Folder{"gameserver-storage"};
    std::string m_Storage;
    int m_Databases = 0;
};

TEST_P(GameServerStorage, MigratesFromEmptyOnceAndKeepsDataAcrossOpens)
{
    {
        // This store is destroyed at the closing brace, so the reopen below finds the schema
        // already at version 2 and must not migrate it again.
        GameStore store(GameServer::OpenSqlDatabase(m_Storage));
        EXPECT_EQ(store.SchemaVersion(), 2);
        store.Import(Seed());
        EXPECT_TRUE(store.TableKnown("Classic"));
    }
    GameStore reopened(GameServer::OpenSqlDatabase(m_Storage));
    EXPECT_EQ(reopened.SchemaVersion(), 2);
    EXPECT_TRUE(reopened.TableKnown("Classic"));
    ASSERT_EQ(reopened.SharedLayouts().size(), 2u);
    EXPECT_EQ(reopened.SharedLayouts()[0].name, "Alpha");
    EXPECT_EQ(reopened.HighestImage(), 2);
    EXPECT_EQ(reopened.Limits().modelCount, 8);
    EXPECT_EQ(*reopened.LayoutBytes("Beta"), TestSupport::SeedLayoutBytes("Beta", "the second"));
    EXPECT_FALSE(reopened.LayoutBytes("Classic").has_value()) << "built-in layouts are not served";
}

TEST_P(GameServerStorage, AChangeThatFailsLeavesNothing)
{
    GameStore store(GameServer::OpenSqlDatabase(m_Storage));
    store.Import(Seed());
    const std::vector<GameServer::SqlRow> before = Snapshot(store);
    // The first insert succeeds alone; the second breaks the reference to game_tables, SqlError
    // leaves Transaction, and the snapshot check below shows the first row was rolled back too.
    EXPECT_THROW(store.Database().Transaction([&] {
        store.Database().Query("INSERT INTO scores (table_name, score, submitted) VALUES (?, ?, ?)",
                               {SqlValue::Text("Classic"), SqlValue::Int(5), SqlValue::Int(0)});
        // A score for a table that does not exist breaks the reference: the whole change goes.
        store.Database().Query("INSERT INTO scores (table_name, score, submitted) VALUES (?, ?, ?)",
                               {SqlValue::Text("Nobody"), SqlValue::Int(5), SqlValue::Int(0)});
    }),
                 GameServer::SqlError);
    // Both calls return false, for an existing shared name and for a built-in one, and neither may
    // leave a row behind.
    EXPECT_FALSE(store.AddSharedLayout("Alpha", "replaced", "other bytes"));
    EXPECT_FALSE(store.AddSharedLayout("Classic", "shadowing a built-in", "other bytes"));
    EXPECT_EQ(Snapshot(store), before);
    EXPECT_TRUE(store.AddSharedLayout("Gamma", "new", "bytes"));
    EXPECT_EQ(store.SharedLayouts().back().name, "Gamma") << "listed after the earlier ones";
}

TEST_P(GameServerStorage, ConcurrentRatingsAndScoresAddUpExactly)
{
    GameStore store(GameServer::OpenSqlDatabase(m_Storage));
    store.Import(Seed());
    std::vector<std::thread> threads;
    std::atomic<int64_t> expectedSum{0};
    // 8 threads of 25 iterations make 200 ratings of Alpha and 200 scores of Classic, all on one
    // store at once.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i)
            {
                // Stars cycle through 1 to 5; expectedSum adds each value so the total can be
                // checked exactly.
                const int stars = (t + i) % 5 + 1;
                expectedSum += stars;
                store.AddRating("Alpha", stars);
                // Scores are t * 100 + i, so the highest is 7 * 100 + 24 = 724.
                store.AddScore("Classic", t * 100 + i);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    const GameServer::RatingValue rating = store.Rating("Alpha");
    EXPECT_EQ(rating.votes, 200);
    EXPECT_EQ(rating.starSum, expectedSum.load());
    // One more score makes 201, and 100 is below 724, so the best stays 724.
    const GameServer::ScoreStanding standing = store.AddScore("Classic", 100);
    EXPECT_EQ(standing.scores, 201);
    EXPECT_EQ(standing.best, 724);
}

TEST_P(GameServerStorage, ASecondImportChangesNothing)
{
    GameStore store(GameServer::OpenSqlDatabase(m_Storage));
    const GameServer::SeedContent seed = Seed();
    store.Import(seed);
    store.AddRating("Alpha", 3);
    const std::vector<GameServer::SqlRow> once = Snapshot(store);
    store.Import(seed);
    EXPECT_EQ(Snapshot(store), once);
    // After the repeated import, stored bytes still read back unchanged.
    EXPECT_EQ(store.Image(GameServer::ImageKind::Texture, 2), "\xFF\xD8\xFFtx2");
    EXPECT_EQ(store.Track("Tune.mod"), "M.K. module bytes");
}

// The generator names each case after its backend, so a failure shows which database it ran on.
INSTANTIATE_TEST_SUITE_P(Backends, GameServerStorage, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// A case killed at its time limit runs no destructor: the database server it started, a daemon of
// its own control program, must still stop, and its folder go, rather than run beside later cases.
TEST(PostgresClusterLifetime, TheServerEndsWithTheProcessThatStartedIt)
{
    // The pipe carries the server's pid from the child that started it to this process.
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t starter = fork();
    if (starter == 0)
    {
        // The stand-in for a test process: it starts a server, says which, and is killed.
        auto* cluster = new TestSupport::PostgresCluster();
        // A pid of -1 reports that the cluster never got running.
        const pid_t started = cluster->Running() ? cluster->ServerPid() : -1;
        (void)!write(report[1], &started, sizeof started);
        // SIGKILL ends the child with no destructor or exit handler run, just as a case killed at
        // its time limit ends.
        raise(SIGKILL);
    }
    // With the write end closed here, the read returns short instead of blocking if the child dies
    // before writing.
    close(report[1]);
    pid_t server = -1;
    const ssize_t got = read(report[0], &server, sizeof server);
    close(report[0]);
    // The child is reaped before the check, so only the database server can still be alive.
    waitpid(starter, nullptr, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof server));
    ASSERT_GT(server, 0) << "the stand-in's server never started";

    // The server gets thirty seconds to end on its own once the process that started it is gone.
    EXPECT_TRUE(TestSupport::EndedWithin(server, std::chrono::seconds(30))) << "the database server outlived the process that started it";
}
}
