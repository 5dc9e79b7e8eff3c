// Downloads as the real player runs them: a script yields downloads from a coroutine against a
// server on a loopback port and logs what came back.
#include "Tests/EndToEnd/PlayerRun.h"
#include "Tests/Support/LoopbackHttpServer.h"

using namespace E2E;

namespace
{
TEST(DownloadRun, ScriptDownloadsPostsFormsAndYieldsUntilDone)
{
    LoopbackHttpServer server;
    // A zero port stops the test before the player is started against a server that cannot be
    // reached.
    ASSERT_NE(server.Port(), 0);
    const std::string scratch = Scratch("www-probe");
    const std::string data = MakeBundle(scratch + "/bundle", ProbeScene("WWWProbe"));
    const std::string png = "file://" + std::string(QUARN_SOURCE_DIR) + "/Content/Textures/Checker.png";
    // The script gets its two addresses from the environment: the server's base URL and a file URL
    // to the checked-in checker PNG.
    const PlayerRun run = RunPlayer(scratch, {"--data", data}, nullptr,
                                    {{"QUARN_E2E_WWW_URL", server.Url("")}, {"QUARN_E2E_WWW_PNG", png}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    const char* const expected[] = {
        "WWWProbe bytes before done 0",
        "WWWProbe get resumed 0 frames after done, error none",
        "WWWProbe get text {\"method\": \"GET\"",
        "WWWProbe get content type application/json",
        "WWWProbe form body \"name=a+b%26c&score=12\"}",
        "WWWProbe form type application/x-www-form-urlencoded",
        "WWWProbe multipart boundary length 40 alphanumeric True",
        "WWWProbe multipart encoded name True",
        "WWWProbe multipart png part True",
        "WWWProbe 404 error none text status 404",
        "WWWProbe refused has error True",
        "WWWProbe latin1 text True",
        "WWWProbe picture texture 16x16 new each read True",
        "WWWProbe disposed error WWW request was cancelled",
        "WWWProbe disposed bytes raise WWW class has already been disposed.",
        "WWWProbe done",
    };
    // Each expected line must be found at or after the place where the previous one was found, so
    // the log must hold them in this order; other lines may fall between them.
    size_t at = 0;
    for (const char* line : expected)
    {
        const size_t found = run.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << run.out;
        // The next search starts where this match starts, not after it, and still keeps the order,
        // because two different expected lines cannot begin at the same place unless one is a
        // prefix of the other.
        at = found;
    }
}
} // namespace
