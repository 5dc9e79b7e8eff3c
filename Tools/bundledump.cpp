// bundledump <serialized file>               prints the file as the builder's JSON source
// bundledump <Data folder> <output folder>   writes "<file>.json" for every serialized file
// bundledump --scene <serialized file>       prints a scene file in the nested scene form
#include <cstdio>
#include <filesystem>
#include <string>

#include "Runtime/Utilities/LogAssert.h"

#include "Tools/BundleBuilder/BundleDump.h"
#include "Tools/BundleBuilder/SceneDump.h"

namespace
{
const char kUsage[] = "usage: bundledump <serialized file>                 print the file as the builder's source\n"
                      "       bundledump --scene <serialized file>         print a scene file as nested game objects\n"
                      "       bundledump <Data folder> <output folder>     write <file>.json for every serialized file\n";
}

int main(int argc, char** argv)
{
    // Standard output carries the tool's own output; the engine's console lines (the script
    // runtime's among them) go to standard error.
    SetConsoleOutputAvailable(false);
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h"))
    {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--scene")
    {
        BundleTools::Json out;
        std::string error;
        if (!BundleTools::DumpSceneFile(argv[2], out, &error))
        {
            std::fprintf(stderr, "error: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", out.dump(2).c_str());
        return 0;
    }
    if (argc == 2 && !std::filesystem::is_directory(argv[1]))
    {
        BundleTools::Json out;
        std::string error;
        const bool ok = BundleTools::DumpSerializedFile(argv[1], "", out, &error);
        if (out.is_object())
            std::printf("%s\n", out.dump(2).c_str());
        if (!ok)
        {
            std::fprintf(stderr, "error: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (argc == 3 && std::filesystem::is_directory(argv[1]))
    {
        std::vector<std::string> errors;
        const bool ok = BundleTools::DumpFolder(argv[1], argv[2], errors);
        for (const std::string& e : errors)
            std::fprintf(stderr, "error: %s\n", e.c_str());
        return ok ? 0 : 1;
    }
    std::fputs(kUsage, stderr);
    return 2;
}
