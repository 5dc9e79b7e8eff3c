#pragma once
// The OpenGL ES 1.1 device (fixed function). Every state the renderer sets maps onto the matching
// GL 1.x call; a shadow of the GL state skips calls whose value is already in effect. After
// InvalidateState every shadow value is unknown, so the next setting always reaches GL.
#include <cstring>
#include <vector>

#include "Kits/Host/HostGLES1.h"
#include "Runtime/GfxDevice/GfxDeviceGLESBase.h"
#include "Runtime/GfxDevice/WhiteTextures.h"

class DynamicGLESVBO;

// A shadow of a GL value of N floats; unknown until the first Update, and again after Forget.
template <int N>
struct CachedFloats
{
    float values[N];
    bool known = false;
    // True (and the value taken) when GL does not hold it yet.
    bool Update(const float* value)
    {
        if (known && std::memcmp(values, value, sizeof values) == 0)
            return false;
        std::memcpy(values, value, sizeof values);
        known = true;
        return true;
    }
    void Forget() { known = false; }
};

// The render loop turns combiner caching on around its drawing: while on, applying the same
// combiner set with the same property store again is skipped entirely.

class GfxDeviceGLES : public GfxDeviceGLESBase
{
public:
    enum
    {
        kMaxUnits = 8,
        kMaxLights = 8,
        kTexEnvSlots = 17  // mode, two combine functions, six sources, six operands, two scales
    };
    // Both tables must outlive the device.
    GfxDeviceGLES(const HostGL::Functions& gl, const HostGLES1::Functions& gl1);
    ~GfxDeviceGLES() override;

    const HostGLES1::Functions& GL1() const { return m_GL1; }

    bool IsProgrammable() const override { return false; }
    void InvalidateState() override;
    void InvalidateTextureCombinerCache() override;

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
        // The words the pass asked for; colorWord and alphaWord are what GL was given, which
        // leave out the texture where it is constant white.
        int64_t requestedColorWord = -1;
        int64_t requestedAlphaWord = -1;
        bool white = false;
        bool alphaWordUnapplied = false;
        int texGen = -1;
        float matrix[16];
        float lodBias = 1000000.0f;
        bool matrixIsIdentity = true;
        bool enabled = false;
        bool needsPositions = false;
        bool needsNormals = false;
        int glEnabled = -1;  // GL_TEXTURE_2D on this unit; -1 unknown
        // What GL's texture matrix and environment of this unit hold.
        CachedFloats<16> glMatrix;
        CachedFloats<kTexEnvSlots> env;
        CachedFloats<4> envColor;
    };
    // A light's GL values; positions and directions are kept with the model-view matrix GL
    // transformed them by, since GL stores them in eye space.
    struct LightState
    {
        int enabled = -1;
        CachedFloats<4 + 16> position;
        CachedFloats<3 + 16> spotDirection;
        CachedFloats<4> diffuse, specular, ambient;
        float quadratic = -1.0f;
        float spotAngle = -1000.0f;
    };

    bool ColorTargetIsDepth() const;
    void ResetUnit(TextureUnit& unit);
    void ActivateUnit(int unit);
    void UpdateTexGenMasks(int unit);
    void ApplyFrontFace();
    void SetEnabled(HostGL::Enum capability, int& shadow, bool on);
    void ApplyCombinerWords(int unit, uint32_t colorWord, uint32_t alphaWord);
    // Re-reads whether the units holding the texture sample it as white and gives their
    // combiners again where that changed (the active unit may change).
    void RefreshWhiteUnits(TextureID texture);
    // The texture environment value of the active unit (pname one of the combiner names).
    void SetTexEnv(HostGL::Enum pname, float value);
    void SetMatrixMode(HostGL::Enum mode);
    // Loads the matrix into GL's model-view, projection or (active unit's) texture matrix.
    void LoadMatrix(HostGL::Enum mode, const float matrix[16]);
    void SetLightVector(int light, HostGL::Enum name, const float* value, int count);
    void LoadModelView();
    int UnitCount() const;

    const HostGLES1::Functions& m_GL1;
    WhiteTextures m_WhiteTextures;
    DynamicGLESVBO* m_DynamicVBO = nullptr;

    // GL state shadow; -1 (or the marker named) means unknown. Colour and depth writes and the
    // current state objects are the shared ones of GfxDeviceGLESBase.
    int m_DepthFunc = -1;
    int m_DepthTestEnabled = -1;
    int m_BlendEnabled = -1;
    int m_BlendFactors[4] = {-1, -1, -1, -1};
    int m_AlphaTestEnabled = -1;
    int m_AlphaFunc = -1;
    float m_AlphaRef = -1.0f;
    int m_CullEnabled = -1;
    int m_CullFace = -1;
    int m_FrontFace = -1;
    int m_StencilEnabled = -1;
    int m_StencilFunc[3] = {-1, -1, -1};
    int m_StencilOp[3] = {-1, -1, -1};
    int64_t m_StencilWriteMask = -1;
    int m_PolygonOffsetEnabled = -1;
    float m_PolygonOffset[2] = {-1000.0f, -1000.0f};
    bool m_Mirrored = false;
    bool m_ProjectionFlipped = false;
    int m_Normalization = -1;
    int m_Lighting = -1;
    int m_ColorMaterial = -1;
    CachedFloats<4> m_MaterialAmbient, m_MaterialDiffuse, m_MaterialSpecular, m_MaterialEmission;
    CachedFloats<4> m_LightAmbient;
    CachedFloats<1> m_Shininess;
    CachedFloats<4> m_CurrentColor;
    int m_MatrixMode = -1;
    CachedFloats<16> m_GLModelView, m_GLProjection;
    int m_FogEnabled = -1;
    CachedFloats<1> m_FogMode, m_FogStart, m_FogEnd, m_FogDensity;
    CachedFloats<4> m_FogColor;
    int m_ActiveUnit = -1;
    TextureUnit m_Units[kMaxUnits];
    uint32_t m_PositionTexGenUnits = 0;
    uint32_t m_NormalTexGenUnits = 0;
    LightState m_Lights[kMaxLights];

    TextureCombinersHandle* m_LastCombiners = nullptr;
    const Shivra::PropertyStore* m_LastCombinerProps = nullptr;

    uint32_t m_Framebuffer = 0;  // the one framebuffer object render textures attach to
};
