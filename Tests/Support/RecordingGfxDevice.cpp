/*
 * Records texture uploads and fakes read-backs for the recording device. Each upload call appends
 * an Upload entry to uploads, and 2D and cube uploads also mark the texture live for IsTexture.
 * Each read-back logs its rectangle in readbacks and fills the output with readbackColor, either
 * straight into a buffer or through a temporary RGBA32 image blitted into the destination.
 */
#include "Tests/Support/RecordingGfxDevice.h"

#include "Runtime/Graphics/Image.h"

namespace TestSupport
{
void RecordingGfxDevice::UploadTexture2D(TextureID t, TextureDimension dim, const uint8_t* data, int w, int h,
                                         TextureFormat f, int mips, uint32_t flags, int skip)
{
    Upload u{t, dim, w, h, 1, f, mips, flags, skip, 0, {}, data};
    // The copy is one level at w by h in format f, sized by CalculateImageSize; with null data,
    // bytes stays empty and data is recorded as null.
    if (data)
        u.bytes.assign(data, data + CalculateImageSize(w, h, f));
    // The texture is live before onUpload runs, but its entry is appended only afterward, so a
    // callback sees IsTexture true while uploads does not yet hold this call.
    liveTextures.insert(t);
    if (onUpload)
        onUpload();
    uploads.push_back(std::move(u));
}

void RecordingGfxDevice::UploadTextureCube(TextureID t, const uint8_t* data, int faceSize, int size,
                                           TextureFormat f, int mips)
{
    Upload u{t, kTexDimCUBE, size, size, 6, f, mips, 0, 0, faceSize, {}, data};
    // Only faceSize bytes are copied, which is the first face; a zero or negative faceSize copies
    // nothing.
    if (data && faceSize > 0)
        u.bytes.assign(data, data + faceSize);
    liveTextures.insert(t);
    uploads.push_back(std::move(u));
}

void RecordingGfxDevice::UploadTexture3D(TextureID t, const uint8_t* data, int w, int h, int d, TextureFormat f,
                                         int mips, uint32_t flags)
{
    // 3D uploads copy no bytes and do not add the texture to liveTextures.
    uploads.push_back(Upload{t, kTexDim3D, w, h, d, f, mips, flags, 0, 0, {}, data});
}

bool RecordingGfxDevice::ReadbackPixels(int x, int y, int w, int h, uint8_t* out)
{
    readbacks.push_back({x, y, w, h, 0, 0});
    // The rectangle is logged even when the call then fails; destX and destY are always 0 here.
    if (!out || w <= 0 || h <= 0)
        return false;
    // Four bytes are written per pixel, so out must hold at least w*h*4 bytes.
    for (int i = 0; i < w * h; ++i)
        std::memcpy(out + i * 4, readbackColor, 4);
    return true;
}

bool RecordingGfxDevice::ReadbackImage(ImageReference& image, int x, int y, int w, int h, int dx, int dy)
{
    readbacks.push_back({x, y, w, h, dx, dy});
    Image pixels(w, h, kTexFormatRGBA32);
    // An empty image here means nothing is blitted and false is returned, though the rectangle was
    // already logged.
    if (pixels.IsEmpty())
        return false;
    for (int i = 0; i < w * h; ++i)
        std::memcpy(pixels.GetImageData() + i * 4, readbackColor, 4);
    BlitImage(SubRect(image, dx, dy, w, h), pixels, kImageBlitCopy);
    return true;
}
} // namespace TestSupport
