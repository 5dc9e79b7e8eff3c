#pragma once
// The OpenGL ES 2.0 device. ES 2.0 has no fixed-function pipeline: the device keeps matrices,
// lights, material, fog, alpha test and texture units on the CPU, condenses them into a key before
// each draw and binds a GLSL program generated for that key. Every GL state it sets goes through a
// cache (-1 = unknown), so an unchanged frame costs its draws and nothing else.
#include <map>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceGLESBase.h"
#include "Runtime/GfxDevice/opengles20/ShaderGeneratorGLES20.h"
#include "Runtime/GfxDevice/WhiteTextures.h"
#include "Runtime/Math/Matrix4x4.h"

class GlslGpuProgramGLES20;
class GpuProgramParameters;
struct GeneratedProgramGLES20;
class DynamicGLES2VBO;

struct TextureUnitStateGLES20
{
    int textureId;
    int dimension;
    uint32_t colorCombiner;
    uint32_t alphaCombiner;
    float envColor[4];
    int texGen;
    Matrix4x4f matrix;
    float lodBias;
    uint8_t identityMatrix;
    uint8_t needsPosition;
    uint8_t needsNormal;
    // The bound texture samples as constant white (see WhiteTextures).
    uint8_t white;
};

struct TransformStateGLES20
{
    Matrix4x4f world, view, projection, projectionSet, worldView;
    int dirty = 0;  // 1 world, 2 view, 4 projection
};

struct DeviceStateGLES20
{
    unsigned framebuffer = 0;
    int depthFunc;
    int blendEnabled, srcRGB, dstRGB, srcAlpha, dstAlpha;
    int alphaFunc;
    float alphaRef;
    int cullMode;
    uint8_t mirrorFlip = 0, projectionFlip = 0;
    int normalization = 0;
    int scissorState;
    uint8_t lightingOn = 0, specularOn = 0;
    float diffuse[4], ambient[4], specular[4], emission[4];
    float ambientLight[4];
    float shininess = 0;
    int colorMaterial = 0;
    float offsetFactor, offsetUnits;
    float constantColor[4] = {1, 1, 1, 1};
    TextureUnitStateGLES20 units[8];
    int unitCount = 0;
    int activeUnit;
    uint32_t positionTexGenMask = 0, normalTexGenMask = 0;
    int lightCount = 0;
    int lightTypes[8];
    TransformStateGLES20 transform;
    DynamicGLES2VBO* dynamicVBO = nullptr;
    uint8_t vertexColorPresent = 1;
    int viewport[4] = {0, 0, 0, 0};
    int scissorRect[4] = {0, 0, 0, 0};
    GlslGpuProgramGLES20* vertexProgram = nullptr;
    const Shivra::PropertyStore* programProperties = nullptr;
    int currentProgram = -1;
    int stencilRef = -1;
    // GL values of the stencil state and the front face (the clear values and colour and depth
    // writes are GfxDeviceGLESBase's).
    int stencilEnabled;
    int frontFace;
};

// Final: the buffers call it through its own type on every draw, so those calls need no dispatch.
class GfxDeviceGLES20 final : public GfxDeviceGLESBase
{
public:
    explicit GfxDeviceGLES20(const HostGL::Functions& gl);
    ~GfxDeviceGLES20() override;

    void InvalidateState() override;
    void ApplyBlendState(const DeviceBlendState* state, float alphaRef) override;
    void ApplyRasterState(const DeviceRasterState* state) override;
    void ApplyDepthState(const DeviceDepthState* state) override;
    void ApplyStencilState(const DeviceStencilState* state, int stencilRef) override;

    void SetProjectionFlip(bool flip) override;
    void SetWorldMatrix(const float matrix[16]) override;
    void SetViewMatrix(const float matrix[16]) override;
    void SetProjectionMatrix(const float matrix[16]) override;
    void GetWorldViewMatrix(float outMatrix[16]) const override;
    const float* GetWorldMatrix() const override { return m_State.transform.world.GetPtr(); }
    const float* GetViewMatrix() const override { return m_State.transform.view.GetPtr(); }
    const float* GetProjectionMatrix() const override { return m_State.transform.projectionSet.GetPtr(); }
    const float* GetDeviceProjectionMatrix() const override { return m_State.transform.projectionSet.GetPtr(); }
    void SetNormalScalingAndWinding(NormalizationMode mode, bool backface) override;

    void SetLighting(bool on, bool separateSpecular, ColorMaterialMode colorMaterial) override;
    void SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4], const float emissive[4],
                     float shininess) override;
    void SetColor(const float color[4]) override;
    void SetViewport(int x, int y, int width, int height) override;
    void GetViewport(int outValues[4]) const override;
    void SetScissorRect(int x, int y, int width, int height) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_State.scissorState == 1; }
    void GetScissorRect(int outValues[4]) const override;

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
    // A GLSL program carries both stages, so it is active for either kind; a program given for the
    // fragment stage alone is not drawn (the generated program runs), so it does not count.
    bool IsShaderActive(ShaderType) const override { return m_State.vertexProgram != nullptr; }
    void GpuProgramDestroyed(GpuProgram* program) override;

    void DisableLights(int startLight) override;
    void SetLight(int light, const VertexLightDesc& data) override;
    void SetAmbient(const float ambient[4]) override;
    void EnableFog(const FogParams& fog) override;
    void DisableFog() override;

    VBO* CreateVBO() override;
    void DeleteVBO(VBO* vbo) override;
    DynamicVBO& GetDynamicVBO() override;

    RenderSurfaceHandle CreateRenderColorSurface(TextureID textureID, int width, int height, RenderTextureFormat format,
                                                 bool powerOfTwo, bool cubemap, bool mipMap,
                                                 int& outMemorySize) override;
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID textureID, int width, int height,
                                                 DepthBufferFormat depthFormat, bool powerOfTwo, bool forShadowMap,
                                                 int& outMemorySize) override;
    bool SetRenderTargets(RenderSurfaceHandle colorSurface, RenderSurfaceHandle depthSurface, int cubeFace) override;
    bool IsRenderTextureFormatSupported(RenderTextureFormat format) const override;
    bool HasDepthTextureSupport() const override;

    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int width, int height,
                         TextureFormat format, int mipCount, uint32_t uploadFlags, int skipMipLevels) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int mipLevel, int x, int y, int width,
                                int height, TextureFormat format) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int faceDataSize, int size, TextureFormat format,
                           int mipCount) override;
    bool IsTexture(TextureID texture) const override;
    void DeleteTexture(TextureID texture) override;

    bool IsProgrammable() const override { return true; }

    void EndImmediateMode() override;

    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle colorSurface, RenderSurfaceHandle depthSurface, int x, int y,
                               int width, int height) override;

    void BeforeDrawCall(bool immediateMode) override;
    bool IsPositionRequiredForTexUnit(int unit) const override;
    bool IsNormalRequiredForTexUnit(int unit) const override;
    // Asked by the buffers on every draw: kept inline.
    bool IsPositionRequiredForTexGen() const override
    {
        return m_State.positionTexGenMask != 0 && !m_State.vertexProgram;
    }
    bool IsNormalRequiredForTexGen() const override { return m_State.normalTexGenMask != 0 && !m_State.vertexProgram; }
    void ReloadResources() override;
    RenderTextureFormat GetDefaultRenderTextureFormat() const override;

    // Used by the buffers and programs of this device.
    void UseProgram(unsigned program);
    void SetVertexColorPresent(bool present)
    {
        const uint8_t value = present ? 1 : 0;
        if (m_State.vertexColorPresent != value)
            m_KeyDirty = true;
        m_State.vertexColorPresent = value;
    }
    unsigned EnsureFramebuffer();
    // The fixed-function key of the current state (what the next draw without a program uses).
    FixedFunctionStateGLES20 BuildFixedFunctionKey() const;
    // The key of the last draw that ran a generated program.
    static const FixedFunctionStateGLES20& GetLastDrawnKey();
    const DeviceStateGLES20& GetState() const { return m_State; }
    // Empties the process-wide generated-shader caches (every GL object in them is deleted).
    static void ClearGeneratedShaderCaches();
    static size_t GetGeneratedProgramCount();
    static size_t GetGeneratedVertexShaderCount();
    static size_t GetGeneratedFragmentShaderCount();

protected:
    void GenerateMipmapsOfTexture(TextureID texture) override;
    void DeleteRenderbuffer(uint32_t renderbuffer) override;

private:
    void ResetState();
    void ApplyWinding();
    void RefreshUnitMasks(int unit);
    void RefreshWorldView();
    void ActivateUnit(int unit);
    void ApplyCull(int mode);
    void UploadBuiltinMatrices(GpuProgramParameters& params);
    void StoreFixedFunctionValues();
    void TextureMatrixForUnit(int unit, Matrix4x4f& out) const;
    // Whether a built-in matrix entry changes with the world or view matrix.
    bool DependsOnWorldOrView(int builtinMatrix) const;
    GeneratedProgramGLES20* FindGeneratedProgram(const FixedFunctionStateGLES20& key);
    void ForgetUnitsHolding(TextureID texture);
    // Re-reads whether the units holding the texture sample it as white, after its texels or
    // sampler changed.
    void RefreshWhiteUnits(TextureID texture);

    DeviceStateGLES20 m_State;
    WhiteTextures m_WhiteTextures;

    bool m_ViewportKnown = false;
    bool m_ScissorKnown = false;
    int m_CulledFace = -1;
    // Raised by everything the built-in matrices depend on, so a program whose matrices were sent
    // for the current generation skips computing them.
    uint64_t m_MatrixGeneration = 1;
    uint64_t m_WorldGeneration = 1;
    // Raised by every change of a value the fixed-function key reads; a draw without it reuses the
    // program of the previous key.
    bool m_KeyDirty = true;
    // Raised by every setter of a value the built-in vectors are stored from; with the values
    // generation of the last store it lets an unchanged draw skip comparing every vector.
    bool m_FixedValuesDirty = true;
    uint64_t m_StoredValuesGeneration = 0;
};

// The ES 2.0 device in use, or null.
GfxDeviceGLES20* GetGLES20Device();
// Render-texture format test of the factory: formats 4-6 by a framebuffer completeness check.
void ProbeRenderTextureFormatsGLES20(const HostGL::Functions& gl, bool outSupported[8]);
