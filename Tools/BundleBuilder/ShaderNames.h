#pragma once
// The script mapper's shader table. Shader text names other shaders (fallbacks, borrowed passes) and
// the cameras ask for their depth shaders by name, so the player finds shaders by their declared
// names through the script mapper; the builder lists there every shader asset the bundle holds.
#include <string>
#include <vector>

#include "Tools/BundleBuilder/TypeTreeJson.h"

namespace BundleTools
{
struct ShaderLocation
{
    std::string file;
    SInt32 pathID = 0;
    std::string script;  // the shader-language text
};

// The name the text declares, or false with an error when it does not parse that far.
bool DeclaredShaderName(const std::string& text, std::string& name, std::string* error);

// The mapper's "m_Shaders" field value naming each shader (references by file and path ID); false
// with an error naming the first shader whose text declares no name.
bool ShaderNameTable(const std::vector<ShaderLocation>& shaders, Json& out, std::string* error);
}
