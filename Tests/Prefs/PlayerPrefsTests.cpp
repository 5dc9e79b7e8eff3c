// Preferences: typed reads, persistence across a restart after Sync, and damaged files that are
// refused without being emptied.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Kits/Host/HostUserDefaults.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ScratchFolder.h"

namespace
{
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class PlayerPrefsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Scratch.Folder().empty());
        m_Path = m_Scratch.Path("preferences");
        Launch();
    }
    void TearDown() override
    {
        PlayerPrefs::SetStore(nullptr);
        m_Store.reset();
    }

    // A new process's view of the same file: whatever was not synchronised is gone.
    void Launch()
    {
        PlayerPrefs::SetStore(nullptr);
        m_Store = std::make_unique<HostUserDefaults>(m_Path);
        m_Store->Load();
        PlayerPrefs::SetStore(m_Store.get());
    }

    int Warnings(const std::string& fragment) const { return m_Log.Count(fragment); }

    TestSupport::ScratchFolder m_Scratch {"prefs-test"};
    TestSupport::LogCapture m_Log;
    std::string m_Path;
    std::unique_ptr<HostUserDefaults> m_Store;
};
}

TEST_F(PlayerPrefsTest, GettersAnswerOnlyForValuesOfTheirOwnType)
{
    EXPECT_TRUE(PlayerPrefs::SetInt("int", 5));
    EXPECT_TRUE(PlayerPrefs::SetFloat("float", 2.5f));
    EXPECT_TRUE(PlayerPrefs::SetString("text", "hello"));
    EXPECT_TRUE(PlayerPrefs::SetString("empty", ""));

    struct Case
    {
        const char* key;
        int asInt;
        float asFloat;
        const char* asString;
    };
    // Defaults used below: -1, -1.5, "default".
    const Case cases[] = {
        {"int", 5, -1.5f, "default"},
        {"float", -1, 2.5f, "default"},
        {"text", -1, -1.5f, "hello"},
        {"empty", -1, -1.5f, ""},
        {"absent", -1, -1.5f, "default"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(PlayerPrefs::GetInt(c.key, -1), c.asInt) << c.key;
        EXPECT_EQ(PlayerPrefs::GetFloat(c.key, -1.5f), c.asFloat) << c.key;
        EXPECT_EQ(PlayerPrefs::GetString(c.key, "default"), c.asString) << c.key;
    }

    // A write replaces the value and its type at once.
    PlayerPrefs::SetFloat("int", 7.0f);
    EXPECT_EQ(PlayerPrefs::GetInt("int", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetFloat("int", 0.0f), 7.0f);
}

TEST_F(PlayerPrefsTest, ValuesSurviveARestartOnlyAfterSync)
{
    const std::string awkward = "line\nbreak\t\"quoted\" \xC3\xA9 =";
    PlayerPrefs::SetInt("score", 1200);
    PlayerPrefs::SetFloat("volume", 0.25f);
    PlayerPrefs::SetString("name", awkward);
    PlayerPrefs::SetString("key with spaces=and equals", "v");
    ASSERT_TRUE(PlayerPrefs::Sync());
    PlayerPrefs::SetInt("unsaved", 1);

    Launch();
    EXPECT_EQ(PlayerPrefs::GetInt("score", 0), 1200);
    EXPECT_EQ(PlayerPrefs::GetFloat("volume", 0.0f), 0.25f);
    EXPECT_EQ(PlayerPrefs::GetString("name", ""), awkward);
    EXPECT_EQ(PlayerPrefs::GetString("key with spaces=and equals", ""), "v");
    EXPECT_EQ(PlayerPrefs::GetInt("unsaved", -7), -7);
    EXPECT_TRUE(m_Log.Messages().empty());
}

TEST_F(PlayerPrefsTest, DamagedFileIsRefusedAndReplacedOnlyByTheNextSync)
{
    using namespace std::string_literals;
    PlayerPrefs::SetInt("score", 1200);
    PlayerPrefs::SetString("name", "Ada");
    ASSERT_TRUE(PlayerPrefs::Sync());
    const std::string good = ReadFile(m_Path);
    ASSERT_GT(good.size(), 8u);

    struct Case
    {
        const char* description;
        std::string bytes;
    };
    const Case cases[] = {
        {"cut short", good.substr(0, good.size() - 5)},
        {"garbled", std::string("\x01\xFFnot preferences at all\n", 24)},
        {"cut to nothing after the start", good.substr(0, 3)},
        // A number followed by a NUL and more bytes is not that number.
        {"int with a NUL inside", "QuarnUserDefaults 1\ni\tscore\t4\0junk\nend\t1\n"s},
        {"float with a NUL inside", "QuarnUserDefaults 1\nf\tscore\t4\0junk\nend\t1\n"s},
    };
    for (const Case& c : cases)
    {
        WriteFile(m_Path, c.bytes);
        m_Log.Clear();
        Launch();
        EXPECT_EQ(PlayerPrefs::GetInt("score", -1), -1) << c.description;
        EXPECT_EQ(Warnings("Player preferences were not loaded"), 1) << c.description;

        // Nothing to write: the damaged file stays as it was for the user to rescue.
        EXPECT_TRUE(PlayerPrefs::Sync());
        EXPECT_EQ(ReadFile(m_Path), c.bytes) << c.description;

        // The next write replaces it; the damaged bytes are kept beside it.
        PlayerPrefs::SetInt("score", 5);
        ASSERT_TRUE(PlayerPrefs::Sync());
        EXPECT_EQ(ReadFile(m_Path + ".corrupt"), c.bytes) << c.description;
        Launch();
        EXPECT_EQ(PlayerPrefs::GetInt("score", -1), 5) << c.description;
        WriteFile(m_Path, good);
    }
}

TEST_F(PlayerPrefsTest, IllFormedTextReadsBackTheSameBeforeAndAfterAReload)
{
    // Keys and values with an encoded surrogate, a stray continuation byte and a sequence cut
    // short: each bad byte is U+FFFD from the moment it is set, so the same run and a reload agree.
    const std::string fffd = "\xEF\xBF\xBD";
    const struct
    {
        std::string given, expected;
    } cases[] = {
        {"lone \xED\xA0\x80 surrogate", "lone " + fffd + fffd + fffd + " surrogate"},
        {"stray \x80 byte", "stray " + fffd + " byte"},
        {"cut \xE2\x82", "cut " + fffd + fffd},
        {"whole \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "whole \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(PlayerPrefs::SetString("key " + c.given, c.given));
        EXPECT_EQ(c.expected, PlayerPrefs::GetString("key " + c.given, "missing"));
        EXPECT_EQ(c.expected, PlayerPrefs::GetString("key " + c.expected, "missing"));
    }
    ASSERT_TRUE(PlayerPrefs::Sync());
    Launch();
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.expected, PlayerPrefs::GetString("key " + c.given, "missing"));
        EXPECT_EQ(c.expected, PlayerPrefs::GetString("key " + c.expected, "missing"));
    }
}
