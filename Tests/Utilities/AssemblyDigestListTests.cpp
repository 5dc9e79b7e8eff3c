/*
 * Checks that a digest list written over an assembly folder verifies while the folder is
 * untouched, and that each kind of damage is refused with a message naming the file or the list
 * line. Each case builds a fresh scratch folder, writes the list with WriteAssemblyDigestList,
 * applies one change and reads the verdict of VerifyAssemblyDigestList, where an empty string
 * means accepted. The second test adds a cache of remembered verifications: a first verification
 * writes it, a change follows, and a second verification must still catch any damage the cache
 * could hide. WriteFile and ReadFile move whole files as binary bytes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "Runtime/Mono/AssemblyDigestList.h"
#include "Tests/Support/ScratchFolder.h"

namespace
{
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(AssemblyDigestList, AWrittenListVerifiesAndEveryDamageIsRefusedByName)
{
    struct Case
    {
        const char* name;
        std::function<void(const TestSupport::ScratchFolder&)> damage;
        const char* expected;  // part of the refusal; empty: accepted
    };
    // "MZ game bytez" keeps the 13 bytes of the original, so only the SHA-256 can catch it; "MZ"
    // is 2 bytes, which the size check catches.
    const Case cases[] = {
        {"untouched", [](const auto&) {}, ""},
        {"one byte changed, same size",
         [](const auto& f) { WriteFile(f.Path("Game.dll"), "MZ game bytez"); }, "Game.dll\" is damaged (its SHA-256"},
        {"truncated", [](const auto& f) { WriteFile(f.Path("Game.dll"), "MZ"); }, "Game.dll\" is damaged (its size"},
        {"listed file missing", [](const auto& f) { std::filesystem::remove(f.Path("Game.mdb")); },
         "Game.mdb\" is missing"},
        {"unlisted assembly added", [](const auto& f) { WriteFile(f.Path("Extra.dll"), "x"); },
         "Extra.dll\" is not in the bundle's assembly list"},
        {"list missing", [](const auto& f) { std::filesystem::remove(f.Path(kAssemblyDigestListName)); },
         "is missing"},
        {"list names a path outside the folder",
         [](const auto& f) {
             std::string list = ReadFile(f.Path(kAssemblyDigestListName));
             // The appended line keeps the "digest size name" layout the list uses, so only its
             // path, which climbs out of the folder, makes it bad.
             list += std::string(64, 'a') + " 4 ../../etc/passwd.dll\n";
             WriteFile(f.Path(kAssemblyDigestListName), list);
         },
         "is damaged at line 3"},
        {"list line garbled", [](const auto& f) { WriteFile(f.Path(kAssemblyDigestListName), "zz 1 Game.dll\n"); },
         "is damaged at line 1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestSupport::ScratchFolder folder("digests");
        WriteFile(folder.Path("Game.dll"), "MZ game bytes");
        WriteFile(folder.Path("Game.mdb"), "symbols");
        // notes.txt is never listed, yet the untouched case passes: an unlisted file like this one
        // is not refused the way Extra.dll is.
        WriteFile(folder.Path("notes.txt"), "not covered");
        std::string error;
        ASSERT_TRUE(WriteAssemblyDigestList(folder.Folder(), &error)) << error;
        c.damage(folder);
        const std::string verdict = VerifyAssemblyDigestList(folder.Folder());
        if (std::string(c.expected).empty())
            EXPECT_EQ(verdict, "");
        else
            EXPECT_NE(verdict.find(c.expected), std::string::npos) << verdict;
    }
}

// A launch that finds its files as an earlier one verified them need not hash them again; whatever
// changed since, or was never settled, is hashed as before.
TEST(AssemblyDigestList, RememberedFilesAreTrustedOnlyWhileUntouchedAndStillListedSo)
{
    namespace fs = std::filesystem;
    struct Case
    {
        const char* name;
        double settleSeconds;  // of the first, remembering verification
        std::function<void(const TestSupport::ScratchFolder&, const std::string& cache)> change;
        const char* expected;  // part of the second verification's refusal; empty: accepted
    };
    const auto sameSizeDamage = [](const TestSupport::ScratchFolder& f) {
        WriteFile(f.Path("Game.dll"), "MZ game bytez");
    };
    const Case cases[] = {
        {"untouched", 0.0, [](const auto&, const auto&) {}, ""},
        {"replaced by a damaged file of the same size", 0.0,
         [&](const auto& f, const auto&) {
             WriteFile(f.Path("Game.tmp"), "MZ game bytez");
             // A new file renamed over Game.dll replaces the file itself, not just its bytes,
             // while the size stays 13.
             fs::rename(f.Path("Game.tmp"), f.Path("Game.dll"));
         },
         "Game.dll\" is damaged (its SHA-256"},
        // Written within the clock tick of its last change a file may keep every time it had: an
        // unsettled file is never remembered, so such a write is still caught.
        {"changed too recently to be remembered, then damaged in place with its time put back", 3600.0,
         [&](const auto& f, const auto&) {
             // The modification time is put back after the in-place damage, so both size and time
             // look unchanged.
             const auto modified = fs::last_write_time(f.Path("Game.dll"));
             sameSizeDamage(f);
             fs::last_write_time(f.Path("Game.dll"), modified);
         },
         "Game.dll\" is damaged (its SHA-256"},
        {"the list now names another digest for the untouched file", 0.0,
         [](const auto& f, const auto&) {
             std::string list = ReadFile(f.Path(kAssemblyDigestListName));
             const size_t lineEnd = list.find(" Game.dll\n");
             // Game.dll's line starts just after the previous newline, or at 0 when it is the
             // first line.
             const size_t lineStart = list.rfind('\n', lineEnd) == std::string::npos ? 0 : list.rfind('\n', lineEnd) + 1;
             list[lineStart] = list[lineStart] == 'a' ? 'b' : 'a';  // the first hex digit of Game.dll's digest
             WriteFile(f.Path(kAssemblyDigestListName), list);
         },
         "Game.dll\" is damaged (its SHA-256"},
        {"an unlisted assembly added", 0.0, [](const auto& f, const auto&) { WriteFile(f.Path("Extra.dll"), "x"); },
         "Extra.dll\" is not in the bundle's assembly list"},
        {"the cache is garbage, the files untouched", 0.0,
         [](const auto&, const std::string& cache) { WriteFile(cache, "zz\n\n0 0 0\n" + std::string(300, 'q')); }, ""},
        {"the cache is garbage, a file damaged", 0.0,
         [&](const auto& f, const std::string& cache) {
             WriteFile(cache, std::string(64, 'a') + " x y\n");
             sameSizeDamage(f);
         },
         "Game.dll\" is damaged (its SHA-256"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestSupport::ScratchFolder folder("digests");
        TestSupport::ScratchFolder caches("digest-cache");
        // This path lies in a subfolder not yet made, which the remembering verification must
        // create to write the cache.
        const std::string cache = caches.Path("sub/verified");
        WriteFile(folder.Path("Game.dll"), "MZ game bytes");
        WriteFile(folder.Path("Game.mdb"), "symbols");
        std::string error;
        ASSERT_TRUE(WriteAssemblyDigestList(folder.Folder(), &error)) << error;
        ASSERT_EQ(VerifyAssemblyDigestList(folder.Folder(), {cache, c.settleSeconds}), "");
        const std::string remembered = ReadFile(cache);
        // With 0 settle seconds Game.dll is remembered; with 3600 it was written too recently and
        // must have no entry.
        EXPECT_EQ(remembered.find("/Game.dll\n") != std::string::npos, c.settleSeconds == 0.0) << remembered;
        c.change(folder, cache);
        // The second verification uses 0 settle seconds.
        const std::string verdict = VerifyAssemblyDigestList(folder.Folder(), {cache, 0.0});
        if (std::string(c.expected).empty())
            EXPECT_EQ(verdict, "");
        else
        {
            EXPECT_NE(verdict.find(c.expected), std::string::npos) << verdict;
            // Whatever failed once is hashed again at the next launch, not vouched for.
            EXPECT_EQ(VerifyAssemblyDigestList(folder.Folder(), {cache, 0.0}), verdict);
        }
    }
}
}  // namespace
