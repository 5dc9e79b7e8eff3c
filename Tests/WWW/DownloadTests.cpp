// The platform download against a real server on a loopback port.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <chrono>
#include <fstream>
#include <thread>

#include "Kits/Host/HostURLConnection.h"
#include "PlatformDependent/iPhonePlayer/iPhoneWWW.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/QuarnWebStream.h"
#include "Tests/Support/LoopbackHttpServer.h"
#include "Tests/Support/ScratchFolder.h"
#include "Tests/Support/StreamedBundle.h"

namespace
{
// Drops the test's reference at the end of a scope.
struct Download
{
    iPhoneWWW* www;
    Download(const std::string& url, const std::string& body = "", const WWW::HeaderFields& headers = {})
        : www(static_cast<iPhoneWWW*>(CreateWWW(url.c_str(), body.empty() ? nullptr : body.data(),
                                                body.empty() ? -1 : static_cast<int>(body.size()), headers, false, 0)))
    {
        www->Retain();
    }
    ~Download() { www->Release(); }
    iPhoneWWW* operator->() const { return www; }
    std::string Body() const { return std::string(reinterpret_cast<const char*>(www->GetData()), www->GetSize()); }
};

// Pumps the transfers (and the stream updates, as the player loop does) until the condition holds.
template<class Condition>
bool PumpUntil(Condition condition, double limitSeconds = 20)
{
    const auto start = std::chrono::steady_clock::now();
    while (!condition())
    {
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > limitSeconds)
            return false;
        HostURLPump();
        UpdateQuarnWebStreams();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::map<std::string, std::string> EchoedHeaders(const nlohmann::json& echo, std::vector<std::string>* order = nullptr)
{
    std::map<std::string, std::string> headers;
    for (const auto& pair : echo["headers"])
    {
        headers[pair[0]] = pair[1];
        if (order)
            order->push_back(pair[0]);
    }
    return headers;
}

class DownloadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sFolder = new TestSupport::ScratchFolder("www-files");
        sServer = new LoopbackHttpServer({"--files", sFolder->Folder()});
    }
    static void TearDownTestSuite()
    {
        delete sServer;
        delete sFolder;
    }
    void TearDown() override { HostURLSetDefaultTimeouts(30, 60); }
    static void Serve(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(sFolder->Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    static inline TestSupport::ScratchFolder* sFolder = nullptr;
    static inline LoopbackHttpServer* sServer = nullptr;
    LoopbackHttpServer& server = *sServer;
};

TEST_F(DownloadTest, GetSendsNoScriptHeadersAndPostSendsBodyLengthAndSortedHeaders)
{
    Download get(server.Url("/echo"), "", {{"X-Script", "1"}});
    ASSERT_TRUE(PumpUntil([&] { return get->IsDone(); }));
    EXPECT_EQ(get->GetError(), nullptr);
    const nlohmann::json getEcho = nlohmann::json::parse(get.Body());
    EXPECT_EQ(getEcho["method"], "GET");
    EXPECT_EQ(EchoedHeaders(getEcho).count("X-Script"), 0u);

    Download post(server.Url("/echo"), "hello", {{"Zeta", "z"}, {"Alpha", "a"}, {"Mid", "m"}});
    ASSERT_TRUE(PumpUntil([&] { return post->IsDone(); }));
    const nlohmann::json postEcho = nlohmann::json::parse(post.Body());
    EXPECT_EQ(postEcho["method"], "POST");
    EXPECT_EQ(postEcho["body"], "hello");
    std::vector<std::string> order;
    std::map<std::string, std::string> headers = EchoedHeaders(postEcho, &order);
    EXPECT_EQ(headers["Content-Length"], "5");
    auto position = [&](const char* name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
    EXPECT_LT(position("Alpha"), position("Mid"));
    EXPECT_LT(position("Mid"), position("Zeta"));
    EXPECT_EQ(post->GetUploadProgress(), 1.0f);
}

TEST_F(DownloadTest, UrlCredentialsAreStrippedAndAnswerTheChallenge)
{
    const std::string url = "http://user:secret@127.0.0.1:" + std::to_string(server.Port()) + "/auth";
    Download download(url);
    EXPECT_EQ(std::string(download->GetUrl()), server.Url("/auth"));
    ASSERT_TRUE(PumpUntil([&] { return download->IsDone(); }));
    const std::map<std::string, std::string> headers = EchoedHeaders(nlohmann::json::parse(download.Body()));
    ASSERT_EQ(headers.count("Authorization"), 1u);
    EXPECT_EQ(headers.at("Authorization"), "Basic dXNlcjpzZWNyZXQ=");

    struct Case
    {
        const char* url;
        const char* stripped;
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"http://a:b@host/x", "http://host/x", "a", "b"},
        {"http://a@host/x", "http://host/x", "a", ""},
        {"http://host/x?mail=a@b", "http://host/x?mail=a@b", "", ""},
        {"http://host/a@b/c", "http://host/a@b/c", "", ""},
        {"no-scheme:a@b", "no-scheme:a@b", "", ""},
    };
    for (const Case& c : cases)
    {
        std::string user, password;
        EXPECT_EQ(iPhoneWWW::StripCredentials(c.url, user, password), c.stripped) << c.url;
        EXPECT_EQ(user, c.user) << c.url;
        EXPECT_EQ(password, c.password) << c.url;
    }
}

TEST_F(DownloadTest, BufferGrowsToTheAnnouncedLengthOrByHalf)
{
    struct Case
    {
        const char* path;
        uint64_t capacityAfterFirstChunk;
        float progressAfterFirstChunk;
    };
    const Case cases[] = {
        {"/bytes?n=1000&chunk=100&delay=0.3&length=1", 1000, 0.1f},
        {"/bytes?n=1000&chunk=100&delay=0.3&length=0", 103, 0.0f},
    };
    for (const Case& c : cases)
    {
        Download download(server.Url(c.path));
        EXPECT_EQ(download->GetAllocatedSize(), 2u);
        EXPECT_EQ(download->GetProgress(), 0.0f);
        ASSERT_TRUE(PumpUntil([&] { return download->GetSize() > 0; })) << c.path;
        EXPECT_EQ(download->GetSize(), 100u) << c.path;
        EXPECT_EQ(download->GetAllocatedSize(), c.capacityAfterFirstChunk) << c.path;
        EXPECT_FLOAT_EQ(download->GetProgress(), c.progressAfterFirstChunk) << c.path;
        ASSERT_TRUE(PumpUntil([&] { return download->IsDone(); })) << c.path;
        EXPECT_EQ(download->GetSize(), 1000u);
        EXPECT_EQ(download->GetETA(), 0.0);
        const std::string body = download.Body();
        for (size_t i = 0; i < body.size(); ++i)
            ASSERT_EQ(static_cast<uint8_t>(body[i]), i % 251) << c.path << " byte " << i;
    }
}

TEST_F(DownloadTest, OnlyTheTransportFailsADownload)
{
    HostURLSetDefaultTimeouts(5, 1);
    struct Case
    {
        std::string url;
        bool fails;
        const char* body;
    };
    const Case cases[] = {
        {server.Url("/status?code=404"), false, "status 404"},
        {"http://127.0.0.1:1/refused", true, ""},
        {server.Url("/redirect?to=file:///etc/hostname"), true, ""},
        {server.Url("/stall"), true, "xxxxxxxxxx"},
    };
    for (const Case& c : cases)
    {
        Download download(c.url);
        ASSERT_TRUE(PumpUntil([&] { return download->IsDone(); })) << c.url;
        EXPECT_EQ(download->GetError() != nullptr, c.fails) << c.url;
        EXPECT_NE(download->GetError() ? std::string(download->GetError()) : "x", "") << c.url;
        EXPECT_EQ(download.Body(), c.body) << c.url;
        EXPECT_TRUE(download->IsDownloadingDone());
    }
}

TEST_F(DownloadTest, CancelStopsTheTransferAtTheNextChunk)
{
    Download download(server.Url("/bytes?n=4000&chunk=1000&delay=0.2"));
    download->Cancel();
    PumpUntil([] { return HostURLActiveCount() == 0; });
    EXPECT_LE(download->GetSize(), 1000u);
    EXPECT_FALSE(download->IsDownloadingDone());

    // A finished download ignores a cancel.
    Download finished(server.Url("/echo"));
    ASSERT_TRUE(PumpUntil([&] { return finished->IsDone(); }));
    finished->Cancel();
    EXPECT_TRUE(finished->IsDone());
    EXPECT_EQ(finished->GetError(), nullptr);
}

TEST_F(DownloadTest, ReferencesKeepTheDownloadAlive)
{
    WWW* www = CreateWWW(server.Url("/echo").c_str(), nullptr, -1, {}, false, 0);
    EXPECT_EQ(www->Retain(), 1);
    EXPECT_EQ(www->Retain(), 2);
    EXPECT_EQ(www->Release(), 1);
    // Released while the transfer runs: the connection stops, nothing calls into the freed download.
    EXPECT_EQ(www->Release(), 0);
    PumpUntil([] { return HostURLActiveCount() == 0; });
}

TEST(DownloadEstimate, TimeRemainingCountsAtLeastATenthOfASecond)
{
    const double now = GetTimeSinceStartup();
    EXPECT_NEAR(WWW::EstimateTimeRemaining(1000, 3000, now - 0.05), 0.2f, 0.01f);
    EXPECT_NEAR(WWW::EstimateTimeRemaining(1000, 3000, now - 1.0), 2.0f, 0.05f);
    EXPECT_EQ(WWW::EstimateTimeRemaining(1000, 0, now - 1.0), 0.0f);
    EXPECT_EQ(WWW::EstimateTimeRemaining(3000, 1000, now - 1.0), 0.0f);
}

TEST_F(DownloadTest, StreamedBundleIsDetectedAcrossChunksAndDoneWhenReady)
{
    const std::vector<uint8_t> packed = TestSupport::PackFiles({{"mainData", TestSupport::NoisyBytes(300000, 9)}});
    TestSupport::StreamedBundleHeader header;
    header.levelEnds = {static_cast<uint32_t>(packed.size())};
    const std::vector<uint8_t> bundle = TestSupport::MakeStreamedBundle(header, TestSupport::CompressLzma1(packed));
    Serve("bundle.pack", bundle);
    Serve("plain.txt", {'p', 'l', 'a', 'i', 'n'});

    Download streamed(server.Url("/files/bundle.pack"));
    ASSERT_TRUE(PumpUntil([&] { return streamed->IsDone(); }));
    ASSERT_NE(streamed->GetWebStream(), nullptr);
    EXPECT_EQ(streamed->GetError(), nullptr);
    EXPECT_TRUE(streamed->GetWebStream()->IsStreamingReady());
    EXPECT_EQ(streamed->GetStreamTotalSize(), static_cast<int>(bundle.size()));

    Download plain(server.Url("/files/plain.txt"));
    ASSERT_TRUE(PumpUntil([&] { return plain->IsDone(); }));
    EXPECT_EQ(plain->GetWebStream(), nullptr);
    EXPECT_EQ(plain.Body(), "plain");

    // Waiting for the stream while the transfer still runs pumps the transfer instead of blocking it.
    Download slow(server.Url("/files/bundle.pack?chunk=65536&delay=0.1"));
    ASSERT_TRUE(PumpUntil([&] { return slow->GetWebStream() != nullptr; }));
    EXPECT_FALSE(slow->IsDownloadingDone());
    slow->WaitForWebStream();
    EXPECT_TRUE(slow->IsDownloadingDone());
    EXPECT_TRUE(slow->GetWebStream()->IsDecompressionFinished());
    EXPECT_TRUE(slow->IsDone());
    EXPECT_EQ(slow->GetError(), nullptr);

    // The transfer breaks off: the stream learns it, and the download ends with the transfer's error.
    Download broken(server.Url("/truncated/bundle.pack"));
    ASSERT_TRUE(PumpUntil([&] { return broken->IsDone(); }));
    ASSERT_NE(broken->GetWebStream(), nullptr);
    EXPECT_NE(broken->GetError(), nullptr);
    broken->WaitForWebStream();
    EXPECT_NE(broken->GetWebStream()->GetError(), nullptr);
}
} // namespace
