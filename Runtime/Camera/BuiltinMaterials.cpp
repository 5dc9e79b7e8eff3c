/*
 * Returns the cached material, or creates it from the named built-in shader; a missing shader
 * leaves the cache empty, so a later call retries.
 */
#include "Runtime/Camera/BuiltinMaterials.h"

#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

Quarn::Material* GetBuiltinShaderMaterial(PPtr<Quarn::Material>& cache, const char* shaderName)
{
    if (Quarn::Material* material = cache)
        return material;
    if (Shader* shader = GetBuiltinResource<Shader>(shaderName))
        cache = Quarn::Material::CreateMaterial(shader, 13);
    return cache;
}
