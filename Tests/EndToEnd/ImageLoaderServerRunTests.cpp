// The image loader of the real player against the real game server on loopback (test CA): what it
// counts and lists online, what it downloads and keeps in the cache, how missing content and a
// failing count end, and how it numbers the cache once offline.
#include "Tests/EndToEnd/GameServerRun.h"
#include "Tests/Support/ImageFixtures.h"

namespace
{
using namespace E2E;

TEST(ImageLoaderServerRun, OnlineDownloadsFillTheCacheThatOfflineNumbers)
{
    const std::string root = Scratch("image-loader-server-run");
    // Pictures of four different sizes, so the log tells which file each step read.
    auto pictures = [](const std::string& seed) {
        const std::string ext(ContentNames::ServerImageExtension);
        const struct
        {
            std::string_view prefix;
            int number, width, height;
        } images[] = {{ContentNames::ServerImagePreviewPrefix, 1, 16, 8},
                      {ContentNames::ServerImageTexturePrefix, 1, 64, 32},
                      {ContentNames::ServerImagePreviewPrefix, 2, 16, 16},
                      {ContentNames::ServerImageTexturePrefix, 2, 32, 64}};
        for (const auto& image : images)
        {
            const std::vector<uint8_t> jpeg = Fixtures::JPEG(image.width, image.height, 3);
            WriteFile(seed + "/images/" + std::string(image.prefix) + "00" + std::to_string(image.number) + ext,
                      std::string(jpeg.begin(), jpeg.end()));
        }
    };
    ServerUnderTest server(root + "/server", pictures);
    ASSERT_TRUE(server.Up()) << (server.process ? server.process->Output() : "openssl failed");
    const std::string data = MakeGameBundle(root, {{1, "ImageLoaderServerProbe"}});

    const std::string run = root + "/run";
    std::filesystem::create_directories(run + "/home");
    // The probe quits after its last step, each a round trip to the server in real time: no replay's
    // quit ends the run at a time they may come after (a run that hangs meets the run's limit).
    const PlayerRun player = RunPlayer(run, {"--data", data, "--ca-file", server.certificates.caFile}, nullptr,
                                       GameEnvironment(server, run), std::chrono::seconds(240));
    EXPECT_EQ(player.status, 0) << player.err;
    const std::vector<std::string> expected = {
        // The seed's highest image number and its two shared layouts.
        "loader-run start offline False count 2 failed False list 2 failed False",
        "loader-run preview 1 failed False size 16x8 cached",
        "loader-run texture 1 failed False size 64x32 cached",
        "loader-run preview 2 failed False size 16x16 cached",
        "loader-run texture 2 failed False size 32x64 cached",
        // The server's missing-content reply is a failure, and nothing of it reaches the cache.
        "loader-run missing texture failed True size none not-cached",
        "loader-run missing layout failed True done False",
        // A count that fails leaves the layout fetched beside it whole.
        "loader-run failed count countFailed True layoutDone True layoutFailed False read True info the first error True",
        // The picture arrived and is kept although the cache could not take it.
        "loader-run unwritable cache failed True cacheFailed True size 64x32",
        // Two cached textures: numbers 0 and 1, in name order; 2 names nothing.
        "loader-run offline True count 1 selections 0:tx001.jpg/64x32 1:tx002.jpg/32x64 2:failed",
    };
    EXPECT_EQ(LinesWith(player.out, "loader-run "), expected) << player.out;
    EXPECT_EQ(player.out.find(kRequestKey), std::string::npos);
    EXPECT_EQ(player.err.find(kRequestKey), std::string::npos);
}
} // namespace
