#pragma once
// Run-time values of shader properties keyed by interned name ID: floats, vectors (colours are
// vectors), matrices and texture properties. Look-ups walk a material's store, then the global
// store, then fixed defaults; built-in names are answered by the device's tables.
#include <map>

#include "External/shivra/Library/texenv.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

namespace Shivra
{
struct TextureProperty
{
    TexEnv* texEnv = nullptr;         // owned
    Vector4f* scaleOffset = nullptr;  // the "<name>_ST" vector
    Vector4f* texelSize = nullptr;    // the "<name>_TexelSize" vector
};

class PropertyStore
{
public:
    typedef std::map<int, float> FloatMap;
    typedef std::map<int, Vector4f> VectorMap;
    typedef std::map<int, Matrix4x4f> MatrixMap;
    typedef std::map<int, TextureProperty> TextureMap;

    PropertyStore() = default;
    ~PropertyStore();
    PropertyStore(const PropertyStore&) = delete;
    PropertyStore& operator=(const PropertyStore&) = delete;

    void SetFloat(int name, float value) { m_Floats[name] = value; }
    void SetVector(int name, const Vector4f& value) { m_Vectors[name] = value; }
    void SetVectorComponent(int name, int index, float value);
    void SetMatrix(int name, const Matrix4x4f& value) { m_Matrices[name] = value; }

    TextureProperty& GetOrCreateTextureProperty(int name);
    // Adds a texture property from a parsed declaration (its environment given, owned from now).
    TextureProperty& AddTextureProperty(int name, TexEnv* texEnv);
    void SetTexture(int name, const TexEnvTextureInfo* texture);
    void SetTextureWithPlacement(int name, const TexEnvTextureInfo* texture, float scaleX, float scaleY,
                                 float offsetX, float offsetY, float pivotX, float pivotY, float rotation);
    void SetTextureScaleOffsetComponent(int name, int index, float value);
    void SetTextureRotation(int name, float degrees);

    // Inline: drawing code reaches every property value through these.
    const float* FindFloat(int name) const
    {
        auto found = m_Floats.find(name);
        return found != m_Floats.end() ? &found->second : nullptr;
    }
    const Vector4f* FindVector(int name) const
    {
        auto found = m_Vectors.find(name);
        return found != m_Vectors.end() ? &found->second : nullptr;
    }
    const Matrix4x4f* FindMatrix(int name) const
    {
        auto found = m_Matrices.find(name);
        return found != m_Matrices.end() ? &found->second : nullptr;
    }
    const TextureProperty* FindTextureProperty(int name) const
    {
        auto found = m_Textures.find(name);
        return found != m_Textures.end() ? &found->second : nullptr;
    }
    TexEnv* FindTexEnv(int name) const
    {
        auto found = m_Textures.find(name);
        return found != m_Textures.end() ? found->second.texEnv : nullptr;
    }
    bool HasProperty(int name) const;

    void CopyFrom(const PropertyStore& source);
    int GetMemorySize() const;

    const FloatMap& GetFloats() const { return m_Floats; }
    const VectorMap& GetVectors() const { return m_Vectors; }
    const MatrixMap& GetMatrices() const { return m_Matrices; }
    const TextureMap& GetTextures() const { return m_Textures; }
    FloatMap& GetFloats() { return m_Floats; }

private:
    void Clear();
    void PrepareTextureVectors(int name, TextureProperty& property, const TextureProperty* source);
    void AssignTexture(int name, TextureProperty& property, const TexEnvTextureInfo* texture, bool withPlacement,
                       const float* placement);

    FloatMap m_Floats;
    VectorMap m_Vectors;
    MatrixMap m_Matrices;
    TextureMap m_Textures;
};

// The store of values set for all shaders, and one empty environment per texture dimension
// (0 "NONE" to 5 "any"); created on first use, freed by ReleasePropertyGlobals.
PropertyStore& GetGlobalProperties();
TexEnv& GetDefaultTexEnv(int dimension);
void ReleasePropertyGlobals();
// The highest subshader LOD any shader may use (largest int until set).
int GetGlobalMaximumShaderLOD();
void SetGlobalMaximumShaderLOD(int lod);

// The full walks; the inline forms below answer a run-time name the store holds directly.
float GetFloatPropertySlow(const PropertyStore* store, int name);
const Vector4f& GetVectorPropertySlow(const PropertyStore* store, int name);
TexEnv& GetTexEnvPropertySlow(const PropertyStore* store, int name, int dimension);
const Matrix4x4f& GetMatrixProperty(const PropertyStore* store, int name);

// Run-time names are neither -1 nor carry kind bits (the two top bits clear).
inline bool IsRunTimePropertyName(int name)
{
    return (uint32_t(name) & 0xC0000000u) == 0;
}

inline float GetFloatProperty(const PropertyStore* store, int name)
{
    if (store && IsRunTimePropertyName(name))
        if (const float* value = store->FindFloat(name))
            return *value;
    return GetFloatPropertySlow(store, name);
}

inline const Vector4f& GetVectorProperty(const PropertyStore* store, int name)
{
    if (store && IsRunTimePropertyName(name))
        if (const Vector4f* value = store->FindVector(name))
            return *value;
    return GetVectorPropertySlow(store, name);
}

inline TexEnv& GetTexEnvProperty(const PropertyStore* store, int name, int dimension)
{
    if (store && IsRunTimePropertyName(name))
    {
        TexEnv* env = store->FindTexEnv(name);
        if (env && env->GetBoundTextureID() != 0 && (env->GetDimension() == dimension || dimension == kTexDimAny))
            return *env;
    }
    return GetTexEnvPropertySlow(store, name, dimension);
}
// (current dimension, generation mode) of a texture property; (-1, -1) when there is none.
void GetTexDimAndTexGen(const PropertyStore* store, int name, int& outDimension, int& outTexGen);
}
