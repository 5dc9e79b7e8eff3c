// The layout editor end to end on the shipped content: the real player opens the editor level and a
// replay edits a table, saves it (a file the layout reader takes whole, with a 200 x 150 JPEG
// thumbnail), shares it with the real game server on loopback, loads it back, and starts and stops
// test play by Escape and by a jolt of the device.
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <sstream>
#include <jpeglib.h>

#include "Tests/EndToEnd/GameServerRun.h"
#include "Tests/EndToEnd/ReplayLines.h"
#include "Tests/EndToEnd/ScreenshotReading.h"
#include "Tests/Support/GameServerClient.h"
#include "Tests/Support/ImageFixtures.h"
#include "Tools/LayoutFile/LayoutFile.h"

namespace
{
using namespace E2E;

// The screen is 1024 x 768: the toolbar strip is the bottom 100 pixels, its buttons 60 wide; the
// palette's buttons start at x 275; the save, load and texture windows are centred.
const char* const kSaveTool = "50 713";
const char* const kLoadTool = "110 713";
const char* const kUploadTool = "170 713";
const char* const kNewTableTool = "230 713";
const char* const kVariantTool = "729 713";
const char* const kSkinTool = "854 713";
const char* const kTestPlayTool = "914 713";
const char* const kTextureTool = "794 713";
const char* const kRotateTool = "669 713";
// The fill button of a selected fill part and the kind button of a selected track share a place.
const char* const kKindTool = "609 713";
const char* const kSaveButton = "512 504";
const char* const kNameField = "512 324";
const char* const kDescriptionField = "512 424";
const char* const kNextTexture = "584 373";
const char* const kTexturePreview = "513 373";
const char* const kOwnTab = "617 279";
const char* const kFirstListedTable = "502 359";

std::string PaletteButton(int model)
{
    return std::to_string(305 + 60 * model) + " 713";
}

PlayerRun RunEditor(const std::string& run, const std::string& data, const std::string& replay,
                    std::vector<std::pair<std::string, std::string>> env, const std::vector<std::string>& extra = {},
                    const std::function<void(pid_t, const std::string&)>& onStdout = nullptr)
{
    std::filesystem::create_directories(run + "/home");
    WriteFile(run + "/replay.txt", replay);
    std::vector<std::string> args = {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--size", "1024x768"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunPlayer(run, args, onStdout, env, std::chrono::seconds(240));
}

// The editor run with a replay that has no quit: the player is ended as closing its window would end
// it once `count` lines with `marker` have been printed. A step that waits for the server's answer
// is ended by that answer, not by a game time the answer may come after.
PlayerRun RunEditorUntil(const std::string& run, const std::string& data, const std::string& replay,
                         std::vector<std::pair<std::string, std::string>> env, const std::vector<std::string>& extra,
                         const std::string& marker, size_t count)
{
    bool ended = false;
    return RunEditor(run, data, replay, std::move(env), extra, [&](pid_t pid, const std::string& out) {
        if (!ended && Count(out, marker) >= count)
        {
            ended = true;
            kill(pid, SIGTERM);
        }
    });
}

// The editor's touches are the first finger's.
std::string Tap(double at, const std::string& where)
{
    return Replay::Tap(at, where, 0);
}

// A palette button held while the new part follows the finger to `to`, where it is let go.
std::string Hold(double at, const std::string& button, const std::string& to)
{
    std::ostringstream line;
    line << at << " touch began 0 " << button << "\n" << at + 0.1 << " touch stationary 0 " << button << "\n"
         << at + 0.2 << " touch moved 0 450 500\n" << at + 0.3 << " touch moved 0 " << to << "\n" << at + 0.4
         << " touch ended 0 " << to << "\n";
    return line.str();
}

// A touch that goes down at `from`, moves half way and on to `to`, and lets go there.
std::string Drag(double at, int fromX, int fromY, int toX, int toY)
{
    std::ostringstream line;
    line << at << " touch began 0 " << fromX << " " << fromY << "\n" << at + 0.1 << " touch moved 0 " << (fromX + toX) / 2 << " "
         << (fromY + toY) / 2 << "\n" << at + 0.2 << " touch moved 0 " << toX << " " << toY << "\n" << at + 0.3 << " touch ended 0 "
         << toX << " " << toY << "\n";
    return line.str();
}


struct JpegPicture
{
    int width = 0, height = 0, components = 0;
    std::vector<uint8_t> pixels;  // rows from the top down
    std::string error;
};

struct JpegFailure
{
    jpeg_error_mgr manager;
    jmp_buf exit;
};

// What the system's JPEG library makes of the bytes.
JpegPicture DecodeJpeg(const std::vector<uint8_t>& bytes)
{
    JpegPicture picture;
    jpeg_decompress_struct info;
    JpegFailure error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = [](j_common_ptr common) { longjmp(reinterpret_cast<JpegFailure*>(common->err)->exit, 1); };
    if (setjmp(error.exit))
    {
        picture.error = "not a JPEG the library decodes";
        jpeg_destroy_decompress(&info);
        return picture;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    const size_t rowBytes = static_cast<size_t>(info.output_width) * info.output_components;
    picture.pixels.resize(rowBytes * info.output_height);
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW rows[1] = {picture.pixels.data() + rowBytes * info.output_scanline};
        jpeg_read_scanlines(&info, rows, 1);
    }
    picture.width = static_cast<int>(info.output_width);
    picture.height = static_cast<int>(info.output_height);
    picture.components = info.output_components;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return picture;
}

// One session in the editor: parts held from the palette and dragged onto the table, one switched
// to its variant, the last skin chosen, one part deleted by key and one let go on the
// toolbar; the table saved under the default name, shared, loaded and shared again, replaced by a
// new table and loaded back; then test play stopped once by Escape and once by a jolt, and the play
// level opened on it. The saved file reads back whole with its thumbnail, the server lists the
// shared table, and the play level builds it and brings a ball.
// A person shares again once the first share's answer has shown: each step that waits for the
// server is its own launch, ended by the game's fetch after the share, since the fixed clock's frames
// may run past any game time before a real round trip ends. The saved table stays in the run's
// folder between launches.
TEST(EditorRun, ATableIsEditedSavedSharedLoadedTestPlayedAndPlayed)
{
    const std::string root = Scratch("editor-run-session");
    ServerUnderTest server(root + "/server");
    ASSERT_TRUE(server.Up()) << (server.process ? server.process->Output() : "openssl failed");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "EditorRunProbe"}, {2, "PlayTableProbe"}});
    const std::string run = root + "/run";
    const auto runUntilFetched = [&](const std::string& replay) {
        return RunEditorUntil(run, data, replay, GameEnvironment(server, run), {"--ca-file", server.certificates.caFile},
                              "editor-fetch ", 1);
    };
    // The game's own fetch after a share brings the table back whole: the form carried the name and
    // every byte, and a refused share leaves it as it was.
    const auto expectFetchedWhole = [](const PlayerRun& player) {
        const std::vector<std::string> fetched = LinesWith(player.out, "editor-fetch ");
        ASSERT_EQ(fetched.size(), 1u) << player.out;
        EXPECT_EQ(fetched[0].rfind("editor-fetch My_Table bytes ", 0), 0u) << fetched[0];
        EXPECT_EQ(fetched[0].substr(fetched[0].size() - 10), " same True") << fetched[0];
    };
    // The load window's own tab, its first table (the one saved), which may be shared 2 s later.
    const auto loadOwn = [](double at) { return Tap(at, kLoadTool) + Tap(at + 0.5, kOwnTab) + Tap(at + 1.0, kFirstListedTable); };
    const std::string sep(ContentNames::PartFieldSeparator);
    const std::string opened = "editor-run open cells 288 parts 0", loaded = "editor-run parts 1 selected 0 -";

    // Edited, saved (the save takes the same frames on any machine) and shared.
    const PlayerRun shared = [&] {
        const RealDrawing drawing;  // the saved thumbnail is compared with the screen it was read from
        return runUntilFetched(Hold(2.5, PaletteButton(0), "520 400") + Tap(3.2, kVariantTool) + Tap(3.5, kSkinTool) +
                               Tap(3.8, kSkinTool) + Hold(4.8, PaletteButton(2), "600 350") +
                               "5.5 key down Delete\n5.6 key up Delete\n" + Hold(6.0, PaletteButton(1), "450 745") +
                               Tap(7.0, kSaveTool) + Tap(7.5, kSaveButton) + Tap(9.5, kUploadTool));
    }();
    EXPECT_EQ(shared.status, 0) << shared.err;
    const std::vector<std::string> lines = LinesWith(shared.out, "editor-run ");
    const std::vector<std::string> editing = {
        opened,
        // Held for several GUI passes, a palette button makes one part, which follows the finger.
        "editor-run parts 1 selected 1 Wall(Clone)" + sep + "0" + sep + "1",
        "editor-run parts 2 selected 1 Bumper(Clone)" + sep + "2" + sep + "2",
        // Delete takes the selected part away.
        "editor-run parts 1 selected 0 -",
        // A part let go on the toolbar strip leaves the table.
        "editor-run parts 2 selected 1 WallLong(Clone)" + sep + "1" + sep + "3",
        "editor-run parts 1 selected 0 -",
        "editor-run saved True",
    };
    ASSERT_EQ(lines.size(), editing.size() + 2) << shared.out;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + editing.size()), editing) << shared.out;
    const size_t at = editing.size();
    EXPECT_EQ(lines[at].rfind("editor-run upload " + std::string(ContentNames::UploadDoneText), 0), 0u) << lines[at];
    // The server's list, asked again, names the shared table.
    const std::string listed = "My_Table" + std::string(ContentNames::LayoutExtension);
    EXPECT_NE(lines[at + 1].find(listed), std::string::npos) << lines[at + 1];
    expectFetchedWhole(shared);

    // Loaded and shared again under the same name, the table is refused with the server's reason,
    // and the list still names it once.
    const PlayerRun again = runUntilFetched(loadOwn(3.0) + Tap(6.5, kUploadTool));
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(LinesWith(again.out, "editor-run "),
              (std::vector<std::string>{opened, loaded,
                                        "editor-run upload " + std::string(ContentNames::UploadRefusedBefore) + "My_Table" +
                                            std::string(ContentNames::UploadRefusedAfter) +
                                            std::string(ContentNames::ServerUploadNameTaken) + " reply ",
                                        lines[at + 1]}))
        << again.out;
    expectFetchedWhole(again);

    // Nothing below waits for the server: loaded, replaced by a new table, loaded back, test played.
    const PlayerRun player = RunEditor(run, data,
                                       loadOwn(3.0) + Tap(6.5, kNewTableTool) + loadOwn(7.0) + Tap(10.5, kTestPlayTool) +
                                           "11.5 key down Escape\n11.6 key up Escape\n" + Tap(12.5, kTestPlayTool) +
                                           "13.0 accel 0 -1 -0.2\n"
                                           "13.5 accel 0 -1 -0.2\n"
                                           "14.0 accel 1.8 0.6 -1\n"
                                           "14.05 accel -1.8 -0.6 -1\n"
                                           "14.1 accel 0 -1 -0.2\n"
                                           "15.5 key down P\n15.6 key up P\n"
                                           "52 quit\n",
                                       GameEnvironment(server, run), {"--ca-file", server.certificates.caFile});
    EXPECT_EQ(player.status, 0) << player.err;
    const std::vector<std::string> rest = {
        opened, loaded,
        "editor-run parts 0 selected 0 -",  // a new table
        loaded,                             // the saved table loaded back from the own tab
        "editor-run test play on", "editor-run balls 1", "editor-run test play off", "editor-run balls 0",
        "editor-run test play on", "editor-run balls 1", "editor-run test play off", "editor-run balls 0",
    };
    EXPECT_EQ(LinesWith(player.out, "editor-run "), rest) << player.out;

    // The play level builds the saved table from the own source and brings its ball.
    EXPECT_EQ(LinesWith(player.out, "play-table source ").size(), 1u) << player.out;
    EXPECT_EQ(LinesWith(player.out, "play-table source 2 name My Table").size(), 1u) << player.out;
    const std::vector<std::string> played = LinesWith(player.out, "play-table parts ");
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0], "play-table parts Wall" + sep + "0" + sep + "1");
    const std::vector<std::string> ball = LinesWith(player.out, "play-table ball ");
    ASSERT_EQ(ball.size(), 1u);
    EXPECT_EQ(ball[0].rfind("play-table ball Ball(Clone) True at", 0), 0u) << ball[0];
    for (const PlayerRun* launch : {&shared, &again, &player})
        EXPECT_EQ(launch->out.find(kRequestKey), std::string::npos);

    const std::string path = GameDataFolder(run) + std::string(ContentNames::LayoutFolder2) + "/My_Table" + std::string(ContentNames::LayoutExtension);
    const std::string bytes = ReadWhole(path);
    ASSERT_FALSE(bytes.empty()) << path;
    LayoutFile::Layout layout;
    std::string error;
    ASSERT_TRUE(LayoutFile::ReadLayout({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, "My_Table", layout,
                                       error, LayoutFile::ReadMode::Whole))
        << error;
    ASSERT_EQ(layout.entries.size(), 1u);
    EXPECT_EQ(layout.entries[0].objectName, "Wall" + sep + "0" + sep + "1");
    EXPECT_EQ(layout.entries[0].variant, 1);
    // Two presses of the skin button: the editor's last skin, which the play level and the server
    // must offer too.
    EXPECT_EQ(layout.skinIndex, 2);
    EXPECT_EQ(layout.points.size(), 30u);
    // The fixed posts stand where the editor arranged them: the first at (-4, 0, -2).
    EXPECT_FLOAT_EQ(layout.points[0], -4.0f);
    EXPECT_FLOAT_EQ(layout.points[2], -2.0f);
    // The server hands the shared table back byte for byte as the editor saved it.
    HostURLSetExtraCAFile(server.certificates.caFile);
    const TestSupport::Reply fetched = TestSupport::Fetch(TestSupport::GetRequest(
        server.process->Url(std::string(ContentNames::ServerLayoutPath) + "My_Table" + std::string(ContentNames::ServerLayoutSuffix))));
    HostURLSetExtraCAFile("");
    EXPECT_EQ(fetched.status, 200) << fetched.error;
    EXPECT_TRUE(fetched.body == bytes) << fetched.body.size() << " bytes from the server, " << bytes.size() << " saved";

    const JpegPicture thumbnail = DecodeJpeg(layout.thumbnail);
    EXPECT_EQ(thumbnail.error, "");
    EXPECT_EQ(thumbnail.width, 200);
    EXPECT_EQ(thumbnail.height, 150);
    EXPECT_EQ(thumbnail.components, 3);
    // It shows what the screen showed: against the same view rescaled to 200 x 150 (its rows from
    // the bottom up), the decoded thumbnail stays above 30 dB.
    const std::string view = ReadWhole(GameDataFolder(run) + "/thumbnail-view.rgb");
    ASSERT_EQ(view.size(), 200u * 150u * 3u);
    ASSERT_EQ(thumbnail.pixels.size(), view.size());
    double squares = 0;
    for (int y = 0; y < 150; y++)
        for (int i = 0; i < 200 * 3; i++)
        {
            const double d = double(thumbnail.pixels[size_t(y) * 600 + i]) - double(uint8_t(view[size_t(149 - y) * 600 + i]));
            squares += d * d;
        }
    const double psnr = 10 * std::log10(255.0 * 255.0 / std::max(squares / view.size(), 1e-9));
    EXPECT_GT(psnr, 30.0);  // 32.8 dB when made
}

// A save that cannot write (the own layouts' folder is a file) tells so in the message window and
// gives the GUI back with the upload still off.
TEST(EditorRun, AnUnwritableFolderGivesTheMessageWindow)
{
    const std::string root = Scratch("editor-run-unwritable");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "EditorRunProbe"}});
    const std::string run = root + "/run";
    std::filesystem::create_directories(GameDataFolder(run) + "/Tables");
    WriteFile(GameDataFolder(run) + std::string(ContentNames::LayoutFolder2), "in the way");
    const PlayerRun player = RunEditor(run, data, Tap(3.0, kSaveTool) + Tap(3.5, kSaveButton) + "6 quit\n",
                                       {{"HOME", run + "/home"}});
    EXPECT_EQ(player.status, 0) << player.err;
    const std::vector<std::string> lines = LinesWith(player.out, "editor-run ");
    ASSERT_EQ(lines.size(), 3u) << player.out;
    EXPECT_EQ(lines[1], "editor-run saved False");
    EXPECT_EQ(lines[2].rfind("editor-run message " + std::string(ContentNames::SaveFailedPrefix), 0), 0u) << lines[2];
}
// Text typed into the save window's fields: the name and the description show as typed and the
// saved layout carries both; the load window's title stands clear of its tabs.
TEST(EditorRun, TypedNameAndDescriptionAreShownAndSaved)
{
    const std::string root = Scratch("editor-run-description");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "EditorRunProbe"}});
    const std::string run = root + "/run";
    std::string replay = Tap(3.0, kSaveTool) + Tap(3.4, kNameField);
    double at = 3.8;
    for (const char* key : {"Backspace", "Backspace", "Backspace", "Backspace", "Backspace", "Backspace", "Backspace", "Backspace", "O", "N", "E"})
        replay += Replay::KeyPress(at += 0.2, key);
    replay += Tap(at += 0.3, kDescriptionField);
    for (const char* key : {"F", "A", "S", "T", "Space", "R", "U", "N"})
        replay += Replay::KeyPress(at += 0.2, key);
    at += 0.4;
    replay += Replay::Shot(at, run + "/save-typed.png") + Tap(at + 0.3, kSaveButton) + Tap(at + 3, kLoadTool) +
              Replay::Shot(at + 3.5, run + "/load-window.png") + std::to_string(at + 4) + " quit\n";
    const PlayerRun player = RunEditor(run, data, replay, {{"HOME", run + "/home"}});
    EXPECT_EQ(player.status, 0) << player.err;
    EXPECT_EQ(LinesWith(player.out, "editor-run saved "), (std::vector<std::string>{"editor-run saved True"})) << player.out;
    const std::string bytes = ReadWhole(GameDataFolder(run) + std::string(ContentNames::LayoutFolder2) + "/one" + std::string(ContentNames::LayoutExtension));
    LayoutFile::Layout layout;
    std::string error;
    ASSERT_TRUE(LayoutFile::ReadLayout({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, "one", layout, error,
                                       LayoutFile::ReadMode::Whole))
        << error << "\n" << player.out;
    EXPECT_EQ(layout.infoText, "fast run");
    // The fields show the typed texts; the load window's title sits above its tabs.
    for (const char* picture : {"save-typed", "load-window"})
    {
        SCOPED_TRACE(picture);
        EXPECT_TRUE(MatchesReference(run + "/" + picture + ".png", "EditorRun/" + std::string(picture) + "-ES20.png", 8, 0.002));
    }
}

// A part held out from the palette is selected and shows it: a highlight under it, gone once
// another part takes the selection.
TEST(EditorRun, APlacedPartShowsItsSelection)
{
    const std::string root = Scratch("editor-run-selection");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "EditorRunProbe"}});
    const std::string run = root + "/run";
    const std::string replay = Hold(2.5, PaletteButton(0), "520 400") + Replay::Shot(3.5, run + "/selected.png") +
                               Hold(4.0, PaletteButton(3), "600 500") + Replay::Shot(5.0, run + "/second.png") + "5.5 quit\n";
    const PlayerRun player = RunEditor(run, data, replay, {{"HOME", run + "/home"}});
    EXPECT_EQ(player.status, 0) << player.err;
    // The second part held out takes the selection: only its highlight shows, the fixed posts show none.
    for (const char* picture : {"selected", "second"})
    {
        SCOPED_TRACE(picture);
        EXPECT_TRUE(MatchesReference(run + "/" + picture + ".png", "EditorRun/" + std::string(picture) + "-ES20.png", 8, 0.002));
    }
}

// The texture window against the real game server: the next button and its release show the
// server's preview of picture 1 (the window's first preview, the built-in one, needs no wait), the
// preview button puts its full-size picture on the playfield in place of the template; both arrive
// from the server and stay in the image cache. A person taps the preview once it shows, so each
// server step is its own launch, ended once its answer has shown: the first fetches the preview; the
// second finds it in the cache at once (within the release's frame) and fetches the full picture.
TEST(EditorRun, APlayfieldPictureComesFromTheServer)
{
    const std::string root = Scratch("editor-run-texture");
    auto pictures = [](const std::string& seed) {
        // Sizes unlike the default preview's and the playfield template's, so the logs tell them apart.
        const std::vector<uint8_t> preview = Fixtures::JPEG(32, 64, 3), full = Fixtures::JPEG(256, 512, 3);
        const std::string ext(ContentNames::ServerImageExtension);
        WriteFile(seed + "/images/" + std::string(ContentNames::ServerImagePreviewPrefix) + "001" + ext,
                  std::string(preview.begin(), preview.end()));
        WriteFile(seed + "/images/" + std::string(ContentNames::ServerImageTexturePrefix) + "001" + ext,
                  std::string(full.begin(), full.end()));
    };
    ServerUnderTest server(root + "/server", pictures);
    ASSERT_TRUE(server.Up()) << (server.process ? server.process->Output() : "openssl failed");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "EditorRunProbe"}});
    const std::string run = root + "/run";
    const std::string cache = GameDataFolder(run) + std::string(ContentNames::ImageCacheFolder) + "/";
    const std::string ext(ContentNames::ServerImageExtension);
    const std::string previewFile = cache + std::string(ContentNames::ServerImagePreviewPrefix) + "001" + ext;
    const std::string fullFile = cache + std::string(ContentNames::ServerImageTexturePrefix) + "001" + ext;
    const std::string previewShown = "editor-run texture number 1 loader 0 preview 32x64 playfield 512x1024";

    const PlayerRun first = RunEditorUntil(run, data, Tap(3.0, kTextureTool) + Tap(3.5, kNextTexture),
                                           GameEnvironment(server, run), {"--ca-file", server.certificates.caFile},
                                           "editor-run texture ", 1);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(LinesWith(first.out, "editor-run texture "), (std::vector<std::string>{previewShown})) << first.out;
    EXPECT_TRUE(std::filesystem::exists(previewFile));
    EXPECT_FALSE(std::filesystem::exists(fullFile));

    const PlayerRun second = RunEditorUntil(run, data, Tap(3.0, kTextureTool) + Tap(3.5, kNextTexture) + Tap(5.0, kTexturePreview),
                                            GameEnvironment(server, run), {"--ca-file", server.certificates.caFile},
                                            "editor-run texture ", 1);
    EXPECT_EQ(second.status, 0) << second.err;
    // The cached preview shows within the frame of the release (no texture step to report).
    EXPECT_EQ(LinesWith(second.out, "editor-run texture "),
              (std::vector<std::string>{"editor-run texture number 1 loader 1 preview 32x64 playfield 256x512"}))
        << second.out;
    EXPECT_TRUE(std::filesystem::exists(fullFile));
}
// The place a part shows on the screen, from its "editor-run at" line.
std::string ScreenOf(const std::string& out, const std::string& kind)
{
    for (const std::string& line : LinesWith(out, "editor-run at " + kind))
    {
        const size_t at = line.find(" screen ");
        if (at != std::string::npos)
            return line.substr(at + 8);
    }
    return "";
}

// World x and z of a part, from its "editor-run at" line.
std::pair<float, float> WorldOf(const std::string& out, const std::string& kind)
{
    for (const std::string& line : LinesWith(out, "editor-run at " + kind))
    {
        std::istringstream in(line.substr(line.find(' ', std::string("editor-run at ").size() + kind.size())));
        float x = 0, z = 0;
        in >> x >> z;
        return {x, z};
    }
    return {NAN, NAN};
}

// Shift with a tap adds a second part to the selection; the group mover then takes both, and a drag
// moves them together by whole grid steps. Where the parts show is read from a first run of the same
// placing, so the taps land on them.
TEST(EditorRun, AShiftSelectedGroupMovesTogetherOnTheGrid)
{
    const std::string root = Scratch("editor-run-group");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "EditorRunProbe"}});
    const std::string placing = Hold(2.5, PaletteButton(2), "420 380") + Hold(3.2, PaletteButton(2), "600 380");
    const PlayerRun first = RunEditor(root + "/first", data, placing + "4.0 key down L\n4.1 key up L\n5 quit\n",
                                      {{"HOME", root + "/first/home"}});
    // The parts are known by the names the first run gave them (the first hold's drag scrolls the
    // palette, so the second hold may take another model).
    const std::vector<std::string> made = LinesWith(first.out, "editor-run parts ");
    ASSERT_EQ(made.size(), 2u) << first.out;
    const std::string a = made[0].substr(made[0].rfind(' ') + 1), b = made[1].substr(made[1].rfind(' ') + 1);
    EXPECT_EQ(a.rfind("Bumper(Clone)", 0), 0u) << a;
    const std::string tapA = ScreenOf(first.out, a);
    ASSERT_NE(tapA, "") << first.out;
    const std::pair<float, float> a0 = WorldOf(first.out, a), b0 = WorldOf(first.out, b);

    const std::string replay = placing + "4.0 key down Left Shift\n" + Tap(4.2, tapA) + "4.6 key up Left Shift\n" +
                               "5.0 touch began 0 512 300\n5.1 touch moved 0 500 300\n5.2 touch moved 0 485 300\n"
                               "5.4 touch ended 0 485 300\n6.0 key down L\n6.1 key up L\n7 quit\n";
    const PlayerRun second = RunEditor(root + "/second", data, replay, {{"HOME", root + "/second/home"}});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(LinesWith(second.out, "editor-run group "), (std::vector<std::string>{"editor-run group on 2"})) << second.out;
    const std::pair<float, float> a1 = WorldOf(second.out, a), b1 = WorldOf(second.out, b);
    const float dx = a1.first - a0.first, dz = a1.second - a0.second;
    EXPECT_TRUE(dx != 0 || dz != 0) << second.out;
    // The group's reference point goes from one cell centre to another: whole steps of 2 units.
    EXPECT_NEAR(std::remainder(dx, 2.0f), 0.0f, 1e-3) << dx;
    EXPECT_NEAR(std::remainder(dz, 2.0f), 0.0f, 1e-3) << dz;
    // Together: the same step for both parts.
    EXPECT_NEAR(b1.first - b0.first, dx, 1e-3) << second.out;
    EXPECT_NEAR(b1.second - b0.second, dz, 1e-3) << second.out;
}

// The fill parts and a track at the far end of the palette: the palette scrolled by its bar, a fill
// part held out with Ctrl lands on the grid, turned twice one way and once the other (Shift), its
// fill and variant switched; dragged without Ctrl it leaves the grid, with Ctrl it snaps again; a
// track held out has its kind changed twice and its variant switched. The saved table holds it all.
void CheckFillPartsAndATrack(const std::string& run, const std::string& data, const std::string& device,
                             const std::vector<std::string>& extra)
{
    // The palette's bar (along the bottom of its strip) dragged and then tapped beside its thumb:
    // the fill parts and the track come into view. Each hold's drag scrolls the palette a little;
    // the taps below are where the wanted models show after it.
    std::string replay = Drag(2.0, 290, 755, 500, 755) + Tap(2.4, "540 755") + "3.0 key down Left Ctrl\n" +
                         Hold(3.1, "365 713", "520 400") + "3.7 key up Left Ctrl\n" + Replay::KeyPress(3.8, "L") + Tap(4.0, kRotateTool) +
                         Tap(4.3, kRotateTool) + "4.6 key down Left Shift\n" + Tap(4.8, kRotateTool) + "5.1 key up Left Shift\n" +
                         Tap(5.5, kKindTool) + Tap(6.0, kVariantTool) + Replay::KeyPress(6.3, "L") + Drag(6.6, 525, 426, 547, 441) +
                         Replay::KeyPress(7.1, "L") + "7.4 key down Left Ctrl\n" + Drag(7.5, 547, 441, 560, 450) + "8.0 key up Left Ctrl\n" +
                         Replay::KeyPress(8.1, "L") + Hold(8.5, "485 713", "600 350") + Tap(9.3, kKindTool) + Tap(9.6, kKindTool) +
                         Tap(9.9, kVariantTool) + Replay::KeyPress(10.2, "L") + Drag(10.5, 588, 325, 470, 300) + Replay::KeyPress(11.0, "L") +
                         // The fill part dragged onto the track hangs under it while dragged (L
                         // in the middle of the drag) and under the parts' holder once let go.
                         "11.5 touch began 0 552 444\n11.6 touch moved 0 575 410\n11.7 touch moved 0 604 335\n" +
                         Replay::KeyPress(11.75, "L") + "11.9 touch ended 0 604 335\n" + Replay::KeyPress(12.0, "L") + "12.3 screenshot " + run +
                         "/editor.png\n" + Tap(12.5, kSaveTool) + "12.9 screenshot " + run + "/save-window.png\n" +
                         Tap(13.0, kSaveButton) + "16 quit\n";
    const PlayerRun player = RunEditor(run, data, replay, {{"HOME", run + "/home"}}, extra);
    EXPECT_EQ(player.status, 0) << player.err;

    const std::string sep(ContentNames::PartFieldSeparator), fill = "CurveWallFill(Clone)" + sep + "25" + sep + "1";
    const std::string track = "Track(Clone)" + sep + "24" + sep + "2";
    EXPECT_EQ(LinesWith(player.out, "editor-run parts "),
              (std::vector<std::string>{"editor-run parts 1 selected 1 " + fill, "editor-run parts 2 selected 1 " + track}))
        << player.out;
    // Each L logs the fill part's pose; the last also the track's.
    const std::vector<std::string> poses = LinesWith(player.out, "editor-run pose ");
    ASSERT_EQ(poses.size(), 12u) << player.out;
    // Held out: fill variant 0 (no fill mesh), not turned.
    EXPECT_EQ(poses[0], "editor-run pose " + fill + "|0 angle 0.0 variant 0 fill 0 under " + std::string(ContentNames::PartsContainerName));
    // -22.5 twice, +22.5 once; the fill button makes the fill mesh, the variant button switches.
    EXPECT_EQ(poses[1].rfind("editor-run pose " + fill + "|1 angle 337.5 variant 1 fill ", 0), 0u) << poses[1];
    EXPECT_NE(poses[1], "editor-run pose " + fill + "|1 angle 337.5 variant 1 fill 0");
    // The track's kind field went 0, 1, 2 and its variant field 0 to 1.
    EXPECT_EQ(poses[5].rfind("editor-run pose " + track + "|", 0), 0u) << poses[5];
    EXPECT_NE(poses[5].find("|2|1|1 angle 0.0 variant 1 fill 0"), std::string::npos) << poses[5];

    // Drawn: its far end dragged (from where the track's first drop left it, at 588 325 on the
    // screen) goes where the touch let go, and the track's name carries the new end.
    const std::vector<std::string> ends = LinesWith(player.out, "editor-run end " + track);
    ASSERT_EQ(ends.size(), 4u) << player.out;
    EXPECT_NE(ends[0].find(" screen 588 325"), std::string::npos) << ends[0];
    auto endName = [](const std::string& line) { return line.substr(15, line.find(' ', 15) - 15); };
    EXPECT_NE(endName(ends[0]), endName(ends[1]));
    EXPECT_EQ(poses[7].rfind("editor-run pose " + endName(ends[1]) + " angle 0.0 variant 1", 0), 0u) << poses[7];
    auto endPlace = [&](const std::string& line) {
        std::istringstream in(line.substr(15 + endName(line).size()));
        std::pair<float, float> p{NAN, NAN};
        in >> p.first >> p.second;
        return p;
    };
    const std::pair<float, float> end0 = endPlace(ends[0]), end1 = endPlace(ends[1]);
    EXPECT_GT(std::hypot(end1.first - end0.first, end1.second - end0.second), 5.0f) << ends[0] << "\n" << ends[1];

    // Attached: under the track while dragged next to it, back under the holder once let go.
    EXPECT_NE(poses[8].find(" under " + endName(ends[1])), std::string::npos) << poses[8];
    EXPECT_NE(poses[10].find(" under " + std::string(ContentNames::PartsContainerName)), std::string::npos) << poses[10];

    // On the grid: whole units from the table's corner (13, 25) held out with Ctrl, off it after a
    // drag without, on it again after a drag with Ctrl.
    std::vector<std::pair<float, float>> places;
    for (const std::string& line : LinesWith(player.out, "editor-run at " + fill))
    {
        std::istringstream in(line.substr(line.find(' ', std::string("editor-run at ").size() + fill.size())));
        float x = 0, z = 0;
        in >> x >> z;
        places.push_back({x, z});
    }
    ASSERT_EQ(places.size(), 8u) << player.out;
    auto onGrid = [](std::pair<float, float> p) {
        return std::fabs(std::remainder(p.first + 13, 1.0f)) < 1e-3 && std::fabs(std::remainder(p.second + 25, 1.0f)) < 1e-3;
    };
    EXPECT_TRUE(onGrid(places[0])) << places[0].first << " " << places[0].second;
    EXPECT_FALSE(onGrid(places[2])) << places[2].first << " " << places[2].second;
    EXPECT_TRUE(onGrid(places[3])) << places[3].first << " " << places[3].second;
    EXPECT_TRUE(places[3] != places[0]);

    EXPECT_EQ(LinesWith(player.out, "editor-run saved "), (std::vector<std::string>{"editor-run saved True"})) << player.out;
    const std::string path = GameDataFolder(run) + std::string(ContentNames::LayoutFolder2) + "/My_Table" + std::string(ContentNames::LayoutExtension);
    const std::string bytes = ReadWhole(path);
    LayoutFile::Layout layout;
    std::string error;
    ASSERT_TRUE(LayoutFile::ReadLayout({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, "My_Table", layout, error,
                                       LayoutFile::ReadMode::Whole))
        << error;
    ASSERT_EQ(layout.entries.size(), 2u);
    const bool fillFirst = layout.entries[0].objectName.rfind("CurveWallFill", 0) == 0;
    const LayoutFile::LayoutEntry& savedFill = layout.entries[fillFirst ? 0 : 1];
    const LayoutFile::LayoutEntry& savedTrack = layout.entries[fillFirst ? 1 : 0];
    // The names are stored without the copy suffix.
    auto stored = [](const std::string& name) { return name.substr(0, name.find("(Clone)")) + name.substr(name.find("(Clone)") + 7); };
    EXPECT_EQ(savedFill.objectName, stored(fill) + "|1");
    EXPECT_EQ(savedFill.variant, 1);
    EXPECT_NEAR(savedFill.position[0], places.back().first, 0.01f);
    EXPECT_NEAR(savedFill.position[2], places.back().second, 0.01f);
    EXPECT_NEAR(savedFill.eulerAngles[1], 337.5f, 0.01f);
    EXPECT_EQ(savedTrack.objectName, stored(endName(ends[3])));
    EXPECT_EQ(savedTrack.variant, 1);

    for (const char* picture : {"editor", "save-window"})
    {
        SCOPED_TRACE(picture);
        EXPECT_TRUE(MatchesReference(run + "/" + picture + ".png", "EditorRun/" + std::string(picture) + "-" + device + ".png", 8, 0.002));
    }
}

// The run is made on both GL ES devices; pictures of the editor with the parts placed and with its
// save window open match the references of each.
TEST(EditorRun, FillPartsAndATrackAreTurnedSnappedAndSwitched)
{
    const std::string root = Scratch("editor-run-fill-track");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "EditorRunProbe"}});
    for (const bool gles1 : {false, true})
    {
        const std::string device = gles1 ? "ES11" : "ES20";
        SCOPED_TRACE(device);
        CheckFillPartsAndATrack(root + "/run-" + device, data, device, gles1 ? std::vector<std::string>{"--gles1"} : std::vector<std::string>{});
    }
}
} // namespace
