/*
 * Builds a material's stored fields from its generator params. The top-level keys are checked
 * first, then the named shader file is read from the content folder and parsed, and each property
 * it declares is recorded with its saved kind. The "textures", "floats" and "colors" sections are
 * then sorted into the m_TexEnvs, m_Floats and m_Colors lists, each entry a name/value pair. Names
 * the shader does not declare, or declares as another kind, are collected across all sections and
 * reported together. A malformed value fails at once, and fields is written only after every check
 * has passed.
 */
#include "Tools/BundleBuilder/MaterialSources.h"
#include "Tools/BundleBuilder/SourceParsing.h"

#include <filesystem>
#include <map>
#include <memory>

#include "External/shivra/Library/ParseShader.h"
#include "External/shivra/Library/ParserTree.h"
#include "External/shivra/Library/ShaderErrors.h"
#include "Runtime/Utilities/File.h"

namespace BundleTools
{
namespace
{
// The array's length must lie in [minimum, maximum] and each element must be a number. numbers is
// cleared only after the length check, so on a failure it may still hold an earlier read or a
// partial one.
bool ReadNumbers(const Json& value, size_t minimum, size_t maximum, std::vector<float>& numbers)
{
    if (!value.is_array() || value.size() < minimum || value.size() > maximum)
        return false;
    numbers.clear();
    for (const Json& number : value)
    {
        if (!number.is_number())
            return false;
        numbers.push_back(number.get<float>());
    }
    return true;
}

// For example, Entry("_Shininess", 0.7) gives {"first": {"name": "_Shininess"}, "second": 0.7},
// the pair form that every saved-property list uses.
Json Entry(const std::string& name, Json value)
{
    return {{"first", {{"name", name}}}, {"second", std::move(value)}};
}

// The kinds a saved value can take, by the shader's declared property kinds.
enum SavedKind
{
    kSavedTexture,
    kSavedFloat,
    kSavedColor,
};
// Any kind other than texture, float or range is treated as a colour, so vector properties also
// take [r, g, b(, a)].
SavedKind SavedKindOf(int propertyKind)
{
    switch (propertyKind)
    {
        case Shivra::ParserProperty::kTexture: return kSavedTexture;
        case Shivra::ParserProperty::kFloat:
        case Shivra::ParserProperty::kRange: return kSavedFloat;
        default: return kSavedColor;  // colours and vectors are saved alike
    }
}
// Indexed by SavedKind, so the order must stay textures, floats, colors to match the enum.
const char* const kSectionNames[] = {"textures", "floats", "colors"};
}

bool MaterialFromShaderFile(const std::string& contentFolder, const Json& params, Json& fields, std::string* error)
{
    if (!params.is_object())
        return Fail(error, "params must be an object");
    for (auto it = params.begin(); it != params.end(); ++it)
        if (it.key() != "shader" && it.key() != "shaderFile" && it.key() != "textures" && it.key() != "floats" &&
            it.key() != "colors")
            return Fail(error, "unknown key \"" + it.key() + "\"");
    // Only the presence of "shader" is checked here; its value is copied unchanged into m_Shader
    // at the end.
    if (!params.contains("shader"))
        return Fail(error, "\"shader\" must reference the material's shader");
    if (!params.contains("shaderFile") || !params["shaderFile"].is_string() ||
        params["shaderFile"].get<std::string>().empty())
        return Fail(error, "\"shaderFile\" must name the shader's file under Content/");
    const std::string file = params["shaderFile"].get<std::string>();
    const std::filesystem::path relative(file);
    // An absolute path, or any ".." component, is rejected even when it would resolve back inside
    // the folder. For example, "Shaders/../a.shader" fails.
    bool escapes = relative.is_absolute();
    for (const std::filesystem::path& part : relative)
        escapes = escapes || part == "..";
    if (escapes)
        return Fail(error, "\"shaderFile\" must stay inside Content/: " + file);
    std::string text;
    if (!ReadTextFile(text, (std::filesystem::path(contentFolder) / relative).string()))
        return Fail(error, "cannot read Content/" + file);

    Shivra::ShaderErrors parseErrors;
    // DeleteParseTree is installed as the deleter, so every early return below frees the parse
    // tree.
    std::unique_ptr<Shivra::ParserShader, void (*)(Shivra::ParserShader*)> tree(
        Shivra::RunParser(text.data(), text.size(), Shivra::GetShaderBuildRenderer(), parseErrors),
        &Shivra::DeleteParseTree);
    if (!tree)
        return Fail(error, "the shader in Content/" + file + " does not parse");
    // emplace keeps the first declaration when a property name appears twice.
    std::map<std::string, SavedKind> declared;
    for (const Shivra::ParserProperty& property : tree->properties)
        declared.emplace(property.name, SavedKindOf(property.kind));

    // Every section is checked before anything is reported, so one build names all bad names.
    std::string unknown, wrongKind;
    Json texEnvs = Json::array(), floats = Json::array(), colors = Json::array();
    std::vector<float> numbers;
    // Sections are walked in enum order, so the section index doubles as the expected SavedKind.
    for (int section = kSavedTexture; section <= kSavedColor; ++section)
    {
        const char* key = kSectionNames[section];
        if (!params.contains(key))
            continue;
        if (!params[key].is_object())
            return Fail(error, std::string("\"") + key + "\" must be an object of values by property name");
        for (auto it = params[key].begin(); it != params[key].end(); ++it)
        {
            const std::string& name = it.key();
            const std::string where = std::string(key) + "." + name;
            auto found = declared.find(name);
            if (found == declared.end())
            {
                unknown += (unknown.empty() ? "" : ", ") + name;
                continue;
            }
            // For example, a colour "_Color" given under "floats" adds "floats._Color" to the
            // wrong-kind list and is skipped.
            if (found->second != section)
            {
                wrongKind += (wrongKind.empty() ? "" : ", ") + where;
                continue;
            }
            const Json& value = it.value();
            if (section == kSavedFloat)
            {
                if (!value.is_number())
                    return Fail(error, where + " must be a number");
                floats.push_back(Entry(name, value.get<float>()));
            }
            else if (section == kSavedColor)
            {
                // Takes 3 or 4 numbers. A missing alpha becomes 1, so [1, 0.5, 0.5] is stored as
                // r=1, g=0.5, b=0.5, a=1.
                if (!ReadNumbers(value, 3, 4, numbers))
                    return Fail(error, where + " must be [r, g, b] or [r, g, b, a]");
                colors.push_back(Entry(name, {{"r", numbers[0]},
                                              {"g", numbers[1]},
                                              {"b", numbers[2]},
                                              {"a", numbers.size() > 3 ? numbers[3] : 1.0f}}));
            }
            else
            {
                if (!value.is_object())
                    return Fail(error, where + " must be an object");
                // Defaults are a null texture, scale (1, 1) and offset (0, 0). A given "texture"
                // is copied as it stands, in any reference form.
                Json env = {{"m_Texture", value.contains("texture") ? value["texture"] : Json(nullptr)},
                            {"m_Scale", {{"x", 1.0f}, {"y", 1.0f}}},
                            {"m_Offset", {{"x", 0.0f}, {"y", 0.0f}}}};
                for (const char* vectorKey : {"scale", "offset"})
                {
                    if (!value.contains(vectorKey))
                        continue;
                    if (!ReadNumbers(value[vectorKey], 2, 2, numbers))
                        return Fail(error, where + "." + vectorKey + " must be [x, y]");
                    // The first letter of the key picks the field: 's' for m_Scale, otherwise
                    // m_Offset.
                    env[vectorKey[0] == 's' ? "m_Scale" : "m_Offset"] = {{"x", numbers[0]}, {"y", numbers[1]}};
                }
                // Unknown keys in a texture entry are checked only after scale and offset, so a
                // bad scale is reported before a stray key.
                for (auto key2 = value.begin(); key2 != value.end(); ++key2)
                    if (key2.key() != "texture" && key2.key() != "scale" && key2.key() != "offset")
                        return Fail(error, where + ": unknown key \"" + key2.key() + "\"");
                texEnvs.push_back(Entry(name, env));
            }
        }
    }
    std::string problems;
    if (!unknown.empty())
        problems = "properties not declared by the shader in Content/" + file + ": " + unknown;
    if (!wrongKind.empty())
        problems += (problems.empty() ? "" : "; ") + std::string("properties of another kind in Content/") + file +
                    ": " + wrongKind;
    if (!problems.empty())
        return Fail(error, problems);

    // Replaces fields entirely; the three lists keep the order of the params' keys within each
    // section.
    fields = {{"m_Shader", params["shader"]},
              {"m_SavedProperties", {{"m_TexEnvs", texEnvs}, {"m_Floats", floats}, {"m_Colors", colors}}}};
    return true;
}
}
