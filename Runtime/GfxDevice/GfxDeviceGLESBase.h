#pragma once
// What the OpenGL ES 1.1 and 2.0 devices share: clears, read-back, presentation, the
// viewport and scissor, matrices, state-object caches and texture identifiers. Both
// APIs are driven through the host's GL function table, so the code is the same.
#include "Kits/Host/HostGL.h"
#include "External/shivra/Library/TextureStage.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

// A pass's combiner set as both devices keep it: one definition, since the type is shared by name
// across the program (two private definitions of one name would share one constructor).
struct TextureCombinersHandle
{
    int count = 0;
    std::vector<Shivra::TextureStage> stages;
};

template <typename Desc>
struct BytewiseLess
{
    bool operator()(const Desc& a, const Desc& b) const { return std::memcmp(&a, &b, sizeof(Desc)) < 0; }
};

// The record behind a RenderSurfaceHandle on both devices: the colour or depth buffer of a render
// texture, held in the texture itself or, without one, in a renderbuffer.
struct RenderSurfaceBase
{
    TextureID textureId = 0;  // 0: no texture (a renderbuffer or nothing)
    int width = 0;
    int height = 0;
    uint8_t isPowerOfTwo = 0;
    uint8_t isColor = 0;
    uint32_t renderbuffer = 0;
    int format = 0;  // RenderTextureFormat for colour, DepthBufferFormat for depth
    uint8_t isCube = 0;
    uint8_t mipMaps = 0;
    uint8_t hasStencil = 0;  // a packed depth-stencil buffer: attached as stencil too
};

// One immediate-mode vertex as both devices hand it to GL: 92 bytes at a fixed stride.
struct ImmediateVertex
{
    float position[3];
    float normal[3];
    uint8_t color[4];
    float texCoords[8][2];
};
static_assert(sizeof(ImmediateVertex) == 92, "immediate vertices are drawn at a stride of 92");

class GfxDeviceGLESBase : public GfxDevice
{
public:
    explicit GfxDeviceGLESBase(const HostGL::Functions& gl, int rendererId);
    ~GfxDeviceGLESBase() override;

    void InvalidateState() override;
    void InvalidateTextureCombinerCache() override {}
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    void NotifyRenderTargetChange(bool) override {}
    bool ReadPixelsNeedsFlip() const override { return false; }
    // Both devices' texture binding runs a waiting upload first.
    bool DefersTextureUploads() const override { return true; }

    DeviceBlendState* MakeBlendState(const BlendStateDesc& state) override;
    DeviceDepthState* MakeDepthState(const DepthStateDesc& state) override;
    DeviceStencilState* MakeStencilState(const StencilStateDesc& state) override;
    DeviceRasterState* MakeRasterState(const RasterStateDesc& state) override;

    void SetProjectionFlip(bool flip) override { m_ProjectionFlip = flip; }
    void SetWorldMatrix(const float matrix[16]) override;
    void SetViewMatrix(const float matrix[16]) override;
    void SetProjectionMatrix(const float matrix[16]) override;
    const float* GetWorldMatrix() const override { return m_World; }
    const float* GetViewMatrix() const override { return m_View; }
    const float* GetProjectionMatrix() const override { return m_Projection; }
    const float* GetDeviceProjectionMatrix() const override { return m_Projection; }

    void SetColor(const float color[4]) override;
    void SetViewport(int x, int y, int width, int height) override;
    void GetViewport(int outValues[4]) const override;
    void SetScissorRect(int x, int y, int width, int height) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled == 1; }
    void GetScissorRect(int outValues[4]) const override;

    bool IsShaderActive(ShaderType) const override { return false; }
    void GpuProgramDestroyed(GpuProgram*) override {}

    void DestroyRenderSurface(RenderSurfaceHandle& surface, int memorySize) override;
    RenderSurfaceHandle GetActiveRenderColorSurface() override { return m_ActiveColorSurface; }
    RenderSurfaceHandle GetActiveRenderDepthSurface() override { return m_ActiveDepthSurface; }

    TextureID CreateTextureID() override;
    void UploadTexture3D(TextureID, const uint8_t*, int, int, int, TextureFormat, int, uint32_t) override;

    void BeginFrame() override {}
    void EndFrame() override {}
    void PresentFrame() override;
    bool IsValidState() override { return true; }
    void FinishRendering() override;

    // Immediate mode collects vertices here; each device draws them in EndImmediateMode, which a
    // long batch also reaches early (whole primitives only, strips carry their last two vertices).
    void EmitImmediateVertex(float x, float y, float z) override;
    void EmitImmediateNormal(float x, float y, float z) override;
    void EmitImmediateColor(float r, float g, float b, float a) override;
    void EmitImmediateTexCoordAll(float u, float v) override;
    void EmitImmediateTexCoord(int unit, float u, float v) override;
    void BeginImmediateMode(ImmediatePrimitive type) override;

    bool ReadbackPixels(int x, int y, int width, int height, uint8_t* outRGBA8) override;
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY) override;

    // Lost resources: textures upload again and render textures drop their surfaces.
    void ReloadResources() override;

    // Counts a draw in the frame statistics (the same slots on both devices); the buffers call it too.
    void AddDrawStatistics(int primitives, int vertices)
    {
        ++m_Stats.drawCalls.values[GfxDeviceStats::kStatDrawCalls];
        m_Stats.drawCalls.values[GfxDeviceStats::kStatPrimitives] += primitives;
        m_Stats.drawCalls.values[GfxDeviceStats::kStatVertices] += vertices;
    }

protected:
    // The built-in texture environments this device made; the process-wide built-in values point at
    // them while this is the newest device (a device made before the last one goes shares nothing).
    TexEnv* m_OwnTexEnvs[BuiltinShaderParamValues::kTexEnvCount] = {};
    // Whether a render surface of this size can exist on this context.
    static bool RenderSurfaceSizeAllowed(int width, int height, bool powerOfTwo);
    // Bookkeeping of a render-target switch that both devices share: the target left behind
    // regenerates its mip maps, the new surfaces become the active ones and the switch is counted.
    void FinishRenderTargetSwitch(RenderSurfaceBase* color, RenderSurfaceBase* depth, int face);
    // Device-specific GL calls of the shared render-surface code.
    virtual void GenerateMipmapsOfTexture(TextureID texture) = 0;
    virtual void DeleteRenderbuffer(uint32_t renderbuffer) = 0;

    const HostGL::Functions& m_GL;

    RenderSurfaceBase* m_ActiveColorSurface = nullptr;  // null: the screen
    RenderSurfaceBase* m_ActiveDepthSurface = nullptr;
    int m_ActiveCubeFace = -1;

    std::vector<ImmediateVertex> m_ImmediateVertices;
    ImmediateVertex m_ImmediateTemplate;  // the normal, colour and coordinates the next vertex takes
    ImmediatePrimitive m_ImmediatePrimitive = kPrimitiveTriangles;
    // Quads are drawn as indexed triangle pairs: v+1, v+2, v, v+2, v+3, v for the 256 quads a batch holds.
    std::vector<uint16_t> m_ImmediateQuadIndices;

    // GL value caches the devices share; -1 means unknown, so the next setting is always applied.
    // ForgetStateCaches makes them unknown (InvalidateState also forgets viewport, scissor and fog).
    void ForgetStateCaches();
    void ApplyColorWrites(uint32_t mask);
    void ApplyDepthWrite(bool on);
    const DeviceBlendState* m_CurrentBlend = nullptr;
    float m_CurrentAlphaRef = -1;
    const DeviceDepthState* m_CurrentDepth = nullptr;
    const DeviceStencilState* m_CurrentStencil = nullptr;
    int m_CurrentStencilRef = -1;
    const DeviceRasterState* m_CurrentRaster = nullptr;
    int m_ColorWriteMask = -1;
    int m_DepthWrite = -1;

private:
    std::map<BlendStateDesc, DeviceBlendState, BytewiseLess<BlendStateDesc>> m_BlendStates;
    std::map<DepthStateDesc, DeviceDepthState, BytewiseLess<DepthStateDesc>> m_DepthStates;
    std::map<StencilStateDesc, DeviceStencilState, BytewiseLess<StencilStateDesc>> m_StencilStates;
    std::map<RasterStateDesc, DeviceRasterState, BytewiseLess<RasterStateDesc>> m_RasterStates;
    float m_ClearColor[4] = {-1, -1, -1, -1};
    float m_ClearDepth = -1;
    int m_ClearStencil = -1;
    int m_Viewport[4] = {-1, -1, -1, -1};
    int m_Scissor[4] = {-1, -1, -1, -1};
    int m_ScissorEnabled = -1;

    float m_World[16];
    float m_View[16];
    float m_Projection[16];
    float m_Color[4] = {1, 1, 1, 1};
    bool m_ProjectionFlip = false;
    std::atomic<int> m_TextureIDCounter{0};
};

// The capability columns both ES devices fill the same way (identification texts, anisotropy,
// texture sizes and compressed formats); the factories add their own columns after it.
int QueryGLInteger(const HostGL::Functions& gl, HostGL::Enum name, int valueWhenUnwritten);
void FillCommonGLESCapabilities(const HostGL::Functions& gl, const char* defaultRenderer, const char* defaultVersion);
