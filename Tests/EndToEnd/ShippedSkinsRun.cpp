// The shipped game with each skin the editor offers: the bundle built from Content/ with no probes,
// the game server started as ./play starts it (on the seed the content builder writes), and for
// each skin one run of the player in which a table is made in the editor, given that skin, saved,
// shared with the server, and played from the menu's own tab. The server keeps the table as it was
// saved, the play level builds it, and the table is painted with that skin in the editor and in play.
#include <fstream>
#include <map>

#include "Tests/EndToEnd/EditorReplay.h"
#include "Tests/EndToEnd/GameServerRun.h"
#include "Tests/EndToEnd/ReplayLines.h"
#include "Tests/EndToEnd/ScreenshotReading.h"
#include "Tests/Support/GameServerClient.h"
#include "Tools/BundleBuilder/ServerSeedWriter.h"
#include "Tools/BundleBuilder/SharedConstants.h"
#include "Tools/BundleBuilder/SourceParsing.h"

namespace
{
using namespace E2E;

// At 1024 x 768: the bar's menu button, the menu's own tab and its preview, which plays the shown
// table.
const char* const kSkinsBarMenu = "432 30";
const char* const kSkinsOwnTab = "432 249";
const char* const kSkinsPreview = "332 424";

// The server seed the content builder writes for ./play's local server, from Content/.
bool ShippedSeed(const std::string& folder, std::string& error)
{
    std::vector<BundleTools::BundleSource> sources;
    std::vector<std::string> errors;
    if (!BundleTools::CollectSources(BundleTools::DefaultContentFolder(), sources, errors))
    {
        error = errors.empty() ? "the content cannot be read" : errors[0];
        return false;
    }
    const std::string seedFile = BundleTools::DefaultContentFolder() + "/Server/ServerSeed.seed";
    BundleTools::Json description;
    if (!BundleTools::ParseSourceText(seedFile, ReadWhole(seedFile), description, &error))
        return false;
    std::map<std::string, std::string> constants;
    if (!BundleTools::ParseSharedConstants(ReadWhole(BundleTools::DefaultConstantsFile()), constants, errors,
                                           BundleTools::DefaultConstantsFile()))
    {
        error = errors.empty() ? "the shared constants cannot be read" : errors.back();
        return false;
    }
    return BundleTools::WriteServerSeed(sources, description, constants, folder, &error);
}

// The real game server on loopback with the shipped seed imported and an access log.
struct SkinsServer
{
    TestSupport::TestCertificates certificates;
    std::unique_ptr<TestSupport::GameServerProcess> process;
    std::string accessLog;

    SkinsServer(const std::string& root, const std::string& seed) : accessLog(root + "/access.log")
    {
        std::filesystem::create_directories(root);
        if (!TestSupport::MakeTestCertificates(root, certificates))
            return;
        WriteFile(root + "/request.key", kRequestKey + "\n");
        process = std::make_unique<TestSupport::GameServerProcess>(
            root, std::vector<std::string>{"--data", root + "/data", "--listen", "127.0.0.1:0", "--tls-cert",
                                           certificates.certificateFile, "--tls-key", certificates.keyFile, "--key-file",
                                           root + "/request.key", "--import", seed, "--access-log", accessLog});
    }
    bool Up() const { return process && process->Port() != 0; }
};

// The lines of the access log that begin with `start`.
std::vector<std::string> SkinsLogLines(const std::string& accessLog, const std::string& start)
{
    std::ifstream in(accessLog);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.rfind(start, 0) == 0)
            lines.push_back(line);
    return lines;
}

// The pixels of the rectangle [left, right) x [top, bottom) that differ between two pictures.
size_t SkinsDiffering(const Picture& a, const Picture& b, int left, int top, int right, int bottom)
{
    size_t differing = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
        {
            const uint8_t* p = b.At(x, y);
            differing += !Near(a.At(x, y), p[0], p[1], p[2], 24);
        }
    return differing;
}

// One run: the editor from the bar, a wall and a long wall placed in the middle of the table, the
// skin button pressed `skin` times (the editor starts on the first skin), the table saved under the
// default name and shared; then the bar's menu, the own tab, and the table played from the preview.
PlayerRun SkinsRun(const std::string& run, const std::string& data, const SkinsServer& server, int skin)
{
    std::string replay = Replay::Tap(2.0, EditorReplay::kBarEditorButton, 0) +
                         EditorReplay::HoldFromPalette(4.0, 305, "440 380") + Replay::KeyPress(4.6, "Escape") +
                         EditorReplay::HoldFromPalette(5.0, 365, "600 380") + Replay::KeyPress(5.6, "Escape");
    for (int i = 0; i < skin; ++i)
        replay += Replay::Tap(6.0 + 0.4 * i, EditorReplay::kSkinTool, 0);
    // The share's round trip takes real time (the run is paced to it).
    replay += Replay::Shot(7.2, run + "/editor.png") + Replay::Tap(7.5, EditorReplay::kSaveTool, 0) +
              Replay::Tap(8.0, EditorReplay::kSaveButton, 0) + Replay::Tap(10.0, EditorReplay::kUploadTool, 0) +
              Replay::Shot(13.0, run + "/shared.png") + Replay::Tap(13.5, kSkinsBarMenu) + Replay::Tap(17.0, kSkinsOwnTab) +
              Replay::Shot(18.5, run + "/menu.png") + Replay::Tap(19.0, kSkinsPreview) + Replay::Shot(24.0, run + "/table.png") +
              "24.5 quit\n";
    std::filesystem::create_directories(run + "/home");
    WriteFile(run + "/replay.txt", replay);
    std::vector<std::pair<std::string, std::string>> env = GameEnvironment(server.process->Url("/"), run);
    env.insert(env.end(), {{"ALSOFT_DRIVERS", "null"}, {"QUARN_FRAME_TIME", "0.0333"}});
    return RunPlayer(run,
                     {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--seed", "7", "--size", "1024x768",
                      "--ca-file", server.certificates.caFile},
                     nullptr, env, std::chrono::seconds(300));
}
}

// Each skin the editor offers makes a table that the server takes and the play level builds, in
// that skin's materials: the three tables differ from each other at the walls, the placed ones
// included, in the editor as in play, and each table in play matches its reviewed picture.
TEST(ShippedGameRun, ATableSavedWithEachSkinPlaysFromTheOwnTabAndIsShared)
{
    const std::string root = Scratch("shipped-skins");
    const std::string data = MakeGameBundle(root);
    std::string error;
    ASSERT_TRUE(ShippedSeed(root + "/seed", error)) << error;

    struct Case
    {
        int skin;
        const char* name;
    };
    const Case cases[] = {{0, "first"}, {1, "second"}, {2, "third"}};
    std::vector<Picture> tables, editors;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("the ") + c.name + " skin");
        const std::string run = root + "/" + c.name;
        // A server of its own for each table: every one is shared under the same name.
        SkinsServer server(run + "/server", root + "/seed");
        ASSERT_TRUE(server.Up()) << (server.process ? server.process->Output() : "openssl failed");
        const PlayerRun played = SkinsRun(run, data, server, c.skin);
        ASSERT_EQ(played.status, 0) << played.err;
        const std::string all = played.out + played.err;
        EXPECT_EQ(all.find("Exception"), std::string::npos) << all;

        LayoutFile::Layout layout;
        std::string bytes;
        ASSERT_TRUE(EditorReplay::ReadSavedTable(run, layout, bytes, error)) << error << "\n" << played.out;
        EXPECT_EQ(layout.skinIndex, c.skin);
        EXPECT_NE(EditorReplay::EntryOfKind(layout, "Wall"), nullptr) << played.out;
        EXPECT_NE(EditorReplay::EntryOfKind(layout, "WallLong"), nullptr) << played.out;

        // Shared: the server answered the upload with success and hands the table back byte for byte.
        EXPECT_EQ(SkinsLogLines(server.accessLog, "POST " + std::string(ContentNames::ServerUploadPath) + " "),
                  (std::vector<std::string>{"POST " + std::string(ContentNames::ServerUploadPath) + " 200"}))
            << ReadWhole(server.accessLog) << server.process->Output();
        HostURLSetExtraCAFile(server.certificates.caFile);
        const TestSupport::Reply fetched = TestSupport::Fetch(TestSupport::GetRequest(server.process->Url(
            std::string(ContentNames::ServerLayoutPath) + "My_Table" + std::string(ContentNames::ServerLayoutSuffix))));
        HostURLSetExtraCAFile("");
        EXPECT_EQ(fetched.status, 200) << fetched.error;
        EXPECT_TRUE(fetched.body == bytes) << fetched.body.size() << " bytes from the server, " << bytes.size() << " saved";

        // Played: chosen on the own tab (the menu keeps the choice it played), read whole and built
        // with both parts, and the level stays on it.
        const std::string preferences = ReadWhole(run + "/config/QuarnPlayer/preferences");
        EXPECT_NE(preferences.find("s\t" + std::string(ContentNames::PrefTableName) + "\tMy Table\n"), std::string::npos) << preferences;
        EXPECT_NE(preferences.find("i\t" + std::string(ContentNames::PrefTableSource) + "\t2\n"), std::string::npos) << preferences;
        EXPECT_EQ(LinesWith(played.out, std::string(ContentNames::BuildLogReadDone)),
                  (std::vector<std::string>{std::string(ContentNames::BuildLogReadDone) + "2"}))
            << played.out;
        EXPECT_EQ(LinesWith(played.out, std::string(ContentNames::BuildLogPartsDone)),
                  (std::vector<std::string>{std::string(ContentNames::BuildLogPartsDone) + "2"}))
            << played.out;
        EXPECT_EQ(all.find(std::string(ContentNames::BuildLogUnreadable)), std::string::npos) << all;
        EXPECT_EQ(LinesWith(played.out, std::string(ContentNames::BuildLogRunning)).size(), 1u) << played.out;
        EXPECT_TRUE(MatchesReference(run + "/table.png", "ShippedGameRun/skin-" + std::string(c.name) + "-ES20.png", 8, 0.004));
        tables.emplace_back();
        ASSERT_TRUE(ReadPNG(run + "/table.png", tables.back()));
        editors.emplace_back();
        ASSERT_TRUE(ReadPNG(run + "/editor.png", editors.back()));
    }

    // The skins paint the tables apart, the placed walls included, in the editor as in play. In
    // play the playfield's picture is the same under every skin: the differences are the walls, the
    // placed ones and the table's own.
    for (size_t a = 0; a < tables.size(); ++a)
        for (size_t b = a + 1; b < tables.size(); ++b)
        {
            SCOPED_TRACE("skins " + std::to_string(a) + " and " + std::to_string(b));
            ASSERT_EQ(tables[a].width, tables[b].width);
            ASSERT_EQ(tables[a].height, tables[b].height);
            EXPECT_GT(SkinsDiffering(tables[a], tables[b], 0, 0, tables[a].width, tables[a].height),
                      size_t(tables[a].width) * tables[a].height / 20);
            // The wall placed on the left, alone on the playfield's picture there.
            EXPECT_GT(SkinsDiffering(tables[a], tables[b], 380, 150, 420, 250), 600u);
            // Points on the placed walls' tops in the editor (the grid around them changes too).
            for (const auto& [x, y] : {std::pair{447, 390}, std::pair{448, 410}, std::pair{600, 380}})
                EXPECT_EQ(SkinsDiffering(editors[a], editors[b], x, y, x + 1, y + 1), 1u) << x << "," << y;
        }
}
