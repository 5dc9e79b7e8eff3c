// bundlebuilder [--full] [--managed <folder>] [--constants <file>] <content folder> <Data folder>
// Builds the application bundle's Data folder from the JSON sources of the content folder.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "Runtime/Utilities/LogAssert.h"

#include "Kits/Host/HostFiles.h"
#include "Tools/BundleBuilder/BundleBuilder.h"

namespace
{
// Printed to standard output with exit 0 for --help or -h, and to standard error through Usage for
// any bad command line.
const char kUsage[] =
    "usage: bundlebuilder [--full] [--managed <assembly folder>] [--constants <C# file>] <content folder> <Data folder>\n"
    "\n"
    "Builds the Data folder the player reads (mainData, level files, shared assets, Managed/) from every\n"
    "*.json source under the content folder. Only files whose sources changed are written again.\n"
    "\n"
    "  --full                 write every file, changed or not\n"
    "  --managed <folder>     the assemblies to copy into <Data folder>/Managed and to check script\n"
    "                         classes against (default: the Data/Managed folder beside this program)\n"
    "  --constants <file>     the C# class of shared constants a source names as \"${Name}\"\n"
    "  --help                 print this text\n"
    "\n"
    "Example: bundlebuilder Content build/bin/Data && build/bin/player --data build/bin/Data\n";

// Exit code 2 marks a usage error, apart from 1 for a build that ran and failed.
int Usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}
}

int main(int argc, char** argv)
{
    // Standard output carries the tool's own output; the engine's console lines (the script
    // runtime's among them) go to standard error.
    SetConsoleOutputAvailable(false);
    BundleTools::BuildOptions options;
    options.constantsFile = BundleTools::DefaultConstantsFile();
    // The managed build puts the assemblies beside the executables.
    const std::string builtAssemblies = HostExecutableFolder() + "/Data/Managed";
    // Empty when the folder beside the executable does not exist, so only an explicit --managed
    // then names the assemblies.
    options.managedFolder = std::filesystem::is_directory(builtAssemblies) ? builtAssemblies : "";
    // The first positional argument is the content folder and the second the Data folder; a third
    // fails the command line.
    std::string positional[2];
    int count = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--full")
            options.incremental = false;
        else if ((arg == "--managed" || arg == "--constants") && i + 1 < argc)
            (arg == "--managed" ? options.managedFolder : options.constantsFile) = argv[++i];
        else if (!arg.empty() && arg[0] == '-')
            return Usage();
        else if (count < 2)
            positional[count++] = arg;
        else
            return Usage();
    }
    if (count != 2)
        return Usage();
    // A constants file that does not exist is cleared to empty rather than failing here, whether
    // it is the default or named by --constants.
    if (!options.constantsFile.empty() && !std::filesystem::exists(options.constantsFile))
        options.constantsFile.clear();
    options.outputFolder = positional[1];
    options.contentFolder = positional[0];

    std::vector<BundleTools::BundleSource> sources;
    std::vector<std::string> errors;
    // When collecting reports errors, BuildBundle is skipped and those errors go into the report,
    // so both kinds are printed by the one loop below.
    BundleTools::CollectSources(positional[0], sources, errors);
    BundleTools::BuildReport report;
    if (errors.empty())
        report = BundleTools::BuildBundle(sources, options);
    else
        report.errors = errors;
    for (const std::string& e : report.errors)
        std::fprintf(stderr, "error: %s\n", e.c_str());
    // Any error gives exit code 1, and then the written files and the summary are not printed.
    if (!report.errors.empty())
    {
        std::fprintf(stderr, "bundlebuilder: failed with %zu error(s)\n", report.errors.size());
        return 1;
    }
    for (const std::string& f : report.written)
        std::printf("wrote %s\n", f.c_str());
    // The counts come from the report: written and up-to-date files, and generators run or reused
    // from cache.
    std::printf("bundlebuilder: %zu file(s) written, %zu up to date, %zu generator(s) run, %zu cached, into %s\n",
                report.written.size(), report.upToDate.size(), report.generatorsRun, report.generatorsReused,
                options.outputFolder.c_str());
    return 0;
}
