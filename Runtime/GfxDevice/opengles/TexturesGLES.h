#pragma once
// How the OpenGL ES 1.1 device uploads each texture format: GL's internal format, format and type,
// and what to convert or decode a format into when GL cannot take it as it is.
#include "Kits/Host/HostGLES1.h"
#include "Runtime/GfxDevice/GfxDeviceGLESBase.h"


// The upload format of a texture format on this context; prints the family's warning when a
// compressed format must be decoded.
UploadFormatChoice ChooseUploadFormatGLES1(int format);
// GL's internal format, format and type of an upload format; false when GL has none for it.
bool GetGLTextureFormatGLES1(int format, HostGL::Enum& internalFormat, HostGL::Enum& glFormat, HostGL::Enum& type);
