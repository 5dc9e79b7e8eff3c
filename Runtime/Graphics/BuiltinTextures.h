#pragma once
// Small textures generated once at start-up: the built-in texture properties ("white", "black",
// "bump"...), the light attenuation ramp, the halo falloff and one default texture per dimension.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDevice.h"

class Texture2D;
class Cubemap;
class Texture3D;

typedef void (*TextureGenerator)(Texture2D* texture, uint8_t* pixel, int x, int y, int width, int height);
typedef void (*CubemapGenerator)(Cubemap* texture, uint8_t* pixel, const float direction[3]);
typedef void (*Texture3DGenerator)(Texture3D* texture, uint8_t* pixel, int x, int y, int z, int width, int height,
                                   int depth);

Texture2D* CreateGeneratedTexture(int width, int height, int format, TextureGenerator generator, bool mipMaps);
// As above, stepping through pixels by the bytes per pixel rounded down to an even count.
Texture2D* CreateGeneratedTexture16(int width, int height, int format, TextureGenerator generator, bool mipMaps);
Cubemap* CreateGeneratedCubemap(int size, int format, CubemapGenerator generator);
Texture3D* CreateGeneratedTexture3D(int width, int height, int depth, int format, Texture3DGenerator generator);

// Generates everything once; a second call creates nothing.
void InitializeBuiltinTextures();
// Shows the built-in property textures in the device's built-in texture environments (done by
// InitializeBuiltinTextures when a device exists).
void AttachBuiltinTexturesToDevice();
// Forgets the generated textures (their objects die with the object table); tests start again.
void ResetBuiltinTexturesForTests();

Texture2D* GetWhiteTexture();
Texture2D* GetAttenuationTexture();
Texture2D* GetHaloTexture();
TextureID GetDefaultTextureIDForDimension(int dimension);
TextureID GetBlackTextureID();

// The texture bound to built-in texture property `index` (0 "white" ... 10 "quarn_LightmapInd"),
// for the texture environments of the device's built-in properties.
enum { kBuiltinTextureCount = 11 };
Texture2D* GetBuiltinPropertyTexture(int index);
const char* GetBuiltinTexturePropertyName(int index);

// The light pipeline's falloff: 1 / (1 + 25 x), faded linearly to 0 between x = 0.64 and 1.
float LightAttenuation(float x);
