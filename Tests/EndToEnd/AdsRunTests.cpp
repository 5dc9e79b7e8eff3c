// The real player with the ad plug-in scripts: the banner behaviour puts the system banner up from the
// bundle's own "Ads" folder, the script hears it show, a tap opens the ad and pauses the game until
// the next tap, and without an ad source the script hears "0".
#include "Tests/EndToEnd/PlayerRun.h"
#include "Tests/EndToEnd/ScreenshotReading.h"
#include "Tests/Support/LoopbackHttpServer.h"

using namespace E2E;

namespace
{
Json ScriptAsset(const std::string& id, const std::string& className)
{
    return {{"class", "MonoScript"}, {"id", id},
            {"fields", {{"m_Name", className}, {"m_ClassName", className}, {"m_Namespace", ""},
                        {"m_AssemblyName", "Assembly-CSharp-firstpass.dll"}}}};
}

// One game object with the script manager of the banner's messages, a banner behaviour and the probe.
Json AdsScene(const std::string& behaviour = "AdBannerBehaviour")
{
    const std::vector<std::string> classes = {"AdManager", "AdsProbe", behaviour};
    Json scene = Json::array();
    Json components = Json::array({{{"first", 4}, {"second", {{"id", "adsTransform"}}}}});
    for (const std::string& name : classes)
    {
        scene.push_back(ScriptAsset(name + "Script", name));
        components.push_back({{"first", 114}, {"second", {{"id", name + "Behaviour"}}}});
        scene.push_back({{"class", "MonoBehaviour"}, {"id", name + "Behaviour"},
                         {"fields", {{"m_GameObject", {{"id", "ads"}}}, {"m_Enabled", 1},
                                     {"m_Script", {{"id", name + "Script"}}}}}});
    }
    scene.push_back({{"class", "GameObject"}, {"id", "ads"},
                     {"fields", {{"m_Component", components}, {"m_Name", "Ads"}, {"m_IsActive", 1}}}});
    scene.push_back({{"class", "Transform"}, {"id", "adsTransform"}, {"fields", {{"m_GameObject", {{"id", "ads"}}}}}});
    // A camera clears every frame, so the screenshot shows only the banner of that frame.
    scene.push_back({{"class", "GameObject"}, {"id", "camera"},
                     {"fields", {{"m_Component", Json::array({{{"first", 4}, {"second", {{"id", "cameraTransform"}}}},
                                                              {{"first", 20}, {"second", {{"id", "cameraCamera"}}}}})},
                                 {"m_Name", "Camera"}, {"m_IsActive", 1}}}});
    scene.push_back(
        {{"class", "Transform"}, {"id", "cameraTransform"}, {"fields", {{"m_GameObject", {{"id", "camera"}}}}}});
    scene.push_back({{"class", "Camera"}, {"id", "cameraCamera"},
                     {"fields", {{"m_GameObject", {{"id", "camera"}}}, {"m_Enabled", 1}, {"m_ClearFlags", 2},
                                 {"m_BackGroundColor", {{"r", 0.0}, {"g", 0.5}, {"b", 0.0}, {"a", 1.0}}}}}});
    return scene;
}

std::vector<double> UpdateTimes(const std::string& out)
{
    std::vector<double> times;
    std::istringstream lines(out);
    std::string line;
    const std::string marker = "AdsProbe update ";
    while (std::getline(lines, line))
        if (line.rfind(marker, 0) == 0)
            times.push_back(std::stod(line.substr(marker.size())));
    return times;
}
}

TEST(PlayerAds, BannerFromTheBundleShowsAtTheBottomAndATapPausesUntilTheNextTap)
{
    const RealDrawing drawing;  // the probe's screenshot is read
    const std::string scratch = Scratch("ads-banner");
    const std::string data = MakeBundle(scratch + "/bundle", AdsScene());
    ASSERT_TRUE(std::filesystem::exists(data + "/Ads/banner-320x50.png"));
    // The device turns upside down and back, so the portrait-following banner ends at the bottom. Under
    // the fixed clock the times count in frames, so each turn and tap has its own frames however
    // slowly the machine makes them.
    WriteFile(scratch + "/replay.txt",
              "0.5 orientation 2\n"
              "1.5 orientation 1\n"
              "3.0 touch began 0 172 455\n"
              "3.05 touch ended 0 172 455\n"
              "4.5 touch began 0 100 200\n"
              "4.55 touch ended 0 100 200\n"
              "7.0 quit\n");
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt", "--fixed-clock"},
                                    nullptr, {{"QUARN_E2E_ADS_SHOT", "15"}, {"QUARN_FRAME_STATS", "1"}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("recreating adView because it was created in portrait and we are now in landscape"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("ad banner shown: 1"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("ad banner shown: 0"), std::string::npos) << run.out;

    // The screenshot has the banner in its frame along the bottom: blue band, gold balls.
    const std::string shot = FindFile(scratch + "/data", "shot.png");
    ASSERT_FALSE(shot.empty()) << run.err;
    Picture picture;
    ASSERT_TRUE(ReadPNG(shot, picture));
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 480);
    EXPECT_TRUE(Near(picture.At(172, 455), 24, 40, 180, 12)) << int(picture.At(172, 455)[2]);
    EXPECT_TRUE(Near(picture.At(147, 455), 250, 200, 30, 12)) << int(picture.At(147, 455)[0]);
    EXPECT_FALSE(Near(picture.At(172, 420), 24, 40, 180, 40));
    EXPECT_FALSE(Near(picture.At(172, 25), 24, 40, 180, 40));

    // The opened ad paused the game: one long gap between updates, and updates after it.
    const std::vector<double> times = UpdateTimes(run.out);
    ASSERT_GT(times.size(), 10u) << run.out;
    double longest = 0;
    size_t gapEnd = 0;
    for (size_t i = 1; i < times.size(); ++i)
        if (times[i] - times[i - 1] > longest)
        {
            longest = times[i] - times[i - 1];
            gapEnd = i;
        }
    EXPECT_GT(longest, 1.0) << run.out;
    EXPECT_LT(longest, 3.0) << run.out;
    EXPECT_LT(gapEnd + 3, times.size()) << "the game did not resume after the second tap";
}

TEST(PlayerAds, WithoutAnAdSourceTheScriptHearsTheBannerIsNotShown)
{
    const std::string scratch = Scratch("ads-none");
    const std::string data = MakeBundle(scratch + "/bundle", AdsScene());
    // Under the fixed clock the failed load is heard in the frame after the banner asked, long before
    // the quit, however slow the frames are.
    WriteFile(scratch + "/replay.txt", "1.5 quit\n");
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt", "--fixed-clock"},
                                    nullptr, {{"QUARN_AD_SOURCE", "none"}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("------ bannerView:didFailToReceiveAdWithError: no ad source"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("ad banner shown: 0"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("ad banner shown: 1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("AdsProbe handler of another type refused"), std::string::npos) << run.out;
}

TEST(PlayerAds, NetworkBannerShowsAtTheBottomAndItsEventsAreConsoleLines)
{
    const RealDrawing drawing;  // the probe's screenshot is read
    const std::string scratch = Scratch("ads-network");
    const std::string data = MakeBundle(scratch + "/bundle", AdsScene("AdNetworkBannerBehaviour"));
    // The probe shoots ten frames in; under the fixed clock the banner's picture is there by then and
    // the quit is frame 120, however slow the frames are.
    WriteFile(scratch + "/replay.txt", "4.0 quit\n");
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt", "--fixed-clock"},
                                    nullptr, {{"QUARN_E2E_ADS_SHOT", "10"}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("ad network event: level 0, process \"Game\", event \"probe awake\", description \"\", stop"),
              std::string::npos)
        << run.out;
    // The network asked for the publisher key with its request; the bundle names none.
    EXPECT_NE(run.out.find("suballocate: -750"), std::string::npos) << run.out;
    const std::string shot = FindFile(scratch + "/data", "shot.png");
    ASSERT_FALSE(shot.empty()) << run.err;
    Picture picture;
    ASSERT_TRUE(ReadPNG(shot, picture));
    EXPECT_TRUE(Near(picture.At(172, 455), 24, 40, 180, 12)) << int(picture.At(172, 455)[2]);
    EXPECT_FALSE(Near(picture.At(172, 420), 24, 40, 180, 40));
}

TEST(PlayerAds, AdURLServesTheBannerAndFailuresReachTheScript)
{
    const std::string scratch = Scratch("ads-url");
    const std::string data = MakeBundle(scratch + "/bundle", AdsScene());
    LoopbackHttpServer server({"--files", data + "/Ads"});
    ASSERT_GT(server.Port(), 0);
    const struct { std::string path; const char* expected; } cases[] = {
        {"/files/banner-480x32.png", "ad banner shown: 1"},
        {"/status?code=404", "------ bannerView:didFailToReceiveAdWithError: HTTP error 404"},
        {"/files/Info.plist", "------ bannerView:didFailToReceiveAdWithError: bad image"},
    };
    std::filesystem::copy_file(data + "/Info.plist", data + "/Ads/Info.plist");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        // The server's answer takes real time: the player is ended (as closing its window would) once
        // the script has heard it and a frame has passed, not at a time the answer may come after.
        bool heard = false;
        const PlayerRun run = RunPlayer(
            scratch, {"--data", data},
            [&](pid_t pid, const std::string& out) {
                const size_t shown = out.find("ad banner shown: ");
                if (!heard && shown != std::string::npos && out.find("AdsProbe update ", shown) != std::string::npos)
                {
                    heard = true;
                    kill(pid, SIGTERM);
                }
            },
            {{"QUARN_AD_SOURCE", server.Url(c.path)}});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(c.expected), std::string::npos) << run.out;
    }
}

TEST(PlayerAds, ASlowAdServerStallsNoFrame)
{
    const std::string scratch = Scratch("ads-slow");
    const std::string data = MakeBundle(scratch + "/bundle", AdsScene());
    LoopbackHttpServer server;
    ASSERT_GT(server.Port(), 0);
    // The server announces 100 bytes, sends 10, marks that it holds the rest back and sends nothing
    // more for longer than any run. Frames that keep coming after the mark ran while the load was
    // held; a load that held up the main thread would allow none until it ended.
    const std::string mark = scratch + "/held";
    size_t heldFrom = std::string::npos;
    bool quit = false;
    const PlayerRun run = RunPlayer(
        scratch, {"--data", data},
        [&](pid_t pid, const std::string& out) {
            if (heldFrom == std::string::npos && std::filesystem::exists(mark))
                heldFrom = out.size();
            if (!quit && heldFrom != std::string::npos && Count(out.substr(heldFrom), "AdsProbe update ") >= 20)
            {
                quit = true;
                kill(pid, SIGTERM);
            }
        },
        {{"QUARN_AD_SOURCE", server.Url("/stall?hold=600&mark=" + mark)}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_NE(heldFrom, std::string::npos) << "the ad server never held a request\n" << run.out;
    EXPECT_GE(Count(run.out.substr(heldFrom), "AdsProbe update "), 20u) << run.out;
    // The load was still waiting when the player quit: it neither showed nor failed.
    EXPECT_EQ(run.out.find("ad banner shown: 1"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("didFailToReceiveAdWithError"), std::string::npos) << run.out;
}

TEST(PlayerFiles, BackupExclusionWorksWhereTheFileSystemKeepsUserAttributes)
{
    const std::string scratch = Scratch("file-modifier");
    const std::string data = MakeBundle(scratch + "/bundle", ProbeScene("FileProbe"));
    const std::string kept = scratch + "/kept.txt";
    WriteFile(kept, "x");
    // /proc refuses extended attributes; the missing file has nothing to mark.
    const std::string refused = "/proc/self/comm";
    const std::string missing = scratch + "/missing.txt";
    WriteFile(scratch + "/replay.txt", "1.0 quit\n");
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt"}, nullptr,
                                    {{"QUARN_E2E_FILES", kept + "|" + refused + "|" + missing}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    for (const std::string& line :
         {"FileProbe exclude " + kept + " True", "File is excluded from backup: " + kept,
          "FileProbe exclude " + refused + " False", "File is not excluded from backup: " + refused,
          "FileProbe exclude " + missing + " False", "File is not excluded from backup: " + missing})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
}
