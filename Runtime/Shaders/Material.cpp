/*
 * Keeps a material's shader reference, its saved property sheet and a runtime property store built
 * on demand. BuildProperties creates the store from the shader (or the default shader), overlays
 * the saved values, takes the render queue unless a custom one is set, and links the material into
 * its own shader's user list. ReleaseProperties drops the store and the link, and any accessor
 * that calls EnsureProperties rebuilds them. Setters write the store and update a saved entry only
 * when one exists. Per-renderer instances copy the sheet and the store, and property blocks write
 * overrides straight into the store.
 */
#include "Runtime/Shaders/Material.h"

#include <cstring>

#include "External/shivra/Library/intshader.h"
#include "External/shivra/Library/properties.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Shader.h"

namespace Quarn
{
namespace
{
// Created on first request and kept for the process; it uses the default shader because it is
// never given one.
Material* gFallbackMaterial = nullptr;

// The texture as its environments see it; false (no texture) for null.
bool DescribeTexture(Texture* texture, TexEnvTextureInfo& out)
{
    if (!texture)
        return false;
    out = DescribeTextureForTexEnv(*texture);
    return true;
}
}

IMPLEMENT_CLASS(Material)

Material::Material(BaseAllocator* allocator, ObjectCreationMode mode)
    : NamedObject(allocator, mode), m_ShaderUserLink(this)
{
}

Material::~Material()
{
    delete m_Properties;
    m_Properties = nullptr;
}

Shader* Material::GetShader() const
{
    Shader* shader = m_Shader;
    return shader ? shader : Shader::GetDefault();
}

// Rebuilding at once moves the material onto the new shader's properties and queue; the saved
// sheet is kept, so values whose names the new shader also has carry over.
void Material::SetShader(Shader* shader)
{
    m_Shader = shader;
    BuildProperties();
}

void Material::ReleaseProperties()
{
    delete m_Properties;
    m_Properties = nullptr;
    m_ShaderUserLink.RemoveFromList();
}

// Unlinking first keeps the push_back at the end from linking the node twice when the store is
// rebuilt.
void Material::BuildProperties()
{
    delete m_Properties;
    m_Properties = nullptr;
    m_ShaderUserLink.RemoveFromList();
    Shader* own = m_Shader;
    Shader* shader = own ? own : Shader::GetDefault();
    const Shivra::IntShader* runtime = shader->GetRuntimeShader() ? shader->GetRuntimeShader() : Shader::GetErrorShader();
    // SetCustomRenderQueue sets the sign bit, making a custom queue negative so it survives
    // rebuilds; a custom 3000 is stored as 0x80000BB8.
    if (m_RenderQueue >= 0)
        m_RenderQueue = runtime->GetQueue();
    m_Properties = shader->CreatePropertyStore();
    ApplySavedProperties();
    // Only a material with its own shader joins that shader's user list; one on the default shader
    // is not linked.
    if (own)
        own->GetUsers().push_back(m_ShaderUserLink);
}

const Shivra::PropertyStore& Material::GetProperties()
{
    EnsureProperties();
    return *m_Properties;
}

void Material::ApplySavedProperties()
{
    Shivra::PropertyStore& props = *m_Properties;
    // Only names the store already holds are filled; a saved entry the shader lacks stays in the
    // sheet unused.
    for (auto& entry : props.GetFloats())
    {
        auto saved = m_SavedProperties.floats.find(FastPropertyName::FromID(entry.first));
        if (saved != m_SavedProperties.floats.end())
            entry.second = saved->second;
    }
    // Vector and texture names are gathered first so the store's setters run after iteration over
    // its containers has ended.
    std::vector<int> vectorNames;
    for (const auto& entry : props.GetVectors())
        vectorNames.push_back(entry.first);
    for (int name : vectorNames)
    {
        auto saved = m_SavedProperties.colors.find(FastPropertyName::FromID(name));
        if (saved != m_SavedProperties.colors.end())
            props.SetVector(name, Vector4f(saved->second.r, saved->second.g, saved->second.b, saved->second.a));
    }
    std::vector<int> textureNames;
    for (const auto& entry : props.GetTextures())
        textureNames.push_back(entry.first);
    for (int name : textureNames)
    {
        auto saved = m_SavedProperties.texEnvs.find(FastPropertyName::FromID(name));
        if (saved == m_SavedProperties.texEnvs.end())
            continue;
        const QuarnTexEnv& env = saved->second;
        TexEnvTextureInfo info;
        const bool hasTexture = DescribeTexture(env.texture, info);
        // A saved environment with no texture still applies its placement with no texture bound;
        // pivot and rotation are not serialized, so after a load they hold their defaults.
        props.SetTextureWithPlacement(name, hasTexture ? &info : nullptr, env.scale.x, env.scale.y, env.offset.x,
                                      env.offset.y, env.pivot.x, env.pivot.y, env.rotation);
    }
}

void Material::AddShaderDefaults()
{
    Shader* shader = GetShader();
    const Shivra::IntShader* runtime = shader->GetRuntimeShader() ? shader->GetRuntimeShader() : Shader::GetErrorShader();
    const Shivra::PropertyStore& defaults = runtime->GetDefaultProperties();
    // emplace leaves existing entries alone, so saved values win over the shader's defaults.
    for (const auto& entry : defaults.GetFloats())
        m_SavedProperties.floats.emplace(FastPropertyName::FromID(entry.first), entry.second);
    for (const auto& entry : defaults.GetVectors())
    {
        // A vector that a texture uses as its scale-offset or texel size (matched by address) is
        // texture data, not a colour, and is skipped.
        bool textureVector = false;
        for (const auto& texture : defaults.GetTextures())
            textureVector = textureVector || texture.second.scaleOffset == &entry.second ||
                            texture.second.texelSize == &entry.second;
        if (!textureVector)
            m_SavedProperties.colors.emplace(
                FastPropertyName::FromID(entry.first),
                ColorRGBAf(entry.second.x, entry.second.y, entry.second.z, entry.second.w));
    }
    for (const auto& entry : defaults.GetTextures())
    {
        const FastPropertyName name = FastPropertyName::FromID(entry.first);
        if (m_SavedProperties.texEnvs.count(name))
            continue;
        const Matrix4x4f& m = entry.second.texEnv->GetMatrix().matrix;
        QuarnTexEnv env;
        // Elements 0 and 5 of the texture matrix give the x and y scale, and 12 and 13 the x and y
        // offset; the texture reference is left empty.
        env.scale = Vector2f(m[0], m[5]);
        env.offset = Vector2f(m[12], m[13]);
        m_SavedProperties.texEnvs.emplace(name, env);
    }
}

void Material::Reset()
{
    Super::Reset();
    ReleaseProperties();
    // Clearing first makes the sheet hold exactly the current shader's defaults before the store
    // is built.
    m_SavedProperties.texEnvs.clear();
    m_SavedProperties.floats.clear();
    m_SavedProperties.colors.clear();
    AddShaderDefaults();
    BuildProperties();
}

int Material::GetMemorySize() const
{
    return int(sizeof(*this)) + (m_Properties ? m_Properties->GetMemorySize() : 0);
}

const VertexChannelBindings* Material::SetPass(int passIndex)
{
    EnsureProperties();
    // Uses sub-shader 0 of the material's shader.
    return GetShader()->ApplyPass(0, passIndex, m_Properties);
}

const VertexChannelBindings* Material::SetPassWithShader(int passIndex, Shader* shader, int subShaderIndex)
{
    EnsureProperties();
    // A null shader yields no bindings, though the store is still built.
    return shader ? shader->ApplyPass(subShaderIndex, passIndex, m_Properties) : nullptr;
}

int Material::GetPassCount() const
{
    // Counts only the first sub-shader's passes and returns 0 without a runtime shader; unlike
    // BuildProperties there is no error-shader fallback.
    const Shivra::IntShader* runtime = GetShader()->GetRuntimeShader();
    if (!runtime || runtime->GetSubShaderCount() == 0)
        return 0;
    return runtime->GetSubShader(0).GetPassCount();
}

int Material::GetRenderQueue()
{
    EnsureProperties();
    // The mask drops the custom-queue bit: a stored 0x80000BB8 reads back as 3000.
    return m_RenderQueue & 0x7FFFFFFF;
}

void Material::SetFloat(int name, float value)
{
    EnsureProperties();
    // Without a saved entry for the name, the value lives only in the store and is lost when the
    // store is rebuilt.
    auto saved = m_SavedProperties.floats.find(FastPropertyName::FromID(name));
    if (saved != m_SavedProperties.floats.end())
        saved->second = value;
    m_Properties->SetFloat(name, value);
}

void Material::SetColor(int name, const ColorRGBAf& color)
{
    EnsureProperties();
    auto saved = m_SavedProperties.colors.find(FastPropertyName::FromID(name));
    if (saved != m_SavedProperties.colors.end())
        saved->second = color;
    m_Properties->SetVector(name, Vector4f(color.r, color.g, color.b, color.a));
}

void Material::SetColorComponent(int name, int index, float value)
{
    // Indices 0 to 3 pick r, g, b and a; any other index changes nothing, saved or live.
    if (index < 0 || index > 3)
        return;
    EnsureProperties();
    auto saved = m_SavedProperties.colors.find(FastPropertyName::FromID(name));
    if (saved != m_SavedProperties.colors.end())
        (&saved->second.r)[index] = value;
    m_Properties->SetVectorComponent(name, index, value);
}

void Material::SetTexture(int name, Texture* texture)
{
    EnsureProperties();
    auto saved = m_SavedProperties.texEnvs.find(FastPropertyName::FromID(name));
    if (saved != m_SavedProperties.texEnvs.end())
        saved->second.texture.SetInstanceID(texture ? texture->GetInstanceID() : 0);
    TexEnvTextureInfo info;
    m_Properties->SetTexture(name, DescribeTexture(texture, info) ? &info : nullptr);
}

void Material::SetTexture(int name, Texture* texture, TextureID deviceTexture)
{
    EnsureProperties();
    auto saved = m_SavedProperties.texEnvs.find(FastPropertyName::FromID(name));
    if (saved != m_SavedProperties.texEnvs.end())
        saved->second.texture.SetInstanceID(texture ? texture->GetInstanceID() : 0);
    TexEnvTextureInfo info;
    const bool described = DescribeTexture(texture, info);
    // Only the bound ID is replaced; with a null texture nothing is bound and deviceTexture is
    // ignored.
    if (described)
        info.textureID = deviceTexture;
    m_Properties->SetTexture(name, described ? &info : nullptr);
}

void Material::SetTextureScaleOffsetComponent(int name, int index, float value)
{
    if (index < 0 || index > 3)
        return;
    EnsureProperties();
    auto saved = m_SavedProperties.texEnvs.find(FastPropertyName::FromID(name));
    if (saved != m_SavedProperties.texEnvs.end())
    {
        // Indices 0 and 1 are scale x and y, and 2 and 3 are offset x and y; index 3 sets
        // offset.y.
        Vector2f& target = index < 2 ? saved->second.scale : saved->second.offset;
        (index % 2 == 0 ? target.x : target.y) = value;
    }
    m_Properties->SetTextureScaleOffsetComponent(name, index, value);
}

void Material::SetTextureRotation(int name, float degrees)
{
    EnsureProperties();
    auto saved = m_SavedProperties.texEnvs.find(FastPropertyName::FromID(name));
    if (saved != m_SavedProperties.texEnvs.end())
        saved->second.rotation = degrees;
    m_Properties->SetTextureRotation(name, degrees);
}

void Material::SetMatrix(int name, const Matrix4x4f& matrix)
{
    EnsureProperties();
    // The sheet has no matrices, so a matrix lives only in the current store.
    m_Properties->SetMatrix(name, matrix);
}

bool Material::HasProperty(int name)
{
    EnsureProperties();
    return m_Properties->HasProperty(name);
}

ColorRGBAf Material::GetColor(int name)
{
    EnsureProperties();
    const Vector4f* value = m_Properties->FindVector(name);
    // A missing name reads as all-zero colour.
    return value ? ColorRGBAf(value->x, value->y, value->z, value->w) : ColorRGBAf(0, 0, 0, 0);
}

Texture* Material::GetTexture(int name) const
{
    // Reads from the saved sheet, not the store, so a texture set on a name without a saved entry
    // reads back as null.
    auto saved = m_SavedProperties.texEnvs.find(FastPropertyName::FromID(name));
    return saved != m_SavedProperties.texEnvs.end() ? static_cast<Texture*>(saved->second.texture) : nullptr;
}

Material* NewMaterial(int mode)
{
    Material* material = CreateObject<Material>(&QuarnDefaultAllocator);
    // Reset builds a store from the default shader's defaults and AwakeAfterLoad releases it, so
    // the new material builds its store on first use.
    material->Reset();
    material->AwakeAfterLoad(mode);
    return material;
}

Material* Material::CreateMaterial(Shader* shader, int hideFlags)
{
    Material* material = NewMaterial(kInstantiateOrCreateFromCodeAwakeFromLoad);
    material->SetHideFlags(hideFlags);
    if (shader)
        material->SetName(shader->GetName());
    material->m_Shader = shader;
    // Reset ran while no shader was set, so the sheet already holds the default shader's values;
    // this adds the chosen shader's defaults without replacing them.
    material->AddShaderDefaults();
    material->BuildProperties();
    return material;
}

Material* Material::GetInstantiatedMaterial(Material* material, Object* renderer)
{
    if (!material)
    {
        // A null material is replaced by the built-in default diffuse material; if that is missing
        // too, there is nothing to instance.
        Object* builtin =
            GetBuiltinResourceManager().GetResource(CLASS_Material, "Default-Diffuse.mat");
        material = builtin ? static_cast<Material*>(builtin) : nullptr;
        if (!material)
            return nullptr;
    }
    const InstanceID owner = renderer ? renderer->GetInstanceID() : 0;
    // Owner 0 stands for no renderer, so a material is returned as is when it already belongs to
    // this renderer, or when both are unowned.
    if (material->m_Owner == owner)
        return material;
    Material* copy = NewMaterial(kInstantiateOrCreateFromCodeAwakeFromLoad);
    copy->SetName((std::string(material->GetName()) + " (Instance)").c_str());
    copy->m_Shader = material->m_Shader;
    copy->m_Owner = owner;
    // Makes sure the copy has no store or shader link before it takes the source's store.
    delete copy->m_Properties;
    copy->m_Properties = nullptr;
    copy->m_ShaderUserLink.RemoveFromList();
    // Without a source store, the copy builds its own on first use.
    if (material->m_Properties)
    {
        copy->m_Properties = new Shivra::PropertyStore();
        copy->m_Properties->CopyFrom(*material->m_Properties);
    }
    copy->m_RenderQueue = material->m_RenderQueue;
    copy->m_SavedProperties = material->m_SavedProperties;
    // Linked by hand because BuildProperties, which normally does the linking, is not run here.
    if (Shader* shader = copy->m_Shader)
        shader->GetUsers().push_back(copy->m_ShaderUserLink);
    return copy;
}

Material* GetFallbackMaterial()
{
    if (!gFallbackMaterial)
    {
        gFallbackMaterial = NewMaterial(kInstantiateOrCreateFromCodeAwakeFromLoad);
        gFallbackMaterial->SetHideFlags(kHideFlagsHiddenInternal);
    }
    return gFallbackMaterial;
}

void ApplyPropertyBlock(const MaterialPropertyBlock& block, Material& material)
{
    // Overrides go straight into the material's store; the saved sheet is untouched and a rebuild
    // drops them.
    Shivra::PropertyStore& props = const_cast<Shivra::PropertyStore&>(material.GetProperties());
    // The count comes from the renderer; records never reach past the record area.
    const int limit = block.usedBytes < int(MaterialPropertyBlock::kCapacity) ? block.usedBytes
                                                                             : int(MaterialPropertyBlock::kCapacity);
    int position = 0;
    while (position < limit)
    {
        if (position + 8 > limit)
            break;
        int32_t name = 0, kind = 0;
        std::memcpy(&name, block.records + position, 4);
        std::memcpy(&kind, block.records + position + 4, 4);
        // Each record is a 4-byte name, a 4-byte kind and its payload: one float for kind 0, four
        // for kind 1, sixteen for kind 2. With usedBytes 36, a float record ends at byte 12 and a
        // following vector record at byte 36.
        const int payloadFloats = kind == 0 ? 1 : kind == 1 ? 4 : kind == 2 ? 16 : -1;
        // An unknown kind or a payload reaching past the limit ends the parse; records before it
        // are already applied.
        if (payloadFloats < 0 || position + 8 + payloadFloats * 4 > limit)
            break;
        float payload[16];
        std::memcpy(payload, block.records + position + 8, payloadFloats * 4);
        if (kind == 0)
            props.SetFloat(name, payload[0]);
        else if (kind == 1)
            props.SetVector(name, Vector4f(payload[0], payload[1], payload[2], payload[3]));
        else
            props.SetMatrix(name, Matrix4x4f(payload));
        position += 8 + payloadFloats * 4;
    }
}

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Only the shader reference and the saved sheet are written; the runtime store and the render
    // queue are not.
    transfer.SetVersion(3);
    transfer.Transfer(m_Shader, "m_Shader", 2);
    transfer.Transfer(m_SavedProperties, "m_SavedProperties", 0);
}

IMPLEMENT_OBJECT_SERIALIZE(Material)
}
