// Streamed bundles: the header parser, the loader's decompression thread and the memory stream.
#include <gtest/gtest.h>
#include <chrono>
#include <cstring>
#include <thread>

#include "Runtime/Misc/CompressedFileStream.h"
#include "Runtime/Misc/QuarnWebStream.h"
#include "Tests/Support/StreamedBundle.h"

using namespace TestSupport;

namespace
{
std::vector<uint8_t> Cut(const std::vector<uint8_t>& bytes, size_t length)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::min(length, bytes.size()));
}

int Parse(const std::vector<uint8_t>& bytes, WebStreamHeader* out = nullptr)
{
    WebStreamHeader header;
    const int result = ParseWebStreamHeader(header, bytes.data(), bytes.data() + bytes.size());
    if (out)
        *out = header;
    return result;
}

TEST(WebStreamHeader, ParsesCompleteAndRefusesIncompleteOrInvalidHeaders)
{
    StreamedBundleHeader v2;
    v2.levelEnds = {10, 20, 30};
    const std::vector<uint8_t> two = WebStreamHeaderBytes(v2, 4242);
    StreamedBundleHeader v1 = v2;
    v1.formatVersion = 1;
    const std::vector<uint8_t> one = WebStreamHeaderBytes(v1, 0);

    WebStreamHeader parsed;
    ASSERT_EQ(Parse(two, &parsed), kWebStreamHeaderComplete);
    EXPECT_TRUE(parsed.parsed);
    EXPECT_EQ(parsed.completeSize, 4242u);
    EXPECT_EQ(parsed.headerSize, two.size());
    ASSERT_EQ(parsed.levels.size(), 3u);
    EXPECT_EQ(parsed.levels[2].second, 30u);
    ASSERT_EQ(Parse(one, &parsed), kWebStreamHeaderComplete);
    EXPECT_EQ(parsed.completeSize, 0u);
    EXPECT_EQ(parsed.formatVersion, 1u);

    StreamedBundleHeader tooFewLevels;
    tooFewLevels.levelsBeforeStreaming = 2;
    tooFewLevels.levelEnds = {10};
    std::vector<uint8_t> countBeyondHeader = two;
    countBeyondHeader[countBeyondHeader.size() - 4 - 3 * 8 - 1] = 200;  // level count 3 -> 200
    std::vector<uint8_t> notOurs = two;
    notOurs[0] = 'X';

    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int expected;
    } cases[] = {
        {"cut inside the magic", Cut(two, 4), kWebStreamHeaderNeedMore},
        {"cut inside a version text", Cut(two, 16), kWebStreamHeaderNeedMore},
        {"cut inside an integer", Cut(two, 10), kWebStreamHeaderNeedMore},
        {"fewer than header size bytes", Cut(two, two.size() - 1), kWebStreamHeaderNeedMore},
        {"not a streamed bundle", notOurs, kWebStreamHeaderInvalid},
        {"plain text", std::vector<uint8_t>{'h', 'i', 0}, kWebStreamHeaderInvalid},
        {"fewer levels than needed for streaming", WebStreamHeaderBytes(tooFewLevels, 0), kWebStreamHeaderInvalid},
        {"level records beyond the header size", countBeyondHeader, kWebStreamHeaderInvalid},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parse(c.bytes), c.expected) << c.name;
}

// A loader fed by the test as a download would feed it.
class LoaderTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (m_Loader)
            m_Loader->Release();
    }
    QuarnWebStream& Start(const char* cacheUrl = nullptr, int version = 0)
    {
        m_Loader = new QuarnWebStream(cacheUrl, version);
        m_Loader->Retain();
        return *m_Loader;
    }
    // Updates once per "frame" until the condition holds; the bound only stops a broken build.
    template<class Condition>
    bool UpdateUntil(Condition condition)
    {
        for (int frame = 0; frame < 2000; ++frame)
        {
            UpdateQuarnWebStreams();
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    QuarnWebStream* m_Loader = nullptr;
};

TEST_F(LoaderTest, MemoryStreamHoldsEveryFileOnceComplete)
{
    const std::vector<std::pair<std::string, std::string>> files = {
        {"mainData", NoisyBytes(150000, 1)}, {"sharedassets0.assets", "shared"}, {"empty", ""}};
    const std::vector<uint8_t> packed = PackFiles(files);
    StreamedBundleHeader header;
    header.levelEnds = {static_cast<uint32_t>(packed.size())};
    const std::vector<uint8_t> bundle = MakeStreamedBundle(header, CompressLzma1(packed));

    QuarnWebStream& loader = Start();
    // Fed in uneven pieces, the last one marking the end.
    size_t at = 0;
    for (size_t piece : {7, 1000, 70000})
    {
        loader.Feed(bundle.data() + at, piece, false);
        at += piece;
    }
    loader.Feed(bundle.data() + at, bundle.size() - at, true);
    loader.WaitForCompletion();
    ASSERT_EQ(loader.GetError(), nullptr);
    EXPECT_TRUE(loader.IsStreamingReady());
    EXPECT_EQ(QuarnWebStream::GetListedCount(), 0);

    auto& stream = static_cast<CompressedFileStreamMemory&>(loader.GetStream());
    ASSERT_EQ(stream.GetFiles().size(), files.size());
    for (size_t i = 0; i < files.size(); ++i)
    {
        const StreamedFileEntry& entry = stream.GetFiles()[i];
        EXPECT_EQ(entry.name, files[i].first);
        std::string content(entry.end - entry.offset, '\0');
        stream.CopyOut(entry.offset, content.data(), content.size());
        EXPECT_EQ(content, files[i].second) << entry.name;
    }
}

TEST_F(LoaderTest, FirstLevelIsReadyBeforeTheRestArrives)
{
    // Three levels; the first ends at 50000 decompressed bytes.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"level0", NoisyBytes(50000, 2)}, {"level1", NoisyBytes(400000, 3)}, {"level2", NoisyBytes(400000, 4)}};
    const std::vector<uint8_t> packed = PackFiles(files);
    const uint32_t directory = static_cast<uint32_t>(packed.size() - 850000);
    StreamedBundleHeader header;
    header.levelsBeforeStreaming = 1;
    header.levelEnds = {directory + 50000, directory + 450000, directory + 850000};
    const std::vector<uint8_t> bundle = MakeStreamedBundle(header, CompressLzma1(packed));

    QuarnWebStream& loader = Start();
    const size_t firstPart = 3 * QuarnWebStream::kChunkSize;
    ASSERT_LT(firstPart, bundle.size() / 2);
    loader.Feed(bundle.data(), firstPart, false);
    ASSERT_TRUE(UpdateUntil([&] { return loader.IsStreamingReady(); }));
    EXPECT_GE(loader.GetCompletedLevels(), 1);
    EXPECT_LT(loader.GetCompletedLevels(), 3);
    EXPECT_FALSE(loader.IsDecompressionFinished());
    EXPECT_EQ(loader.GetError(), nullptr);

    loader.Feed(bundle.data() + firstPart, bundle.size() - firstPart, true);
    loader.WaitForCompletion();
    EXPECT_EQ(loader.GetCompletedLevels(), 3);
    EXPECT_EQ(loader.GetError(), nullptr);
}

TEST_F(LoaderTest, BrokenStreamsEndWithTheirError)
{
    const std::vector<uint8_t> packed = PackFiles({{"a", NoisyBytes(5000, 5)}});
    StreamedBundleHeader header;
    header.levelEnds = {static_cast<uint32_t>(packed.size())};
    const std::vector<uint8_t> good = MakeStreamedBundle(header, CompressLzma1(packed));
    const size_t lzmaAt = WebStreamHeaderBytes(header, 0).size();

    std::vector<uint8_t> longer = good;  // announces more than the stream holds
    longer[lzmaAt + 5] += 100;
    std::vector<uint8_t> badProperties = good;
    badProperties[lzmaAt] = 0xFF;
    std::vector<uint8_t> zeroSize = good;
    std::memset(&zeroSize[lzmaAt + 5], 0, 4);
    std::vector<uint8_t> garbage = good;
    for (size_t i = lzmaAt + 20; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i * 7);
    StreamedBundleHeader shortLevel;
    shortLevel.levelEnds = {5};
    std::vector<uint8_t> badDirectory = MakeStreamedBundle(shortLevel, CompressLzma1({0, 0, 0, 9, 'x'}));

    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"fewer bytes than announced", longer, "Bad file length."},
        {"cut short", Cut(good, good.size() - 40), "Bad file length."},
        {"bad properties", badProperties, "Invalid Quarn Web File (Couldn't Decode Properties)."},
        {"zero size", zeroSize, "Invalid Quarn Web File (Couldn't Decode Properties)."},
        {"corrupt stream", garbage, "Invalid Quarn Web File (Decompression Failure)."},
        {"directory past the data", badDirectory, "Invalid Quarn Web File (Can't read Directory)."},
        // A few kilobytes of zeros that expand far past the default ratio of what was received.
        {"expands past the ratio", MakeStreamedBundle(header, LzmaZeros(64u << 20, 64u << 20)), kDecompressionLimitError},
        {"announces more than the limit", MakeStreamedBundle(header, LzmaZeros(0x70000000u, 4096)),
         kDecompressionLimitError},
    };
    for (const auto& c : cases)
    {
        QuarnWebStream* loader = new QuarnWebStream(nullptr, 0);
        loader->Retain();
        loader->Feed(c.bytes.data(), c.bytes.size(), true);
        loader->WaitForCompletion();
        ASSERT_NE(loader->GetError(), nullptr) << c.name;
        EXPECT_STREQ(loader->GetError(), c.error) << c.name;
        EXPECT_FALSE(loader->IsStreamingReady()) << c.name;
        loader->Release();
    }
    EXPECT_EQ(QuarnWebStream::GetListedCount(), 0);
}

TEST_F(LoaderTest, DecompressionLimitsAreSettings)
{
    // Eight megabytes of zeros pack into a few kilobytes: refused at the default ratio, read whole
    // once the ratio allows it, refused again by an absolute limit below its size.
    const std::vector<uint8_t> packed = PackFiles({{"zeros", std::string(8u << 20, '\0')}});
    const std::vector<uint8_t> lzma = CompressLzma1(packed, 1);
    StreamedBundleHeader header;
    header.levelEnds = {static_cast<uint32_t>(packed.size())};
    const std::vector<uint8_t> bundle = MakeStreamedBundle(header, lzma);
    const DecompressionLimits defaults = GetDecompressionLimits();
    const struct
    {
        DecompressionLimits limits;
        const char* error;
    } cases[] = {
        {defaults, kDecompressionLimitError},
        {{100000, defaults.absoluteBytes}, nullptr},
        {{100000, 4u << 20}, kDecompressionLimitError},
    };
    for (const auto& c : cases)
    {
        SetDecompressionLimits(c.limits);
        QuarnWebStream* loader = new QuarnWebStream(nullptr, 0);
        loader->Retain();
        loader->Feed(bundle.data(), bundle.size(), true);
        loader->WaitForCompletion();
        if (c.error)
            EXPECT_STREQ(loader->GetError(), c.error) << c.limits.ratio << " " << c.limits.absoluteBytes;
        else
            EXPECT_EQ(loader->GetError(), nullptr) << c.limits.ratio;
        loader->Release();
    }
    SetDecompressionLimits(defaults);
}
} // namespace
