/*
 * Builds Texture2D field sets for bundles from pictures, raw pixels or generated data. Image files
 * and pixel buffers are first placed in a scratch texture. TextureFromDecoded then blits them into
 * the requested format, rebuilds mipmaps and writes the fields, using the settings read by
 * ReadTextureKeys. Generated textures instead go through WriteSingleImageFields with fixed
 * settings. Every scratch texture is held by a ScratchTexture, so each return path deletes it.
 */
#include "Tools/BundleBuilder/TextureSources.h"
#include "Tools/BundleBuilder/GeneratorCache.h"
#include "Tools/BundleBuilder/SourceParsing.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"

namespace BundleTools
{
namespace
{
// An absent key keeps the caller's default. Only JSON integers are accepted, so 1.0 is refused.
bool ReadInt(const Json& params, const char* key, int& value, std::string* error)
{
    if (!params.contains(key))
        return true;
    if (!params[key].is_number_integer())
        return Fail(error, std::string("\"") + key + "\" must be an integer");
    value = params[key].get<int>();
    return true;
}

// Deletes the scratch texture however the generator leaves.
struct ScratchTexture
{
    // Created when the member is initialised and deleted in the destructor, so early returns in
    // the generators below do not leave it behind.
    Texture2D* texture = CreateObject<Texture2D>();
    ~ScratchTexture() { DeleteObject(texture); }
};
} // namespace

// Every key is optional, and values start as whatever keys already holds. Any JSON number is
// accepted for mipBias and stored as a float.
bool ReadTextureKeys(const Json& params, TextureKeys& keys, std::string* error)
{
    if (!ReadInt(params, "format", keys.format, error) || !ReadInt(params, "filterMode", keys.filterMode, error) ||
        !ReadInt(params, "wrapMode", keys.wrapMode, error) || !ReadInt(params, "aniso", keys.aniso, error) ||
        !ReadOptionalFlag(params, "mipmaps", keys.mipmaps, error) || !ReadOptionalFlag(params, "readable", keys.readable, error))
        return false;
    if (params.contains("mipBias"))
    {
        if (!params["mipBias"].is_number())
            return Fail(error, "\"mipBias\" must be a number");
        keys.mipBias = params["mipBias"].get<float>();
    }
    return true;
}

static bool TextureFromDecoded(Texture2D& decoded, const TextureKeys& keys, Json& fields, std::string* error)
{
    const int format = keys.format;
    // Only formats with a plain pixel layout can be blitted into, and the float format is excluded
    // as well.
    if (!IsImageLayoutFormat(format) || format == kTexFormatARGBFloat)
        return Fail(error, "\"format\" " + std::to_string(format) + " cannot be made from a picture");
    ScratchTexture result;
    Texture2D& texture = *result.texture;
    // TextureFromImageFile tests for this message's opening words "the picture" to substitute its
    // own wording, so changing them changes that message.
    if (!texture.InitTexture(decoded.GetDataWidth(), decoded.GetDataHeight(), format,
                             keys.mipmaps ? Texture2D::kMipmapMask : 0, 1))
        return Fail(error, "the picture is too large for a texture");
    ImageView source, target;
    decoded.GetLevelView(source, 0, 0);
    texture.GetLevelView(target, 0, 0);
    // Level 0 is blitted from the decoded picture into the new format, then the other mip levels
    // are rebuilt from it.
    BlitImage(target, source, kImageBlitCopy);
    texture.RebuildMipMaps();

    fields["m_Width"] = texture.GetDataWidth();
    fields["m_Height"] = texture.GetDataHeight();
    fields["m_CompleteImageSize"] = texture.GetCompleteImageSize();
    fields["m_TextureFormat"] = format;
    fields["m_MipMap"] = keys.mipmaps;
    fields["m_IsReadable"] = keys.readable;
    fields["m_ImageCount"] = 1;
    fields["m_TextureDimension"] = int(kTexDim2D);
    fields["m_TextureSettings"] = {{"m_FilterMode", keys.filterMode}, {"m_Aniso", keys.aniso}, {"m_MipBias", keys.mipBias},
                                   {"m_WrapMode", keys.wrapMode}};
    // Exactly GetCompleteImageSize bytes of the raw data are written, as hex.
    fields["image data"] = HexBytes(texture.GetRawImageData(), size_t(texture.GetCompleteImageSize()));
    return true;
}

// rgbaBottomFirst must hold width * height * 4 bytes, e.g. 24 for a 2 by 3 texture. The size check
// runs before the copy, so zero or negative sizes never reach it.
bool TextureFromPixels(int width, int height, const uint8_t* rgbaBottomFirst, const TextureKeys& keys, Json& fields,
                       std::string* error)
{
    ScratchTexture decoded;
    if (width < 1 || height < 1 || !decoded.texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1))
        return Fail(error, "cannot make a " + std::to_string(width) + "x" + std::to_string(height) + " texture");
    std::copy(rgbaBottomFirst, rgbaBottomFirst + size_t(width) * size_t(height) * 4, decoded.texture->GetRawImageData());
    TextureKeys settled = keys;
    // Format 0 means unset and becomes RGBA32.
    if (settled.format == 0)
        settled.format = kTexFormatRGBA32;
    return TextureFromDecoded(*decoded.texture, settled, fields, error);
}

bool TextureFromImageFile(const std::string& contentFolder, const Json& params, Json& fields, std::string* error)
{
    static const std::set<std::string> keys = {"image", "format", "mipmaps", "readable",
                                               "filterMode", "wrapMode", "aniso", "mipBias"};
    if (!params.is_object())
        return Fail(error, "params must be an object");
    for (auto it = params.begin(); it != params.end(); ++it)
        if (!keys.count(it.key()))
            return Fail(error, "unknown key \"" + it.key() + "\"");
    if (!params.contains("image") || !params["image"].is_string())
        return Fail(error, "\"image\" must name a PNG or JPEG file below Content/");
    const std::string image = params["image"].get<std::string>();
    const std::filesystem::path relative(image);
    // Refuses absolute paths, an empty path and any ".." component. Only whole components are
    // tested, so unlike CheckBundleFileName, "a..b.png" passes here.
    if (relative.is_absolute() || image.empty())
        return Fail(error, "image \"" + image + "\" must be a path below Content/");
    for (const auto& part : relative)
        if (part == "..")
            return Fail(error, "image \"" + image + "\" must be a path below Content/");

    std::ifstream file(std::filesystem::path(contentFolder) / relative, std::ios::binary);
    if (!file)
        return Fail(error, "image \"" + image + "\" cannot be read");
    // The whole file is read into memory. The settings are read only afterwards, so a missing file
    // is reported before a bad setting.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    TextureKeys settings;
    if (!ReadTextureKeys(params, settings, error))
        return false;
    ScratchTexture scratch;
    Texture2D& decoded = *scratch.texture;
    // PNG is tried first. A false result moves on to JPEG, and a second false result is an error.
    const bool isPNG = LoadPNGIntoTexture(decoded, bytes.data(), bytes.size());
    if (!isPNG && !LoadJPEGIntoTexture(decoded, bytes.data(), bytes.size()))
        return Fail(error, "image \"" + image + "\" is neither a PNG nor a JPEG that can be decoded");
    if (settings.format == 0)
        settings.format = isPNG ? kTexFormatRGBA32 : kTexFormatRGB24;
    // The message goes to a local string so it can be reworded with the image's name, even when
    // the caller passed a null error.
    std::string why;
    if (!TextureFromDecoded(decoded, settings, fields, &why))
        return Fail(error, why.rfind("the picture", 0) == 0 ? "image \"" + image + "\" is too large for a texture" : why);
    return true;
}

// The fields of a generated texture: one image without mipmaps, bilinear, clamped, not readable by scripts.
void WriteSingleImageFields(Json& fields, const std::string& name, Texture2D& texture)
{
    fields["m_Name"] = name;
    fields["m_Width"] = texture.GetDataWidth();
    fields["m_Height"] = texture.GetDataHeight();
    fields["m_CompleteImageSize"] = texture.GetCompleteImageSize();
    fields["m_TextureFormat"] = int(texture.GetTextureFormat());
    fields["m_MipMap"] = false;
    fields["m_IsReadable"] = false;
    fields["m_ImageCount"] = 1;
    fields["m_TextureDimension"] = int(kTexDim2D);
    fields["m_TextureSettings"] = {{"m_FilterMode", 1}, {"m_Aniso", 1}, {"m_MipBias", 0.0f}, {"m_WrapMode", 1}};
    fields["image data"] = HexBytes(texture.GetRawImageData(), size_t(texture.GetCompleteImageSize()));
}

// Like TextureFromPixels, but it keeps RGBA32 with no conversion or mipmaps and takes its name and
// its fixed settings from WriteSingleImageFields.
bool TextureFromRGBA32(const std::string& name, int width, int height, const uint8_t* pixels, Json& fields,
                       std::string* error)
{
    ScratchTexture result;
    Texture2D& texture = *result.texture;
    if (width < 1 || height < 1 || !texture.InitTexture(width, height, kTexFormatRGBA32, 0, 1))
        return Fail(error, "cannot make a " + std::to_string(width) + "x" + std::to_string(height) + " texture");
    std::copy(pixels, pixels + size_t(width) * size_t(height) * 4, texture.GetRawImageData());
    WriteSingleImageFields(fields, name, texture);
    return true;
}

// The default spot-light cookie: white, fading smoothly from the centre to nothing at the edge
// circle, with a clear border so clamped lookups outside the cone stay dark.
bool SoftSpotCookie(const Json& params, Json& fields, std::string* error)
{
    int size = 64;
    // A size that is not an integer also ends here; ReadInt's message is replaced by this broader
    // one.
    if (!params.is_object() || !ReadInt(params, "size", size, error))
        return Fail(error, "params must be an object with an optional \"size\"");
    if (size < 4 || size > 1024)
        return Fail(error, "\"size\" must be from 4 to 1024");
    ScratchTexture result;
    Texture2D& texture = *result.texture;
    // Alpha8 uses one byte per pixel, hence the y * size + x indexing.
    if (!texture.InitTexture(size, size, kTexFormatAlpha8, 0, 1))
        return Fail(error, "cannot make the cookie texture");
    uint8_t* pixels = texture.GetRawImageData();
    const float half = size * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // Distances are scaled by half - 1, so radius 1 falls about a pixel inside the edge
            // and the outer ring clamps to 0. For size 64, pixel 0 gives dx = -1.016 and a value
            // of 0; the centre pixel (31, 31) gives about 255; pixel (47, 31) gives d of about
            // 0.5, and (1 - 0.25)^2 is about 0.562, which becomes 143.
            const float dx = (x + 0.5f - half) / (half - 1), dy = (y + 0.5f - half) / (half - 1);
            const float d = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
            // The squared falloff reaches zero with zero slope at d = 1, so there is no visible
            // ring at the edge.
            const float v = (1 - d * d) * (1 - d * d);
            pixels[y * size + x] = uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
        }
    WriteSingleImageFields(fields, "Soft.psd", texture);
    return true;
}

std::map<std::string, ContentGenerator> BuiltinContentGenerators()
{
    std::map<std::string, ContentGenerator> generators;
    generators["soft-spot-cookie"] = &SoftSpotCookie;
    // The content folder is fetched each time the generator runs, not when this table is built.
    generators["texture2d"] = [](const Json& params, Json& fields, std::string* error) {
        return TextureFromImageFile(GeneratorContentFolder(), params, fields, error);
    };
    return generators;
}
}
