/*
 * Implements the texture base class. Each texture takes a device texture ID at construction and
 * keeps its sampler settings, which ApplySamplerSettings pushes to the device. Linked users are
 * told whenever the mip bias or the UV scale changes. The anisotropic mode and the texture quality
 * are file-level globals shared by all textures. Changing the anisotropic mode reapplies the
 * sampler settings of every texture in memory, and changing the quality with reload set re-uploads
 * every texture through the derived ReloadToDevice.
 */
#include "Runtime/Graphics/Texture.h"

#include <vector>

#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(Texture)

static int gAnisotropicMode = 1;
// Both globals start at anisotropic mode 1 and quality 0; the setters return early when handed the
// current value, so repeating it touches no texture.
static int gTextureQuality = 0;

TextureID CreateTextureIDFromDevice()
{
    return IsGfxDevice() ? GetGfxDevice().CreateTextureID() : 0;
}

// Every texture starts with a fresh device ID (0 without a device), a UV scale and texel size of 1
// and lightmap format 0; the sampler settings take their own default construction.
Texture::Texture(BaseAllocator* allocator, ObjectCreationMode mode)
    : NamedObject(allocator, mode),
      m_TexID(CreateTextureIDFromDevice()),
      m_LightmapFormat(0),
      m_UVScaleX(1.0f),
      m_UVScaleY(1.0f),
      m_TexelSizeX(1.0f),
      m_TexelSizeY(1.0f)
{
}

Texture::~Texture()
{
    // Environments still showing the texture forget it; none keeps a link into freed memory.
    m_Users.clear();
}

void Texture::CheckConsistency()
{
    Super::CheckConsistency();
    m_TextureSettings.CheckConsistency();
}

void Texture::Reset()
{
    Super::Reset();
    m_LightmapFormat = 0;
}

// Pushes the settings for this texture's ID, dimension and mip state, then passes the mip bias to
// every user, since users learn of bias changes only through these notifications.
void Texture::ApplySamplerSettings()
{
    m_TextureSettings.Apply(GetTextureID(), GetDimension(), HasMipMap());
    NotifyMipBiasChanged();
}

// The filter, wrap and aniso setters reapply every sampler setting through the virtual
// ApplySamplerSettings, so a derived override with extra device IDs runs too.
void Texture::SetFilterMode(int mode)
{
    if (mode == m_TextureSettings.m_FilterMode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySamplerSettings();
}

void Texture::SetWrapMode(int mode)
{
    if (mode == m_TextureSettings.m_WrapMode)
        return;
    m_TextureSettings.m_WrapMode = mode;
    ApplySamplerSettings();
}

void Texture::SetAnisoLevel(int level)
{
    if (level == m_TextureSettings.m_Aniso)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySamplerSettings();
}

// A new bias is only passed to the users here; the device sampler picks it up on the next
// ApplySamplerSettings.
void Texture::SetMipMapBias(float bias)
{
    if (bias == m_TextureSettings.m_MipBias)
        return;
    m_TextureSettings.m_MipBias = bias;
    NotifyMipBiasChanged();
}

void Texture::NotifyMipBiasChanged()
{
    for (List<TextureUserNode>::iterator it = m_Users.begin(); it != m_Users.end(); ++it)
        (*it)->TextureMipBiasChanged(m_TextureSettings.m_MipBias);
}

void Texture::NotifyUVScaleChanged()
{
    for (List<TextureUserNode>::iterator it = m_Users.begin(); it != m_Users.end(); ++it)
        (*it)->TextureUVScaleChanged(m_UVScaleX, m_UVScaleY);
}

void Texture::SetAnisotropicMode(int mode)
{
    if (mode == gAnisotropicMode)
        return;
    gAnisotropicMode = mode;
    // Mode 0 pins both limits to 1 and mode 2 gives 9 to 16; any other value, including ones
    // outside 0 to 2, gives 1 to 16, and the mode is stored as given.
    if (mode == 0)
        SetGlobalAnisoLimits(1, 1);
    else if (mode == 2)
        SetGlobalAnisoLimits(9, 16);
    else
        SetGlobalAnisoLimits(1, 16);

    // Every texture object now in memory is reapplied, so the new limits reach samplers already on
    // the device.
    std::vector<Object*> textures;
    Object::CollectDerivedObjects(CLASS_Texture, &textures);
    for (Object* object : textures)
        static_cast<Texture*>(object)->ApplySamplerSettings();
}

int Texture::GetAnisotropicMode()
{
    return gAnisotropicMode;
}

// The live texture of an ID, else the one its file holds (null for neither).
static Texture* ResolveTexture(InstanceID id)
{
    Object* object = LookupObjectByInstanceID(id);
    // An ID with no live object is loaded from its file, so a reload can bring textures back into
    // memory.
    if (!object)
        object = LoadObjectFromPersistentStore(id);
    if (!object || !object->IsDerivedFrom(CLASS_Texture))
        return nullptr;
    return static_cast<Texture*>(object);
}

void Texture::SetTextureQuality(int level, bool reload)
{
    if (level == gTextureQuality)
        return;
    gTextureQuality = level;
    // With reload false only the global changes; textures use the new quality at their next
    // upload.
    if (!reload)
        return;
    std::vector<InstanceID> ids;
    Object::FindAllDerivedObjects(CLASS_Texture, &ids, false);
    for (InstanceID id : ids)
        if (Texture* texture = ResolveTexture(id))
            texture->ReloadToDevice();
}

int Texture::GetTextureQuality()
{
    return gTextureQuality;
}

void Texture::ReloadAll()
{
    std::vector<InstanceID> ids;
    Object::FindAllDerivedObjects(CLASS_Texture, &ids, true);
    // IDs whose object is neither live nor loadable, or is not a texture, are skipped.
    for (InstanceID id : ids)
        if (Texture* texture = ResolveTexture(id))
            texture->ReloadToDevice();
}

template<class TransferFunction>
void Texture::Transfer(TransferFunction& transfer)
{
    // The derived classes place the sampler settings themselves, after their own fields.
    Super::Transfer(transfer);
}
IMPLEMENT_OBJECT_SERIALIZE(Texture)
template void Texture::Transfer(TypeDescriptionTransfer&);
template void Texture::Transfer(BinaryWriteTransfer&);
template void Texture::Transfer(BinaryReadTransfer&);
template void Texture::Transfer(ReferenceRemapTransfer&);
