#pragma once
// A texture that cameras and filters render into. Its device side is a colour and a depth surface,
// created on demand the first time it becomes the target or is asked for its contents; from then on
// its properties are frozen until the surfaces are released. One render texture at a time is the
// active target (none: the screen).
#include "Runtime/Graphics/Texture.h"

enum RenderTextureFormatNumber
{
    kRTFormatARGB32 = 0,
    kRTFormatDepth = 1,
    kRTFormatARGBHalf = 2,
    kRTFormatShadowMap = 3,
    kRTFormatRGB565 = 4,
    kRTFormatARGB4444 = 5,
    kRTFormatARGB1555 = 6,
    kRTFormatDefault = 7,
};

inline bool IsDepthRTFormat(int format)
{
    return format == kRTFormatDepth || format == kRTFormatShadowMap;
}

class RenderTexture : public Texture
{
    REGISTER_DERIVED_CLASS(RenderTexture, Texture)
    DECLARE_OBJECT_SERIALIZE(RenderTexture)
public:
    RenderTexture(BaseAllocator* allocator, ObjectCreationMode mode);
    ~RenderTexture() override;

    void AwakeAfterLoad(int awakeMode) override;
    int GetDimension() const override { return m_IsCubemap ? kTexDimCUBE : kTexDim2D; }
    bool ExtractToImage(ImageReference*, int) const override { return false; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool HasMipMap() const override { return m_MipMap; }
    void ApplySamplerSettings() override;
    void ReloadToDevice() override {}

    static bool IsEnabled();
    bool Create();
    bool IsCreated() const { return m_ColorHandle != nullptr || m_DepthHandle != nullptr; }
    // Makes the texture (created when needed) or, for null, the screen the render target. False when
    // the target did not change. Flags: 0x1 keeps the viewport, 0x2 and 0x4 go to the device.
    static bool SetActive(RenderTexture* texture, int face = 0, int flags = 0);
    static RenderTexture* GetActive();
    void ReleaseSurfaces();
    // The device lost its resources: the screen becomes the target and every texture drops its surfaces.
    static void ReleaseAll();

    void SetWidth(int width);
    void SetHeight(int height);
    void SetColorFormat(int format);
    void SetDepthFormat(int format);
    void SetIsCubemap(bool cubemap);
    void SetMipMap(bool mipMap) { m_MipMap = mipMap; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetColorFormat() const { return m_ColorFormat; }
    int GetDepthFormat() const { return m_DepthFormat; }
    bool GetIsCubemap() const { return m_IsCubemap; }
    void SetSurfaceFlagRequest(bool request) { m_SurfaceFlagRequest = request; }

    void GrabPixels(int x, int y, int width, int height);
    bool IsPowerOfTwo() const;
    void UpdateTexelSize();

    RenderSurfaceHandle GetColorSurfaceHandle() const { return m_ColorHandle; }
    RenderSurfaceHandle GetDepthSurfaceHandle() const { return m_DepthHandle; }
    TextureID GetDepthTextureID() const { return m_DepthTexID; }

private:
    int m_Width;
    int m_Height;
    int m_ColorFormat;
    int m_DepthFormat;
    bool m_IsCubemap;
    bool m_MipMap;
    TextureID m_DepthTexID;
    RenderSurfaceHandle m_ColorHandle;
    RenderSurfaceHandle m_DepthHandle;
    int m_ColorSurfaceSize;
    int m_DepthSurfaceSize;
    ListNode<RenderTexture> m_RenderTexturesNode;
    bool m_DepthIsTexture;
    bool m_SurfaceFlagRequest;
};
