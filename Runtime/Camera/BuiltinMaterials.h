#pragma once
// Materials the pipeline makes for itself from built-in shaders (GUI textures, halos, flares,
// blits): made on first use, hidden and never saved, held by reference so that a sweep of all
// objects leaves no dangling pointer, and tried again while the shader cannot be found.
#include "Runtime/BaseClasses/BaseObject.h"

namespace Quarn
{
class Material;
}

Quarn::Material* GetBuiltinShaderMaterial(PPtr<Quarn::Material>& cache, const char* shaderName);
