/*
 * Keeps a store of named floats, vectors, matrices and texture properties, and reads properties by
 * ID. Each texture property owns its TexEnv and points at two companion vectors, "<name>_ST" and
 * "<name>_TexelSize", which live either in the store's vector map or in the device's built-in
 * vector table. The read functions send built-in IDs to the device's built-in values of the
 * matching kind and other IDs to the given store, then the global store; whatever is not found
 * answers a fixed default (0, a zero vector, identity, or a per-dimension default TexEnv). The
 * global store and the default environments are created on first use and freed by
 * ReleasePropertyGlobals.
 */
#include "External/shivra/Library/properties.h"

#include <climits>
#include <cstdio>
#include <string>

#include "External/shivra/Library/FastPropertyName.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Utilities/LogAssert.h"

namespace Shivra
{
namespace
{
PropertyStore* gGlobalProperties = nullptr;
// Indexed by texture dimension 0 to 5; GetDefaultTexEnv sends other values to kTexDimAny.
TexEnv* gDefaultTexEnvs[6] = {};
// INT_MAX means no global LOD limit, which ReleasePropertyGlobals restores.
int gMaximumShaderLOD = INT_MAX;

// Scale (1, 1) and offset (0, 0), the value a property gets when its texture is removed.
const Vector4f kDefaultScaleOffset(1, 1, 0, 0);
const Vector4f kDefaultTexelSize(1, 1, 1, 1);

// Built-in IDs index the device's tables of their own kind only; an ID of another kind (or
// past the table, which shader text can name) is answered by the default instead.
bool BuiltinSlot(int name, uint32_t kind, int count, int& outIndex)
{
    // On a kind mismatch outIndex is left untouched.
    if (ShaderPropertyID::Kind(name) != kind)
        return false;
    outIndex = ShaderPropertyID::Index(name);
    // Also false when no device exists, so callers never read the device's tables without one.
    return outIndex < count && IsGfxDevice();
}

void LogDimensionMismatch(int textureDimension, int declaredDimension, int name)
{
    char message[512];
    std::snprintf(message, sizeof message,
                  "Error assigning %s texture to %s texture property '%s': Dimensions must match",
                  GetTextureDimensionName(textureDimension), GetTextureDimensionName(declaredDimension),
                  GetShaderPropertyName(name));
    ErrorString(message);
}

bool Accepts(const TexEnv* env, int dimension)
{
    // Texture ID 0 means nothing is bound, so an empty environment is never accepted; kTexDimAny
    // accepts any dimension.
    return env && env->GetBoundTextureID() != 0 && (env->GetDimension() == dimension || dimension == kTexDimAny);
}

// A store's own texture property, or the one its default texture names, when acceptable.
TexEnv* FindAcceptedTexEnv(const PropertyStore& store, int name, int dimension)
{
    TexEnv* env = store.FindTexEnv(name);
    // With no property of its own in this store the answer is null, even if a default texture is
    // named elsewhere.
    if (!env)
        return nullptr;
    if (Accepts(env, dimension))
        return env;
    // An environment that exists but is empty or of the wrong dimension falls back to what its
    // default texture name names: a built-in texture slot or the global store. A built-in name of
    // another kind finds nothing.
    const int defaultName = env->GetDefaultTextureName();
    if (defaultName == -1)
        return nullptr;
    TexEnv* fallback = nullptr;
    int index = 0;
    if (BuiltinSlot(defaultName, ShaderPropertyID::kBuiltinTexEnv, BuiltinShaderParamValues::kTexEnvCount, index))
        fallback = GetGfxDevice().GetBuiltinParamValues().texEnvs[index];
    else if (!ShaderPropertyID::IsBuiltin(defaultName))
        fallback = GetGlobalProperties().FindTexEnv(defaultName);
    // The fallback must pass the same test, or the caller gets null.
    return Accepts(fallback, dimension) ? fallback : nullptr;
}
}

PropertyStore::~PropertyStore()
{
    Clear();
}

void PropertyStore::Clear()
{
    // The companion vectors are not deleted here: they live in m_Vectors, cleared below, or in the
    // device's table.
    for (auto& entry : m_Textures)
        delete entry.second.texEnv;  // leaving the texture's users list as it goes
    m_Textures.clear();
    m_Floats.clear();
    m_Vectors.clear();
    m_Matrices.clear();
}

void PropertyStore::SetVectorComponent(int name, int index, float value)
{
    // Components outside 0 to 3 are ignored; a missing vector is created by the first write.
    if (index < 0 || index > 3)
        return;
    m_Vectors[name][index] = value;
}

void PropertyStore::PrepareTextureVectors(int name, TextureProperty& property, const TextureProperty* source)
{
    // For "_MainTex" the companions are "_MainTex_ST" and "_MainTex_TexelSize".
    const std::string baseName = GetShaderPropertyName(name);
    struct VectorSlot
    {
        Vector4f* TextureProperty::*member;
        const char* suffix;
        const Vector4f* defaultValue;
    };
    const VectorSlot slots[2] = {{&TextureProperty::scaleOffset, "_ST", &kDefaultScaleOffset},
                                 {&TextureProperty::texelSize, "_TexelSize", &kDefaultTexelSize}};
    for (const VectorSlot& slot : slots)
    {
        // Slots that already point somewhere are kept, so repeated calls leave existing vectors in
        // place.
        if (property.*slot.member != nullptr)
            continue;
        const std::string vectorName = baseName + slot.suffix;
        int builtinIndex = 0;
        if (FindBuiltinVectorParam(vectorName.c_str(), &builtinIndex))
        {
            // A companion that is a built-in vector points into the device's table, or stays null
            // without a device; every write through it checks for null first.
            property.*slot.member = IsGfxDevice()
                ? reinterpret_cast<Vector4f*>(GetGfxDevice().GetBuiltinParamValues().vectors[builtinIndex])
                : nullptr;
            continue;
        }
        const int id = InternShaderPropertyName(vectorName.c_str());
        // emplace keeps the current value of an existing vector; only a new entry gets the
        // default. Pointers into the map stay valid as other entries are inserted.
        auto inserted = m_Vectors.emplace(id, *slot.defaultValue);
        property.*slot.member = &inserted.first->second;
    }
    // Source values are copied only where both properties have that slot.
    if (source)
    {
        if (property.scaleOffset && source->scaleOffset)
            *property.scaleOffset = *source->scaleOffset;
        if (property.texelSize && source->texelSize)
            *property.texelSize = *source->texelSize;
    }
}

TextureProperty& PropertyStore::GetOrCreateTextureProperty(int name)
{
    auto found = m_Textures.find(name);
    if (found != m_Textures.end())
        return found->second;
    return AddTextureProperty(name, new TexEnv());
}

TextureProperty& PropertyStore::AddTextureProperty(int name, TexEnv* texEnv)
{
    // A missing property is created; a different environment replaces and deletes the old one,
    // while passing the same pointer keeps it. The store takes ownership of texEnv.
    TextureProperty& property = m_Textures[name];
    if (property.texEnv != texEnv)
    {
        delete property.texEnv;
        property.texEnv = texEnv;
    }
    PrepareTextureVectors(name, property, nullptr);
    return property;
}

void PropertyStore::AssignTexture(int name, TextureProperty& property, const TexEnvTextureInfo* texture,
                                  bool withPlacement, const float* placement)
{
    TexEnv& env = *property.texEnv;
    if (!texture)
    {
        // With no texture the binding is cleared but its dimension kept, and both companions reset
        // to their defaults.
        env.SetTexture(0, env.GetDimension(), nullptr, nullptr);
        if (withPlacement)
        {
            env.SetOffset(placement[2], placement[3]);
            env.SetScale(placement[0], placement[1]);
            env.SetPivot(placement[4], placement[5]);
            env.SetRotation(placement[6]);
        }
        if (property.scaleOffset)
            *property.scaleOffset = kDefaultScaleOffset;
        if (property.texelSize)
            *property.texelSize = kDefaultTexelSize;
        return;
    }
    // Prepared again so that a slot left null earlier can get a vector now.
    PrepareTextureVectors(name, property, nullptr);
    env.SetTexture(texture->textureID, texture->dimension, texture, property.scaleOffset);
    if (withPlacement)
    {
        env.SetOffset(placement[2], placement[3]);
        env.SetScale(placement[0], placement[1]);
        env.SetPivot(placement[4], placement[5]);
        env.SetRotation(placement[6]);
    }
    // Scale times UV scale on each axis, then offset: scale (2, 1), UV scale (0.5, 1) and offset
    // (0.1, 0) give (1, 1, 0.1, 0).
    if (property.scaleOffset)
        *property.scaleOffset = Vector4f(env.GetScale()[0] * env.GetUVScale()[0], env.GetScale()[1] * env.GetUVScale()[1],
                                         env.GetOffset()[0], env.GetOffset()[1]);
    // Texel size first, then size in pixels: a 256 by 128 texture gives (texelSizeX, texelSizeY,
    // 256, 128).
    if (property.texelSize)
        *property.texelSize =
            Vector4f(texture->texelSizeX, texture->texelSizeY, float(texture->width), float(texture->height));
    // A mismatch is only logged; the texture stays assigned.
    if (env.GetDeclaredDimension() != kTexDimAny && env.GetDeclaredDimension() != texture->dimension)
        LogDimensionMismatch(texture->dimension, env.GetDeclaredDimension(), name);
}

void PropertyStore::SetTexture(int name, const TexEnvTextureInfo* texture)
{
    AssignTexture(name, GetOrCreateTextureProperty(name), texture, false, nullptr);
}

void PropertyStore::SetTextureWithPlacement(int name, const TexEnvTextureInfo* texture, float scaleX, float scaleY,
                                            float offsetX, float offsetY, float pivotX, float pivotY, float rotation)
{
    // Laid out as AssignTexture reads it: scale at 0 and 1, offset at 2 and 3, pivot at 4 and 5,
    // rotation at 6.
    const float placement[7] = {scaleX, scaleY, offsetX, offsetY, pivotX, pivotY, rotation};
    AssignTexture(name, GetOrCreateTextureProperty(name), texture, true, placement);
}

void PropertyStore::SetTextureScaleOffsetComponent(int name, int index, float value)
{
    if (index < 0 || index > 3)
        return;
    TextureProperty& property = GetOrCreateTextureProperty(name);
    property.texEnv->SetPlacementComponent(index, value);
    if (property.scaleOffset)
    {
        float component = value;
        // Only the scale components 0 and 1 take the UV scale: index 0 set to 2 with a UV scale of
        // 0.5 writes 1 into x.
        if (index < 2)
            component *= property.texEnv->GetUVScale()[index];
        (*property.scaleOffset)[index] = component;
    }
}

void PropertyStore::SetTextureRotation(int name, float degrees)
{
    // Rotation changes only the environment; the "_ST" vector is not touched.
    GetOrCreateTextureProperty(name).texEnv->SetRotation(degrees);
}

bool PropertyStore::HasProperty(int name) const
{
    return m_Floats.count(name) || m_Vectors.count(name) || m_Matrices.count(name) || m_Textures.count(name);
}

void PropertyStore::CopyFrom(const PropertyStore& source)
{
    // Returns early because Clear would otherwise delete the very environments about to be copied.
    if (&source == this)
        return;
    Clear();
    m_Floats = source.m_Floats;
    m_Vectors = source.m_Vectors;
    m_Matrices = source.m_Matrices;
    for (const auto& entry : source.m_Textures)
    {
        TextureProperty property;
        property.texEnv = new TexEnv(*entry.second.texEnv);
        // Companions are made in this store, then the source's values are copied into them.
        PrepareTextureVectors(entry.first, property, &entry.second);
        // The copied environment writes its own "_ST" vector, never the source's.
        if (entry.second.texEnv->GetScaleOffsetVector())
            property.texEnv->SetScaleOffsetVector(property.scaleOffset);
        m_Textures.emplace(entry.first, property);
    }
}

int PropertyStore::GetMemorySize() const
{
    // A size estimate: fixed bytes per entry of each kind plus 96; two floats and one texture give
    // 16 + 16 + 96 = 128.
    return int(8 * m_Floats.size() + 20 * m_Vectors.size() + 68 * m_Matrices.size() + 16 * m_Textures.size() + 96);
}

PropertyStore& GetGlobalProperties()
{
    // Created on first use; after ReleasePropertyGlobals the next call creates a new empty store.
    if (!gGlobalProperties)
        gGlobalProperties = new PropertyStore();
    return *gGlobalProperties;
}

TexEnv& GetDefaultTexEnv(int dimension)
{
    // Values outside 0 to 5, such as -1 or 6, use the kTexDimAny environment.
    if (dimension < 0 || dimension > 5)
        dimension = kTexDimAny;
    if (!gDefaultTexEnvs[dimension])
    {
        gDefaultTexEnvs[dimension] = new TexEnv();
        // A default environment has no texture bound and declares its own dimension.
        gDefaultTexEnvs[dimension]->SetTexture(0, dimension, nullptr, nullptr);
        gDefaultTexEnvs[dimension]->SetDeclaredDimension(dimension);
    }
    return *gDefaultTexEnvs[dimension];
}

void ReleasePropertyGlobals()
{
    delete gGlobalProperties;
    gGlobalProperties = nullptr;
    for (TexEnv*& env : gDefaultTexEnvs)
    {
        delete env;
        env = nullptr;
    }
    // The LOD limit goes back to unlimited along with the stores.
    gMaximumShaderLOD = INT_MAX;
}

int GetGlobalMaximumShaderLOD()
{
    return gMaximumShaderLOD;
}

void SetGlobalMaximumShaderLOD(int lod)
{
    gMaximumShaderLOD = lod;
}

float GetFloatPropertySlow(const PropertyStore* store, int name)
{
    // -1 names no property and reads 0.
    if (name == -1)
        return 0;
    if (ShaderPropertyID::IsBuiltin(name))
    {
        // A float read by a built-in vector's name takes its x component.
        int index = 0;
        if (BuiltinSlot(name, ShaderPropertyID::kBuiltinVector, BuiltinShaderParamValues::kVectorCount, index))
            return GetGfxDevice().GetBuiltinParamValues().vectors[index][0];
        return 0;
    }
    // The given store is checked first, so its values win over the global store.
    if (store)
        if (const float* value = store->FindFloat(name))
            return *value;
    if (const float* value = GetGlobalProperties().FindFloat(name))
        return *value;
    return 0;
}

// Vectors and matrices look up the same way: a built-in name reads the device's value of its kind,
// any other the store and then the global store; whatever is not found answers the fallback.
// The device is asked only for a built-in name (lookups work without one).
template <class T, class Builtins>
const T& GetValueProperty(const PropertyStore* store, int name, uint32_t kind, int count, Builtins builtins,
                          const T* (PropertyStore::*find)(int) const, const T& fallback)
{
    // The references returned point to static defaults, device values or store entries, never to
    // temporaries.
    if (name == -1)
        return fallback;
    if (ShaderPropertyID::IsBuiltin(name))
    {
        int index = 0;
        if (BuiltinSlot(name, kind, count, index))
            return *reinterpret_cast<const T*>(builtins()[index]);
        // A built-in name that fails its slot check answers the fallback without consulting any
        // store.
        return fallback;
    }
    if (store)
        if (const T* value = (store->*find)(name))
            return *value;
    if (const T* value = (GetGlobalProperties().*find)(name))
        return *value;
    return fallback;
}

const Vector4f& GetVectorPropertySlow(const PropertyStore* store, int name)
{
    // Static, so the returned reference stays valid after the call.
    static const Vector4f kZero;
    return GetValueProperty(
        store, name, ShaderPropertyID::kBuiltinVector, BuiltinShaderParamValues::kVectorCount,
        [] { return GetGfxDevice().GetBuiltinParamValues().vectors; }, &PropertyStore::FindVector, kZero);
}

const Matrix4x4f& GetMatrixProperty(const PropertyStore* store, int name)
{
    static const Matrix4x4f kIdentity;
    return GetValueProperty(
        store, name, ShaderPropertyID::kBuiltinMatrix, BuiltinShaderParamValues::kMatrixCount,
        [] { return GetGfxDevice().GetBuiltinParamValues().matrices; }, &PropertyStore::FindMatrix, kIdentity);
}

TexEnv& GetTexEnvPropertySlow(const PropertyStore* store, int name, int dimension)
{
    if (name != -1)
    {
        if (ShaderPropertyID::IsBuiltin(name))
        {
            int index = 0;
            // A built-in slot holding null falls through to the default environment.
            if (BuiltinSlot(name, ShaderPropertyID::kBuiltinTexEnv, BuiltinShaderParamValues::kTexEnvCount, index))
                if (TexEnv* env = GetGfxDevice().GetBuiltinParamValues().texEnvs[index])
                    return *env;
        }
        else
        {
            if (store)
                if (TexEnv* env = FindAcceptedTexEnv(*store, name, dimension))
                    return *env;
            if (TexEnv* env = FindAcceptedTexEnv(GetGlobalProperties(), name, dimension))
                return *env;
        }
    }
    // Every path that finds nothing ends here, with the default of the requested dimension.
    return GetDefaultTexEnv(dimension);
}

void GetTexDimAndTexGen(const PropertyStore* store, int name, int& outDimension, int& outTexGen)
{
    // Both stay -1 when the name is -1 or no environment is found.
    outDimension = -1;
    outTexGen = -1;
    if (name == -1)
        return;
    const TexEnv* env = nullptr;
    // Unlike GetTexEnvPropertySlow, nothing is checked for acceptance: an environment with no
    // texture still reports its dimension and texgen.
    if (ShaderPropertyID::IsBuiltin(name))
    {
        int index = 0;
        if (BuiltinSlot(name, ShaderPropertyID::kBuiltinTexEnv, BuiltinShaderParamValues::kTexEnvCount, index))
            env = GetGfxDevice().GetBuiltinParamValues().texEnvs[index];
    }
    else
    {
        if (store)
            env = store->FindTexEnv(name);
        if (!env)
            env = GetGlobalProperties().FindTexEnv(name);
    }
    if (env)
    {
        outDimension = env->GetDimension();
        outTexGen = env->GetTexGen();
    }
}
}

float ValueOrProperty::Resolve(const Shivra::PropertyStore* props) const
{
    // A property ID of -1 means the literal value is used.
    return propertyID == -1 ? value : Shivra::GetFloatProperty(props, propertyID);
}

Vector4f TexEnvColor::Resolve(const Shivra::PropertyStore* props) const
{
    // A color property, when named, replaces all four component values.
    if (colorPropertyID != -1)
        return Shivra::GetVectorProperty(props, colorPropertyID);
    return Vector4f(components[0].Resolve(props), components[1].Resolve(props), components[2].Resolve(props),
                    components[3].Resolve(props));
}

const Matrix4x4f& MatrixOrProperty::Resolve(const Shivra::PropertyStore* props) const
{
    return propertyID == -1 ? matrix : Shivra::GetMatrixProperty(props, propertyID);
}
