// The bundle cache folder and the disk-cache stream that fills it.
#include <gtest/gtest.h>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Misc/CompressedFileStreamDiskCache.h"
#include "Runtime/Misc/QuarnWebStream.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ScratchFolder.h"
#include "Tests/Support/StreamedBundle.h"

using namespace TestSupport;
namespace fs = std::filesystem;

namespace
{
void WriteText(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each test gets its own caches folder and a manager set up afresh in it.
class BundleCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("XDG_CACHE_HOME", m_Folder.Folder().c_str(), 1);
        ResetCachingManager();
        m_Root = GetCachePath("", false);
        ASSERT_FALSE(m_Root.empty());
    }
    void TearDown() override { ResetCachingManager(); }

    BundleCache& Cache()
    {
        BundleCache& cache = *GetCachingManager().GetCurrentCache();
        cache.WaitForScan();
        return cache;
    }
    std::string Shared(const std::string& name) const { return m_Root + "/Shared/" + name; }

    // Runs a bundle through a disk-cached loader and returns the loader's error (null: success).
    std::string CacheBundle(const std::vector<uint8_t>& bundle, const std::string& url, int version)
    {
        QuarnWebStream* loader = new QuarnWebStream(url.c_str(), version);
        loader->Retain();
        loader->Feed(bundle.data(), bundle.size(), true);
        loader->WaitForCompletion();
        const std::string error = loader->GetError() ? loader->GetError() : "";
        loader->Release();
        return error;
    }

    static std::vector<uint8_t> Bundle(const std::vector<std::pair<std::string, std::string>>& files)
    {
        const std::vector<uint8_t> packed = PackFiles(files);
        StreamedBundleHeader header;
        header.levelEnds = {static_cast<uint32_t>(packed.size())};
        return MakeStreamedBundle(header, CompressLzma1(packed));
    }

    ScratchFolder m_Folder{"bundle-cache"};
    std::string m_Root;
};

TEST(BundleCacheNames, EntryNamesAreTheSha1OfTheLastComponentAndVersion)
{
    EXPECT_EQ(ComputeSHA1Hex("abc", 3), "a9993e364706816aba3e25717850c26c9cd0d89d");
    BundleCache cache;
    cache.SetAppendAbsoluteURL(false);
    EXPECT_EQ(BundleCacheEntryName(cache, "http://host/dir/table.pack?x=1", 0), ComputeSHA1Hex("table.pack", 10));
    EXPECT_EQ(BundleCacheEntryName(cache, "http://host/dir/table.pack?x=1", 3), ComputeSHA1Hex("table.pack@3", 12));
    EXPECT_EQ(BundleCacheEntryName(cache, "table.pack", 0), ComputeSHA1Hex("table.pack", 10));
}

TEST_F(BundleCacheTest, ScanDropsExpiredEntriesAndCountsTheRest)
{
    const long long now = static_cast<long long>(std::time(nullptr));
    const long long day = 24 * 3600;
    WriteText(Shared("old/__info"), "-1\n" + std::to_string(now - 151 * day) + "\n1\ndata\n");
    WriteText(Shared("old/data"), std::string(100, 'o'));
    WriteText(Shared("recent/__info"), "-1\n" + std::to_string(now - 149 * day) + "\n1\ndata\n");
    WriteText(Shared("recent/data"), std::string(300, 'r'));
    WriteText(Shared("noinfo@7/data"), std::string(50, 'n'));

    BundleCache& cache = Cache();
    EXPECT_FALSE(fs::exists(Shared("old")));
    EXPECT_TRUE(fs::exists(Shared("recent")));
    const std::vector<BundleCacheEntry> entries = cache.GetEntries();
    ASSERT_EQ(entries.size(), 2u);
    // Without an info file an entry has time 0: the first to go when room is needed.
    EXPECT_EQ(entries[0].path, Shared("noinfo@7"));
    EXPECT_EQ(entries[0].time, 0);
    EXPECT_EQ(entries[0].version, 7);
    EXPECT_EQ(entries[1].time, now - 149 * day);
    EXPECT_EQ(cache.GetUsed(), 50u + 300u + ReadText(Shared("recent/__info")).size());

    // The cache's own info file: expiry, 1, the oldest entry's time.
    const std::string info = ReadText(Shared("__info"));
    EXPECT_EQ(info.substr(info.find('\n') + 1), "1\n0\n");

    cache.SetMaximum(cache.GetUsed());
    EXPECT_TRUE(cache.FreeSpace(40));  // the oldest entry (50 bytes) is enough
    EXPECT_FALSE(fs::exists(Shared("noinfo@7")));
    EXPECT_TRUE(fs::exists(Shared("recent")));
    EXPECT_FALSE(cache.FreeSpace(cache.GetMaximum() + 1));
}

TEST_F(BundleCacheTest, StaleTemporaryFoldersGoUnlessLockedByAWriter)
{
    WriteText(m_Root + "/Temp/stale/part", "x");
    WriteText(m_Root + "/Temp/unlocked/__lock", "");
    WriteText(m_Root + "/Temp/writing/__lock", "");
    File lock;
    ASSERT_TRUE(lock.Open(m_Root + "/Temp/writing/__lock", kReadWritePermission));
    ASSERT_TRUE(lock.Lock(kFileLockExclusive, false));
    Cache();
    EXPECT_FALSE(fs::exists(m_Root + "/Temp/stale"));
    EXPECT_FALSE(fs::exists(m_Root + "/Temp/unlocked"));
    EXPECT_TRUE(fs::exists(m_Root + "/Temp/writing"));
}

TEST_F(BundleCacheTest, DiskStreamMovesACompleteBundleIntoTheCache)
{
    Cache();
    WriteText(Shared(ComputeSHA1Hex("table.pack@2", 12) + "/stale"), "replaced");
    const std::string big = NoisyBytes(300000, 11);
    TestSupport::LogCapture log;
    const std::string error =
        CacheBundle(Bundle({{"mainData", big}, {"sharedassets0.assets", "shared"}, {"empty", ""}}),
                    "http://host/table.pack?x=1", 2);
    ASSERT_EQ(error, "");
    const std::string entry = Shared(ComputeSHA1Hex("table.pack@2", 12));
    EXPECT_EQ(ReadText(entry + "/mainData"), big);
    EXPECT_EQ(ReadText(entry + "/sharedassets0.assets"), "shared");
    EXPECT_TRUE(fs::exists(entry + "/empty"));
    EXPECT_FALSE(fs::exists(entry + "/stale")) << "an existing entry is replaced";
    EXPECT_FALSE(fs::exists(entry + "/__lock"));
    const std::string info = ReadText(entry + "/__info");
    EXPECT_EQ(info.substr(0, 3), "-1\n");
    EXPECT_NE(info.find("\n3\nmainData\nsharedassets0.assets\nempty\n"), std::string::npos) << info;
    EXPECT_TRUE(fs::is_empty(m_Root + "/Temp"));
    EXPECT_EQ(Cache().GetUsed(), big.size() + 6 + info.size());
}

TEST_F(BundleCacheTest, FailedOrUnsafeBundlesLeaveNothingBehind)
{
    Cache();
    std::vector<uint8_t> corrupt = Bundle({{"mainData", NoisyBytes(5000, 12)}});
    for (size_t i = corrupt.size() - 2000; i < corrupt.size(); ++i)
        corrupt[i] ^= 0x5A;
    const struct
    {
        const char* name;
        std::vector<uint8_t> bundle;
        const char* error;
    } cases[] = {
        {"parent folder", Bundle({{"../x", "escape"}}), "Couldn't write to cache file!"},
        {"absolute", Bundle({{"/tmp/x", "escape"}}), "Couldn't write to cache file!"},
        {"backslash", Bundle({{"a\\b", "x"}}), "Couldn't write to cache file!"},
        {"empty name", Bundle({{"", "x"}}), "Couldn't write to cache file!"},
        {"control file", Bundle({{"__info", "x"}}), "Couldn't write to cache file!"},
        {"corrupt data", corrupt, "Invalid Quarn Web File (Decompression Failure)."},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CacheBundle(c.bundle, "http://host/bad.pack", 0), c.error) << c.name;
        EXPECT_TRUE(fs::is_empty(m_Root + "/Temp")) << c.name;
        EXPECT_FALSE(fs::exists(Shared(ComputeSHA1Hex("bad.pack", 8)))) << c.name;
    }
    EXPECT_FALSE(fs::exists(m_Root + "/x"));
    EXPECT_FALSE(fs::is_regular_file("/tmp/x") && ReadText("/tmp/x") == "escape");

    // Files must follow each other: one that starts inside the previous one is refused.
    std::vector<uint8_t> directory;
    PutInteger(directory, 2);
    PutText(directory, "a");
    PutInteger(directory, 40);
    PutInteger(directory, 10);
    PutText(directory, "b");
    PutInteger(directory, 35);
    PutInteger(directory, 10);
    directory.resize(60, 'z');
    StreamedBundleHeader header;
    header.levelEnds = {60};
    EXPECT_EQ(CacheBundle(MakeStreamedBundle(header, CompressLzma1(directory)), "http://host/bad.pack", 0),
              "Couldn't write to cache file!");
    EXPECT_TRUE(fs::is_empty(m_Root + "/Temp"));
}
} // namespace
