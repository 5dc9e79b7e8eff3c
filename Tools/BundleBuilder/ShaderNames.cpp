/*
 * Reads each shader's declared name by parsing its text, and gathers the names into one JSON
 * table. ShaderNameTable calls DeclaredShaderName for each shader in input order. It stops at the
 * first shader without a name and prefixes that error with the shader's path ID and file.
 */
#include "Tools/BundleBuilder/ShaderNames.h"

#include "External/shivra/Library/ParseShader.h"
#include "External/shivra/Library/ParserTree.h"
#include "External/shivra/Library/ShaderErrors.h"

namespace BundleTools
{
bool DeclaredShaderName(const std::string& text, std::string& name, std::string* error)
{
    Shivra::ShaderErrors errors;
    Shivra::ParserShader* tree = Shivra::RunParser(text.data(), text.size(), Shivra::GetShaderBuildRenderer(), errors);
    const bool named = tree && !tree->name.empty();
    if (named)
        name = tree->name;
    // The name is copied out before the tree is deleted, and the deletion runs whether or not a
    // name was found.
    Shivra::DeleteParseTree(tree);
    if (!named)
    {
        *error = "the shader text declares no name";
        if (!errors.GetEntries().empty())
            *error += " (" + errors.GetEntries().begin()->message + ")";
    }
    return named;
}

bool ShaderNameTable(const std::vector<ShaderLocation>& shaders, Json& out, std::string* error)
{
    Json entries = Json::array();
    for (const ShaderLocation& shader : shaders)
    {
        std::string name;
        if (!DeclaredShaderName(shader.script, name, error))
        {
            *error = "path ID " + std::to_string(shader.pathID) + " of \"" + shader.file + "\": " + *error;
            return false;
        }
        // Each entry pairs a file-and-path-ID reference under "first" with the declared name under
        // "second".
        entries.push_back({{"first", {{"file", shader.file}, {"pathID", shader.pathID}}}, {"second", name}});
    }
    out = {{"m_ObjectToName", std::move(entries)}};
    return true;
}
}
