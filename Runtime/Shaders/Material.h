#pragma once
// A material pairs a shader with values of that shader's properties. The saved properties are
// what the asset file holds (textures with placement, floats, colours, by property name); the
// runtime values are built lazily from the shader's defaults overlaid with the saved properties.
// Setters never add saved entries: a value the file lacks lives at run time only.
#include <map>

#include "External/shivra/Library/FastPropertyName.h"
#include "Runtime/BaseClasses/IntrusiveList.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializeUtility.h"

class Shader;
class VertexChannelBindings;
struct TexEnvTextureInfo;
namespace Shivra
{
class PropertyStore;
}

class Texture;

namespace Quarn
{
struct QuarnTexEnv
{
    DECLARE_SERIALIZE(QuarnTexEnv)
    Vector2f scale = Vector2f(1, 1);
    Vector2f offset = Vector2f(0, 0);
    Vector2f pivot = Vector2f(0, 0);  // run time only
    float rotation = 0;                // run time only
    PPtr<Texture> texture;
};

template<class TransferFunction>
void QuarnTexEnv::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "m_Texture", 0);
    transfer.Transfer(scale, "m_Scale", 0);
    transfer.Transfer(offset, "m_Offset", 0);
}

struct QuarnPropertySheet
{
    DECLARE_SERIALIZE(QuarnPropertySheet)
    std::map<FastPropertyName, QuarnTexEnv> texEnvs;
    std::map<FastPropertyName, float> floats;
    std::map<FastPropertyName, ColorRGBAf> colors;
};

template<class TransferFunction>
void QuarnPropertySheet::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(texEnvs, "m_TexEnvs", 0);
    transfer.Transfer(floats, "m_Floats", 0);
    transfer.Transfer(colors, "m_Colors", 0);
}

// A renderer's per-object overrides: records {name ID, kind, payload} in 192 bytes, then the
// count of bytes in use.
struct MaterialPropertyBlock
{
    enum
    {
        kCapacity = 192,
    };
    unsigned char records[kCapacity];
    int32_t usedBytes = 0;
};

class Material : public NamedObject
{
    REGISTER_DERIVED_CLASS(Material, NamedObject)
    DECLARE_OBJECT_SERIALIZE(Material)
public:
    Material(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Material() override;

    void AwakeAfterLoad(int awakeMode) override { ReleaseProperties(); }
    void Reset() override;
    int GetMemorySize() const override;

    Shader* GetShader() const;
    PPtr<Shader> GetShaderPPtr() const { return m_Shader; }
    void SetShader(Shader* shader);

    void BuildProperties();
    void ReleaseProperties();
    bool HasBuiltProperties() const { return m_Properties != nullptr; }
    const Shivra::PropertyStore& GetProperties();

    const VertexChannelBindings* SetPass(int passIndex);
    const VertexChannelBindings* SetPassWithShader(int passIndex, Shader* shader, int subShaderIndex);
    int GetPassCount() const;
    int GetRenderQueue();
    void SetCustomRenderQueue(int queue) { m_RenderQueue = queue | int(0x80000000u); }

    void SetFloat(int name, float value);
    void SetColor(int name, const ColorRGBAf& color);
    void SetColorComponent(int name, int index, float value);
    void SetTexture(int name, Texture* texture);
    // Binds the given device texture of the texture (e.g. its padded, unscaled copy) instead of its
    // main one; everything else the environment learns still comes from the texture.
    void SetTexture(int name, Texture* texture, TextureID deviceTexture);
    void SetTextureScaleOffsetComponent(int name, int index, float value);
    void SetTextureRotation(int name, float degrees);
    void SetMatrix(int name, const Matrix4x4f& matrix);

    bool HasProperty(int name);
    ColorRGBAf GetColor(int name);
    Texture* GetTexture(int name) const;

    QuarnPropertySheet& GetSavedProperties() { return m_SavedProperties; }
    void AddShaderDefaults();
    InstanceID GetOwner() const { return m_Owner; }

    static Material* CreateMaterial(Shader* shader, int hideFlags);
    static Material* GetInstantiatedMaterial(Material* material, Object* renderer);


private:
    void ApplySavedProperties();
    void EnsureProperties()
    {
        if (!m_Properties)
            BuildProperties();
    }

    PPtr<Shader> m_Shader;
    Shivra::PropertyStore* m_Properties = nullptr;
    int m_RenderQueue = 2000;
    InstanceID m_Owner = 0;
    QuarnPropertySheet m_SavedProperties;
    ListNode<Material> m_ShaderUserLink;

    friend Material* NewMaterial(int mode);
};

Material* NewMaterial(int mode);
Material* GetFallbackMaterial();
void ApplyPropertyBlock(const MaterialPropertyBlock& block, Material& material);
}
