/*
 * Tests the user-defaults store, a map of typed int, float and string values that Load reads from
 * a text file and Synchronize writes back. The file has a header line and one tab-separated record
 * per entry: type, key, then a value with backslash escapes. An end line carries the entry count.
 * Load refuses the whole file when any part fails these checks. A refused file is left alone until
 * a save with content moves it aside to a .corrupt copy.
 */
#include "Kits/Host/HostUserDefaults.h"
#include "HostTestSupport.h"
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

TEST(HostUserDefaults, ValuesSurviveARestartAfterSynchronising)
{
    // The sub folder does not exist yet, so Synchronize must create it.
    const std::string path = ScratchFolder("defaults-roundtrip") + "/sub/preferences";
    // 2^-140 is below the smallest normal float, 2^-126, so this checks that subnormals survive
    // the text form.
    const float subnormal = std::ldexp(1.0f, -140);
    {
        HostUserDefaults defaults(path);
        // A missing file is not an error; Load starts an empty store.
        ASSERT_TRUE(defaults.Load());  // no file yet: an empty store
        // The most negative int is written as a subtraction because 2147483648 does not fit in
        // int.
        defaults.SetInt("score", -2147483647 - 1);
        defaults.SetFloat("volume", 0.1f);
        defaults.SetFloat("tiny", subnormal);
        defaults.SetFloat("negzero", -0.0f);
        // Tabs, newlines, backslashes and carriage returns would clash with the line format unless
        // escaped.
        defaults.SetString("name\twith tab", "line1\nline2\\end\r");
        defaults.SetString("empty", "");
        defaults.SetInt("removed", 1);
        defaults.Remove("removed");
        ASSERT_TRUE(defaults.Synchronize());
    }
    HostUserDefaults reloaded(path);
    ASSERT_TRUE(reloaded.Load()) << reloaded.LastError();
    HostUserDefaults::Value value;
    ASSERT_TRUE(reloaded.Get("score", value));
    EXPECT_EQ(value.type, HostUserDefaults::kInt);
    EXPECT_EQ(value.intValue, -2147483647 - 1);
    ASSERT_TRUE(reloaded.Get("volume", value));
    EXPECT_EQ(value.type, HostUserDefaults::kFloat);
    EXPECT_EQ(value.floatValue, 0.1f);  // bit-exact, not merely close
    ASSERT_TRUE(reloaded.Get("tiny", value));
    EXPECT_EQ(value.floatValue, subnormal);
    ASSERT_TRUE(reloaded.Get("negzero", value));
    EXPECT_TRUE(std::signbit(value.floatValue));
    ASSERT_TRUE(reloaded.Get("name\twith tab", value));
    EXPECT_EQ(value.type, HostUserDefaults::kString);
    EXPECT_EQ(value.stringValue, "line1\nline2\\end\r");
    ASSERT_TRUE(reloaded.Get("empty", value));
    EXPECT_EQ(value.stringValue, "");
    EXPECT_FALSE(reloaded.Has("removed"));
    // Six keys remain, because the removed one is not written.
    EXPECT_EQ(reloaded.Keys().size(), 6u);
}

TEST(HostUserDefaults, DamagedFilesAreRefusedAndKeptUntilTheNextSave)
{
    std::map<std::string, HostUserDefaults::Value> values;
    HostUserDefaults::Value v;
    v.type = HostUserDefaults::kString;
    v.stringValue = "hello";
    values["greeting"] = v;
    v.type = HostUserDefaults::kInt;
    v.intValue = 42;
    values["answer"] = v;
    // Serialize is static, so a valid file can be built without a store or a path.
    const std::string good = HostUserDefaults::Serialize(values);

    const std::string cases[] = {
        good.substr(0, good.size() / 2),                 // cut short
        good.substr(0, good.rfind("end")),               // end marker lost
        std::string(),                                   // empty
        "garbage\n",                                     // not ours
        good + "i\tlate\t1\n",                           // text after the end
        "QuarnUserDefaults 1\ni\tx\t12abc\nend\t1\n",    // bad number
        "QuarnUserDefaults 1\ni\tx\t1\ni\tx\t2\nend\t2\n", // duplicate key
        "QuarnUserDefaults 1\ni\tx\t1\nend\t2\n",        // wrong count
        "QuarnUserDefaults 1\nq\tx\t1\nend\t1\n",        // unknown type
        "QuarnUserDefaults 1\ns\tx\tbad\\q\nend\t1\n",   // bad escape
        "QuarnUserDefaults 1\ni\tx\t99999999999\nend\t1\n", // out of range
    };
    int index = 0;
    for (const std::string& damaged : cases)
    {
        SCOPED_TRACE(index);
        // Each damaged text gets its own folder, named by its index in the list.
        const std::string path = ScratchFolder("defaults-damaged-" + std::to_string(index++)) + "/preferences";
        WriteWholeFile(path, damaged);

        // The refusal is reported on stderr, which is captured to check its wording.
        testing::internal::CaptureStderr();
        HostUserDefaults defaults(path);
        EXPECT_FALSE(defaults.Load());
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find("refused"), std::string::npos) << message;
        // A refused load leaves the store empty but remembers the refusal for the next save.
        EXPECT_TRUE(defaults.WasLoadRefused());
        EXPECT_TRUE(defaults.Keys().empty());

        // Nothing to write: the damaged file stays exactly as it was.
        EXPECT_TRUE(defaults.Synchronize());
        EXPECT_EQ(ReadWholeFile(path), damaged);

        // The next save with content replaces it and keeps the damaged one aside.
        defaults.SetInt("fresh", 7);
        ASSERT_TRUE(defaults.Synchronize());
        EXPECT_EQ(ReadWholeFile(path + ".corrupt"), damaged);
        HostUserDefaults reloaded(path);
        ASSERT_TRUE(reloaded.Load()) << reloaded.LastError();
        EXPECT_TRUE(reloaded.Has("fresh"));
    }
}

TEST(HostUserDefaults, SaveLeavesNoTemporaryFilesBehind)
{
    const std::string folder = ScratchFolder("defaults-atomic");
    HostUserDefaults defaults(folder + "/preferences");
    defaults.SetString("k", std::string(100000, 'x'));
    // A long value followed by a short one; the folder must then hold only the final file, with no
    // temporary or backup copy.
    ASSERT_TRUE(defaults.Synchronize());
    defaults.SetString("k", "short");
    ASSERT_TRUE(defaults.Synchronize());
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        EXPECT_EQ(entry.path().filename(), "preferences");
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST(HostUserDefaults, FileLivesUnderTheConfigFolderOfTheApplication)
{
    {
        ScopedEnv config("XDG_CONFIG_HOME", "/somewhere/config");
        // XDG_CONFIG_HOME is used when it is set to an absolute path.
        EXPECT_EQ(HostUserDefaults::DefaultFilePath("Game"), "/somewhere/config/Game/preferences");
    }
    ScopedEnv home("HOME", "/home/player");
    // Unset, empty or relative XDG_CONFIG_HOME all fall back to HOME/.config, and each ScopedEnv
    // restores the variable when its scope ends.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/config"})
    {
        ScopedEnv config("XDG_CONFIG_HOME", value);
        EXPECT_EQ(HostUserDefaults::DefaultFilePath("Game"), "/home/player/.config/Game/preferences");
    }
}
