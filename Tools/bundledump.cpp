// bundledump <serialized file>               prints the file as the builder's JSON source
// bundledump <Data folder> <output folder>   writes "<file>.json" for every serialized file
// bundledump --scene <serialized file>       prints a scene file in the nested scene form
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "Tools/BundleBuilder/BundleDump.h"
#include "Tools/BundleBuilder/SceneDump.h"

namespace
{
const char kUsage[] = "usage: bundledump <serialized file>                 print the file as the builder's source\n"
                      "       bundledump --scene <serialized file>         print a scene file as nested game objects\n"
                      "       bundledump <Data folder> <output folder>     write <file>.json for every serialized file\n";

// Standard output carries the tool's JSON and nothing else: whatever the engine or the script
// runtime prints on it (the settings object opens the console, the runtime writes its start-up
// lines) lands on standard error instead, and the tool writes through a copy of the original.
FILE* TakeStandardOutput()
{
    std::fflush(stdout);
    const int original = dup(STDOUT_FILENO);
    if (original < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return stdout;
    FILE* out = fdopen(original, "w");
    return out ? out : stdout;
}

int PrintJson(FILE* out, const BundleTools::Json& json)
{
    std::fprintf(out, "%s\n", json.dump(2).c_str());
    return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}
}

int main(int argc, char** argv)
{
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h"))
    {
        std::fputs(kUsage, stdout);
        return 0;
    }
    FILE* out = TakeStandardOutput();
    if (argc == 3 && std::string(argv[1]) == "--scene")
    {
        BundleTools::Json json;
        std::string error;
        if (!BundleTools::DumpSceneFile(argv[2], json, &error))
        {
            std::fprintf(stderr, "error: %s\n", error.c_str());
            return 1;
        }
        return PrintJson(out, json);
    }
    if (argc == 2 && !std::filesystem::is_directory(argv[1]))
    {
        BundleTools::Json json;
        std::string error;
        const bool ok = BundleTools::DumpSerializedFile(argv[1], "", json, &error);
        const int written = json.is_object() ? PrintJson(out, json) : 0;
        if (!ok)
        {
            std::fprintf(stderr, "error: %s\n", error.c_str());
            return 1;
        }
        return written;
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
