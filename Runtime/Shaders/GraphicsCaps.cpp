#include "Runtime/Shaders/GraphicsCaps.h"

#include <cstring>

#include "Kits/Host/HostGL.h"
#include "Kits/Host/HostGLContext.h"

GraphicsCapabilities gGraphicsCaps;

GraphicsCapabilities::GraphicsCapabilities()
{
    // Formats up to DXT5 are assumed until a device says otherwise; render textures only in the
    // device's default format.
    for (int i = 0; i < kTextureFormatCount; ++i)
        supportsTextureFormat[i] = i <= 12;
    for (int i = 0; i < kRenderTextureFormatCount; ++i)
        supportsRenderTextureFormat[i] = i == 7;
}

namespace
{
bool gExtensionListRead = false;
std::string gExtensionList;
bool gExtensionListPresent = false;
}

bool ExtensionListHasWord(const char* extensionList, const char* name)
{
    if (!name || !*name || std::strchr(name, ' ') || !extensionList)
        return false;
    return HostGL::ExtensionListContains(extensionList, name);
}

bool IsGLExtensionSupported(const char* name)
{
    if (!gExtensionListRead)
    {
        HostGLContext* context = HostGLContext::Shared();
        const unsigned char* text = nullptr;
        if (context && context->GL().GetString)
            text = context->GL().GetString(HostGL::kExtensions);
        gExtensionListPresent = text != nullptr;
        gExtensionList = text ? reinterpret_cast<const char*>(text) : "";
        // Without a context there is nothing to keep: a later call with one reads the list.
        gExtensionListRead = context != nullptr;
    }
    return ExtensionListHasWord(gExtensionListPresent ? gExtensionList.c_str() : nullptr, name);
}

void ResetGLExtensionListCache()
{
    gExtensionListRead = false;
    gExtensionListPresent = false;
    gExtensionList.clear();
}
