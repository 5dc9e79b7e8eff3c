#pragma once
// Texture2D sources: a PNG or JPEG under Content/ decoded into a texture's serialized fields.
//   {"class": "Texture2D", "generator": "texture2d",
//    "params": {"image": "Textures/table.png",    path below Content/
//               "format": 4, "mipmaps": true, "readable": false,
//               "filterMode": 1, "wrapMode": 0, "aniso": 1, "mipBias": 0}}
// Every key but "image" is optional (RGBA32 for PNG, RGB24 for JPEG; no mip maps; readable; the
// default sampler settings). A missing or undecodable file is an error naming the file.
#include <cstdint>
#include <map>
#include <string>

#include "Tools/BundleBuilder/BundleBuilder.h"

class Texture2D;

namespace BundleTools
{
// The generators the builder always knows.
std::map<std::string, ContentGenerator> BuiltinContentGenerators();
// The generator itself, with the folder image paths are relative to (tests use their own).
bool TextureFromImageFile(const std::string& contentFolder, const Json& params, Json& fields, std::string* error);
// The optional texture keys every picture generator takes (defaults as above; format 0: the
// picture's own).
struct TextureKeys
{
    int format = 0, filterMode = 1, wrapMode = 0, aniso = 1;
    bool mipmaps = false, readable = true;
    float mipBias = 0;
};
bool ReadTextureKeys(const Json& params, TextureKeys& keys, std::string* error);
// RGBA pixels (rows bottom first) converted to the keys' format (RGBA32 when 0).
bool TextureFromPixels(int width, int height, const uint8_t* rgbaBottomFirst, const TextureKeys& keys, Json& fields,
                       std::string* error);
// An uncompressed RGBA32 texture (rows bottom first, 4 bytes a pixel, no mip maps) as serialized fields.
bool TextureFromRGBA32(const std::string& name, int width, int height, const uint8_t* pixels, Json& fields,
                       std::string* error);
}
