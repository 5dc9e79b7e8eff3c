// The layout editor end to end on the shipped content: the real player opens the editor level and a
// replay places a part from the palette, saves the table (a file the layout reader takes whole, with
// a 200 x 150 JPEG thumbnail), shares it with the real game server on loopback, and starts and stops
// test play by Escape and by a jolt of the device.
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

#include "Tests/EndToEnd/GameServerRun.h"
#include "Tools/LayoutFile/LayoutFile.h"

namespace
{
using namespace E2E;

// The screen is 1024 x 768: the toolbar strip is the bottom 100 pixels, its buttons 60 wide from
// x 20 (save, load, upload, new table), the palette's first button at x 275, test play at x 884.
const char* const kSaveTool = "50 713";
const char* const kUploadTool = "170 713";
const char* const kTestPlayTool = "914 713";
const char* const kFirstPaletteButton = "305 713";
const char* const kSaveButton = "512 504";  // in the save window, centred on the screen

PlayerRun RunEditor(const std::string& run, const std::string& data, const std::string& replay,
                    std::vector<std::pair<std::string, std::string>> env, const std::vector<std::string>& extra = {})
{
    std::filesystem::create_directories(run + "/home");
    WriteFile(run + "/replay.txt", replay);
    std::vector<std::string> args = {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--size", "1024x768"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunPlayer(run, args, nullptr, env, std::chrono::seconds(240));
}

std::string Tap(double at, const char* where)
{
    std::ostringstream line;
    line << at << " touch began 0 " << where << "\n" << at + 0.1 << " touch ended 0 " << where << "\n";
    return line.str();
}

struct JpegPicture
{
    int width = 0, height = 0, components = 0;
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
    std::vector<JSAMPLE> row(static_cast<size_t>(info.output_width) * info.output_components);
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
    }
    picture.width = static_cast<int>(info.output_width);
    picture.height = static_cast<int>(info.output_height);
    picture.components = info.output_components;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return picture;
}

// One session in the editor: a part held from the palette and dragged onto the table, the table
// saved under the default name and shared, then test play stopped once by Escape and once by a
// jolt. The saved file reads back whole and the server lists the shared table.
TEST(EditorRun, APlacedPartIsSavedSharedAndTestPlayed)
{
    const std::string root = Scratch("editor-run-session");
    ServerUnderTest server(root + "/server");
    ASSERT_TRUE(server.Up()) << (server.process ? server.process->Output() : "openssl failed");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "EditorRunProbe"}});

    const std::string run = root + "/run";
    std::string replay = std::string("2.5 touch began 0 ") + kFirstPaletteButton + "\n"
                         "2.6 touch stationary 0 " + kFirstPaletteButton + "\n"
                         "2.7 touch moved 0 512 420\n"
                         "2.8 touch moved 0 520 400\n"
                         "2.9 touch ended 0 520 400\n";
    replay += Tap(3.5, kSaveTool) + Tap(4.0, kSaveButton) + Tap(6.0, kUploadTool) + Tap(9.0, kTestPlayTool) +
              "10.0 key down Escape\n10.1 key up Escape\n" + Tap(11.0, kTestPlayTool) +
              "12.0 accel 0 -1 -0.2\n"
              "12.5 accel 0 -1 -0.2\n"
              "13.0 accel 1.8 0.6 -1\n"
              "13.05 accel -1.8 -0.6 -1\n"
              "13.1 accel 0 -1 -0.2\n"
              "14.5 quit\n";
    const PlayerRun player = RunEditor(run, data, replay, GameEnvironment(server, run), {"--ca-file", server.certificates.caFile});
    EXPECT_EQ(player.status, 0) << player.err;

    const std::vector<std::string> lines = LinesWith(player.out, "editor-run ");
    ASSERT_GE(lines.size(), 11u) << player.out;
    EXPECT_EQ(lines[0], "editor-run open cells 288 parts 0");
    // Held for several GUI passes, the palette button made one part, which stayed on the table.
    EXPECT_EQ(lines[1].rfind("editor-run parts 1 selected 1 ", 0), 0u) << lines[1];
    const std::string suffix = std::string(ContentNames::PartFieldSeparator) + "0" + std::string(ContentNames::PartFieldSeparator) + "1";
    EXPECT_EQ(lines[1].substr(lines[1].size() - suffix.size()), suffix) << lines[1];
    EXPECT_EQ(lines[2], "editor-run saved True");
    EXPECT_EQ(lines[3].rfind("editor-run upload " + std::string(ContentNames::UploadDoneText), 0), 0u) << lines[3];
    EXPECT_NE(lines[4].find("My_Table" + std::string(ContentNames::LayoutExtension)), std::string::npos) << lines[4];
    const std::vector<std::string> play(lines.begin() + 5, lines.begin() + 11);
    EXPECT_EQ(play, (std::vector<std::string>{"editor-run test play on", "editor-run balls 1", "editor-run test play off",
                                              "editor-run balls 0", "editor-run test play on", "editor-run balls 1"}));
    ASSERT_GE(lines.size(), 13u);
    EXPECT_EQ(lines[11], "editor-run test play off");
    EXPECT_EQ(lines[12], "editor-run balls 0");
    EXPECT_EQ(player.out.find(kRequestKey), std::string::npos);

    const std::string path = run + "/home" + std::string(ContentNames::LayoutFolder2) + "/My_Table" + std::string(ContentNames::LayoutExtension);
    const std::string bytes = ReadWhole(path);
    ASSERT_FALSE(bytes.empty()) << path;
    LayoutFile::Layout layout;
    std::string error;
    ASSERT_TRUE(LayoutFile::ReadLayout({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, "My_Table", layout,
                                       error, LayoutFile::ReadMode::Whole))
        << error;
    ASSERT_EQ(layout.entries.size(), 1u);
    EXPECT_EQ(layout.entries[0].objectName.substr(layout.entries[0].objectName.size() - suffix.size()), suffix);
    EXPECT_EQ(layout.points.size(), 30u);
    // The fixed posts stand where the editor arranged them: the first at (-4, 0, -2).
    EXPECT_FLOAT_EQ(layout.points[0], -4.0f);
    EXPECT_FLOAT_EQ(layout.points[2], -2.0f);
    const JpegPicture thumbnail = DecodeJpeg(layout.thumbnail);
    EXPECT_EQ(thumbnail.error, "");
    EXPECT_EQ(thumbnail.width, 200);
    EXPECT_EQ(thumbnail.height, 150);
    EXPECT_EQ(thumbnail.components, 3);
}

// A save that cannot write (the own layouts' folder is a file) tells so in the message window and
// gives the GUI back with the upload still off.
TEST(EditorRun, AnUnwritableFolderGivesTheMessageWindow)
{
    const std::string root = Scratch("editor-run-unwritable");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "EditorRunProbe"}});
    const std::string run = root + "/run";
    std::filesystem::create_directories(run + "/home/Tables");
    WriteFile(run + "/home" + std::string(ContentNames::LayoutFolder2), "in the way");
    const PlayerRun player = RunEditor(run, data, Tap(3.0, kSaveTool) + Tap(3.5, kSaveButton) + "6 quit\n",
                                       {{"HOME", run + "/home"}});
    EXPECT_EQ(player.status, 0) << player.err;
    const std::vector<std::string> lines = LinesWith(player.out, "editor-run ");
    ASSERT_EQ(lines.size(), 3u) << player.out;
    EXPECT_EQ(lines[1], "editor-run saved False");
    EXPECT_EQ(lines[2].rfind("editor-run message " + std::string(ContentNames::SaveFailedPrefix), 0), 0u) << lines[2];
}
} // namespace
