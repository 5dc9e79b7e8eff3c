/*
 * Checks the host's system services for the player: language codes and locale preferences, version
 * comparison, device generation, folders, copy buffer, idle timer, reachability and processor
 * count. It also checks the file-attribute plugin and the parsing of command-line and environment
 * options. Most tests are tables of inputs with expected results. Cases that depend on the
 * environment set each variable through a ScopedEnv, passing null where the variable must be
 * absent. The attribute test writes to a scratch folder and skips itself where the file system
 * refuses user extended attributes.
 */
#include "Game/NativePlugins/FileAttributePlugin.h"
#include "Kits/Host/HostOptions.h"
#include "Kits/Host/HostSystem.h"
#include "PlatformDependent/iPhonePlayer/SystemServices.h"
#include "HostTestSupport.h"
#include <cerrno>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/xattr.h>

TEST(SystemServices, LanguageCodesFollowTheTable)
{
    // Two-letter codes match without regard to case, and paired codes such as iw/he and in/id map
    // alike. Anything that is not exactly two letters gets 40, including region or script suffixes
    // and the empty string, and so does an unknown pair.
    const std::pair<const char*, int> cases[] = {
        {"en", 10}, {"EN", 10}, {"Fr", 14}, {"af", 0}, {"vi", 39}, {"hr", 31}, {"sr", 31}, {"he", 17},
        {"iw", 17}, {"id", 20}, {"in", 20}, {"nl", 9}, {"uk", 38},
        {"en-GB", 40}, {"zh-Hans", 40}, {"", 40}, {"e", 40}, {"xx", 40}};
    for (const auto& [code, value] : cases)
        EXPECT_EQ(SystemLanguageFromCode(code), value) << code;
}

TEST(SystemServices, PreferredLanguagesComeFromTheLocaleEnvironment)
{
    // Rows cover LC_ALL and LC_MESSAGES each winning over LANG, a colon-separated LANGUAGE list
    // and an empty LANGUAGE falling through. Encoding and modifier suffixes are dropped, and C or
    // POSIX yields no languages.
    struct Case
    {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        std::vector<std::string> expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, "fr_FR.UTF-8", {"fr"}},
        {nullptr, nullptr, nullptr, "sr_RS@latin", {"sr"}},
        {nullptr, "de_DE", nullptr, "fr_FR", {"de"}},
        {nullptr, nullptr, "it_IT.UTF-8", "fr_FR", {"it"}},
        {"pt_BR:en", nullptr, nullptr, "en_US.UTF-8", {"pt", "en"}},
        {"", nullptr, nullptr, "nl_NL", {"nl"}},
        // The C locale names no language and switches the language list off.
        {"de:en", "C", nullptr, nullptr, {}},
        {nullptr, nullptr, nullptr, "POSIX", {}},
        {nullptr, nullptr, nullptr, nullptr, {}},
    };
    for (const Case& c : cases)
    {
        // All four variables are set for every row, unset ones included, so no row depends on the
        // process's own locale.
        ScopedEnv a("LANGUAGE", c.language), b("LC_ALL", c.lcAll), m("LC_MESSAGES", c.lcMessages),
            d("LANG", c.lang);
        EXPECT_EQ(HostPreferredLanguages(), c.expected)
            << (c.language ? c.language : "-") << " " << (c.lcAll ? c.lcAll : "-") << " " << (c.lang ? c.lang : "-");
    }
}

TEST(SystemServices, VersionsCompareNumericallyPartByPart)
{
    // Parts compare as numbers, so 10 beats 2. Missing trailing parts count as zero, so 4.3 equals
    // 4.3.0, and the first differing part decides whatever the lengths.
    EXPECT_EQ(CompareVersionNumbers("4.10", "4.2"), 1);
    EXPECT_EQ(CompareVersionNumbers("4.2.1", "4.3"), -1);
    EXPECT_EQ(CompareVersionNumbers("4.3", "4.3.0"), 0);
    EXPECT_EQ(CompareVersionNumbers("4.2.1", "4.0"), 1);
    EXPECT_EQ(CompareVersionNumbers("10", "9.9"), 1);
    // The simulated device's version, whatever the host kernel is, unless a setting changes it.
    unsetenv("QUARN_OS_VERSION");
    EXPECT_TRUE(IsOSVersionInRange("3.1", "5"));
    EXPECT_FALSE(IsOSVersionInRange("4.3.1", "99"));
    setenv("QUARN_OS_VERSION", "3.0", 1);
    // The lower bound is inclusive: 3.0 falls in 3.0 to 3.1 but not in 3.1 to 99.
    EXPECT_TRUE(IsOSVersionInRange("3.0", "3.1"));
    EXPECT_FALSE(IsOSVersionInRange("3.1", "99"));
    unsetenv("QUARN_OS_VERSION");
}

TEST(SystemServices, DeviceGenerationTable)
{
    // Only exact model strings match: a lowercase name or a trailing space gives 0, as does any
    // model missing from the table.
    const std::pair<const char*, int> cases[] = {{"iPhone1,1", 1}, {"iPod3,1", 6},   {"iPhone3,2", 8},
                                                 {"iPad2,3", 10},  {"iPad3,1", 0},   {"x86_64", 0},
                                                 {"iphone1,1", 0}, {"iPhone1,1 ", 0}};
    for (const auto& [model, value] : cases)
        EXPECT_EQ(DeviceGenerationFromModel(model), value) << model;
    // The running machine's own model is looked up, and a desktop's model is absent from the
    // table.
    EXPECT_EQ(GetDeviceGeneration(), 0);  // no desktop is in the table
}

TEST(SystemServices, FoldersCopyBufferAndIdleTimer)
{
    // rfind at position 0 is a prefix test: the documents and caches paths must start with the XDG
    // data and cache homes.
    EXPECT_EQ(GetDocumentsPath().rfind(std::getenv("XDG_DATA_HOME"), 0), 0u);
    EXPECT_EQ(GetCachesPath().rfind(std::getenv("XDG_CACHE_HOME"), 0), 0u);
    // The documents folder must exist once its path has been asked for.
    EXPECT_TRUE(std::filesystem::is_directory(GetDocumentsPath()));

    SetSystemCopyBuffer("copied text");
    EXPECT_EQ(GetSystemCopyBuffer(), "copied text");

    // Only zero turns the timer off; a nonzero argument such as 5 enables it.
    SetIdleTimerEnabled(0);
    EXPECT_FALSE(IsIdleTimerEnabled());
    SetIdleTimerEnabled(5);
    EXPECT_TRUE(IsIdleTimerEnabled());

    const int reachability = GetInternetReachability();
    EXPECT_TRUE(reachability == 0 || reachability == 2);  // desktops have no carrier network
    EXPECT_GE(GetProcessorCount(), 1);
}

TEST(FileAttributePlugin, MarksAFileOnceAndReportsMissingFiles)
{
    const std::string folder = ScratchFolder("xattr");
    const std::string path = folder + "/save.dat";
    WriteWholeFile(path, "data");
    // Some file systems (tmpfs among them) have no user attributes at all.
    const char probe = 1;
    if (setxattr(path.c_str(), "user.probe", &probe, 1, 0) != 0 && (errno == ENOTSUP || errno == EPERM))
        GTEST_SKIP() << "the build folder's file system refuses extended attributes";

    // -1 also stands for a missing file and a null path, as the end of the test shows.
    EXPECT_EQ(HasModifiedAttribute(path.c_str()), -1);  // not marked yet
    EXPECT_EQ(AddAppleAttribute(path.c_str()), 0);
    EXPECT_EQ(HasModifiedAttribute(path.c_str()), 1);
    char value = 0;
    // The mark is a one-byte user attribute, so the read returns a size of 1.
    EXPECT_EQ(getxattr(path.c_str(), "user.com.Apple.MobileBackup", &value, 1), 1);

    // Set by someone else: the byte as it is, and an empty value is no mark.
    struct Case
    {
        std::string value;
        int read;
    } cases[] = {{std::string(1, '\0'), 0}, {std::string(1, '\2'), 2}, {std::string(), 0}};
    for (const Case& c : cases)
    {
        ASSERT_EQ(setxattr(path.c_str(), "user.com.Apple.MobileBackup", c.value.data(), c.value.size(), 0), 0);
        EXPECT_EQ(HasModifiedAttribute(path.c_str()), c.read) << c.value.size();
    }

    const std::string missing = folder + "/missing.dat";
    EXPECT_EQ(AddAppleAttribute(missing.c_str()), -1);
    EXPECT_EQ(HasModifiedAttribute(missing.c_str()), -1);
    EXPECT_EQ(HasModifiedAttribute(nullptr), -1);
}

TEST(HostOptions, CommandLineAndEnvironment)
{
    // Every variable the parser reads is pinned with a display present, so the plain run gets no
    // headless, GLES1, replay or seed switch from the machine running the tests.
    ScopedEnv display("DISPLAY", ":0"), wayland("WAYLAND_DISPLAY", nullptr), headless("QUARN_HEADLESS", nullptr),
        gles1("QUARN_FORCE_GLES1", nullptr), replay("QUARN_REPLAY", nullptr), seed("QUARN_SEED", nullptr);
    HostOptions options;
    std::string error;
    const char* plain[] = {"player"};
    ASSERT_TRUE(ParseHostOptions(1, plain, options, error));
    EXPECT_FALSE(options.headless);
    EXPECT_FALSE(options.forceES1);
    EXPECT_FALSE(options.sizeGiven);  // the game's settings decide

    const char* full[] = {"player", "--headless", "--gles1", "--replay", "r.txt", "--data", "D", "--size", "64x48"};
    // Values follow their switches, and --size takes WIDTHxHEIGHT and marks the size as given.
    ASSERT_TRUE(ParseHostOptions(9, full, options, error)) << error;
    EXPECT_TRUE(options.headless);
    EXPECT_TRUE(options.forceES1);
    EXPECT_EQ(options.replayPath, "r.txt");
    EXPECT_EQ(options.dataFolder, "D");
    EXPECT_EQ(options.width, 64);
    EXPECT_EQ(options.height, 48);
    EXPECT_TRUE(options.sizeGiven);

    {
        // With DISPLAY gone and WAYLAND_DISPLAY still unset, the player runs headless without the
        // switch, and the environment alone can force GLES1.
        ScopedEnv noDisplay("DISPLAY", nullptr), forced("QUARN_FORCE_GLES1", "1");
        ASSERT_TRUE(ParseHostOptions(1, plain, options, error));
        EXPECT_TRUE(options.headless);
        EXPECT_TRUE(options.forceES1);
    }

    // Each must be refused with a message. The cases are an unknown switch, switches missing their
    // value and a size without both parts. They also include a zero width, trailing junk and seeds
    // that are negative, above 32 bits, not wholly digits or empty.
    const std::vector<std::vector<const char*>> bad = {
        {"player", "--bogus"}, {"player", "--replay"}, {"player", "--size", "64"},
        {"player", "--size", "0x10"}, {"player", "--size", "64x48junk"}, {"player", "--seed"},
        {"player", "--seed", "-1"}, {"player", "--seed", "4294967296"}, {"player", "--seed", "3x"},
        {"player", "--seed", ""}, {"player", "--ca-file"}};
    for (const auto& args : bad)
    {
        error.clear();
        // args[1] labels the failing case in the output; options is reused across rows, so only
        // the result and the error are checked.
        EXPECT_FALSE(ParseHostOptions(static_cast<int>(args.size()), args.data(), options, error)) << args[1];
        EXPECT_FALSE(error.empty());
    }
}

// The replay switches: a fixed clock, a seed and a trusted CA file, each from the environment or
// the command line (which wins).
TEST(HostOptions, FixedClockSeedAndCAFile)
{
    struct Case
    {
        const char* fixedEnv;
        const char* seedEnv;
        const char* caEnv;
        std::vector<const char*> args;
        bool fixedClock, hasSeed;
        uint32_t seed;
        std::string caFile;
    };
    // Rows cover the command line alone, the largest 32-bit seed and the environment alone. The
    // last row has a command-line seed of 0 that still sets hasSeed over the environment's 7,
    // while QUARN_FIXED_CLOCK=0 leaves the clock free.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, {"player"}, false, false, 0, ""},
        {nullptr, nullptr, nullptr, {"player", "--fixed-clock", "--seed", "3", "--ca-file", "ca.pem"}, true, true, 3, "ca.pem"},
        {nullptr, nullptr, nullptr, {"player", "--seed", "4294967295"}, false, true, 4294967295u, ""},
        {"1", "7", "/x/ca.pem", {"player"}, true, true, 7, "/x/ca.pem"},
        {"0", "7", nullptr, {"player", "--seed", "0"}, false, true, 0, ""},
    };
    for (const Case& c : cases)
    {
        ScopedEnv fixed("QUARN_FIXED_CLOCK", c.fixedEnv), seed("QUARN_SEED", c.seedEnv), ca("QUARN_CA_FILE", c.caEnv);
        HostOptions options;
        std::string error;
        ASSERT_TRUE(ParseHostOptions(static_cast<int>(c.args.size()), c.args.data(), options, error)) << error;
        EXPECT_EQ(options.fixedClock, c.fixedClock) << c.args.size();
        EXPECT_EQ(options.hasSeed, c.hasSeed) << c.args.size();
        EXPECT_EQ(options.seed, c.seed);
        EXPECT_EQ(options.caFile, c.caFile);
    }
    // A seed in the environment that is not a number makes parsing fail, and the message names the
    // variable.
    ScopedEnv badSeed("QUARN_SEED", "three");
    HostOptions options;
    std::string error;
    const char* plain[] = {"player"};
    EXPECT_FALSE(ParseHostOptions(1, plain, options, error));
    EXPECT_NE(error.find("QUARN_SEED"), std::string::npos) << error;
}
