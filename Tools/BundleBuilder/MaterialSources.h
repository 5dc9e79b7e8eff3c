#pragma once
// Material sources: a shader reference and saved values by property name, checked against the
// properties the shader's text declares.
//   {"class": "Material", "generator": "material",
//    "params": {"shader": {"id": "shaderDiffuse"},            any reference form
//               "shaderFile": "Shaders/Normal-Diffuse.shader",  its text under Content/
//               "textures": {"_MainTex": {"texture": {"id": "tex"}, "scale": [1, 1], "offset": [0, 0]}},
//               "floats": {"_Shininess": 0.7},
//               "colors": {"_Color": [1, 0.5, 0.5, 1]}}}
// "textures", "floats" and "colors" are optional; a texture entry's keys are all optional. A name
// the shader does not declare, or declares as another kind, is an error naming every such name.
#include <string>

#include "Tools/BundleBuilder/BundleBuilder.h"

namespace BundleTools
{
// The generator itself, with the folder the shader file is relative to (tests use their own).
bool MaterialFromShaderFile(const std::string& contentFolder, const Json& params, Json& fields, std::string* error);
}
