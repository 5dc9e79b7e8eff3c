// The host kit's URL connection against a real server on a loopback port.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <map>
#include <thread>

#include "Kits/Host/HostURLConnection.h"
#include "Tests/Support/LoopbackHttpServer.h"
#include "Tests/Support/ScratchFolder.h"

namespace
{
// Gathers everything one connection reports through the callbacks Record installs, so a test can
// inspect it once pumping has ended.
struct Outcome
{
    bool finished = false;
    bool failed = false;
    std::string error;
    HostURLResponse response;
    // A count rather than a flag, so a test can check that the response arrived exactly once.
    int responses = 0;
    std::string body;
    uint64_t lastReceived = 0;
    // -2 is neither a length nor the -1 used for an unknown length, so a check against either
    // fails if no progress callback ever came.
    int64_t lastExpected = -2;
};

// Every callback captures outcome by reference, so outcome must outlive the connection's
// callbacks. Data chunks are appended in arrival order, while progress keeps only the latest pair.
HostURLCallbacks Record(Outcome& outcome)
{
    HostURLCallbacks callbacks;
    callbacks.response = [&outcome](const HostURLResponse& response) {
        outcome.response = response;
        outcome.responses++;
    };
    callbacks.data = [&outcome](const uint8_t* bytes, size_t length) {
        outcome.body.append(reinterpret_cast<const char*>(bytes), length);
    };
    callbacks.progress = [&outcome](uint64_t received, int64_t expected) {
        outcome.lastReceived = received;
        outcome.lastExpected = expected;
    };
    callbacks.finished = [&outcome] { outcome.finished = true; };
    callbacks.failed = [&outcome](const std::string& error) {
        outcome.failed = true;
        outcome.error = error;
    };
    return callbacks;
}

// Pumps until every transfer has ended; the bound only keeps a broken build from hanging.
void PumpUntilIdle(double limitSeconds = 20)
{
    const auto start = std::chrono::steady_clock::now();
    // Each pump runs the active transfers and fires their callbacks on this thread; the loop ends
    // once the pump no longer reports a positive count, or the limit passes, sleeping 2 ms between
    // passes.
    while (HostURLPump() > 0 &&
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < limitSeconds)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Runs one request to its end synchronously; outcome is read only after PumpUntilIdle returns.
Outcome Fetch(const HostURLRequest& request)
{
    Outcome outcome;
    // The returned connection is held in a local for the whole pumping loop.
    std::shared_ptr<HostURLConnection> connection = HostURLConnection::Start(request, Record(outcome));
    PumpUntilIdle();
    return outcome;
}

HostURLRequest Get(const std::string& url)
{
    HostURLRequest request;
    request.url = url;
    return request;
}

// One server for the suite: starting the interpreter costs more than the tests.
class URLConnectionTest : public ::testing::Test
{
protected:
    // Created once before the suite's first test and deleted after its last, so every test here
    // shares one port.
    static void SetUpTestSuite() { sServer = new LoopbackHttpServer(); }
    static void TearDownTestSuite()
    {
        delete sServer;
        sServer = nullptr;
    }
    // Puts back the process-wide settings a test may change, so they do not leak into the next
    // test: the extra CA file and the timeouts that StalledServerEndsInAnError cuts to 5 and 1.
    void TearDown() override
    {
        HostURLSetExtraCAFile("");
        HostURLSetDefaultTimeouts(30, 60);
    }
    static inline LoopbackHttpServer* sServer = nullptr;
    // Bound as each test object is built, which gtest does after SetUpTestSuite, so sServer is
    // already set.
    LoopbackHttpServer& server = *sServer;
};

TEST_F(URLConnectionTest, GetSendsNoBodyAndDeliversTheResponseOnce)
{
    ASSERT_NE(server.Port(), 0);
    const Outcome outcome = Fetch(Get(server.Url("/echo")));
    ASSERT_TRUE(outcome.finished) << outcome.error;
    EXPECT_EQ(outcome.responses, 1);
    EXPECT_EQ(outcome.response.status, 200);
    // The headers arrive as raw text, so the check searches for the whole header line.
    EXPECT_NE(outcome.response.headers.find("Content-Type: application/json"), std::string::npos);
    const nlohmann::json echo = nlohmann::json::parse(outcome.body);
    EXPECT_EQ(echo["method"], "GET");
    EXPECT_EQ(echo["body"], "");
    // With a known length, the last progress report carries the full body size as its expected
    // total.
    EXPECT_EQ(outcome.lastExpected, static_cast<int64_t>(outcome.body.size()));
}

TEST_F(URLConnectionTest, PostSendsBodyAndHeadersInTheGivenOrder)
{
    HostURLRequest request = Get(server.Url("/echo"));
    request.hasBody = true;
    request.body = {'h', 'e', 'l', 'l', 'o'};
    // The middle header has an empty value, which must still be sent and arrive as an empty string
    // rather than be dropped.
    request.headers = {{"A-First", "1"}, {"B-Second", ""}, {"C-Third", "three"}};
    const Outcome outcome = Fetch(request);
    ASSERT_TRUE(outcome.finished) << outcome.error;
    const nlohmann::json echo = nlohmann::json::parse(outcome.body);
    EXPECT_EQ(echo["method"], "POST");
    EXPECT_EQ(echo["body"], "hello");
    std::vector<std::string> names;
    std::map<std::string, std::string> values;
    // The echo lists headers as name and value pairs in arrival order; names keeps that order for
    // the position check, values maps each name to its value.
    for (const auto& pair : echo["headers"])
    {
        names.push_back(pair[0]);
        values[pair[0]] = pair[1];
    }
    // The five bytes of "hello" go out as Content-Length 5, and no Expect header may accompany
    // them.
    EXPECT_EQ(values["Content-Length"], "5");
    EXPECT_EQ(values["B-Second"], "");
    EXPECT_EQ(values.count("Expect"), 0u);
    const auto first = std::find(names.begin(), names.end(), "A-First");
    const auto third = std::find(names.begin(), names.end(), "C-Third");
    // Positions in names: A-First must arrive before C-Third, as the request lists them.
    EXPECT_LT(first, third);
}

TEST_F(URLConnectionTest, CredentialsAnswerOnlyTheChallenge)
{
    HostURLRequest request = Get(server.Url("/auth"));
    request.user = "user";
    request.password = "pass";
    const Outcome withCredentials = Fetch(request);
    ASSERT_TRUE(withCredentials.finished) << withCredentials.error;
    EXPECT_EQ(withCredentials.response.status, 200);
    // Finding the expected Basic value in the body shows that the credentials reached the server.
    EXPECT_NE(withCredentials.body.find("Basic dXNlcjpwYXNz"), std::string::npos);

    // Without credentials the challenge is the answer: data, not a failure.
    const Outcome without = Fetch(Get(server.Url("/auth")));
    ASSERT_TRUE(without.finished);
    EXPECT_EQ(without.response.status, 401);
    EXPECT_EQ(without.body, "who are you");

    // No credentials go to a server that does not ask for them.
    request.url = server.Url("/echo");
    const Outcome unasked = Fetch(request);
    ASSERT_TRUE(unasked.finished) << unasked.error;
    EXPECT_EQ(unasked.body.find("Authorization"), std::string::npos);
}

TEST_F(URLConnectionTest, TransportFailuresFailAndReplyCodesAreData)
{
    struct Case
    {
        const char* name;
        std::string url;
        bool fails;
    };
    // Reply codes count as finished transfers. A refused connection, a redirect onto a file URL,
    // an unsupported scheme and a URL carrying CR LF each end in failure. Port 1 on loopback is
    // expected to have nothing listening.
    const Case cases[] = {
        {"404 is a reply", server.Url("/status?code=404"), false},
        {"500 is a reply", server.Url("/status?code=500"), false},
        {"refused connection", "http://127.0.0.1:1/", true},
        {"redirect to a local file", server.Url("/redirect?to=file:///etc/hostname"), true},
        {"unsupported scheme", "ftp://127.0.0.1/x", true},
        {"header injection in the URL", server.Url("/echo\r\nX-Injected: 1"), true},
    };
    // For each case exactly one of finished and failed must be set, and an error text may appear
    // only with a failure.
    for (const Case& c : cases)
    {
        const Outcome outcome = Fetch(Get(c.url));
        EXPECT_EQ(outcome.failed, c.fails) << c.name;
        EXPECT_EQ(outcome.finished, !c.fails) << c.name;
        EXPECT_EQ(outcome.error.empty(), !c.fails) << c.name;
    }
}

TEST_F(URLConnectionTest, HeaderFieldsWithLineBreaksFailTheRequest)
{
    // Four bad fields: CR LF inside a value, LF at the end of a name, a name with an embedded NUL,
    // and an empty name. The NUL case passes length 6 to std::string so the NUL is kept; built
    // from the literal alone, the string would end before it.
    for (const auto& header : std::vector<std::pair<std::string, std::string>>{
             {"X-Ok", "a\r\nX-Injected: 1"}, {"X-Bad\n", "v"}, {std::string("X-Nul\0", 6), "v"}, {"", "v"}})
    {
        HostURLRequest request = Get(server.Url("/echo"));
        request.hasBody = true;
        request.body = {'x'};
        request.headers = {header};
        const Outcome outcome = Fetch(request);
        EXPECT_TRUE(outcome.failed) << header.first;
        // A rejected header must stop the request before any response body arrives.
        EXPECT_TRUE(outcome.body.empty());
    }
}

TEST_F(URLConnectionTest, SizeCapEndsTheTransferWithAnError)
{
    HostURLRequest request = Get(server.Url("/bytes?n=5000"));
    request.maxBodySize = 4096;
    const Outcome capped = Fetch(request);
    EXPECT_TRUE(capped.failed);
    // The served body is 5000 bytes, so with a 4096 cap the transfer fails and at most 4096 bytes
    // reach the data callback.
    EXPECT_LE(capped.body.size(), 4096u);

    // A cap equal to the body size is not exceeded: 5000 of 5000 finishes with every byte.
    request.maxBodySize = 5000;
    const Outcome fits = Fetch(request);
    EXPECT_TRUE(fits.finished);
    EXPECT_EQ(fits.body.size(), 5000u);
}

TEST_F(URLConnectionTest, UnknownLengthIsReportedAsMinusOne)
{
    // With length=0 in the query, the length is not known in advance: both contentLength and the
    // last progress report carry -1, while all 300 bytes still arrive.
    const Outcome outcome = Fetch(Get(server.Url("/bytes?n=300&length=0")));
    ASSERT_TRUE(outcome.finished) << outcome.error;
    EXPECT_EQ(outcome.body.size(), 300u);
    EXPECT_EQ(outcome.response.contentLength, -1);
    EXPECT_EQ(outcome.lastExpected, -1);
}

TEST_F(URLConnectionTest, CancelStopsEveryCallback)
{
    Outcome outcome;
    std::shared_ptr<HostURLConnection> connection;
    HostURLCallbacks callbacks = Record(outcome);
    // Cancels from inside a data callback. connection is captured by reference because it is
    // assigned only when Start returns, before any pump can run this callback.
    callbacks.data = [&outcome, &connection](const uint8_t* bytes, size_t length) {
        outcome.body.append(reinterpret_cast<const char*>(bytes), length);
        connection->Cancel();
    };
    // 4000 bytes in 1000-byte chunks with a 0.05 s delay, so a cancel in the first data callback
    // lands before the rest arrives.
    connection = HostURLConnection::Start(Get(server.Url("/bytes?n=4000&chunk=1000&delay=0.05")), callbacks);
    PumpUntilIdle();
    // Cancelling is silent: neither finished nor failed is reported.
    EXPECT_FALSE(outcome.finished);
    EXPECT_FALSE(outcome.failed);
    EXPECT_LT(outcome.body.size(), 4000u);
    EXPECT_FALSE(connection->IsActive());

    // Cancelled before it started: nothing at all.
    Outcome never;
    std::shared_ptr<HostURLConnection> early = HostURLConnection::Start(Get(server.Url("/echo")), Record(never));
    // Cancelled right after Start and before any pump, so no callback of any kind may fire.
    early->Cancel();
    PumpUntilIdle();
    EXPECT_EQ(never.responses, 0);
    EXPECT_FALSE(never.finished || never.failed);
}

TEST_F(URLConnectionTest, StalledServerEndsInAnError)
{
    // Timeouts of 5 and 1 seconds make the stalled transfer fail well inside PumpUntilIdle's
    // 20-second bound.
    HostURLSetDefaultTimeouts(5, 1);
    const Outcome outcome = Fetch(Get(server.Url("/stall")));
    EXPECT_TRUE(outcome.failed);
    EXPECT_FALSE(outcome.error.empty());
    // The 10 bytes that arrived before the stall are still delivered ahead of the error.
    EXPECT_EQ(outcome.body.size(), 10u);
}

TEST_F(URLConnectionTest, FileUrlsReadLocalFiles)
{
    TestSupport::ScratchFolder folder("url-file");
    std::ofstream(folder.Path("data.txt"), std::ios::binary) << "local bytes";
    // A file URL reports through the same callbacks as HTTP; a missing file fails instead of
    // finishing.
    const Outcome outcome = Fetch(Get("file://" + folder.Path("data.txt")));
    ASSERT_TRUE(outcome.finished) << outcome.error;
    EXPECT_EQ(outcome.body, "local bytes");
    EXPECT_TRUE(Fetch(Get("file://" + folder.Path("missing.txt"))).failed);
}

namespace
{
bool TransferLibraryMapped()
{
    // With RTLD_NOLOAD, dlopen returns a handle only if the library is already mapped and never
    // loads it, so probing changes nothing.
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose(handle);
    return handle != nullptr;
}

// Run in a fresh process (the death-test child re-runs only this test), so nothing earlier in the
// binary has loaded it. Exit status: 0 all held, else the number of the first check that failed.
[[noreturn]] void CheckTransferLibraryLoadsWithTheFirstTransfer(const std::string& file)
{
    if (TransferLibraryMapped())
        std::_Exit(1);
    // The application pumps on every pass of its loop: with nothing to move that loads nothing.
    if (HostURLPump() != 0 || TransferLibraryMapped())
        std::_Exit(2);
    const Outcome outcome = Fetch(Get("file://" + file));
    if (!TransferLibraryMapped())
        std::_Exit(3);
    if (!outcome.finished || outcome.body != "local bytes" || outcome.responses != 1)
        std::_Exit(4);
    std::_Exit(0);
}
} // namespace

TEST(URLConnectionLibrary, LoadsWithTheFirstTransferAndNotWithAnIdlePump)
{
    TestSupport::ScratchFolder folder("url-library");
    std::ofstream(folder.Path("data.txt"), std::ios::binary) << "local bytes";
    // The threadsafe style re-executes the test binary for the child. The empty pattern accepts
    // any stderr text.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CheckTransferLibraryLoadsWithTheFirstTransfer(folder.Path("data.txt")), testing::ExitedWithCode(0),
                "");
}

TEST(URLConnectionTls, SelfSignedCertificateIsRefusedUnlessTrusted)
{
    TestSupport::ScratchFolder folder("url-tls");
    const std::string cert = folder.Path("cert.pem"), key = folder.Path("key.pem");
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                                "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert +
                                " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // A TLS server of its own, separate from the suite's shared server, using the generated
    // certificate and key.
    LoopbackHttpServer server({"--tls", cert, key}, true);
    ASSERT_NE(server.Port(), 0);

    const Outcome refused = Fetch(Get(server.Url("/echo")));
    EXPECT_TRUE(refused.failed);
    EXPECT_FALSE(refused.error.empty());

    // Trusting the generated certificate as an extra CA lets the same request finish.
    HostURLSetExtraCAFile(cert);
    const Outcome trusted = Fetch(Get(server.Url("/echo")));
    EXPECT_TRUE(trusted.finished) << trusted.error;

    // The certificate names 127.0.0.1, not localhost: the host name is checked too.
    const Outcome wrongName = Fetch(Get("https://localhost:" + std::to_string(server.Port()) + "/echo"));
    EXPECT_TRUE(wrongName.failed);
    // This test has no fixture, so URLConnectionTest::TearDown does not run and the CA file is
    // cleared here.
    HostURLSetExtraCAFile("");
}
} // namespace
