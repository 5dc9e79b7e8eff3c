/*
 * Creates the engine's small built-in textures by filling pixels through generator callbacks, and
 * keeps them in file-level handles for the getters below. Generate, CreateGeneratedCubemap and
 * CreateGeneratedTexture3D each create a hidden texture, call the generator once per pixel with
 * that pixel's byte address, then apply the result. InitializeBuiltinTextures drives them once and
 * files the textures under property indices and dimension slots. Property index i pairs
 * gPropertyTextures[i] with kPropertyNames[i], so the enum, the name table and the header's count
 * must stay in the same order. When a device exists, the property textures are then handed to its
 * built-in texture environments.
 */
#include "Runtime/Graphics/BuiltinTextures.h"

#include <cstring>

#include "External/shivra/Library/texenv.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Texture3D.h"

namespace
{
// Set before any texture is made, so a nested or repeated call returns at once; only
// ResetBuiltinTexturesForTests clears it.
bool gInitialized = false;
PPtr<Texture2D> gWhiteTexture, gAttenuationTexture, gHaloTexture;
PPtr<Texture2D> gPropertyTextures[kBuiltinTextureCount];
// Each dimension's default ID sits at slot dimension - 1 and is read through
// GetDefaultTextureIDForDimension; a slot the device cannot use keeps 0.
TextureID gDefaultTextureIDs[6] = {0, 0, 0, 0, 0, 0};  // dimensions 2..5 at index dimension - 1; black at 5

// Same order as the enum below; these are the strings GetBuiltinTexturePropertyName returns.
const char* const kPropertyNames[kBuiltinTextureCount] = {
    "white", "black", "red", "gray", "grey", "grayscaleRamp", "greyscaleRamp",
    "bump", "lightmap", "quarn_Lightmap", "quarn_LightmapInd",
};
enum
{
    kWhite = 0, kBlack, kRed, kGray, kGrey, kGrayRamp, kGreyRamp, kBump, kLightmap, kQuarnLightmap, kQuarnLightmapInd,
};

// Writes one RGBA8 colour fixed at compile time, so each solid colour is its own generator
// function.
template<int R, int G, int B, int A>
void Solid(Texture2D*, uint8_t* pixel, int, int, int, int)
{
    pixel[0] = R, pixel[1] = G, pixel[2] = B, pixel[3] = A;
}

// Writes the column index into all four bytes: in the 256-wide ramp the pixel at x = 200 becomes
// 200, 200, 200, 200.
void Ramp(Texture2D*, uint8_t* pixel, int x, int, int, int)
{
    std::memset(pixel, x, 4);
}

// Writes one byte: 1 minus the squared distance from the centre, with each axis scaled by its
// half-size. For 64 x 64, hx = hy = 32: the centre gives 255; (48, 32) gives u = 0.5, d = 0.25 and
// (1 - 0.25) * 255 + 0.5 = 191; edge midpoints and corners give d >= 1, so 0.
void Halo(Texture2D*, uint8_t* pixel, int x, int y, int width, int height)
{
    const int hx = width / 2, hy = height / 2;
    const float u = float(x - hx) / float(hx), v = float(y - hy) / float(hy);
    const float d = u * u + v * v;
    pixel[0] = d > 1.0f ? 0 : uint8_t((1.0f - d) * 255.0f + 0.5f);
}

// Samples LightAttenuation at x / 1024, so the 1024-wide ramp covers 0 up to 1023/1024 and never
// reaches x = 1. At x = 512 the falloff is 1 / (1 + 12.5) = 0.074, stored as 19.
void Attenuation8(Texture2D*, uint8_t* pixel, int x, int, int, int)
{
    pixel[0] = uint8_t(LightAttenuation(float(x) / 1024.0f) * 255.0f + 0.5f);
}

void GreyDefault(Texture2D*, uint8_t* pixel, int, int, int, int)
{
    std::memset(pixel, 128, 4);
}

void GreyCube(Cubemap*, uint8_t* pixel, const float*)
{
    std::memset(pixel, 128, 4);
}

void Grey3D(Texture3D*, uint8_t* pixel, int, int, int, int, int, int)
{
    std::memset(pixel, 128, 4);
}

// Visits pixels row by row, stepping step bytes each time, so rows are taken as packed with no
// padding. The loop bounds come from the texture's data size, while the generator gets the
// requested width and height. A null image pointer skips filling, but the texture is still applied
// and returned. With mipMaps the chain is rebuilt from level 0 after filling; otherwise the
// existing levels are kept.
Texture2D* Generate(int width, int height, int format, TextureGenerator generator, bool mipMaps, int step)
{
    Texture2D* texture = NewTexture2D(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetHideFlags(kHideFlagsHiddenInternal);
    texture->InitTexture(width, height, format, mipMaps ? Texture2D::kMipmapMask : 0, 1);
    texture->GetSettings().m_Aniso = 0;
    uint8_t* pixel = texture->GetRawImageData();
    if (pixel)
        for (int y = 0; y < texture->GetDataHeight(); ++y)
            for (int x = 0; x < texture->GetDataWidth(); ++x, pixel += step)
                generator(texture, pixel, x, y, width, height);
    if (mipMaps)
        texture->ApplyRebuildingMipMaps();
    else
        texture->ApplyKeepingMipMaps();
    return texture;
}

// Creates the object through the class registry and runs Reset and AwakeAfterLoad before hiding
// it; the cube and 3D generators use this path instead of NewTexture2D.
template<class T>
T* NewHidden()
{
    T* texture = CreateObject<T>(&QuarnDefaultAllocator);
    texture->Reset();
    texture->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetHideFlags(kHideFlagsHiddenInternal);
    return texture;
}

// The wrap mode only takes effect once ApplySamplerSettings pushes it to the sampler.
void ClampAndApply(Texture2D* texture)
{
    texture->GetSettings().m_WrapMode = kTexWrapClamp;
    texture->ApplySamplerSettings();
}
} // namespace

// Example: x = 0.82 gives a falloff of 1 / 21.5 = 0.0465, faded by 1 - 0.18 / 0.36 = 0.5 to
// 0.0233; x = 0.64 keeps 1 / 17 = 0.0588.
float LightAttenuation(float x)
{
    const float falloff = 1.0f / (1.0f + 25.0f * x);
    const float fadeStart = 0.64f;
    if (x <= fadeStart)
        return falloff;
    if (x >= 1.0f)
        return 0.0f;
    return falloff * (1.0f - (x - fadeStart) / (1.0f - fadeStart));
}

Texture2D* CreateGeneratedTexture(int width, int height, int format, TextureGenerator generator, bool mipMaps)
{
    return Generate(width, height, format, generator, mipMaps, BytesPerPixelOfFormat(format));
}

Texture2D* CreateGeneratedTexture16(int width, int height, int format, TextureGenerator generator, bool mipMaps)
{
    // The step is the pixel size with its low bit cleared: a three-byte format steps 2 bytes, a
    // four-byte one 4.
    return Generate(width, height, format, generator, mipMaps, BytesPerPixelOfFormat(format) & ~1);
}

Cubemap* CreateGeneratedCubemap(int size, int format, CubemapGenerator generator)
{
    // If InitTexture fails, the empty cubemap is still returned, unfilled and unapplied, so
    // callers get an object either way.
    Cubemap* cubemap = NewHidden<Cubemap>();
    if (!cubemap->InitTexture(size, size, format, 0))
        return cubemap;
    const int bpp = BytesPerPixelOfFormat(format);
    for (int face = 0; face < 6; ++face)
    {
        uint8_t* pixel = cubemap->GetRawImageData(face);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x, pixel += bpp)
            {
                // s and t map pixel columns and rows to [-1, 1); each face row below turns them
                // into an unnormalised direction with one axis at plus or minus 1, in the header's
                // face order. A 1 x 1 cubemap has s = t = -1, so face 0 gets (1, 1, 1).
                const float s = 2.0f * x / size - 1.0f, t = 2.0f * y / size - 1.0f;
                const float directions[6][3] = {{1, -t, -s}, {-1, -t, s}, {s, 1, t},
                                                {s, -1, -t}, {s, -t, 1}, {-s, -t, -1}};
                generator(cubemap, pixel, directions[face]);
            }
    }
    cubemap->ApplyKeepingMipMaps();
    ClampAndApply(cubemap);
    return cubemap;
}

Texture3D* CreateGeneratedTexture3D(int width, int height, int depth, int format, Texture3DGenerator generator)
{
    Texture3D* texture = NewHidden<Texture3D>();
    if (!texture->InitTexture(width, height, format, 0, depth))
        return texture;
    const int bpp = BytesPerPixelOfFormat(format);
    for (int z = 0; z < depth; ++z)
    {
        // Each depth slice has its own image pointer; within a slice the pixels are packed rows.
        uint8_t* pixel = texture->GetRawImageData(z);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x, pixel += bpp)
                generator(texture, pixel, x, y, z, width, height, depth);
    }
    texture->ApplyKeepingMipMaps();
    return texture;
}

void InitializeBuiltinTextures()
{
    if (gInitialized)
        return;
    gInitialized = true;

    Texture2D* bump = CreateGeneratedTexture(4, 4, kTexFormatRGBA32, Solid<127, 127, 255, 127>, false);
    gPropertyTextures[kBump] = bump;

    Texture2D* white = CreateGeneratedTexture(4, 4, kTexFormatRGBA32, Solid<255, 255, 255, 255>, false);
    gWhiteTexture = white;
    gPropertyTextures[kWhite] = white;

    Texture2D* black = CreateGeneratedTexture(4, 4, kTexFormatRGBA32, Solid<0, 0, 0, 0>, false);
    // One black texture serves the black property and all three lightmap properties; its ID also
    // fills slot 5, which both GetBlackTextureID and dimension 6 return.
    for (int index : {int(kBlack), int(kLightmap), int(kQuarnLightmap), int(kQuarnLightmapInd)})
        gPropertyTextures[index] = black;
    gDefaultTextureIDs[5] = black->GetTextureID();

    // Red is the only built-in texture created with mip maps.
    gPropertyTextures[kRed] = CreateGeneratedTexture(4, 4, kTexFormatRGBA32, Solid<255, 0, 0, 0>, true);

    Texture2D* grey = CreateGeneratedTexture(4, 4, kTexFormatRGBA32, Solid<127, 127, 127, 127>, false);
    gPropertyTextures[kGray] = gPropertyTextures[kGrey] = grey;

    Texture2D* ramp = CreateGeneratedTexture(256, 2, kTexFormatRGBA32, Ramp, false);
    // Ramp, halo and attenuation are clamped so that lookups at their ends do not wrap to the
    // opposite edge.
    ClampAndApply(ramp);
    gPropertyTextures[kGrayRamp] = gPropertyTextures[kGreyRamp] = ramp;

    Texture2D* halo = CreateGeneratedTexture(64, 64, kTexFormatAlpha8, Halo, false);
    ClampAndApply(halo);
    gHaloTexture = halo;

    // Neither device takes 16-bit single-channel textures: the ramp is Alpha8.
    Texture2D* attenuation = CreateGeneratedTexture(1024, 1, kTexFormatAlpha8, Attenuation8, false);
    ClampAndApply(attenuation);
    gAttenuationTexture = attenuation;

    // default2D fills both the 2D slot and the kTexDimAny slot. The 3D and cube slots are filled
    // only when a device exists and supports them; otherwise they stay 0.
    Texture2D* default2D = CreateGeneratedTexture(16, 16, kTexFormatRGBA32, GreyDefault, false);
    gDefaultTextureIDs[kTexDim2D - 1] = default2D->GetTextureID();
    const bool device = IsGfxDevice();
    if (device && GetGfxDevice().Has3DTextureSupport())
        gDefaultTextureIDs[kTexDim3D - 1] = CreateGeneratedTexture3D(1, 1, 1, kTexFormatRGBA32, Grey3D)->GetTextureID();
    if (device && GetGfxDevice().HasCubemapSupport())
        gDefaultTextureIDs[kTexDimCUBE - 1] = CreateGeneratedCubemap(1, kTexFormatRGBA32, GreyCube)->GetTextureID();
    gDefaultTextureIDs[kTexDimAny - 1] = default2D->GetTextureID();
    // Without a device the property textures are not attached here, so
    // AttachBuiltinTexturesToDevice must be called once a device exists.
    if (device)
        AttachBuiltinTexturesToDevice();
}

void AttachBuiltinTexturesToDevice()
{
    // The device's built-in texture environments show the built-in property textures.
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    // Runs over the smaller of the two counts and skips any null environment or texture, so a
    // missing entry leaves its environment unchanged.
    for (int i = 0; i < kBuiltinTextureCount && i < BuiltinShaderParamValues::kTexEnvCount; ++i)
    {
        TexEnv* env = values.texEnvs[i];
        Texture2D* texture = GetBuiltinPropertyTexture(i);
        if (!env || !texture)
            continue;
        TexEnvTextureInfo info = DescribeTextureForTexEnv(*texture);
        env->SetTexture(texture->GetTextureID(), kTexDim2D, &info, nullptr);
    }
}

// Clears only the handles and the flag; the next InitializeBuiltinTextures creates a fresh set.
void ResetBuiltinTexturesForTests()
{
    gInitialized = false;
    gWhiteTexture = gAttenuationTexture = gHaloTexture = PPtr<Texture2D>();
    for (PPtr<Texture2D>& p : gPropertyTextures)
        p = PPtr<Texture2D>();
    for (TextureID& id : gDefaultTextureIDs)
        id = 0;
}

Texture2D* GetWhiteTexture()
{
    return gWhiteTexture;
}

Texture2D* GetAttenuationTexture()
{
    return gAttenuationTexture;
}

Texture2D* GetHaloTexture()
{
    return gHaloTexture;
}

TextureID GetDefaultTextureIDForDimension(int dimension)
{
    // Dimensions outside 1..6 give 0 instead of indexing the table.
    return dimension >= 1 && dimension <= 6 ? gDefaultTextureIDs[dimension - 1] : 0;
}

TextureID GetBlackTextureID()
{
    return gDefaultTextureIDs[5];
}

Texture2D* GetBuiltinPropertyTexture(int index)
{
    // An out-of-range index gives null; an in-range one resolves the handle to its object.
    return index >= 0 && index < kBuiltinTextureCount ? static_cast<Texture2D*>(gPropertyTextures[index]) : nullptr;
}

const char* GetBuiltinTexturePropertyName(int index)
{
    // An out-of-range index gives an empty string.
    return index >= 0 && index < kBuiltinTextureCount ? kPropertyNames[index] : "";
}
