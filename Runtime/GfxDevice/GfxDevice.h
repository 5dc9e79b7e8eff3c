#pragma once
// The engine's one door to the GPU. One global device lives for the whole player; every
// draw, state change, texture upload, render-target switch and read-back goes through it.
// Matrices are 16 floats, column-major; colours are 4 floats (r, g, b, a).
#include <cstdint>
#include <cstring>
#include <unordered_map>

class VBO;
class DynamicVBO;
class GpuProgram;
class ImageReference;
class TexEnv;
struct RenderSurfaceBase;
struct TextureCombinersHandle;
namespace Shivra
{
class PropertyStore;
struct TextureStage;
}

typedef int TextureID;
typedef int TextureFormat;
typedef int RenderTextureFormat;
typedef RenderSurfaceBase* RenderSurfaceHandle;

enum BlendMode
{
    kBlendZero = 0,
    kBlendOne = 1,
    kBlendDstColor = 2,
    kBlendSrcColor = 3,
    kBlendOneMinusDstColor = 4,
    kBlendSrcAlpha = 5,
    kBlendOneMinusSrcColor = 6,
    kBlendDstAlpha = 7,
    kBlendOneMinusDstAlpha = 8,
    kBlendSrcAlphaSaturate = 9,
    kBlendOneMinusSrcAlpha = 10,
};

enum CompareFunction
{
    kFuncDisabled = 0,
    kFuncNever = 1,
    kFuncLess = 2,
    kFuncEqual = 3,
    kFuncLEqual = 4,
    kFuncGreater = 5,
    kFuncNotEqual = 6,
    kFuncGEqual = 7,
    kFuncAlways = 8,
};

enum StencilOp
{
    kStencilOpKeep = 0,
    kStencilOpZero = 1,
    kStencilOpReplace = 2,
    kStencilOpIncrSat = 3,
    kStencilOpDecrSat = 4,
    kStencilOpInvert = 5,
    kStencilOpIncrWrap = 6,
    kStencilOpDecrWrap = 7,
};

enum CullMode
{
    kCullOff = 0,
    kCullFront = 1,
    kCullBack = 2,
};

enum TextureDimension
{
    kTexDimNone = 0,
    kTexDim2D1D = 1,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCUBE = 4,
    kTexDimAny = 5,
};

enum TextureFilterMode
{
    kTexFilterNearest = 0,
    kTexFilterBilinear = 1,
    kTexFilterTrilinear = 2,
};

enum TextureWrapMode
{
    kTexWrapRepeat = 0,
    kTexWrapClamp = 1,
};

enum FogMode
{
    kFogUnknown = -1,
    kFogDisabled = 0,
    kFogLinear = 1,
    kFogExp = 2,
    kFogExp2 = 3,
};

enum TexGenMode
{
    kTexGenDisabled = 0,
    kTexGenSphereMap = 1,
    kTexGenObject = 2,
    kTexGenEyeLinear = 3,
    kTexGenCubeReflect = 4,
    kTexGenCubeNormal = 5,
};

enum NormalizationMode
{
    kNormalizationDisabled = 0,
    kNormalizationScale = 2,
    kNormalizationFull = 3,
};

// The normal handling a transform type asks for (the transform's type bits: 2 uniform scale,
// 4 non-uniform scale, 8 mirroring). Non-uniform wins: both bits together need full normalising.
inline NormalizationMode NormalizationForTransformType(int transformType)
{
    if (transformType & 4)
        return kNormalizationFull;
    return (transformType & 2) ? kNormalizationScale : kNormalizationDisabled;
}

enum ColorMaterialMode
{
    kColorMatDisabled = 0,
    kColorMatEmission = 1,
    kColorMatAmbientAndDiffuse = 2,
};

enum LightType
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
};

enum ImmediatePrimitive
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStripDeprecated = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
};

enum ClearFlags
{
    kClearColor = 1,
    kClearDepth = 2,
    kClearStencil = 4,
    kClearAll = kClearColor | kClearDepth | kClearStencil,
};

// Program kinds a pass can set, numbered as the pass's program slots.
enum ShaderType
{
    kShaderVertex = 1,
    kShaderFragment = 2,
};

// Hints of a render-target switch, taken from the render-texture activation flags (0x2 gives bit 0,
// 0x4 bit 1). They say what the caller needs of the target's previous contents; both ES devices
// keep every target's contents, so they accept and ignore them.
enum RenderTargetMode
{
    kRenderTargetModeDefault = 0,
    kRenderTargetModeFlag0 = 1,
    kRenderTargetModeFlag1 = 2,
};

enum DepthBufferFormat
{
    kDepthFormatNone = 0,
    kDepthFormat16 = 1,
    kDepthFormat24 = 2,
};

DepthBufferFormat DepthBufferFormatFromBits(int bits);

// Renderer identifiers: GPU program kinds compare against them.
enum GfxDeviceRenderer
{
    kGfxRendererOpenGLES = 7,
    kGfxRendererOpenGLES20 = 8,
};

// State descriptions. Their bytes are compared as a whole, so every record is built
// from a zero-filled default: padding between fields is always zero.
struct BlendStateDesc
{
    BlendStateDesc()
    {
        std::memset(static_cast<void*>(this), 0, sizeof(*this));
        srcBlend = kBlendOne;
        dstBlend = kBlendZero;
        srcBlendAlpha = kBlendOne;
        dstBlendAlpha = kBlendZero;
        renderTargetWriteMask = 15;
        alphaTest = kFuncDisabled;
        passFlag = 0;
    }
    int32_t srcBlend, dstBlend, srcBlendAlpha, dstBlendAlpha;
    uint32_t renderTargetWriteMask;  // 8 red, 4 green, 2 blue, 1 alpha
    int32_t alphaTest;
    uint8_t passFlag;
};

struct DepthStateDesc
{
    DepthStateDesc()
    {
        std::memset(static_cast<void*>(this), 0, sizeof(*this));
        depthWrite = true;
        depthFunc = kFuncLEqual;
    }
    bool depthWrite;
    int32_t depthFunc;
};

struct StencilStateDesc
{
    StencilStateDesc()
    {
        std::memset(static_cast<void*>(this), 0, sizeof(*this));
        stencilEnable = false;
        readMask = 255;
        writeMask = 255;
        stencilFuncFront = kFuncAlways;
        stencilFailOpFront = depthFailOpFront = stencilPassOpFront = kStencilOpKeep;
        stencilFuncBack = kFuncAlways;
        stencilFailOpBack = depthFailOpBack = stencilPassOpBack = kStencilOpKeep;
    }
    bool stencilEnable;
    uint8_t readMask;
    uint8_t writeMask;
    int32_t stencilFuncFront, stencilFailOpFront, depthFailOpFront, stencilPassOpFront;
    int32_t stencilFuncBack, stencilFailOpBack, depthFailOpBack, stencilPassOpBack;
};

struct RasterStateDesc
{
    RasterStateDesc()
    {
        std::memset(static_cast<void*>(this), 0, sizeof(*this));
        cullMode = kCullBack;
    }
    int32_t cullMode;
    int32_t depthBias;
    float slopeScaledDepthBias;
};

// Immutable state objects handed out by the Make operations; a device may derive
// from them to keep translated GL values. Pointers stay valid until the device dies.
struct DeviceBlendState
{
    BlendStateDesc sourceState;
};
struct DeviceDepthState
{
    DepthStateDesc sourceState;
};
struct DeviceStencilState
{
    StencilStateDesc sourceState;
};
struct DeviceRasterState
{
    RasterStateDesc sourceState;
};

struct VertexLightDesc
{
    float position[4];       // directional lights: the direction, w = 0
    float spotDirection[4];
    float color[4];          // already multiplied by intensity
    float range;             // not read by the devices
    float quadraticAttenuation;
    float spotAngle;         // degrees; -1 for lights that are not spots
    int32_t type;            // LightType
};

struct FogParams
{
    int32_t mode = kFogDisabled;  // FogMode
    float color[4] = {0, 0, 0, 0};
    float start = 0;
    float end = 0;
    float density = 0;
};

// Current values of the built-in shader parameters (names and indices are defined with
// the built-in parameter tables). Texture environments are attached by the texture code.
struct BuiltinShaderParamValues
{
    enum
    {
        kVectorCount = 91,
        kMatrixCount = 12,
        kTexEnvCount = 11,
    };
    BuiltinShaderParamValues();
    float vectors[kVectorCount][4];
    float matrices[kMatrixCount][16];
    TexEnv* texEnvs[kTexEnvCount];
};

struct BuiltinMatrixBinding
{
    int16_t location = -1;
    uint8_t rows = 0;
    uint8_t cols = 0;
};

struct BuiltinMatrixBindings
{
    enum
    {
        kCount = 16,
    };
    BuiltinMatrixBinding entries[kCount];
    // Bit i set when entries[i] has a location: the per-draw upload visits only those.
    uint32_t boundMask = 0;
};

class GfxDeviceStats
{
public:
    GfxDeviceStats();
    // Zeroes the per-frame counters after a presented frame.
    void ResetFrame();
    // true starts timing the CPU part of frames, false adds the elapsed time.
    void SetClientTiming(bool start);

    // Slots of the counter blocks; both devices fill the same ones.
    enum DrawCallSlot
    {
        kStatDrawCalls = 0,
        kStatPrimitives = 1,
        kStatVertices = 2,
    };
    enum DrawBatchSlot
    {
        kStatVertexBufferUploads = 0,
        kStatVertexBufferUploadBytes = 1,
        kStatIndexBufferUploads = 2,
        kStatIndexBufferUploadBytes = 3,
    };
    enum StateChangeSlot
    {
        kStatTextureBinds = 0,
        kStatRedundantTextureBinds = 1,
        kStatRedundantProgramBinds = 2,
        kStatRenderTargetSwitches = 3,
        kStatClientArraySetups = 4,
    };

    struct DrawCounters
    {
        int32_t values[9];
    };
    struct StateCounters
    {
        int32_t values[17];
    };
    DrawCounters drawCalls;
    DrawCounters drawBatches;
    StateCounters stateChanges;

    int32_t screenWidth = 64;
    int32_t screenHeight = 64;
    int32_t screenSamples = 0;
    int32_t screenBytes = 49152;
    int32_t renderTextureBytes = 0;
    // Rectangles copied from the current target into render textures this frame.
    int32_t renderTextureCopies = 0;
    double clientFrameStart = 0;
    float clientFrameTime = 0;
    uint8_t clientTimingActive = 0;

    // Records the screen size and its estimated memory: colour and depth per sample
    // plus the resolved colour buffer.
    void SetScreenParams(int width, int height, int samples);
};

// The capability record's render-texture size limit (0 without render textures).
int GetMaxRenderTextureSize();
void SetMaxRenderTextureSize(int size);

class GfxDevice
{
public:
    GfxDevice();
    virtual ~GfxDevice();

    virtual void InvalidateState() = 0;
    virtual void InvalidateTextureCombinerCache() = 0;
    virtual void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) = 0;
    virtual void NotifyRenderTargetChange(bool flip) = 0;
    virtual bool ReadPixelsNeedsFlip() const = 0;

    virtual DeviceBlendState* MakeBlendState(const BlendStateDesc& state) = 0;
    virtual DeviceDepthState* MakeDepthState(const DepthStateDesc& state) = 0;
    virtual DeviceStencilState* MakeStencilState(const StencilStateDesc& state) = 0;
    virtual DeviceRasterState* MakeRasterState(const RasterStateDesc& state) = 0;
    virtual void ApplyBlendState(const DeviceBlendState* state, float alphaRef) = 0;
    virtual void ApplyRasterState(const DeviceRasterState* state) = 0;
    virtual void ApplyDepthState(const DeviceDepthState* state) = 0;
    virtual void ApplyStencilState(const DeviceStencilState* state, int stencilRef) = 0;

    virtual void SetProjectionFlip(bool flip) = 0;
    virtual void SetWorldMatrix(const float matrix[16]) = 0;
    virtual void SetViewMatrix(const float matrix[16]) = 0;
    virtual void SetProjectionMatrix(const float matrix[16]) = 0;
    virtual void GetWorldViewMatrix(float outMatrix[16]) const = 0;
    virtual const float* GetWorldMatrix() const = 0;
    virtual const float* GetViewMatrix() const = 0;
    virtual const float* GetProjectionMatrix() const = 0;
    virtual const float* GetDeviceProjectionMatrix() const = 0;
    virtual void SetNormalScalingAndWinding(NormalizationMode mode, bool backface) = 0;

    virtual void SetLighting(bool on, bool separateSpecular, ColorMaterialMode colorMaterial) = 0;
    virtual void SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4],
                             const float emissive[4], float shininess) = 0;
    virtual void SetColor(const float color[4]) = 0;
    virtual void SetViewport(int x, int y, int width, int height) = 0;
    virtual void GetViewport(int outValues[4]) const = 0;
    virtual void SetScissorRect(int x, int y, int width, int height) = 0;
    virtual void DisableScissor() = 0;
    virtual bool IsScissorEnabled() const = 0;
    virtual void GetScissorRect(int outValues[4]) const = 0;

    // Null when the device cannot run the stages (too many, or a dimension it lacks).
    // primaryColorVaries: the pass's primary colour changes per vertex (lighting, a vertex program,
    // a bound colour channel or colour material).
    virtual TextureCombinersHandle* CreateTextureCombiners(int count, const Shivra::TextureStage* stages,
                                                           const Shivra::PropertyStore* props,
                                                           bool primaryColorVaries, bool separateSpecular) = 0;
    virtual void DeleteTextureCombiners(TextureCombinersHandle*& combiners) = 0;
    virtual void SetTextureCombiners(TextureCombinersHandle* combiners, const Shivra::PropertyStore* props) = 0;
    virtual void SetTexture(int unit, TextureID texture, TextureDimension dim) = 0;
    virtual void SetTextureParams(TextureID texture, TextureDimension dim, TextureFilterMode filter,
                                  TextureWrapMode wrap, int anisoLevel, bool hasMipMap) = 0;
    virtual void SetTextureBias(int unit, float bias) = 0;
    virtual void SetTextureTransform(int unit, TextureDimension dim, TexGenMode texGen, bool identity,
                                     const float matrix[16]) = 0;
    virtual void SetShaders(GpuProgram* vertexProgram, GpuProgram* fragmentProgram,
                            const Shivra::PropertyStore* props) = 0;
    // Whether a program of that kind is set (a program that runs both stages counts for both).
    virtual bool IsShaderActive(ShaderType type) const = 0;
    virtual void GpuProgramDestroyed(GpuProgram* program) = 0;

    virtual void DisableLights(int startLight) = 0;
    virtual void SetLight(int light, const VertexLightDesc& data) = 0;
    virtual void SetAmbient(const float ambient[4]) = 0;
    virtual void EnableFog(const FogParams& fog) = 0;
    virtual void DisableFog() = 0;

    virtual VBO* CreateVBO() = 0;
    virtual void DeleteVBO(VBO* vbo) = 0;
    virtual DynamicVBO& GetDynamicVBO() = 0;

    virtual RenderSurfaceHandle CreateRenderColorSurface(TextureID textureID, int width, int height,
                                                         RenderTextureFormat format, bool powerOfTwo,
                                                         bool cubemap, bool mipMap, int& outMemorySize) = 0;
    virtual RenderSurfaceHandle CreateRenderDepthSurface(TextureID textureID, int width, int height,
                                                         DepthBufferFormat depthFormat, bool powerOfTwo,
                                                         bool forShadowMap, int& outMemorySize) = 0;
    virtual void DestroyRenderSurface(RenderSurfaceHandle& surface, int memorySize) = 0;
    virtual bool SetRenderTargets(RenderSurfaceHandle colorSurface, RenderSurfaceHandle depthSurface,
                                  int cubeFace) = 0;
    // Base: forwards to SetRenderTargets (mode: RenderTargetMode bits).
    virtual void SetRenderTarget(RenderSurfaceHandle colorSurface, RenderSurfaceHandle depthSurface, int cubeFace,
                                 uint32_t mode);
    virtual RenderSurfaceHandle GetActiveRenderColorSurface() = 0;
    virtual RenderSurfaceHandle GetActiveRenderDepthSurface() = 0;
    virtual bool IsRenderTextureSizeSupported(int width, int height, RenderTextureFormat colorFormat,
                                              DepthBufferFormat depthFormat) const;
    virtual void SetRenderSurfaceFlags(RenderSurfaceHandle surface, uint32_t flags);
    virtual uint32_t GetRenderSurfaceFlags(RenderSurfaceHandle surface) const;

    virtual TextureID CreateTextureID() = 0;
    virtual void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int width,
                                 int height, TextureFormat format, int mipCount, uint32_t uploadFlags,
                                 int skipMipLevels) = 0;
    virtual void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int mipLevel, int x, int y,
                                        int width, int height, TextureFormat format) = 0;
    virtual void UploadTextureCube(TextureID texture, const uint8_t* data, int faceDataSize, int size,
                                   TextureFormat format, int mipCount) = 0;
    virtual void UploadTexture3D(TextureID texture, const uint8_t* data, int width, int height, int depth,
                                 TextureFormat format, int mipCount, uint32_t uploadFlags) = 0;
    virtual bool IsTexture(TextureID texture) const = 0;
    virtual void DeleteTexture(TextureID texture) = 0;

    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual bool IsProgrammable() const = 0;
    virtual void PresentFrame() = 0;
    virtual bool IsValidState() = 0;
    virtual void FinishRendering() = 0;

    virtual void EmitImmediateVertex(float x, float y, float z) = 0;
    virtual void EmitImmediateNormal(float x, float y, float z) = 0;
    virtual void EmitImmediateColor(float r, float g, float b, float a) = 0;
    virtual void EmitImmediateTexCoordAll(float u, float v) = 0;
    virtual void EmitImmediateTexCoord(int unit, float u, float v) = 0;
    virtual void BeginImmediateMode(ImmediatePrimitive type) = 0;
    virtual void EndImmediateMode() = 0;

    // Reads the rectangle of the current target as RGBA bytes, bottom row first.
    virtual bool ReadbackPixels(int x, int y, int width, int height, uint8_t* outRGBA8) = 0;
    virtual bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX,
                               int destY) = 0;
    virtual void GrabIntoRenderTexture(RenderSurfaceHandle colorSurface, RenderSurfaceHandle depthSurface, int x,
                                       int y, int width, int height) = 0;

    virtual void BeforeDrawCall(bool immediateMode) = 0;
    virtual bool IsPositionRequiredForTexUnit(int unit) const = 0;
    virtual bool IsNormalRequiredForTexUnit(int unit) const = 0;
    virtual bool IsPositionRequiredForTexGen() const = 0;
    virtual bool IsNormalRequiredForTexGen() const = 0;
    virtual void ReloadResources() = 0;
    virtual RenderTextureFormat GetDefaultRenderTextureFormat() const;

    // Texture features the texture classes ask about. ES 2.0 has cube maps, ES 1.1 has not; neither
    // has 3D textures or depth textures here. Render textures need a render-texture size.
    virtual bool HasCubemapSupport() const { return IsProgrammable(); }
    virtual bool Has3DTextureSupport() const { return false; }
    virtual bool HasDepthTextureSupport() const { return false; }
    virtual bool HasRenderToTexture() const { return GetMaxRenderTextureSize() > 0; }
    virtual bool IsRenderTextureFormatSupported(RenderTextureFormat format) const
    {
        return format == 0 || (format >= 4 && format <= 6);
    }

    // Whoever may write the values asks through here, so each hand-out counts as a possible write.
    BuiltinShaderParamValues& GetBuiltinParamValues()
    {
        ++m_BuiltinValuesGeneration;
        return m_BuiltinParams;
    }
    // Raised by every possible write of the built-in values; equal generations mean equal values
    // (the texel-size vectors excepted: texture properties keep pointers to them).
    uint64_t GetBuiltinValuesGeneration() const { return m_BuiltinValuesGeneration; }
    const FogParams& GetFogParams() const { return m_Fog; }
    GfxDeviceStats& GetFrameStats() { return m_Stats; }
    int GetRenderer() const { return m_RendererId; }
    const BuiltinMatrixBindings* GetBuiltinMatrixBindings(int index) const { return m_MatrixBindings[index]; }
    void SetBuiltinMatrixBindings(int index, const BuiltinMatrixBindings* table)
    {
        m_MatrixBindings[index] = table ? table : &m_DefaultMatrixBindings;
    }
    bool GetNoRenderTargetFlip() const { return m_NoRenderTargetFlip != 0; }
    bool GetHalfPixelOffset() const { return m_HalfPixelOffset != 0; }

    // A texture whose pixels stay in memory anyway can wait with its device copy until something
    // binds it: a picture that only serves as the source of others then never takes device
    // memory. Devices that run `upload` from their texture binding say so here; on the others the
    // owner uploads at once.
    using DeferredTextureUpload = void (*)(void* owner);
    virtual bool DefersTextureUploads() const { return false; }
    void DeferTextureUpload(TextureID texture, void* owner, DeferredTextureUpload upload);
    void CancelDeferredTextureUpload(TextureID texture);
    bool IsTextureUploadDeferred(TextureID texture) const { return m_DeferredUploads.count(texture) != 0; }

protected:
    // Runs the waiting upload of `texture`, if any, and says whether it ran; binding calls it before
    // the texture is used. The upload binds the texture on unit 0.
    bool RunDeferredTextureUpload(TextureID texture)
    {
        return !m_DeferredUploads.empty() && RunDeferredTextureUploadSlow(texture);
    }
    bool RunDeferredTextureUploadSlow(TextureID texture);
    // One set for the process, which each new device starts afresh: property stores (the global
    // one, every material's) keep pointers to the texture vectors in it and outlive any device, so
    // a device's own copy would leave them writing into freed memory once it is replaced.
    BuiltinShaderParamValues& m_BuiltinParams;
    uint64_t m_BuiltinValuesGeneration = 1;  // devices raise it when they write m_BuiltinParams themselves
    FogParams m_Fog;
    GfxDeviceStats m_Stats;
    int32_t m_RendererId = 0;
    const BuiltinMatrixBindings* m_MatrixBindings[3];
    BuiltinMatrixBindings m_DefaultMatrixBindings;
    uint8_t m_NoRenderTargetFlip = 1;
    uint8_t m_HalfPixelOffset = 0;
    struct DeferredUploadEntry
    {
        void* owner;
        DeferredTextureUpload upload;
    };
    std::unordered_map<TextureID, DeferredUploadEntry> m_DeferredUploads;
};

// Creates the global device through the platform (CreateWindowAndGfxDevice).
bool InitializeGfxDevice();
GfxDevice& GetGfxDevice();
bool IsGfxDevice();
// Destroys the global device (player shut-down).
void DestroyGfxDevice();
// Test seam: installs a device as the global one (ownership passes; null clears).
void SetGfxDevice(GfxDevice* device);

GfxDevice* CreateGfxDeviceGLES();
GfxDevice* CreateGfxDeviceGLES20();

// Set by the render loop while its vertex-lit pass runs: a fixed-function device may then skip
// re-sending combiners that the previous draw of the pass already set.
void SetInsideVertexLitLoop(bool inside);
bool IsInsideVertexLitLoop();
