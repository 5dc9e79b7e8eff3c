/*
 * Every log is a public member that tests read and reset directly. ClearRecords empties the
 * upload, params, deletion, target, read-back, resolve and mode logs and the viewport count, but
 * leaves liveTextures, binds, surfaces and destroyedSurfaces. State objects, surfaces and texture
 * IDs are handed out from storage the device owns until it is destroyed. Matrices, viewport, fog
 * and the active target pair are kept so later getters answer consistently. Lighting, shader,
 * scissor, immediate-mode and frame calls do nothing.
 */
#pragma once
// A graphics device without GL that records what textures and render targets ask of it: uploads
// (with a copy of the bytes), sampler settings, deletions, surfaces and target switches. Logic
// tests install it as the global device with InstallRecordingGfxDevice.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"

namespace TestSupport
{
class RecordingGfxDevice : public GfxDevice
{
public:
    // One entry per UploadTexture2D, UploadTextureCube or UploadTexture3D call. Depth is 1 for 2D
    // and 6 for cube maps, faceDataSize is nonzero only for cube maps, and flags and skipMipLevels
    // stay 0 where the call has none.
    struct Upload
    {
        TextureID texture;
        int dimension;
        int width, height, depth;
        TextureFormat format;
        int mipCount;
        uint32_t flags;
        int skipMipLevels;
        int faceDataSize;
        std::vector<uint8_t> bytes;  // the first level (the first face of a cube map)
        const uint8_t* data;          // the pointer handed in; valid only during the call
    };
    // One entry per SetTextureParams call, with the enum arguments stored as ints in call order.
    struct Params
    {
        TextureID texture;
        int dimension, filter, wrap, aniso;
        bool hasMipMap;
    };
    // The record a render surface handle points at. Format holds a RenderTextureFormat for colour
    // surfaces and a DepthBufferFormat for depth ones, and color tells them apart.
    struct Surface
    {
        TextureID texture;
        int width, height, format;
        bool color;
    };

    std::vector<Upload> uploads;
    std::vector<Params> params;
    std::vector<TextureID> deleted;
    // Filled by 2D and cube uploads and emptied by DeleteTexture; IsTexture answers from it alone.
    std::set<TextureID> liveTextures;
    // One (colour, depth) pair per SetRenderTargets call, logged even when nothing changed.
    std::vector<std::pair<RenderSurfaceHandle, RenderSurfaceHandle>> targets;
    // Never shrinks, not even on DestroyRenderSurface, so every handle this device returned stays
    // readable through SurfaceOf until the device goes.
    std::vector<std::unique_ptr<Surface>> surfaces;  // owned storage behind the handles
    std::vector<RenderSurfaceHandle> destroyedSurfaces;
    std::vector<std::vector<int>> readbacks;          // {x, y, width, height, destX, destY}
    // One {x, y, width, height} entry per GrabIntoRenderTexture.
    std::vector<std::vector<int>> resolves;
    std::vector<uint32_t> targetModes;  // the mode of each SetRenderTarget
    int viewport[4] = {0, 0, 0, 0};
    // Counts SetViewport calls; viewport holds only the last rectangle.
    int viewportCalls = 0;
    RenderTextureFormat defaultRenderTextureFormat = 0;
    bool cubemaps = true;
    bool textures3D = false;
    bool renderTextures = true;
    // As the GL devices do: textures may wait for their first binding to be uploaded.
    bool defersUploads = false;
    // Each texture passed to SetTexture, in order; ClearRecords leaves it.
    std::vector<TextureID> binds;
    // Called after each 2D upload is recorded.
    std::function<void()> onUpload;
    // The colour every read-back fills with (RGBA bytes).
    uint8_t readbackColor[4] = {10, 20, 30, 255};

    // Only handles returned by MakeSurface point at a Surface; a null handle gives null.
    Surface* SurfaceOf(RenderSurfaceHandle handle) const { return reinterpret_cast<Surface*>(handle); }
    void ClearRecords()
    {
        uploads.clear();
        params.clear();
        deleted.clear();
        targets.clear();
        readbacks.clear();
        resolves.clear();
        targetModes.clear();
        viewportCalls = 0;
    }

    void InvalidateState() override {}
    void InvalidateTextureCombinerCache() override {}
    void Clear(uint32_t, const float*, float, int) override {}
    void NotifyRenderTargetChange(bool) override {}
    bool ReadPixelsNeedsFlip() const override { return false; }

private:
    // Every Make call allocates a new state, even for a description equal to an earlier one, and
    // keeps it alive until the device is destroyed. The returned state carries the description in
    // sourceState.
    template<class State, class Desc>
    static State* Keep(std::vector<std::unique_ptr<State>>& map, const Desc& d)
    {
        map.push_back(std::make_unique<State>());
        map.back()->sourceState = d;
        return map.back().get();
    }
    std::vector<std::unique_ptr<DeviceBlendState>> m_Blend;
    std::vector<std::unique_ptr<DeviceDepthState>> m_Depth;
    std::vector<std::unique_ptr<DeviceStencilState>> m_Stencil;
    std::vector<std::unique_ptr<DeviceRasterState>> m_Raster;

public:
    DeviceBlendState* MakeBlendState(const BlendStateDesc& s) override { return Keep(m_Blend, s); }
    DeviceDepthState* MakeDepthState(const DepthStateDesc& s) override { return Keep(m_Depth, s); }
    DeviceStencilState* MakeStencilState(const StencilStateDesc& s) override { return Keep(m_Stencil, s); }
    DeviceRasterState* MakeRasterState(const RasterStateDesc& s) override { return Keep(m_Raster, s); }
    void ApplyBlendState(const DeviceBlendState*, float) override {}
    void ApplyRasterState(const DeviceRasterState*) override {}
    void ApplyDepthState(const DeviceDepthState*) override {}
    void ApplyStencilState(const DeviceStencilState*, int) override {}
    void SetProjectionFlip(bool) override {}
    // Each matrix is copied as 16 floats; GetWorldViewMatrix hands back the stored world matrix.
    void SetWorldMatrix(const float* m) override { std::memcpy(m_World, m, sizeof m_World); }
    void SetViewMatrix(const float* m) override { std::memcpy(m_View, m, sizeof m_View); }
    void SetProjectionMatrix(const float* m) override { std::memcpy(m_Proj, m, sizeof m_Proj); }
    void GetWorldViewMatrix(float* out) const override { std::memcpy(out, m_World, sizeof m_World); }
    const float* GetWorldMatrix() const override { return m_World; }
    const float* GetViewMatrix() const override { return m_View; }
    const float* GetProjectionMatrix() const override { return m_Proj; }
    const float* GetDeviceProjectionMatrix() const override { return m_Proj; }
    void SetNormalScalingAndWinding(NormalizationMode, bool) override {}
    void SetLighting(bool, bool, ColorMaterialMode) override {}
    void SetMaterial(const float*, const float*, const float*, const float*, float) override {}
    void SetColor(const float*) override {}
    void SetViewport(int x, int y, int w, int h) override
    {
        viewport[0] = x, viewport[1] = y, viewport[2] = w, viewport[3] = h;
        ++viewportCalls;
    }
    void GetViewport(int out[4]) const override { std::memcpy(out, viewport, sizeof viewport); }
    void SetScissorRect(int, int, int, int) override {}
    void DisableScissor() override {}
    bool IsScissorEnabled() const override { return false; }
    void GetScissorRect(int out[4]) const override { std::memset(out, 0, 4 * sizeof(int)); }
    // No combiners are ever made, so callers receive null and deleting just nulls the caller's
    // pointer.
    TextureCombinersHandle* CreateTextureCombiners(int, const Shivra::TextureStage*, const Shivra::PropertyStore*, bool,
                                                   bool) override
    {
        return nullptr;
    }
    void DeleteTextureCombiners(TextureCombinersHandle*& c) override { c = nullptr; }
    void SetTextureCombiners(TextureCombinersHandle*, const Shivra::PropertyStore*) override {}
    bool DefersTextureUploads() const override { return defersUploads; }
    // RunDeferredTextureUpload is called for t before the bind is recorded.
    void SetTexture(int, TextureID t, TextureDimension) override
    {
        RunDeferredTextureUpload(t);
        binds.push_back(t);
    }
    void SetTextureParams(TextureID t, TextureDimension d, TextureFilterMode f, TextureWrapMode w, int a,
                          bool mip) override
    {
        params.push_back({t, d, f, w, a, mip});
    }
    void SetTextureBias(int, float) override {}
    void SetTextureTransform(int, TextureDimension, TexGenMode, bool, const float*) override {}
    void SetShaders(GpuProgram*, GpuProgram*, const Shivra::PropertyStore*) override {}
    bool IsShaderActive(ShaderType) const override { return false; }
    void GpuProgramDestroyed(GpuProgram*) override {}
    void DisableLights(int) override {}
    void SetLight(int, const VertexLightDesc&) override {}
    void SetAmbient(const float*) override {}
    // Only the fog settings are stored; DisableFog changes just the mode and keeps the rest of the
    // last EnableFog values.
    void EnableFog(const FogParams& fog) override { m_Fog = fog; }
    void DisableFog() override { m_Fog.mode = kFogDisabled; }
    VBO* CreateVBO() override { return nullptr; }
    void DeleteVBO(VBO*) override {}
    DynamicVBO& GetDynamicVBO() override { return *reinterpret_cast<DynamicVBO*>(this); }

    RenderSurfaceHandle CreateRenderColorSurface(TextureID t, int w, int h, RenderTextureFormat f, bool, bool, bool,
                                                 int& size) override
    {
        // Colour surfaces are charged four bytes per pixel whatever the format, so 256 by 256
        // reports 262144.
        size = w * h * 4;
        return MakeSurface(t, w, h, f, true);
    }
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID t, int w, int h, DepthBufferFormat f, bool, bool,
                                                 int& size) override
    {
        // A depth surface with kDepthFormatNone reports size 0 but still gets a Surface and a
        // handle.
        size = f == kDepthFormatNone ? 0 : w * h * 4;
        return MakeSurface(t, w, h, f, false);
    }
    // A null handle is ignored. Destroying either active surface clears both active slots. The
    // handle is logged and the caller's copy nulled, but its Surface record stays in surfaces.
    void DestroyRenderSurface(RenderSurfaceHandle& s, int) override
    {
        if (!s)
            return;
        if (s == m_ActiveColor || s == m_ActiveDepth)
            m_ActiveColor = m_ActiveDepth = nullptr;
        destroyedSurfaces.push_back(s);
        s = nullptr;
    }
    // Returns true when the colour or depth handle differs from the active pair. Setting the same
    // pair twice logs twice and returns false the second time.
    bool SetRenderTargets(RenderSurfaceHandle c, RenderSurfaceHandle d, int) override
    {
        targets.push_back({c, d});
        const bool changed = c != m_ActiveColor || d != m_ActiveDepth;
        m_ActiveColor = c;
        m_ActiveDepth = d;
        return changed;
    }
    void SetRenderTarget(RenderSurfaceHandle c, RenderSurfaceHandle d, int face, uint32_t mode) override
    {
        // The mode is logged before the base class handles the switch.
        targetModes.push_back(mode);
        GfxDevice::SetRenderTarget(c, d, face, mode);
    }
    RenderSurfaceHandle GetActiveRenderColorSurface() override { return m_ActiveColor; }
    RenderSurfaceHandle GetActiveRenderDepthSurface() override { return m_ActiveDepth; }
    RenderTextureFormat GetDefaultRenderTextureFormat() const override { return defaultRenderTextureFormat; }
    bool HasCubemapSupport() const override { return cubemaps; }
    bool Has3DTextureSupport() const override { return textures3D; }
    bool HasRenderToTexture() const override { return renderTextures; }

    // IDs count up from 1, so the first texture gets 1 and 0 is never handed out.
    TextureID CreateTextureID() override { return ++m_NextID; }
    void UploadTexture2D(TextureID t, TextureDimension dim, const uint8_t* data, int w, int h, TextureFormat f,
                         int mips, uint32_t flags, int skip) override;
    void UploadTextureSubData2D(TextureID, const uint8_t*, int, int, int, int, int, TextureFormat) override {}
    void UploadTextureCube(TextureID t, const uint8_t* data, int faceSize, int size, TextureFormat f,
                           int mips) override;
    void UploadTexture3D(TextureID t, const uint8_t* data, int w, int h, int d, TextureFormat f, int mips,
                         uint32_t flags) override;
    bool IsTexture(TextureID t) const override { return liveTextures.count(t) != 0; }
    // The ID is logged even if it was never uploaded or was already deleted.
    void DeleteTexture(TextureID t) override
    {
        deleted.push_back(t);
        liveTextures.erase(t);
    }
    void BeginFrame() override {}
    void EndFrame() override {}
    bool IsProgrammable() const override { return true; }
    void PresentFrame() override {}
    bool IsValidState() override { return true; }
    void FinishRendering() override {}
    void EmitImmediateVertex(float, float, float) override {}
    void EmitImmediateNormal(float, float, float) override {}
    void EmitImmediateColor(float, float, float, float) override {}
    void EmitImmediateTexCoordAll(float, float) override {}
    void EmitImmediateTexCoord(int, float, float) override {}
    void BeginImmediateMode(ImmediatePrimitive) override {}
    void EndImmediateMode() override {}
    bool ReadbackPixels(int x, int y, int w, int h, uint8_t* out) override;
    bool ReadbackImage(ImageReference& image, int x, int y, int w, int h, int dx, int dy) override;
    // Only the rectangle is logged; the surfaces are not recorded.
    void GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int x, int y, int w, int h) override
    {
        resolves.push_back({x, y, w, h});
    }
    void BeforeDrawCall(bool) override {}
    bool IsPositionRequiredForTexUnit(int) const override { return false; }
    bool IsNormalRequiredForTexUnit(int) const override { return false; }
    bool IsPositionRequiredForTexGen() const override { return false; }
    bool IsNormalRequiredForTexGen() const override { return false; }
    void ReloadResources() override {}

private:
    // The Surface's address becomes the handle, so handles stay distinct and valid while surfaces
    // holds them.
    RenderSurfaceHandle MakeSurface(TextureID t, int w, int h, int f, bool color)
    {
        surfaces.push_back(std::make_unique<Surface>(Surface{t, w, h, f, color}));
        return reinterpret_cast<RenderSurfaceHandle>(surfaces.back().get());
    }

    RenderSurfaceHandle m_ActiveColor = nullptr;
    RenderSurfaceHandle m_ActiveDepth = nullptr;
    float m_World[16] = {};
    float m_View[16] = {};
    float m_Proj[16] = {};
    TextureID m_NextID = 0;
};

// Makes a new recording device the global one for the scope's lifetime.
class InstallRecordingGfxDevice
{
public:
    // The render-texture size limit is the device's: 2048 while installed.
    InstallRecordingGfxDevice() : m_Device(new RecordingGfxDevice)
    {
        // The render-texture limit is set after the device is installed and reset to 0 when the
        // scope ends.
        SetGfxDevice(m_Device);
        SetMaxRenderTextureSize(2048);
    }
    ~InstallRecordingGfxDevice()
    {
        // The global device is cleared before the size limit is reset.
        SetGfxDevice(nullptr);
        SetMaxRenderTextureSize(0);
    }
    InstallRecordingGfxDevice(const InstallRecordingGfxDevice&) = delete;
    InstallRecordingGfxDevice& operator=(const InstallRecordingGfxDevice&) = delete;
    // Gives tests the device's public logs and settings while it is installed.
    RecordingGfxDevice& operator*() const { return *m_Device; }
    RecordingGfxDevice* operator->() const { return m_Device; }

private:
    RecordingGfxDevice* m_Device;
};
} // namespace TestSupport
