/*
 * Exercises the file layer against a fresh temporary directory per test: the fixture creates it
 * with mkdtemp, builds files inside it through PathOf and MakeFile, and removes it whole in
 * TearDown. The tests cover positional reads and writes on an open File, the open modes, the exact
 * error text logged for each failure, retrying opens with an injectable wait function, the
 * whole-file helpers, directory listing with its ignore rules, creation and deletion of
 * directories, and how a held lock makes a path report as in use. LogCapture collects log output
 * so each test can check which errors were logged.
 */
#include <gtest/gtest.h>
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Support/LogCapture.h"
#include <cstdlib>
#include <functional>
#include <set>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using TestSupport::LogCapture;

namespace
{
class FileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing X characters in place, so the array must be writable, and
        // afterwards it holds the created path.
        char pattern[] = "/tmp/quarn-file-XXXXXX";
        // An ASSERT failure inside SetUp stops the test before its body runs, so no test runs
        // without its own directory.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Dir = pattern;
    }
    void TearDown() override
    {
        // Removes the directory and everything the test left in it, so tests never see each
        // other's files.
        DeleteFileOrDirectory(m_Dir);
        // Clears any wait function a test installed, so retrying opens in a later test do not call
        // CountingWait.
        File::SetRetryWaitFunction(nullptr);
    }
    std::string PathOf(const std::string& name) const { return m_Dir + "/" + name; }
    void MakeFile(const std::string& name, const std::string& content) const
    {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete when MakeFile returns; binary mode writes the bytes unchanged.
        std::ofstream(PathOf(name), std::ios::binary) << content;
    }

    std::string m_Dir;
};
}

TEST_F(FileTest, ReadsPastTheEndReturnTheShorterCountAndContinue)
{
    MakeFile("data", "0123456789");
    // No message is expected anywhere in this test: short reads and empty reads are not errors.
    LogCapture log;
    File file;
    ASSERT_TRUE(file.Open(PathOf("data"), kReadPermission));
    char buffer[16] = {};
    // Read takes the offset first and returns the number of bytes actually read.
    EXPECT_EQ(file.Read(0, buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // Continues from the stored position without seeking.
    EXPECT_EQ(file.Read(4, buffer, 16), 6u);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    // After reading 4 bytes and then 6, the stored position is 10, the end of the file.
    EXPECT_EQ(file.GetPosition(), 10);
    // A read that starts at the end returns 0 rather than failing.
    EXPECT_EQ(file.Read(10, buffer, 4), 0u);
    // An offset behind the stored position makes Read seek back, so bytes 2 to 4 give 234.
    EXPECT_EQ(file.Read(2, buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "234");
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(FileTest, ModesCreateTruncateUpdateAndAppend)
{
    File file;
    ASSERT_TRUE(file.Open(PathOf("f"), kWritePermission));
    EXPECT_TRUE(file.Write("hello world", 11));
    file.Close();

    // Read-write permission keeps the existing 11 bytes instead of truncating them.
    ASSERT_TRUE(file.Open(PathOf("f"), kReadWritePermission));
    char buffer[8] = {};
    EXPECT_EQ(file.Read(0, buffer, 5), 5u);
    // Switching from reading to writing at the same position needs a seek the stream does not do itself.
    EXPECT_TRUE(file.WriteAt(5, "_", 1));
    // Reading on after the one-byte write at offset 5 gives the untouched second word.
    EXPECT_EQ(file.Read(6, buffer, 5), 5u);
    EXPECT_EQ(std::string(buffer, 5), "world");
    file.Close();

    ASSERT_TRUE(file.Open(PathOf("f"), kAppendPermission));
    // Append mode starts with the position at the end, 11.
    EXPECT_EQ(file.GetPosition(), 11);
    EXPECT_TRUE(file.Write("!", 1));
    file.Close();

    std::string text;
    EXPECT_TRUE(ReadTextFile(text, PathOf("f")));
    EXPECT_EQ(text, "hello_world!");

    // Opening with write permission again truncates the file to empty.
    ASSERT_TRUE(file.Open(PathOf("f"), kWritePermission));
    file.Close();
    EXPECT_EQ(GetFileLength(PathOf("f")), 0u);
}

TEST_F(FileTest, FailuresAreLoggedWithTheirTexts)
{
    struct Case
    {
        const char* what;
        std::function<bool(File&)> action;
        std::string expected;
    };
    std::string missing = PathOf("missing/file");
    MakeFile("ro", "abc");
    // Each case runs on a new File with its own LogCapture; an empty expected text means the call
    // must fail without logging. The last two cases first open the read-only file, which succeeds,
    // so the one logged entry comes from the write or from the seek to offset -5.
    const Case cases[] = {
        {"open", [&](File& f) { return f.Open(missing, kReadPermission); }, "Failed to open file at path: " + missing},
        {"silent open", [&](File& f) { return f.Open(missing, kReadPermission, kFileFlagSilent); }, ""},
        {"read unopened", [](File& f) { char b[1]; return f.Read(0, b, 1) != 0; }, "Reading failed because the file was not opened"},
        {"write unopened", [](File& f) { return f.Write("x", 1); }, "Writing failed because the file was not opened"},
        {"writeat unopened", [](File& f) { return f.WriteAt(0, "x", 1); }, "Writing failed because the file was not opened"},
        {"write to read-only stream", [&](File& f) { f.Open(PathOf("ro"), kReadPermission); return f.Write("x", 1); },
         "Writing to file " + PathOf("ro")},
        {"seek before start", [&](File& f) { f.Open(PathOf("ro"), kReadPermission); char b[1]; return f.Read(-5, b, 1) != 0; },
         "Seeking in file " + PathOf("ro")},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        File file;
        EXPECT_FALSE(c.action(file)) << c.what;
        std::vector<LogCapture::Entry> entries = log.Entries();
        if (c.expected.empty())
        {
            EXPECT_TRUE(entries.empty()) << c.what;
            continue;
        }
        // Exactly one entry is allowed, and it must be an error whose message equals the expected
        // text in full.
        ASSERT_EQ(entries.size(), 1u) << c.what;
        EXPECT_EQ(entries[0].message, c.expected);
        EXPECT_EQ(entries[0].type, LogType_Error);
    }
}

TEST_F(FileTest, FailedWriteAtMarksThePositionInvalid)
{
    MakeFile("ro", "abc");
    LogCapture log;
    File file;
    ASSERT_TRUE(file.Open(PathOf("ro"), kReadPermission));
    // Writing at offset 1 fails on a stream opened only for reading.
    EXPECT_FALSE(file.WriteAt(1, "x", 1));
    // -1 marks the stored position as unknown after the failure.
    EXPECT_EQ(file.GetPosition(), -1);
    // The next read seeks again and works.
    char b[2];
    EXPECT_EQ(file.Read(0, b, 2), 2u);
}

namespace
{
// Shared with CountingWait: gWaits counts the calls, and a non-empty gCreateOnWait names a file to
// create during the second wait.
int gWaits = 0;
std::string gCreateOnWait;
void CountingWait(double seconds)
{
    // Every wait between open attempts must ask for 0.2 seconds.
    EXPECT_DOUBLE_EQ(seconds, 0.2);
    // Creating the file on the second wait lets the third attempt succeed.
    if (++gWaits == 2 && !gCreateOnWait.empty())
        std::ofstream(gCreateOnWait) << "late";
}
}

TEST_F(FileTest, RetryingOpenWaitsBetweenFiveAttempts)
{
    File::SetRetryWaitFunction(CountingWait);
    {
        LogCapture log;
        gWaits = 0;
        gCreateOnWait.clear();
        File file;
        EXPECT_FALSE(file.Open(PathOf("never"), kReadPermission, kFileFlagRetry));
        // Five failed attempts are separated by four waits.
        EXPECT_EQ(gWaits, 4);
        // Only the final failure is logged, not each attempt.
        EXPECT_EQ(log.Count("Failed to open file at path: "), 1);
    }
    {
        LogCapture log;
        gWaits = 0;
        gCreateOnWait = PathOf("late");
        File file;
        EXPECT_TRUE(file.Open(PathOf("late"), kReadPermission, kFileFlagRetry));
        // The first two attempts fail, the file appears during the second wait, and the third
        // attempt opens it, so no failure is logged.
        EXPECT_EQ(gWaits, 2);
        EXPECT_TRUE(log.Messages().empty());
    }
    {
        gWaits = 0;
        gCreateOnWait.clear();
        File file;
        // Without kFileFlagRetry a single failed attempt ends the open with no wait.
        EXPECT_FALSE(file.Open(PathOf("never"), kReadPermission, 0));
        EXPECT_EQ(gWaits, 0);
    }
}

TEST_F(FileTest, WholeFileHelpers)
{
    // The five bytes include a NUL and a newline, so the helpers must carry binary data by
    // explicit length.
    const std::string bytes("a\0b\nc", 5);
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), PathOf("w")));
    EXPECT_EQ(GetFileLength(PathOf("w")), 5u);
    std::string text;
    EXPECT_TRUE(ReadTextFile(text, PathOf("w")));
    EXPECT_EQ(text, bytes);

    char buffer[5];
    EXPECT_TRUE(ReadFileIntoBuffer(PathOf("w"), buffer, 5));
    EXPECT_EQ(std::string(buffer, 5), bytes);
    char big[6];
    // A buffer larger than the 5-byte file makes the read fail.
    EXPECT_FALSE(ReadFileIntoBuffer(PathOf("w"), big, 6));

    // Rewriting replaces the whole file and leaves no temporary file behind.
    ASSERT_TRUE(WriteBytesToFile("xy", 2, PathOf("w")));
    EXPECT_TRUE(ReadTextFile(text, PathOf("w")));
    EXPECT_EQ(text, "xy");
    std::set<std::string> entries;
    EXPECT_TRUE(CollectDirectoryEntries(m_Dir, entries));
    // Entries are collected as full paths, and only the rewritten file is present.
    EXPECT_EQ(entries, std::set<std::string>{PathOf("w")});

    LogCapture log;
    EXPECT_EQ(GetFileLength(PathOf("none")), 0u);
    EXPECT_FALSE(ReadTextFile(text, PathOf("none")));
    // text held xy before this call, so a failed read clears the output.
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(WriteBytesToFile("x", 1, PathOf("no/such/dir/f")));
    EXPECT_EQ(log.Count("Failed to open file at path: "), 2);
}

TEST_F(FileTest, DirectoriesAreCollectedCreatedAndDeleted)
{
    struct Case { const char* name; bool ignored; };
    // The ignored names show the rules: a leading dot, the exact name CVS, a trailing tilde, and a
    // TMP extension matched without regard to case; plain tmp and cvsfile are kept.
    const Case cases[] = {
        {"keep.txt", false}, {".hidden", true}, {"CVS", true}, {"backup~", true}, {"x.TMP", true},
        {".tmp", true}, {"tmp", false}, {"cvsfile", false},
    };
    for (const Case& c : cases)
    {
        // Each name is also created as a file, so the listing below has to filter out the same
        // names.
        MakeFile(c.name, "1");
        EXPECT_EQ(IsIgnoredDirectoryEntry(c.name), c.ignored) << c.name;
    }
    std::set<std::string> entries;
    EXPECT_TRUE(CollectDirectoryEntries(m_Dir, entries));
    EXPECT_EQ(entries, (std::set<std::string>{PathOf("cvsfile"), PathOf("keep.txt"), PathOf("tmp")}));
    EXPECT_FALSE(CollectDirectoryEntries(PathOf("nope"), entries));

    // Fails because a file, not a directory, already exists at the path.
    EXPECT_FALSE(CreateDirectoryIfMissing(PathOf("keep.txt")));
    EXPECT_TRUE(CreateDirectoryIfMissing(PathOf("sub")));
    EXPECT_TRUE(CreateDirectoryIfMissing(PathOf("sub")));
    EXPECT_TRUE(IsDirectoryCreated(PathOf("sub")));
    // IsFileCreated is false for this directory, so the two checks tell the kinds apart.
    EXPECT_FALSE(IsFileCreated(PathOf("sub")));
    EXPECT_TRUE(IsFileCreated(PathOf("keep.txt")));
    EXPECT_TRUE(CreateDirectoryRecursive(PathOf("deep/er/est")));
    EXPECT_TRUE(IsDirectoryCreated(PathOf("deep/er/est")));
    // Recursive creation fails when an ancestor on the path is a file.
    EXPECT_FALSE(CreateDirectoryRecursive(PathOf("keep.txt/below")));

    MakeFile("deep/er/f", "x");
    ASSERT_EQ(symlink(PathOf("keep.txt").c_str(), PathOf("deep/link").c_str()), 0);
    // Deletion is recursive: deep holds a nested directory, a file and a link pointing outside the
    // tree.
    EXPECT_TRUE(DeleteFileOrDirectory(PathOf("deep")));
    EXPECT_FALSE(IsDirectoryCreated(PathOf("deep")));
    // The link was removed, not followed.
    EXPECT_TRUE(IsFileCreated(PathOf("keep.txt")));
    // Deleting a path that no longer exists returns false.
    EXPECT_FALSE(DeleteFileOrDirectory(PathOf("deep")));
}

TEST_F(FileTest, LockedFileMakesItsDirectoryInUse)
{
    ASSERT_TRUE(CreateDirectoryIfMissing(PathOf("empty")));
    // Neither an empty directory nor a tree of closed files counts as in use.
    EXPECT_FALSE(IsFileOrDirectoryInUse(PathOf("empty")));

    ASSERT_TRUE(CreateDirectoryRecursive(PathOf("busy/inner")));
    MakeFile("busy/inner/data", "x");
    EXPECT_FALSE(IsFileOrDirectoryInUse(PathOf("busy")));

    File holder;
    ASSERT_TRUE(holder.Open(PathOf("busy/inner/data"), kReadPermission));
    // A shared lock on the file makes both the file and its ancestor directory report as in use.
    ASSERT_TRUE(holder.Lock(kFileLockShared, false));
    EXPECT_TRUE(IsFileOrDirectoryInUse(PathOf("busy")));
    EXPECT_TRUE(IsFileOrDirectoryInUse(PathOf("busy/inner/data")));
    EXPECT_TRUE(holder.Lock(kFileLockUnlock, false));
    // Unlocking alone clears the in-use state, even though holder still has the file open.
    EXPECT_FALSE(IsFileOrDirectoryInUse(PathOf("busy")));
}
