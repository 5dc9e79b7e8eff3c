#pragma once
// The abstract base of every texture asset: the device texture ID, the sampler settings and the
// texture environments currently showing the texture. Three global settings apply to all
// textures: the anisotropic mode (with its limits) and the texture quality every upload uses.
#include "Runtime/BaseClasses/IntrusiveList.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/TextureSettings.h"

class ImageReference;

// Whoever shows a texture (a texture environment) links a node of this kind into the texture's
// users list; the texture tells it when the mip bias or the UV scale changes.
class TextureUser
{
public:
    virtual void TextureMipBiasChanged(float mipBias) = 0;
    virtual void TextureUVScaleChanged(float uvScaleX, float uvScaleY) = 0;

protected:
    ~TextureUser() = default;
};
typedef ListNode<TextureUser> TextureUserNode;

class Texture : public NamedObject
{
    REGISTER_DERIVED_ABSTRACT_CLASS(Texture, NamedObject)
    DECLARE_OBJECT_SERIALIZE(Texture)
public:
    Texture(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Texture() override;

    void CheckConsistency() override;
    void Reset() override;
    bool IgnoreReferencesWhenCollecting() override { return true; }

    // --- Operations every texture answers.
    virtual int GetDimension() const = 0;
    virtual bool ExtractToImage(ImageReference* image, int imageIndex) const = 0;
    virtual TextureID GetUnscaledTextureID() const { return m_TexID; }
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    virtual int GetGLWidth() const { return GetDataWidth(); }
    virtual int GetGLHeight() const { return GetDataHeight(); }
    virtual bool HasMipMap() const = 0;
    virtual void ApplySamplerSettings();
    virtual void ReloadToDevice() = 0;

    TextureID GetTextureID() const { return m_TexID; }
    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    GLTextureSettings& GetSettings() { return m_TextureSettings; }

    int GetFilterMode() const { return m_TextureSettings.m_FilterMode; }
    int GetWrapMode() const { return m_TextureSettings.m_WrapMode; }
    int GetAnisoLevel() const { return m_TextureSettings.m_Aniso; }
    float GetMipMapBias() const { return m_TextureSettings.m_MipBias; }
    // Each setter touches the device only when the value changes.
    void SetFilterMode(int mode);
    void SetWrapMode(int mode);
    void SetAnisoLevel(int level);
    void SetMipMapBias(float bias);

    int GetLightmapFormat() const { return m_LightmapFormat; }
    void SetLightmapFormat(int format) { m_LightmapFormat = format; }

    float GetUVScaleX() const { return m_UVScaleX; }
    float GetUVScaleY() const { return m_UVScaleY; }
    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }
    void SetTexelSize(float x, float y) { m_TexelSizeX = x; m_TexelSizeY = y; }

    // --- Users (texture environments).
    void AddUser(TextureUserNode& node) { m_Users.push_back(node); }
    static void RemoveUser(TextureUserNode& node) { node.RemoveFromList(); }
    bool HasUsers() const { return !const_cast<List<TextureUserNode>&>(m_Users).empty(); }
    void NotifyMipBiasChanged();
    void NotifyUVScaleChanged();

    // --- Global settings.
    // 0: anisotropy off, 1: each texture's own level (up to 16), 2: at least 9 for filtered textures.
    static void SetAnisotropicMode(int mode);
    static int GetAnisotropicMode();
    static void SetTextureQuality(int level, bool reload);
    static int GetTextureQuality();
    // Uploads every texture again in ascending instance-ID order (device resources were lost).
    static void ReloadAll();

protected:
    GLTextureSettings m_TextureSettings;
    TextureID m_TexID;
    int m_LightmapFormat;
    float m_UVScaleX, m_UVScaleY;
    float m_TexelSizeX, m_TexelSizeY;

private:
    List<TextureUserNode> m_Users;
};

// A new texture ID from the global device, or 0 while no device exists (the content builder).
TextureID CreateTextureIDFromDevice();
