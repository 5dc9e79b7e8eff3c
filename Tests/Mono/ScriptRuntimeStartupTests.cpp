// Start-up of the script host as the player runs it, each in a process of its own.
#include <gtest/gtest.h>

#include "Runtime/Mono/MonoScriptingRuntime.h"
#include "Tests/Mono/MonoTestSupport.h"

using namespace MonoTest;

namespace
{
const char kProbeSource[] = "Tests/Mono/Probes/ExceptionProbe.cs";

std::string EngineDll() { return ManagedDir() + "/QuarnEngine.dll"; }
std::string ProbeDll() { return ProbeDir() + "/MonoProbes.dll"; }

// Engine, the never-loaded slot, the probes.
std::string StandardDataDir()
{
    std::string dir = MakeDataDir({{"QuarnEngine.dll", EngineDll()}, {"MonoProbes.dll", ProbeDll()}});
    // Slot 1 holds a file that would fail to load if it were ever tried.
    WriteFile(dir + "/Managed/QuarnEditor.dll", "not an assembly");
    return dir;
}

std::vector<std::string> DriverArgs(const std::string& data, const std::string& assemblies)
{
    return {"--managed", ManagedDir(), "--data", data, "--assemblies", assemblies};
}
} // namespace

TEST(ScriptRuntimeStartup, PrintsEachAssemblyFolderAndLoadsCleanly)
{
    ScopedDataDir dir(StandardDataDir());
    const std::string& data = dir.path;
    std::vector<std::string> args = DriverArgs(data, "QuarnEngine.dll,QuarnEditor.dll,MonoProbes.dll");
    args.insert(args.begin() + 2, {"--managed", ProbeDir()});
    DriverResult r = RunDriver(args);

    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Mono path[0] = '" + ManagedDir() + "'\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Mono path[1] = '" + ProbeDir() + "'\n"), std::string::npos) << r.output;
    // Every class the host needs is there, and every shared layout matches.
    EXPECT_EQ(r.output.find("couldn't be found"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Shared struct"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("QuarnEditor"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("-- load status 0"), std::string::npos) << r.output;
}

TEST(ScriptRuntimeStartup, SearchPathJoinsFoldersWithColons)
{
    EXPECT_EQ(JoinAssemblySearchPath({"/a"}), "/a");
    EXPECT_EQ(JoinAssemblySearchPath({"/a", "/b/c"}), "/a:/b/c");
    EXPECT_EQ(JoinAssemblySearchPath({}), "");
}

TEST(ScriptRuntimeStartup, CorruptAssemblyIsReportedAndOthersStillLoad)
{
    ScopedDataDir dir(StandardDataDir());
    const std::string& data = dir.path;
    WriteFile(data + "/Managed/Broken.dll", std::string("MZ\x90\x00 this is not a valid image", 30));
    // Slot 4 names a file that does not exist: it is simply not loaded, without a message.
    DriverResult r = RunDriver(DriverArgs(data, "QuarnEngine.dll,QuarnEditor.dll,Broken.dll,Absent.dll,MonoProbes.dll"));

    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("Failed loading assembly " + data + "/Managed/Broken.dll\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Loading script assembly \"Managed/Broken.dll\" failed!"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Absent.dll"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("QuarnEditor"), std::string::npos) << r.output;
    // The engine assembly loaded: the class cache is complete.
    EXPECT_EQ(r.output.find("couldn't be found"), std::string::npos) << r.output;
}

TEST(ScriptRuntimeStartup, MissingEngineAssemblyDisablesScripts)
{
    ScopedDataDir dir(MakeDataDir({{"MonoProbes.dll", ProbeDll()}}));
    const std::string& data = dir.path;
    DriverResult r = RunDriver(DriverArgs(data, "QuarnEngine.dll,QuarnEditor.dll,MonoProbes.dll"));

    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("Loading script assembly \"Managed/QuarnEngine.dll\" failed!"), std::string::npos) << r.output;
    // Nothing is looked up without the engine assembly, so no lookup messages either.
    EXPECT_EQ(r.output.find("couldn't be found"), std::string::npos) << r.output;
}

// The assembly list comes from the data: a name that leaves the assembly folder for a device that
// never ends (or anything else outside it) is refused at once, with the load failure reported; a
// reader that followed it would read without end.
TEST(ScriptRuntimeStartup, AssemblyNamesOutsideTheAssemblyFolderAreRefused)
{
    ScopedDataDir dir(StandardDataDir());
    const std::string& data = dir.path;
    const std::string escape = "../../../../../../../../../../dev/zero";
    DriverResult r = RunDriver(DriverArgs(data, escape + ",QuarnEditor.dll,../Managed/MonoProbes.dll"), "timeout 60");

    EXPECT_EQ(r.exitCode, 2) << r.output;
    for (const std::string& name : {escape, std::string("../Managed/MonoProbes.dll")})
        EXPECT_NE(r.output.find("Loading script assembly \"Managed/" + name + "\" failed!"), std::string::npos) << r.output;
}

TEST(ScriptRuntimeStartup, MissingRequiredClassIsReportedOnce)
{
    ScopedDataDir dir(MakeDataDir({{"QuarnEngine.dll", ProbeDir() + "/MissingClass/QuarnEngine.dll"}}));
    const std::string& data = dir.path;
    DriverResult r = RunDriver(DriverArgs(data, "QuarnEngine.dll"));

    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(CountOccurrences(r.output, "Mono Class AssetBundleCreateRequest couldn't be found! This might lead to random crashes later on!"), 1u)
        << r.output;
    EXPECT_EQ(CountOccurrences(r.output, "couldn't be found"), 1u) << r.output;
}

struct ScriptExceptionCase
{
    const char* method;
    const char* message;
    const char* marker;   // the line the log must name
};

void PrintTo(const ScriptExceptionCase& c, std::ostream* os) { *os << c.method; }

class ScriptExceptionLog : public ::testing::TestWithParam<ScriptExceptionCase> {};

TEST_P(ScriptExceptionLog, NamesFileAndLineOfFirstScriptFrame)
{
    const ScriptExceptionCase& c = GetParam();
    ScopedDataDir dir(StandardDataDir());
    const std::string& data = dir.path;
    std::vector<std::string> args = DriverArgs(data, "QuarnEngine.dll,QuarnEditor.dll,MonoProbes.dll");
    args.push_back("--call");
    args.push_back(std::string("QuarnProbes.ExceptionProbe:") + c.method);
    DriverResult r = RunDriver(args);

    int line = MarkerLine(kProbeSource, c.marker);
    ASSERT_GT(line, 0);
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    std::string location = "(Filename: " + std::string(kProbeSource) + " Line: " + std::to_string(line) + ")";
    EXPECT_NE(r.output.find(location), std::string::npos) << "expected " << location << " in\n" << r.output;
    // The call failed inside managed code; the host went on to finish its start-up.
    EXPECT_NE(r.output.find("-- load status 0"), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Probes, ScriptExceptionLog,
    ::testing::Values(
        ScriptExceptionCase{"ThrowFromScript", "InvalidOperationException: probe failure", "MARKER:fail"},
        // Thrown in the engine assembly: its own frames are skipped for the first script frame.
        ScriptExceptionCase{"ThrowThroughEngine", "ArgumentException: ExtractStringFromExceptionInternal called with null exception",
                            "MARKER:engine"},
        // The innermost exception is the message; its frames come first.
        ScriptExceptionCase{"ThrowWrapped", "InvalidOperationException: probe failure", "MARKER:fail"}),
    [](const ::testing::TestParamInfo<ScriptExceptionCase>& info) { return std::string(info.param.method); });

TEST(ScriptRuntimeStartup, NumbersUseTheInvariantCultureWhateverTheLocale)
{
    ScopedDataDir dir(StandardDataDir());
    const std::string& data = dir.path;
    std::vector<std::string> args = DriverArgs(data, "QuarnEngine.dll,QuarnEditor.dll,MonoProbes.dll");
    args.push_back("--call");
    args.push_back("QuarnProbes.InvokeProbe:LogNumber");
    DriverResult r = RunDriver(args, "LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8");
    EXPECT_NE(r.output.find("1.5 0.25"), std::string::npos) << r.output;
}

TEST(ScriptRuntimeStartup, ANullMessagePrintsNullAtEveryLogLevel)
{
    ScopedDataDir dir(StandardDataDir());
    std::vector<std::string> args = DriverArgs(dir.path, "QuarnEngine.dll,QuarnEditor.dll,MonoProbes.dll");
    args.push_back("--call");
    args.push_back("QuarnProbes.InvokeProbe:LogNullAtEveryLevel");
    DriverResult r = RunDriver(args, "");
    EXPECT_EQ(r.output.find("NullReferenceException"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("MARKER:after"), std::string::npos) << r.output;
    size_t nulls = 0;
    for (size_t at = r.output.find("Null\n"); at != std::string::npos; at = r.output.find("Null\n", at + 1))
        ++nulls;
    EXPECT_EQ(nulls, 3u) << r.output;
}

TEST(ScriptRuntimeStartup, TextsWithNulAndUnpairedSurrogatesCrossIntoNativeCodeWhole)
{
    ScopedDataDir dir(StandardDataDir());
    std::vector<std::string> args = DriverArgs(dir.path, "QuarnEngine.dll,QuarnEditor.dll,MonoProbes.dll");
    args.push_back("--call");
    args.push_back("QuarnProbes.InvokeProbe:PrefsKeepWholeTexts");
    DriverResult r = RunDriver(args, "");
    EXPECT_NE(r.output.find("MARKER:whole=True empty-key=none"), std::string::npos) << r.output;
}
