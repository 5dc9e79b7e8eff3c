#pragma once
#include "Runtime/GfxDevice/GfxDeviceGLESBase.h"
// The ES 2.0 upload table and the choice of the format a texture is uploaded in.

struct TextureFormatGLES20
{
    int internalFormat;  // 0 or -1: no GL format
    unsigned format;
    unsigned type;
    int fallback;        // the format uploaded instead (0: RGBA 32)
};

const TextureFormatGLES20& GetTextureFormatGLES20(int format);


// The format a texture of this format is uploaded in; prints the family warning on decompression.
UploadFormatChoice ChooseUploadFormat(int format);
int CompressedLevelSizeGLES20(int format, int width, int height);
