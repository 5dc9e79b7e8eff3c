#pragma once
// PNG and JPEG pictures into textures, and images out as PNG. Pictures land bottom row first: the
// file's first row becomes the texture's top row.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Texture2D;
class ImageReference;

// Decodes a JPEG or PNG held in memory into the texture, which takes the picture's size and an
// uncompressed format (RGB24 for JPEG, ARGB32 for PNG), then uploads it with mip maps rebuilt. Data
// that is neither gives the 8x8 error picture and still answers true. Compression on load is not
// offered by the devices of this player, so the request is ignored.
bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, bool compressRequest = false);
// The decoders alone: false when the data is not a picture of their kind (the texture may then
// have been re-initialised to the picture's size).
bool LoadJPEGIntoTexture(Texture2D& texture, const uint8_t* data, size_t size);
bool LoadPNGIntoTexture(Texture2D& texture, const uint8_t* data, size_t size);
// The PNG reader without a texture: RGBA, 8 bits a channel, the file's top row first. False (and
// everything emptied) when the data is not a PNG picture or is damaged.
bool DecodePNGToRGBA(const uint8_t* data, size_t size, int& outWidth, int& outHeight, std::vector<uint8_t>& outRGBA);

// 8-bit PNG: RGB for RGB24 and RGB 5:6:5 images, RGBA for everything else; floating-point images are
// refused. The file starts with the image's top row.
bool EncodeImageToPNG(const ImageReference& image, std::vector<uint8_t>& outBytes);
// Encodes and replaces the file atomically.
bool SaveImageToPNGFile(const ImageReference& image, const std::string& path);

// A baseline JPEG of 8-bit RGB rows (the tools' pictures and test data): fillRow writes row y, the
// picture's top row first. A quality below 0 keeps the library's default. False, with outBytes
// empty, for a size JPEG cannot hold or when the library fails.
bool EncodeRGBToJPEG(int width, int height, int quality, const std::function<void(int y, uint8_t* rgbRow)>& fillRow,
                     std::vector<uint8_t>& outBytes);

// The most memory libjpeg may take for one picture (progressive files hold all their coefficients).
constexpr long kJPEGDecoderMemoryLimit = 256L << 20;

// The built-in error picture: 8x8 RGB24, a red question mark on white.
extern const uint8_t kErrorPictureRGB24[192];
