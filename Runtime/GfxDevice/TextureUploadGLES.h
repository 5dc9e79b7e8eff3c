#pragma once
// How both OpenGL ES devices hand texture levels to GL: one table of GL formats per texture format
// (the enumerations are the same in ES 1.1 and 2.0), the choice of the format a texture is uploaded
// in, and the CPU work that turns a stored level into the pixels GL receives.
#include <cstdint>
#include <vector>

struct GLESTextureFormat
{
    unsigned internalFormat;  // 0: GL has no format for it
    unsigned format;
    unsigned type;
    int fallback;             // the format converted to when GL cannot take this one (0: RGBA 32)
};

// The table row of a texture format (an empty row for a format the table does not know).
const GLESTextureFormat& GetGLESTextureFormat(int format);

// The upload format of a texture format: the format itself where GL takes it and the context
// supports it, else the table's fallback, decoding compressed formats on the CPU (with the family's
// warning).
struct UploadFormatChoice
{
    int format = 0;
    bool compressed = false;  // uploaded with glCompressedTexImage2D
    bool decompress = false;  // decoded on the CPU first
};
UploadFormatChoice ChooseGLESUploadFormat(int format);

// Bytes of one compressed level as glCompressedTexImage2D counts them (PVRTC has a minimum size).
int GLESCompressedLevelSize(int format, int width, int height);

// The pixels GL receives for one level of `format` uploaded as `choice`: the stored level itself,
// 4:4:4:4 texels turned alpha-last, a conversion into the upload format, or a CPU decode. Work
// happens in `scratch`, which is fully written before it is returned, so GL never reads memory
// nothing wrote.
const uint8_t* PrepareGLESUploadLevel(const uint8_t* data, int width, int height, int format,
                                      const UploadFormatChoice& choice, std::vector<uint8_t>& scratch);
