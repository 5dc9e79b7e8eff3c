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
}  // namespace
