/*
 * Implements the two-dimensional texture. It owns its pixel memory, which holds one or more
 * images, each a single level or a full mip chain, and checks that memory when reading it from a
 * file. Power-of-two textures go to the device as they are under one ID; other sizes go up twice,
 * a scaled copy under the main ID and an edge-padded copy under the unscaled ID. After loading,
 * AwakeAfterLoad either uploads at once or hands the upload to the device for later. From a loader
 * thread, AwakeAfterLoadThreaded instead queues the texture for UploadQueuedTextures under a
 * shared mutex.
 */
#include "Runtime/Graphics/Texture2D.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/mman.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Utility.h"
#include "Runtime/Utilities/Word.h"

IMPLEMENT_CLASS(Texture2D)

// Queued data above this is uploaded with the queue locked, so the loader waits for the uploads.
static const int kUploadQueueThrottleBytes = 0x80000;
// The largest accepted width or height; InitTexture (through CheckSizeInRange) and file reads both
// enforce it.
static const int kMaxTextureSide = 10000;

namespace
{
// Function-local statics are built on first use, so the queue and its mutex exist before any
// texture, whatever the order of static construction.
Mutex& UploadQueueMutex()
{
    static Mutex mutex;
    return mutex;
}

std::vector<Texture2D*>& UploadQueue()
{
    static std::vector<Texture2D*> queue;
    return queue;
}

// Owned pixel memory: the data size plus one spare pixel for uncompressed formats.
uint8_t* AllocateTextureMemory(size_t bytes, int format)
{
    const size_t spare = IsCompressedTextureFormat(format) ? 0 : size_t(BytesPerPixelOfFormat(format));
    // A zero total still asks for one byte, since malloc(0) may return null and a null m_ImageData
    // reads as no pixels.
    return static_cast<uint8_t*>(std::malloc(bytes + spare + (bytes + spare == 0 ? 1 : 0)));
}

// A picture read from a file lands in fresh memory, one page fault per page as the read fills it;
// for a large one the pages are brought in with one call instead, which costs a fraction (a launch's
// splash alone is a thousand pages). Memory the kernel cannot populate is simply faulted in as before.
void PopulateBeforeRead(uint8_t* memory, size_t bytes)
{
    constexpr size_t kWorthIt = 1 << 20;
    if (!memory || bytes < kWorthIt)
        return;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    // begin rounds up and end rounds down to page boundaries, so only pages wholly inside the
    // block are advised: with 4096-byte pages, memory at 0x1010 and 2 MiB give 0x2000 to 0x201000.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(memory) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + bytes) & ~(page - 1);
    if (begin < end)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

// Frees the held memory when the scope ends, on every return path; freeing null does nothing.
struct FreeOnExit
{
    uint8_t* memory = nullptr;
    ~FreeOnExit() { std::free(memory); }
};
} // namespace

// A second device ID is taken up front for the padded copy of non-power-of-two textures; the
// stored IDs stay after DeleteTexture, and later uploads reuse them.
Texture2D::Texture2D(BaseAllocator* allocator, ObjectCreationMode mode)
    : Texture(allocator, mode),
      m_ImageData(nullptr),
      m_Width(0),
      m_Height(0),
      m_TextureFormat(kTexFormatARGB32),
      m_CompleteImageSize(0),
      m_UnscaledTexID(CreateTextureIDFromDevice()),
      m_ImageCount(0),
      m_TextureDimension(0),
      m_GLWidth(0),
      m_GLHeight(0),
      m_MipMap(false),
      m_PowerOfTwo(true),
      m_TextureUploaded(false),
      m_UnscaledTextureUploaded(false),
      m_IsReadable(true),
      m_ReadAllowed(true),
      m_ReleasedByScript(false),
      m_Queued(false),
      m_UploadDeferred(false)
{
}

Texture2D::~Texture2D()
{
    // A texture destroyed while the loader's queue still holds it must never be uploaded.
    RemoveFromUploadQueue();
    // Freeing also cancels a deferred upload, so the device never calls back into this destroyed
    // object.
    FreeImageAndDeviceTextures();
}

void Texture2D::RemoveFromUploadQueue()
{
    // The flag is read under the queue mutex, the same lock UploadQueuedTextures holds while
    // clearing the flags of what it takes; erase-remove drops every copy of the pointer.
    Mutex::AutoLock lock(UploadQueueMutex());
    if (!m_Queued)
        return;
    std::vector<Texture2D*>& queue = UploadQueue();
    queue.erase(std::remove(queue.begin(), queue.end(), this), queue.end());
    m_Queued = false;
}

Mutex& Texture2D::GetUploadQueueMutex()
{
    return UploadQueueMutex();
}

void Texture2D::Reset()
{
    Super::Reset();
    // Sampler settings return to their defaults on top of the base reset.
    m_TextureSettings.Reset();
}

TextureID Texture2D::GetUnscaledTextureID() const
{
    // Only non-power-of-two textures upload the padded copy; otherwise this is the main ID.
    return m_UnscaledTextureUploaded ? m_UnscaledTexID : m_TexID;
}

void Texture2D::ApplySamplerSettings()
{
    // Setting the sampler binds the texture: a waiting upload applies the settings itself.
    if (m_UploadDeferred)
    {
        NotifyMipBiasChanged();
        return;
    }
    // Both device copies get the same sampler settings.
    m_TextureSettings.Apply(m_TexID, GetDimension(), m_MipMap);
    if (m_UnscaledTextureUploaded)
        m_TextureSettings.Apply(m_UnscaledTexID, GetDimension(), m_MipMap);
    NotifyMipBiasChanged();
}

namespace
{
void UploadDeferredTexture2D(void* owner)
{
    // Runs as the device's callback with the texture as owner; UploadTexture begins by clearing
    // the deferred flag.
    static_cast<Texture2D*>(owner)->UploadTexture(false);
}
} // namespace

bool Texture2D::DeferUpload()
{
    // Only pixels that stay in memory can wait. Sides that are not powers of two are left out: the
    // GUI asks for their padded copy by its own name before binding it.
    if (m_UploadDeferred)
        return true;
    // Each condition keeps a deferred texture uploadable later from memory: pixels must exist and
    // be kept (readable), no device copy may exist yet, and the device must accept deferrals.
    // False tells the caller to upload at once.
    if (!m_IsReadable || !m_PowerOfTwo || m_TextureUploaded || !m_ImageData || m_ImageCount <= 0 || !IsGfxDevice() ||
        !GetGfxDevice().DefersTextureUploads())
        return false;
    if (m_TextureDimension == kTexDim2D1D)
        m_TextureDimension = kTexDim2D;
    // Matches the power-of-two branch of UploadTexture, so the texel size is already final while
    // the upload waits.
    SetTexelSize(1.0f / m_Width, 1.0f / m_Height);
    GetGfxDevice().DeferTextureUpload(m_TexID, this, &UploadDeferredTexture2D);
    m_UploadDeferred = true;
    // Users receive the bias now; the sampler settings reach the device when the upload runs.
    NotifyMipBiasChanged();
    return true;
}

void Texture2D::CancelDeferredUpload()
{
    if (!m_UploadDeferred)
        return;
    // The flag is cleared even without a device, so a later upload or free proceeds normally.
    m_UploadDeferred = false;
    if (IsGfxDevice())
        GetGfxDevice().CancelDeferredTextureUpload(m_TexID);
}

void Texture2D::FreeImageAndDeviceTextures()
{
    CancelDeferredUpload();
    std::free(m_ImageData);
    m_ImageData = nullptr;
    // Only uploaded copies are deleted; with the flags now false, the next upload of the same IDs
    // is treated as new.
    if (m_TextureUploaded)
    {
        if (IsGfxDevice())
            GetGfxDevice().DeleteTexture(m_TexID);
        m_TextureUploaded = false;
    }
    if (m_UnscaledTextureUploaded)
    {
        if (IsGfxDevice())
            GetGfxDevice().DeleteTexture(m_UnscaledTexID);
        m_UnscaledTextureUploaded = false;
    }
}

bool Texture2D::CheckSizeInRange(uint32_t width, uint32_t height) const
{
    // Sizes arrive as unsigned, so a negative side such as -1 becomes 4294967295 and fails this
    // same check.
    if (width > uint32_t(kMaxTextureSide) || height > uint32_t(kMaxTextureSide))
    {
        ErrorStringObject("Texture has out of range widht / height", GetInstanceID());
        return false;
    }
    return true;
}

bool Texture2D::InitTexture(int width, int height, int format, int flags, int imageCount)
{
    if (!CheckSizeInRange(uint32_t(width), uint32_t(height)))
        return false;
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject("TextureFormat is invalid!", GetInstanceID());
        return false;
    }
    const bool mipMap = (flags & kMipmapMask) != 0;
    // The total is computed in 64 bits, so width, height and image count cannot overflow before
    // the limit check.
    const uint64_t size = mipMap ? uint64_t(uint32_t(FullMipChainSize(width, height, format)))
                                 : uint64_t(CalculateImageSize(width, height, format));
    const uint64_t spare = IsCompressedTextureFormat(format) ? 0 : uint64_t(BytesPerPixelOfFormat(format));
    const uint64_t total = size * uint64_t(imageCount < 0 ? 0 : imageCount);
    // The total plus the spare pixel must fit a signed 32-bit count: with a 64 MiB image, 31
    // images pass and 32 (2 GiB) are refused. Every refusal leaves the fields and pixels
    // untouched.
    if (imageCount < 0 || total + spare > 0x7FFFFFFFu)
        return false;
    // Kept pixels are about to change under the device copy; freed ones take it with them.
    if (flags & kKeepData)
        UploadIfDeferred();

    if (!(flags & kKeepData))
        FreeImageAndDeviceTextures();
    // With kKeepData the old buffer stays and only the fields change, so the caller must keep the
    // new size within it.
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_TextureDimension = kTexDim2D;
    m_MipMap = mipMap;
    m_ImageCount = imageCount;
    // m_CompleteImageSize is the size of one image; the buffer holds imageCount of them back to
    // back.
    m_CompleteImageSize = int(size);
    if (!(flags & kKeepData))
        m_ImageData = AllocateTextureMemory(size_t(total), format);
    m_PowerOfTwo = IsPowerOfTwo(width) && IsPowerOfTwo(height);
    // Device sides round up: a 516 x 1032 texture gets 1024 x 2048 and a texel size of 1/1024 by
    // 1/2048.
    m_GLWidth = int(NextPowerOfTwo(width));
    m_GLHeight = int(NextPowerOfTwo(height));
    SetTexelSize(1.0f / m_GLWidth, 1.0f / m_GLHeight);
    return true;
}

bool Texture2D::ExtractLevel(const ImageReference& destination, int imageIndex, bool scale) const
{
    if (!m_ImageData)
    {
        ErrorString("Texture is not accessible.");
        return false;
    }
    const int dx = HighestBitIndex(NextPowerOfTwo(m_Width)) - HighestBitIndex(NextPowerOfTwo(destination.GetWidth()));
    const int dy =
        HighestBitIndex(NextPowerOfTwo(m_Height)) - HighestBitIndex(NextPowerOfTwo(destination.GetHeight()));
    // Picks the source mip whose power-of-two size matches the destination: a 1024 x 512 texture
    // into 256 x 256 gives dx 2 and dy 1, so level 2 (256 x 128). The result is clamped to the
    // last level, which is 0 without mips.
    const int level = std::min(std::max(0, std::max(dx, dy)), CountMipLevels() - 1);
    const int levelWidth = std::max(1, m_Width >> level), levelHeight = std::max(1, m_Height >> level);
    // Each image is a full chain, so level n starts after the chain of the levels above it.
    const uint8_t* levelData = GetRawImageData(imageIndex) +
                               CalculateMipMapChainSize(m_Width, m_Height, m_TextureFormat, level);

    std::unique_ptr<Image> decoded;
    ImageView source;
    if (IsCompressedTextureFormat(m_TextureFormat))
    {
        // Compressed levels decode in whole 4 x 4 blocks, so the buffer rounds up (a 5 x 3 level
        // gets 8 x 4) while the view covers only the real pixels.
        const int paddedWidth = (levelWidth + 3) & ~3, paddedHeight = (levelHeight + 3) & ~3;
        decoded = std::make_unique<Image>(paddedWidth, paddedHeight, kTexFormatRGBA32);
        // Formats the software decoder does not know (the tiled ones) write nothing: the level is
        // then transparent black rather than whatever the allocation held.
        if (!DecompressNativeTextureFormat(m_TextureFormat, levelWidth, levelHeight, levelData, paddedWidth,
                                           paddedHeight, decoded->GetImageData()))
            std::memset(decoded->GetImageData(), 0, size_t(decoded->GetRowBytes()) * size_t(paddedHeight));
        source = ImageView(levelWidth, levelHeight, decoded->GetRowBytes(), kTexFormatRGBA32, decoded->GetImageData());
    }
    else
        source = ImageView(levelWidth, levelHeight, GetRowBytesFromWidthAndFormat(levelWidth, m_TextureFormat),
                           m_TextureFormat, const_cast<uint8_t*>(levelData));

    // Scaling resamples bilinearly to the destination size; otherwise the level is copied at its
    // own size and PadImageEdges is given that size to fill beyond it.
    if (scale)
        BlitImage(destination, source, kImageBlitBilinear);
    else
    {
        BlitImage(destination, source, kImageBlitCopy);
        PadImageEdges(destination, levelWidth, levelHeight);
    }
    return true;
}

bool Texture2D::ExtractToImage(ImageReference* image, int imageIndex) const
{
    // A null image yields false without an error message.
    return image && ExtractLevel(*image, imageIndex, true);
}

void Texture2D::UploadTexture(bool forceNew)
{
    // A waiting deferral is dropped first, since this upload replaces it.
    CancelDeferredUpload();
    // Memory for no image at all holds nothing the device could read.
    if (!m_ImageData || m_ImageCount <= 0)
    {
        ErrorString("No Texture memory available to upload");
        return;
    }
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (m_TextureDimension == kTexDim2D1D)
        m_TextureDimension = kTexDim2D;

    if (m_PowerOfTwo)
    {
        SetTexelSize(1.0f / m_Width, 1.0f / m_Height);
        // The next-to-last argument but one is 1 for a forced or first upload and 0 to update the
        // existing device texture.
        device.UploadTexture2D(m_TexID, static_cast<TextureDimension>(m_TextureDimension), m_ImageData, m_Width,
                               m_Height, m_TextureFormat, CountMipLevels(), forceNew || !m_TextureUploaded ? 1 : 0,
                               GetTextureQuality());
        m_TextureUploaded = true;
        m_TextureSettings.Apply(m_TexID, GetDimension(), m_MipMap);
    }
    else
    {
        // The scaled copy is made and handed to the device before the padded one, in one buffer:
        // GL has taken the first copy's pixels by then, so a large picture never holds both chains
        // at once (a 516 x 1032 picture's chains are 11 MB each).
        const int mipCount = DeviceMipCount();
        const bool compressed = IsCompressedTextureFormat(m_TextureFormat);
        const int scaledFormat = compressed ? int(kTexFormatRGBA32) : m_TextureFormat;
        // Compressed sources are resampled through RGBA32, so their scaled copy uses that format;
        // the padded copy keeps the source format.
        const int scaledImageSize = CalculateMipMapChainSize(m_GLWidth, m_GLHeight, scaledFormat, mipCount);
        const int paddedImageSize = CalculateMipMapChainSize(m_GLWidth, m_GLHeight, m_TextureFormat, mipCount);
        FreeOnExit chain;
        // (The scaled format is never compressed, so its spare pixel covers the padded copy's too.)
        chain.memory =
            AllocateTextureMemory(size_t(std::max(scaledImageSize, paddedImageSize)) * m_ImageCount, scaledFormat);
        // Scaled pass: each image's chain sits at a scaledImageSize stride, and every level is
        // resampled from the nearest source mip.
        for (int image = 0; image < m_ImageCount; ++image)
            for (int level = 0; level < mipCount; ++level)
            {
                const int w = std::max(1, m_GLWidth >> level), h = std::max(1, m_GLHeight >> level);
                uint8_t* scaled = chain.memory + size_t(image) * scaledImageSize +
                                  CalculateMipMapChainSize(m_GLWidth, m_GLHeight, scaledFormat, level);
                ExtractLevel(ImageView(w, h, GetRowBytesFromWidthAndFormat(w, scaledFormat), scaledFormat, scaled),
                             image, true);
            }
        device.UploadTexture2D(m_TexID, static_cast<TextureDimension>(m_TextureDimension), chain.memory, m_GLWidth,
                               m_GLHeight, scaledFormat, mipCount, forceNew || !m_TextureUploaded ? 1 : 0,
                               GetTextureQuality());
        m_TextureUploaded = true;
        m_TextureSettings.Apply(m_TexID, GetDimension(), m_MipMap);

        // Padded pass: the same buffer is overwritten at paddedImageSize strides, after the scaled
        // chain has gone to the main ID.
        for (int image = 0; image < m_ImageCount; ++image)
            for (int level = 0; level < mipCount; ++level)
            {
                const int w = std::max(1, m_GLWidth >> level), h = std::max(1, m_GLHeight >> level);
                uint8_t* padded = chain.memory + size_t(image) * paddedImageSize +
                                  CalculateMipMapChainSize(m_GLWidth, m_GLHeight, m_TextureFormat, level);
                // Compressed data is copied block by block from the matching source mip (chosen as
                // in ExtractLevel) and padded out to w x h; uncompressed levels go through
                // ExtractLevel without scaling.
                if (compressed)
                {
                    const int dx = HighestBitIndex(NextPowerOfTwo(m_Width)) - HighestBitIndex(NextPowerOfTwo(w));
                    const int dy = HighestBitIndex(NextPowerOfTwo(m_Height)) - HighestBitIndex(NextPowerOfTwo(h));
                    const int source = std::min(std::max(0, std::max(dx, dy)), CountMipLevels() - 1);
                    const uint8_t* sourceData = GetRawImageData(image) +
                                                CalculateMipMapChainSize(m_Width, m_Height, m_TextureFormat, source);
                    CopyBlocksWithPadding(m_TextureFormat, sourceData, std::max(1, m_Width >> source),
                                          std::max(1, m_Height >> source), padded, w, h, true);
                }
                else
                    ExtractLevel(ImageView(w, h, GetRowBytesFromWidthAndFormat(w, m_TextureFormat), m_TextureFormat,
                                           padded),
                                 image, false);
            }
        // The padded chain goes to the unscaled ID in the source format; the buffer is freed when
        // chain leaves scope.
        device.UploadTexture2D(m_UnscaledTexID, static_cast<TextureDimension>(m_TextureDimension), chain.memory,
                               m_GLWidth, m_GLHeight, m_TextureFormat, mipCount,
                               forceNew || !m_UnscaledTextureUploaded ? 1 : 0, GetTextureQuality());
        m_UnscaledTextureUploaded = true;
        m_TextureSettings.Apply(m_UnscaledTexID, GetDimension(), m_MipMap);
    }
    NotifyMipBiasChanged();

    // An unreadable texture keeps no CPU copy, and its per-image size drops to zero. Later
    // serialization then writes no bytes, and ReloadToDevice goes back to disk.
    if (!m_IsReadable)
    {
        std::free(m_ImageData);
        m_ImageData = nullptr;
        m_CompleteImageSize = 0;
    }
}

void Texture2D::RebuildMipMaps()
{
    // Needs kept pixels and a mip chain; a waiting upload is forced before the levels change, as
    // before any write to kept pixels.
    if (!m_ImageData || !m_MipMap)
        return;
    UploadIfDeferred();
    if (IsCompressedTextureFormat(m_TextureFormat))
    {
        ErrorString("Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    // Each image's chain is rebuilt in place from its stored data.
    for (int image = 0; image < m_ImageCount; ++image)
        BuildMipLevels(GetRawImageData(image), m_Width, m_Height, 1, BytesPerPixelOfFormat(m_TextureFormat),
                       m_TextureFormat);
}

void Texture2D::ApplyRebuildingMipMaps()
{
    RebuildMipMaps();
    UploadTexture(false);
}

void Texture2D::ApplyKeepingMipMaps()
{
    UploadTexture(false);
}

void Texture2D::Apply(bool updateMipMaps, bool makeNoLongerReadable)
{
    // Marking the texture as released by script also stops ReloadToDevice from ever restoring it.
    if (makeNoLongerReadable)
    {
        m_IsReadable = false;
        m_ReleasedByScript = true;
    }
    // Compressed textures always keep their mips, since RebuildMipMaps refuses them.
    if (updateMipMaps && !IsCompressedTextureFormat(m_TextureFormat))
        ApplyRebuildingMipMaps();
    else
        ApplyKeepingMipMaps();
}

bool Texture2D::GetLevelView(ImageView& view, int imageIndex, int mipLevel) const
{
    // Compressed pixels have no per-pixel view, and an image index outside 0 to m_ImageCount - 1
    // is refused.
    if (!m_ImageData || IsCompressedTextureFormat(m_TextureFormat) || imageIndex < 0 || imageIndex >= m_ImageCount)
        return false;
    const int w = std::max(1, m_Width >> mipLevel), h = std::max(1, m_Height >> mipLevel);
    view = ImageView(w, h, GetRowBytesFromWidthAndFormat(w, m_TextureFormat), m_TextureFormat,
                     GetRawImageData(imageIndex) + CalculateMipMapChainSize(m_Width, m_Height, m_TextureFormat, mipLevel));
    return !view.IsEmpty();
}

bool Texture2D::CheckReadableForScripts() const
{
    if (m_ImageData)
        return true;
    // The message tells apart a readable texture that simply has no data from one whose memory was
    // dropped after upload.
    if (m_IsReadable)
        ErrorStringObject(FormatString("Texture '%s' has no data", GetName()), GetInstanceID());
    else
        ErrorStringObject(FormatString("Texture '%s' is not readable, the texture memory can not be accessed from "
                                       "scripts. You can make the texture readable in the Texture Import Settings.",
                                       GetName()),
                          GetInstanceID());
    return false;
}

bool Texture2D::GetPixels(int x, int y, int blockWidth, int blockHeight, int mipLevel, ColorRGBAf* colors,
                          int imageIndex) const
{
    // An empty block succeeds even on an unreadable texture, before any check.
    if (blockWidth == 0 || blockHeight == 0)
        return true;
    if (!CheckReadableForScripts())
        return false;
    if (mipLevel < 0 || mipLevel >= CountMipLevels())
    {
        ErrorString("Invalid mip level");
        return false;
    }
    if (imageIndex < 0 || imageIndex >= m_ImageCount)
        return false;
    const int w = std::max(1, m_Width >> mipLevel), h = std::max(1, m_Height >> mipLevel);
    const uint8_t* data = GetRawImageData(imageIndex) + CalculateMipMapChainSize(m_Width, m_Height, m_TextureFormat, mipLevel);
    return ReadImageBlock(data, w, h, m_TextureFormat, x, y, blockWidth, blockHeight, colors);
}

bool Texture2D::SetPixels(int x, int y, int blockWidth, int blockHeight, int arraySize, const ColorRGBAf* colors,
                          int mipLevel, int imageIndex)
{
    if (blockWidth == 0 || blockHeight == 0)
        return true;
    if (!CheckReadableForScripts())
        return false;
    if (mipLevel < 0 || mipLevel >= CountMipLevels())
    {
        ErrorString("Invalid mip level");
        return false;
    }
    if (imageIndex < 0 || imageIndex >= m_ImageCount)
        return false;
    // A waiting upload is forced before the pixels change, as in InitTexture with kKeepData.
    UploadIfDeferred();
    const int w = std::max(1, m_Width >> mipLevel), h = std::max(1, m_Height >> mipLevel);
    uint8_t* data = GetRawImageData(imageIndex) + CalculateMipMapChainSize(m_Width, m_Height, m_TextureFormat, mipLevel);
    return WriteImageBlock(data, w, h, m_TextureFormat, x, y, blockWidth, blockHeight, arraySize, colors);
}

void Texture2D::ReadPixels(int imageIndex, int x, int y, int width, int height, int destX, int destY, bool flip,
                           bool rebuildMipMaps)
{
    if (imageIndex < 0 || imageIndex >= m_ImageCount)
    {
        ErrorString(FormatString("ReadPixels called on undefined image %d (valid values are 0 - %d", imageIndex,
                                 m_ImageCount - 1));
        return;
    }
    // Readback writes straight into level 0, so only these two uncompressed formats are accepted.
    if (m_TextureFormat != kTexFormatARGB32 && m_TextureFormat != kTexFormatRGB24)
    {
        ErrorString("Unsupported image format - the texture needs to be ARGB32 or RGB24");
        return;
    }
    ImageView level;
    if (!GetLevelView(level, imageIndex, 0))
    {
        ErrorString("Unable to retrieve image reference");
        return;
    }
    // The screen's window starts at the origin in this player, so screen reads need no offset.
    if (x < 0)
    {
        // A negative source start shrinks the rectangle: x = -10 with width 100 becomes x = 0 with
        // width 90.
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    // The destination is clipped on both sides: nothing is written before or after the image.
    if (destX < 0)
    {
        // A negative destination also moves the source start: destX = -5, width 90 and x = 0 give
        // width 85, x = 5 and destX = 0.
        width += destX;
        x -= destX;
        destX = 0;
    }
    if (destY < 0)
    {
        height += destY;
        y -= destY;
        destY = 0;
    }
    // The 64-bit sum keeps a huge width from wrapping past the check.
    if (int64_t(destX) + width > m_Width)
        width = m_Width - destX;
    if (int64_t(destY) + height > m_Height)
        height = m_Height - destY;
    if (width <= 0 || height <= 0 || !IsGfxDevice())
        return;
    UploadIfDeferred();
    // The device reads back into level 0 only; the new pixels stay in memory until the texture is
    // uploaded again.
    GetGfxDevice().ReadbackImage(level, x, y, width, height, destX, destY);
    if (flip)
        FlipImageVertically(SubRect(level, destX, destY, width, height));
    // The lower levels are rebuilt only when asked and only for mipmapped textures.
    if (rebuildMipMaps && m_MipMap)
        RebuildMipMaps();
}

bool Texture2D::Resize(int width, int height, int format, bool mipMap)
{
    if (!m_IsReadable)
    {
        ErrorString("Texture is not readable.");
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        ErrorStringObject("Can't resize to a compressed texture format", GetInstanceID());
        return false;
    }
    // Resize always produces one image and, without kKeepData, frees the old pixels and device
    // copies, so pixels must be set again.
    return InitTexture(width, height, format, mipMap ? kMipmapMask : 0, 1);
}

void Texture2D::ReloadToDevice()
{
    // A texture released by script is never restored, from memory or from disk.
    if (m_ReleasedByScript)
        return;
    // Kept pixels are uploaded anew with forceNew; a readable texture without pixels ends in
    // UploadTexture's no-memory error.
    if (m_ImageData || m_IsReadable)
    {
        if (IsGfxDevice())
        {
            if (m_TextureUploaded)
                GetGfxDevice().DeleteTexture(m_TexID);
            if (m_UnscaledTextureUploaded)
                GetGfxDevice().DeleteTexture(m_UnscaledTexID);
        }
        m_TextureUploaded = m_UnscaledTextureUploaded = false;
        UploadTexture(true);
        return;
    }
    // Without pixels the file is read again; sampler settings changed at run time are saved around
    // the reload and reapplied.
    const GLTextureSettings saved = m_TextureSettings;
    if (PersistentManager* manager = GetPersistentManagerPtr())
        manager->ReloadFromDisk(*this);
    m_TextureSettings = saved;
    ApplySamplerSettings();
}

void Texture2D::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Default or create-from-code awakes with no pixels do nothing.
    if ((awakeMode == kDefaultAwakeFromLoad || awakeMode == kInstantiateOrCreateFromCodeAwakeFromLoad) && !m_ImageData)
        return;
    // With the bit of value 2 set, a texture already uploaded or waiting is not uploaded again.
    if ((awakeMode & 2) && (m_TextureUploaded || m_UploadDeferred))
        return;
    // Only loads from disk or instantiation may defer; any other case, or a refused deferral,
    // uploads at once.
    if ((awakeMode & (kDidLoadFromDisk | kInstantiateOrCreateFromCodeAwakeFromLoad)) && DeferUpload())
        return;
    UploadTexture(false);
}

void Texture2D::AwakeAfterLoadThreaded()
{
    {
        // If UploadQueuedTextures is holding the mutex for a large batch, this waits, which slows
        // the loader down.
        Mutex::AutoLock lock(UploadQueueMutex());
        UploadQueue().push_back(this);
        m_Queued = true;
    }
    ThreadSleep(0.001);
}

void Texture2D::UploadQueuedTextures()
{
    Mutex& mutex = UploadQueueMutex();
    mutex.Lock();
    std::vector<Texture2D*> taken;
    // The swap takes the whole queue and leaves it empty, so textures queued meanwhile wait for
    // the next call.
    taken.swap(UploadQueue());
    int64_t total = 0;
    for (Texture2D* texture : taken)
    {
        // Flags are cleared under the lock, so a destructor running later does not search the
        // emptied queue.
        texture->m_Queued = false;
        total += texture->m_CompleteImageSize;
    }
    // Above 0x80000 bytes (512 KiB) the lock stays held: three 256 KiB textures total 768 KiB, so
    // the loader's next AwakeAfterLoadThreaded blocks until they are uploaded.
    const bool holdLock = total > kUploadQueueThrottleBytes;
    if (!holdLock)
        mutex.Unlock();
    // Textures without pixels are skipped; the others defer if they can and upload otherwise.
    for (Texture2D* texture : taken)
        if (texture->m_ImageData && !texture->DeferUpload())
            texture->UploadTexture(false);
    if (holdLock)
        mutex.Unlock();
}

template<class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Field order and the numeric flags fix the file layout; the bools are followed by Align
    // before the image count.
    transfer.Transfer(m_Width, "m_Width", 16);
    transfer.Transfer(m_Height, "m_Height", 16);
    transfer.Transfer(m_CompleteImageSize, "m_CompleteImageSize", 16);
    transfer.Transfer(m_TextureFormat, "m_TextureFormat", 1);
    transfer.Transfer(m_MipMap, "m_MipMap", 16);
    transfer.Transfer(m_IsReadable, "m_IsReadable", 0);
    transfer.Transfer(m_ReadAllowed, "m_ReadAllowed", 16);
    transfer.Align();
    transfer.Transfer(m_ImageCount, "m_ImageCount", 16);
    // Kept so that a dimension read from outside the enum can fall back to the previous value.
    [[maybe_unused]] const int dimensionBefore = m_TextureDimension;
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", 1);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings", 0);
    transfer.Transfer(m_LightmapFormat, "m_LightmapFormat", 0);

    // Remapping visits only references; the image bytes are left alone.
    if constexpr (std::is_same_v<TransferFunction, ReferenceRemapTransfer>)
        return;
    else if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
    {
        SInt32 byteCount = 0;
        transfer.TransferRawBytes(byteCount, "image data", 1);
        // Old pixels and device copies go before the new sizes are checked, so a refused read
        // leaves no stale data.
        FreeImageAndDeviceTextures();
        // The device receives the dimension as an enum: a value outside it leaves the class's own.
        if (m_TextureDimension < kTexDimNone || m_TextureDimension > kTexDimAny)
            m_TextureDimension = dimensionBefore;
        // Files come from outside: the fields must describe exactly the bytes that follow.
        bool valid = IsValidTextureFormat(m_TextureFormat) && m_Width >= 0 && m_Width <= kMaxTextureSide &&
                     m_Height >= 0 && m_Height <= kMaxTextureSide && m_ImageCount >= 0 && byteCount >= 0;
        if (valid)
        {
            const uint64_t imageSize = m_MipMap ? uint64_t(uint32_t(FullMipChainSize(m_Width, m_Height, m_TextureFormat)))
                                                : uint64_t(CalculateImageSize(m_Width, m_Height, m_TextureFormat));
            // A zero byte count is accepted with any sizes, giving a described but empty texture.
            // Otherwise one image's size must equal m_CompleteImageSize, and the count must be
            // images times that: two images of size S need 2S bytes.
            valid = byteCount == 0 ||
                    (uint64_t(uint32_t(m_CompleteImageSize)) == imageSize && m_CompleteImageSize >= 0 &&
                     imageSize * uint64_t(m_ImageCount) == uint64_t(byteCount));
        }
        if (!valid)
        {
            ErrorStringObject(FormatString("Texture '%s' has data that does not match its size and format; it stays "
                                           "empty",
                                           GetName()),
                              GetInstanceID());
            // The bytes are passed with a null buffer, and the fields reset to an empty ARGB32
            // texture with no images.
            transfer.TransferRawBytesData(byteCount, nullptr);
            m_Width = m_Height = m_CompleteImageSize = m_ImageCount = 0;
            m_TextureFormat = kTexFormatARGB32;
        }
        else if (byteCount > 0)
        {
            // The buffer gets the same spare pixel beyond byteCount as InitTexture's.
            m_ImageData = AllocateTextureMemory(size_t(byteCount), m_TextureFormat);
            PopulateBeforeRead(m_ImageData, size_t(byteCount));
            transfer.TransferRawBytesData(byteCount, m_ImageData);
        }
        // Device sides, texel size and the power-of-two flag come from the stored sides on every
        // read, whether it was accepted or refused.
        m_GLWidth = int(NextPowerOfTwo(m_Width));
        m_GLHeight = int(NextPowerOfTwo(m_Height));
        SetTexelSize(1.0f / m_GLWidth, 1.0f / m_GLHeight);
        m_PowerOfTwo = IsPowerOfTwo(m_Width) && IsPowerOfTwo(m_Height);
    }
    else
    {
        // Writing emits pixels only when they are kept; a texture that dropped them writes a zero
        // count.
        SInt32 byteCount = m_ImageData ? SInt32(int64_t(m_CompleteImageSize) * m_ImageCount) : 0;
        transfer.TransferRawBytes(byteCount, "image data", 1);
        transfer.TransferRawBytesData(byteCount, m_ImageData);
    }
}
IMPLEMENT_OBJECT_SERIALIZE(Texture2D)
template void Texture2D::Transfer(TypeDescriptionTransfer&);
template void Texture2D::Transfer(BinaryWriteTransfer&);
template void Texture2D::Transfer(BinaryReadTransfer&);
template void Texture2D::Transfer(ReferenceRemapTransfer&);

Texture2D* NewTexture2D(int awakeMode)
{
    Texture2D* texture = CreateObject<Texture2D>(&QuarnDefaultAllocator);
    // A fresh texture has no pixels, so under the default or create-from-code mode the awake
    // returns at once.
    texture->Reset();
    texture->AwakeAfterLoad(awakeMode);
    return texture;
}
