#pragma once
// The OpenGL ES 1.1 device (fixed function). Every state the renderer sets maps onto the matching
// GL 1.x call; a shadow of the GL state skips calls whose value is already in effect. After
// InvalidateState every shadow value is unknown, so the next setting always reaches GL.
#include <vector>

#include "Kits/Host/HostGLES1.h"
#include "Runtime/GfxDevice/GfxDeviceGLESBase.h"

class DynamicGLESVBO;

// The render loop turns combiner caching on around its drawing: while on, applying the same
// combiner set with the same property store again is skipped entirely.
void SetInsideVertexLitLoop(bool inside);
bool IsInsideVertexLitLoop();

class GfxDeviceGLES : public GfxDeviceGLESBase
{
public:
    enum
    {
        kMaxUnits = 8,
        kMaxLights = 8
    };
    // Both tables must outlive the device.
    GfxDeviceGLES(const HostGL::Functions& gl, const HostGLES1::Functions& gl1);
    ~GfxDeviceGLES() override;

    const HostGLES1::Functions& GL1() const { return m_GL1; }

    bool IsProgrammable() const override { return false; }
    void InvalidateState() override;
    void InvalidateTextureCombinerCache() override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;

    void ApplyBlendState(const DeviceBlendState* state, float alphaRef) override;
    void ApplyRasterState(const DeviceRasterState* state) override;
    void ApplyDepthState(const DeviceDepthState* state) override;
    void ApplyStencilState(const DeviceStencilState* state, int stencilRef) override;

    void SetProjectionFlip(bool flip) override;
    void SetWorldMatrix(const float matrix[16]) override;
    void SetViewMatrix(const float matrix[16]) override;
    void SetProjectionMatrix(const float matrix[16]) override;
    void GetWorldViewMatrix(float outMatrix[16]) const override;
    void SetNormalScalingAndWinding(NormalizationMode mode, bool backface) override;

    void SetLighting(bool on, bool separateSpecular, ColorMaterialMode colorMaterial) override;
    void SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4], const float emissive[4],
                     float shininess) override;
    void SetColor(const float color[4]) override;
    void DisableLights(int startLight) override;
    void SetLight(int light, const VertexLightDesc& data) override;
    void SetAmbient(const float ambient[4]) override;
    void EnableFog(const FogParams& fog) override;
    void DisableFog() override;

    TextureCombinersHandle* CreateTextureCombiners(int count, const Shivra::TextureStage* stages,
                                                   const Shivra::PropertyStore* props, bool primaryColorVaries,
                                                   bool separateSpecular) override;
    void DeleteTextureCombiners(TextureCombinersHandle*& combiners) override;
    void SetTextureCombiners(TextureCombinersHandle* combiners, const Shivra::PropertyStore* props) override;
    void SetTexture(int unit, TextureID texture, TextureDimension dim) override;
    void SetTextureParams(TextureID texture, TextureDimension dim, TextureFilterMode filter, TextureWrapMode wrap,
                          int anisoLevel, bool hasMipMap) override;
    void SetTextureBias(int unit, float bias) override;
    void SetTextureTransform(int unit, TextureDimension dim, TexGenMode texGen, bool identity,
                             const float matrix[16]) override;
    void SetShaders(GpuProgram* vertexProgram, GpuProgram* fragmentProgram, const Shivra::PropertyStore* props) override;
    bool IsTexture(TextureID texture) const override;
    void DeleteTexture(TextureID texture) override;
    void UploadTextureCube(TextureID, const uint8_t*, int, int, TextureFormat, int) override;
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int width, int height,
                         TextureFormat format, int mipCount, uint32_t uploadFlags, int skipMipLevels) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int mipLevel, int x, int y, int width,
                                int height, TextureFormat format) override;

    RenderSurfaceHandle CreateRenderColorSurface(TextureID textureID, int width, int height, RenderTextureFormat format,
                                                 bool powerOfTwo, bool cubemap, bool mipMap, int& outMemorySize) override;
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID textureID, int width, int height, DepthBufferFormat depthFormat,
                                                 bool powerOfTwo, bool forShadowMap, int& outMemorySize) override;
    bool SetRenderTargets(RenderSurfaceHandle colorSurface, RenderSurfaceHandle depthSurface, int cubeFace) override;
    RenderTextureFormat GetDefaultRenderTextureFormat() const override;
    void GrabIntoRenderTexture(RenderSurfaceHandle colorSurface, RenderSurfaceHandle depthSurface, int x, int y, int width,
                               int height) override;
    bool IsRenderTextureFormatSupported(RenderTextureFormat format) const override;

    VBO* CreateVBO() override;
    void DeleteVBO(VBO* vbo) override;
    DynamicVBO& GetDynamicVBO() override;

    void EndImmediateMode() override;

    void BeforeDrawCall(bool immediateMode) override;
    bool IsPositionRequiredForTexUnit(int unit) const override;
    bool IsNormalRequiredForTexUnit(int unit) const override;
    bool IsPositionRequiredForTexGen() const override { return m_PositionTexGenUnits != 0; }
    bool IsNormalRequiredForTexGen() const override { return m_NormalTexGenUnits != 0; }
    void ReloadResources() override;

    // A vertex buffer upload in the frame statistics.
    void CountBufferUpload(int bytes);

protected:
    void GenerateMipmapsOfTexture(TextureID texture) override;
    void DeleteRenderbuffer(uint32_t renderbuffer) override;

private:
    struct TextureUnit
    {
        int texture = -1;
        int64_t colorWord = -1;
        int64_t alphaWord = -1;
        bool alphaWordUnapplied = false;
        int texGen = -1;
        float matrix[16];
        float lodBias = 1000000.0f;
        bool matrixIsIdentity = true;
        bool glMatrixIsIdentity = false;
        bool enabled = false;
        bool needsPositions = false;
        bool needsNormals = false;
    };

    bool ColorTargetIsDepth() const;
    void ResetUnit(TextureUnit& unit);
    void ActivateUnit(int unit);
    void UpdateTexGenMasks(int unit);
    void ApplyFrontFace();
    void SetEnabled(HostGL::Enum capability, int& shadow, bool on);
    void ApplyCombinerWords(int unit, uint32_t colorWord, uint32_t alphaWord);
    void LoadModelView();
    int UnitCount() const;

    const HostGLES1::Functions& m_GL1;
    DynamicGLESVBO* m_DynamicVBO = nullptr;

    // GL state shadow; -1 (or the marker named) means unknown.
    int m_DepthFunc = -1;
    int m_DepthWrite = -1;
    int m_DepthTestEnabled = -1;
    int m_BlendEnabled = -1;
    int m_BlendFactors[4] = {-1, -1, -1, -1};
    int m_AlphaFunc = -1;
    float m_AlphaRef = -1.0f;
    int m_CullMode = -1;
    int m_ColorWriteMask = -1;
    int m_StencilEnabled = -1;
    float m_PolygonOffset[2] = {-1000.0f, -1000.0f};
    bool m_Mirrored = false;
    bool m_ProjectionFlipped = false;
    int m_Normalization = -1;
    int m_Lighting = -1;
    int m_ColorMaterial = -1;
    float m_MaterialAmbient[4], m_MaterialDiffuse[4], m_MaterialSpecular[4], m_MaterialEmission[4];
    float m_LightAmbient[4];
    float m_Shininess = -1.0f;
    float m_CurrentColor[4];
    int m_ActiveUnit = -1;
    TextureUnit m_Units[kMaxUnits];
    uint32_t m_PositionTexGenUnits = 0;
    uint32_t m_NormalTexGenUnits = 0;
    int m_LightEnabled[kMaxLights];
    float m_LightQuadratic[kMaxLights];
    float m_LightSpotAngle[kMaxLights];

    const DeviceBlendState* m_CurrentBlend = nullptr;
    float m_CurrentAlphaRefObject = -1.0f;
    const DeviceDepthState* m_CurrentDepth = nullptr;
    const DeviceStencilState* m_CurrentStencil = nullptr;
    int m_CurrentStencilRef = -1;
    const DeviceRasterState* m_CurrentRaster = nullptr;

    TextureCombinersHandle* m_LastCombiners = nullptr;
    const Shivra::PropertyStore* m_LastCombinerProps = nullptr;

    uint32_t m_Framebuffer = 0;  // the one framebuffer object render textures attach to
};
