/*
 * Binds managed Texture, Texture2D, RenderTexture and one GL member to native objects. Texture2D
 * pixel access goes through ReadableTexture, which raises for textures not marked readable.
 * GetPixels also checks read permission, and ReadPixels checks gScreenReadAllowed. The
 * Internal_Create calls construct the native object, attach the managed wrapper, then awaken it,
 * and ExportTextureBindings registers each binding under its managed class and member name.
 */
#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptingRuntime.h"
#include "Runtime/Mono/ScriptClassCache.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// Reading the screen is refused once a script used a downloaded texture whose source did not allow
// it; nothing here turns it off yet, so it stays on.
bool gScreenReadAllowed = true;

Texture2D& Texture2DSelf(MonoObject* self)
{
    return ScriptingSelf<Texture2D>(self);
}

RenderTexture& RenderTextureSelf(MonoObject* self)
{
    return ScriptingSelf<RenderTexture>(self);
}

// Scripts may touch the pixels of readable textures only.
Texture2D& ReadableTexture(MonoObject* self)
{
    Texture2D& texture = Texture2DSelf(self);
    if (!texture.IsReadable())
        RaiseQuarnException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can "
                            "make the texture readable in the Texture Import Settings.",
                            texture.GetName());
    return texture;
}

// These read through the base Texture type, so they serve any wrapper whose native object is a
// Texture, and they report its data size.
int Texture_GetWidth(MonoObject* texture) { return ScriptingSelf<Texture>(texture).GetDataWidth(); }
int Texture_GetHeight(MonoObject* texture) { return ScriptingSelf<Texture>(texture).GetDataHeight(); }

void Texture2D_Internal_Create(MonoObject* self, int width, int height, int format, mono_bool mipmap)
{
    Texture2D* texture = CreateObject<Texture2D>(&QuarnDefaultAllocator);
    // Reset precedes InitTexture. When InitTexture rejects the parameters, the object is deleted
    // before raising, since the raise does not return and nothing else holds the object.
    texture->Reset();
    if (!texture->InitTexture(width, height, format, mipmap ? Texture2D::kMipmapMask : 0, 1))
    {
        DeleteObject(texture);
        RaiseQuarnException("Failed to create texture because of invalid parameters.");
    }
    // The wrapper is attached before AwakeAfterLoad, so the texture already has its managed side
    // when it wakes.
    AttachManagedWrapper(self, texture);
    texture->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

mono_bool Texture2D_ResizeWH(MonoObject* self, int width, int height)
{
    Texture2D& texture = ReadableTexture(self);
    // Only the size changes: the current format and mipmap setting are passed back unchanged.
    return texture.Resize(width, height, texture.GetTextureFormat(), texture.HasMipMap());
}

mono_bool Texture2D_LoadImage(MonoObject* self, MonoArray* data)
{
    Texture2D& texture = Texture2DSelf(self);
    const int format = texture.GetTextureFormat();
    // Format values 10, 11 and 12 pass true as the loader's last argument; every other format
    // passes false.
    const bool compress = format == 10 || format == 11 || format == 12;
    return LoadImageIntoTexture(texture, GetScriptArrayStart<uint8_t>(data), GetScriptArrayLength(data), compress);
}

void Texture2D_SetPixels(MonoObject* self, int x, int y, int width, int height, MonoArray* colors, int mipLevel)
{
    Texture2D& texture = ReadableTexture(self);
    // The array's length and start pointer are passed as they are; nothing here compares them with
    // width times height.
    texture.SetPixels(x, y, width, height, int(GetScriptArrayLength(colors)), GetScriptArrayStart<ColorRGBAf>(colors),
                      mipLevel);
}

MonoArray* Texture2D_GetPixels(MonoObject* self, int x, int y, int width, int height, int mipLevel)
{
    Texture2D& texture = ReadableTexture(self);
    if (!texture.GetReadAllowed())
        RaiseSecurityException("No read access to the texture data: %s", texture.GetName());
    // The product is widened to 64 bits, so 70000 by 70000 gives 4900000000 instead of wrapping;
    // that exceeds INT32_MAX, and the call returns null.
    const int64_t count = int64_t(width) * int64_t(height);
    // A product past 32 bits cannot be a picture: nothing is allocated for it.
    if (width < 0 || height < 0 || count > INT32_MAX)
        return nullptr;
    // A block with more pixels than the whole texture cannot lie inside any of its levels: the
    // texture logs why (its checks fail before anything is written) and nothing is allocated.
    if (count > int64_t(texture.GetDataWidth()) * int64_t(texture.GetDataHeight()))
    {
        // For example, on a 64x64 texture a 128x64 request counts 8192 pixels against 4096 and
        // reaches this call with a null destination.
        texture.GetPixels(x, y, width, height, mipLevel, nullptr);
        return nullptr;
    }
    // The pixels are decoded straight into the managed array (the collector does not move it).
    MonoArray* colors = CreateScriptArray(static_cast<size_t>(count), GetMonoManager().GetCommonClasses().color);
    // A zero-area request, such as width 0, returns an empty array without calling GetPixels.
    if (count > 0)
        texture.GetPixels(x, y, width, height, mipLevel, GetScriptArrayStart<ColorRGBAf>(colors));
    return colors;
}

void Texture2D_Apply(MonoObject* self, mono_bool updateMipmaps, mono_bool makeNoLongerReadable)
{
    ReadableTexture(self).Apply(updateMipmaps != 0, makeNoLongerReadable != 0);
}

void Texture2D_ReadPixels(MonoObject* self, const Rectf* source, int destX, int destY, mono_bool recalculateMipMaps)
{
    Texture2D& texture = ReadableTexture(self);
    // This is checked after ReadableTexture, so an unreadable texture raises its own error first.
    if (!gScreenReadAllowed)
        RaiseSecurityException("Reading from the screen is not allowed when you have used a downloaded texture without "
                               "proper crossdomain.xml authorization");
    // The source rectangle's floats are truncated toward zero, so x 10.7 reads from column 10. The
    // flip flag comes from the current device.
    texture.ReadPixels(0, int(source->x), int(source->y), int(source->width), int(source->height), destX, destY,
                       GetGfxDevice().ReadPixelsNeedsFlip(), recalculateMipMaps != 0);
}

void RenderTexture_Internal_Create(MonoObject* self)
{
    RenderTexture* texture = CreateObject<RenderTexture>(&QuarnDefaultAllocator);
    texture->Reset();
    AttachManagedWrapper(self, texture);
    texture->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

int RenderTexture_GetWidth(MonoObject* texture) { return RenderTextureSelf(texture).GetWidth(); }
int RenderTexture_GetHeight(MonoObject* texture) { return RenderTextureSelf(texture).GetHeight(); }
void RenderTexture_SetWidth(MonoObject* texture, int width) { RenderTextureSelf(texture).SetWidth(width); }
void RenderTexture_SetHeight(MonoObject* texture, int height) { RenderTextureSelf(texture).SetHeight(height); }
// The bit count is mapped to a depth format before it is stored.
void RenderTexture_SetDepth(MonoObject* self, int bits) { RenderTextureSelf(self).SetDepthFormat(DepthBufferFormatFromBits(bits)); }
void RenderTexture_SetFormat(MonoObject* self, int format) { RenderTextureSelf(self).SetColorFormat(format); }
void RenderTexture_SetIsPowerOfTwo(MonoObject*, mono_bool) {}

void GL_SetRevertBackfacing(mono_bool revert)
{
    // Without a graphics device the request is dropped, not remembered.
    if (IsGfxDevice())
        GetGfxDevice().SetProjectionFlip(revert != 0);
}
} // namespace

void ExportTextureBindings(InternalCallList& list)
{
    list.Add("Texture", "Internal_GetWidth", &Texture_GetWidth);
    list.Add("Texture", "Internal_GetHeight", &Texture_GetHeight);
    list.Add("Texture2D", "Internal_Create", &Texture2D_Internal_Create);
    list.Add("Texture2D", "Internal_ResizeWH", &Texture2D_ResizeWH);
    list.Add("Texture2D", "LoadImage", &Texture2D_LoadImage);
    list.Add("Texture2D", "SetPixels", &Texture2D_SetPixels);
    list.Add("Texture2D", "GetPixels", &Texture2D_GetPixels);
    list.Add("Texture2D", "Apply", &Texture2D_Apply);
    list.Add("Texture2D", "INTERNAL_CALL_ReadPixels", &Texture2D_ReadPixels);
    list.Add("RenderTexture", "Internal_CreateRenderTexture", &RenderTexture_Internal_Create);
    list.Add("RenderTexture", "Internal_GetWidth", &RenderTexture_GetWidth);
    list.Add("RenderTexture", "Internal_GetHeight", &RenderTexture_GetHeight);
    list.Add("RenderTexture", "Internal_SetWidth", &RenderTexture_SetWidth);
    list.Add("RenderTexture", "Internal_SetHeight", &RenderTexture_SetHeight);
    list.Add("RenderTexture", "set_depth", &RenderTexture_SetDepth);
    list.Add("RenderTexture", "set_format", &RenderTexture_SetFormat);
    list.Add("RenderTexture", "set_isPowerOfTwo", &RenderTexture_SetIsPowerOfTwo);
    list.Add("GL", "SetRevertBackfacing", &GL_SetRevertBackfacing);
}
