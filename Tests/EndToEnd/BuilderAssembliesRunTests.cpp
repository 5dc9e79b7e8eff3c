// One process building bundles with different script assemblies: each bundle's script components
// are read through its own assemblies, never through the ones an earlier build in the process used.
#include "Tests/EndToEnd/GameBundle.h"

using namespace E2E;

TEST(BuilderAssembliesRun, EachBundleInOneProcessIsBuiltAgainstItsOwnAssemblies)
{
    const std::string scratch = Scratch("builder-assemblies");
    // The probe class and its field exist only in the test assemblies' first-pass assembly, which has
    // the same name as the player's.
    Json scene = ProbeScene("FieldsProbe");
    scene[3]["fields"]["count"] = 7;
    const struct
    {
        const char* name;
        bool probes;
    } builds[] = {{"player", false}, {"test", true}, {"player-again", false}, {"test-again", true}};
    for (const auto& build : builds)
    {
        SCOPED_TRACE(build.name);
        const std::string data = scratch + "/" + build.name + "/Data";
        // The player's assemblies alone have the game's plug-in scripts as their first-pass assembly,
        // without the test probes.
        if (build.probes)
            CopyAssemblies(data);
        else
            CopyGameAssemblies(data, false);
        const BundleTools::BuildReport report = BundleTools::BuildTestBundle(scene, data);
        EXPECT_EQ(report.succeeded, build.probes) << report.Errors();
        if (!build.probes)
            EXPECT_NE(report.Errors().find("\"FieldsProbe\" does not exist in \"Assembly-CSharp-firstpass.dll\""),
                      std::string::npos)
                << report.Errors();
    }
    // The last bundle's player reads the field the builder wrote through the probe's own class.
    const std::string data = scratch + "/test-again/Data";
    WriteFile(scratch + "/replay.txt", "0.5 quit\n");
    const PlayerRun run = RunPlayer(scratch, {"--data", data, "--replay", scratch + "/replay.txt", "--fixed-clock"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("FieldsProbe leaves False 0 7 0 0 unset Idle"), std::string::npos) << run.out;
}
