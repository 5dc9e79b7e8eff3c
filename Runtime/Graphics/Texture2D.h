#pragma once
// A texture that keeps its pixels in memory: a size, a format, an optional mip chain and one or
// more equally sized images in one block. Sides that are not powers of two are uploaded twice: a
// copy scaled to the next powers of two for ordinary sampling, and a padded copy with the picture
// unscaled in its lower-left corner. Unreadable textures free their pixels once uploaded.
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture.h"

class Mutex;

class Texture2D : public Texture
{
    REGISTER_DERIVED_CLASS(Texture2D, Texture)
    DECLARE_OBJECT_SERIALIZE(Texture2D)
public:
    enum InitFlags
    {
        kMipmapMask = 0x1,
        kKeepData = 0x4,
    };

    Texture2D(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Texture2D() override;

    void AwakeAfterLoad(int awakeMode) override;
    void AwakeAfterLoadThreaded() override;
    void Reset() override;

    int GetDimension() const override { return m_TextureDimension; }
    bool ExtractToImage(ImageReference* image, int imageIndex) const override;
    TextureID GetUnscaledTextureID() const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetGLWidth() const override { return m_GLWidth; }
    int GetGLHeight() const override { return m_GLHeight; }
    bool HasMipMap() const override { return m_MipMap; }
    void ApplySamplerSettings() override;
    void ReloadToDevice() override;

    virtual void UploadTexture(bool forceNew);
    virtual bool InitTexture(int width, int height, int format, int flags, int imageCount);
    // The size check InitTexture makes, with its error, for callers that know a size before they
    // can afford to allocate anything (picture headers).
    bool CheckSizeInRange(uint32_t width, uint32_t height) const;
    void ApplyRebuildingMipMaps();
    void ApplyKeepingMipMaps();
    // The scripts' Apply: optionally gives up readability first.
    void Apply(bool updateMipMaps, bool makeNoLongerReadable);

    // Main thread: uploads the textures the loading thread queued.
    static void UploadQueuedTextures();
    static Mutex& GetUploadQueueMutex();

    void RebuildMipMaps();
    bool GetLevelView(ImageView& view, int imageIndex, int mipLevel) const;
    bool GetPixels(int x, int y, int blockWidth, int blockHeight, int mipLevel, ColorRGBAf* colors,
                   int imageIndex = 0) const;
    bool SetPixels(int x, int y, int blockWidth, int blockHeight, int arraySize, const ColorRGBAf* colors,
                   int mipLevel, int imageIndex = 0);
    // Copies a rectangle of the current render target into the texture at (destX, destY).
    void ReadPixels(int imageIndex, int x, int y, int width, int height, int destX, int destY, bool flip,
                    bool rebuildMipMaps);
    bool Resize(int width, int height, int format, bool mipMap);
    bool CheckReadableForScripts() const;
    void FreeImageAndDeviceTextures();

    int GetTextureFormat() const { return m_TextureFormat; }
    int GetImageCount() const { return m_ImageCount; }
    int GetCompleteImageSize() const { return m_CompleteImageSize; }
    int CountMipLevels() const { return m_MipMap ? MipLevelCount(m_Width, m_Height, 1) : 1; }
    uint8_t* GetRawImageData(int imageIndex = 0) const
    {
        return m_ImageData ? m_ImageData + size_t(imageIndex) * m_CompleteImageSize : nullptr;
    }
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool GetReadAllowed() const { return m_ReadAllowed; }
    void SetReadAllowed(bool allowed) { m_ReadAllowed = allowed; }
    bool IsUploaded() const { return m_TextureUploaded; }
    // Loaded readable and waiting for its first binding to reach the device.
    bool IsUploadDeferred() const { return m_UploadDeferred; }
    bool IsUnscaledUploaded() const { return m_UnscaledTextureUploaded; }
    bool IsPowerOfTwoSize() const { return m_PowerOfTwo; }
    TextureID GetUnscaledTextureIDField() const { return m_UnscaledTexID; }

protected:
    // The device mip count: levels of the device size with mip maps, else 1.
    int DeviceMipCount() const { return m_MipMap ? MipLevelCount(m_GLWidth, m_GLHeight, 1) : 1; }
    // Fills `destination` from the best level of image `imageIndex` (scaled, or unscaled and padded).
    bool ExtractLevel(const ImageReference& destination, int imageIndex, bool scale) const;
    void RemoveFromUploadQueue();
    // A loaded or copied readable power-of-two picture keeps its pixels in memory: its device copy is
    // made when the device first binds it. False (nothing changed) where it must be uploaded now.
    bool DeferUpload();
    void CancelDeferredUpload();
    // Anything that changes the pixels uploads the loaded ones first, so the device shows what it
    // would have shown had the upload not waited.
    void UploadIfDeferred()
    {
        if (m_UploadDeferred)
            UploadTexture(false);
    }

    uint8_t* m_ImageData;
    int m_Width;
    int m_Height;
    int m_TextureFormat;
    int m_CompleteImageSize;
    TextureID m_UnscaledTexID;
    int m_ImageCount;
    int m_TextureDimension;
    int m_GLWidth;
    int m_GLHeight;
    bool m_MipMap;
    bool m_PowerOfTwo;
    bool m_TextureUploaded;
    bool m_UnscaledTextureUploaded;
    bool m_IsReadable;
    bool m_ReadAllowed;
    bool m_ReleasedByScript;
    bool m_Queued;
    bool m_UploadDeferred;
};

// A texture made by code: default allocator, new instance ID, reset, after-load with the mode.
Texture2D* NewTexture2D(int awakeMode);
