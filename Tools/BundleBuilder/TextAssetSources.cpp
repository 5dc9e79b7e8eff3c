/*
 * Provides the "text-asset" content generator. It checks its params, reads the named content file
 * and turns the bytes into TextAsset fields through TextAssetFields, which callers can also use
 * directly with bytes they already hold.
 */
#include "Tools/BundleBuilder/TextAssetSources.h"
#include "Tools/BundleBuilder/GeneratorCache.h"
#include "Tools/BundleBuilder/SourceParsing.h"

#include <filesystem>

namespace BundleTools
{
namespace
{
bool GenerateTextAsset(const Json& params, Json& fields, std::string* error)
{
    if (!params.is_object())
        return Fail(error, "params must be an object");
    for (auto it = params.begin(); it != params.end(); ++it)
        if (it.key() != "file" && it.key() != "name")
            return Fail(error, "unknown key \"" + it.key() + "\"");
    if (!params.contains("file") || !params["file"].is_string())
        return Fail(error, "\"file\" must name a file below the content folder");
    if (params.contains("name") && (!params["name"].is_string() || params["name"].get<std::string>().empty()))
        return Fail(error, "\"name\" must be a non-empty string");
    const std::string file = params["file"].get<std::string>();
    std::vector<uint8_t> bytes;
    if (!ReadContentFile(file, bytes, error))
        return false;
    // Without "name", the file's stem is used: "Layouts/Classic.layout" becomes "Classic", which
    // gives the path name "Classic.bytes".
    TextAssetFields(params.contains("name") ? params["name"].get<std::string>() : std::filesystem::path(file).stem().string(),
                    bytes, fields);
    return true;
}
} // namespace

void TextAssetFields(const std::string& name, const std::vector<uint8_t>& bytes, Json& fields)
{
    fields["m_Name"] = name;
    // The bytes are stored as a {"hex": ...} object holding lower-case pairs, not as a plain
    // string.
    fields["m_Script"] = {{"hex", HexBytes(bytes.data(), bytes.size())}};
    fields["m_PathName"] = name + ".bytes";
}

std::map<std::string, ContentGenerator> TextAssetGenerators()
{
    // Registered with the generator cache under its name each time the table is requested.
    MarkGeneratorCached("text-asset");
    return {{"text-asset", &GenerateTextAsset}};
}
}
