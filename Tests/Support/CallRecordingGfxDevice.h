/*
 * Implements each GfxDevice override in one of three ways: it formats a line into calls through
 * Record, returns a fixed answer, or does nothing. Tests then read calls whole or filter it with
 * CallsStartingWith. Matrices are stored so the getters return what was last set. State objects
 * come from maps keyed by the descriptor bytes, so equal descriptors yield the same pointer.
 * Combiner handles are heap RecordedCombiners held in m_LiveCombiners until DeleteTextureCombiners
 * or the destructor frees them, and setting applyCombiners lets a test run code on each combiner
 * set that is applied.
 */
#pragma once
// A graphics device that draws nothing and records the calls made to it, one text line per call
// ("SetTexture 0 5 2"), so logic tests can check what reached the device and in which order
// (materials, passes, texture environments). RecordingGfxDevice records texture data instead.
// State objects are cached like a real device's; texture combiners are handed out while the
// stage count fits maxCombinerStages.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"

// The device's combiner sets are opaque; the recording device hands out these.
struct RecordedCombiners
{
    // Equals stages.size() as CreateTextureCombiners fills it.
    int stageCount = 0;
    // Pointers into the caller's stage array, one per stage, so they stay valid only while that
    // array lives.
    std::vector<const Shivra::TextureStage*> stages;
};

class CallRecordingGfxDevice : public GfxDevice
{
public:
    // Reports the OpenGL ES renderer id.
    CallRecordingGfxDevice() { m_RendererId = kGfxRendererOpenGLES; }
    // Frees combiner sets the test never deleted; a test that wants to check for leaks should read
    // LiveCombinerCount before this runs.
    ~CallRecordingGfxDevice() override
    {
        for (RecordedCombiners* handle : m_LiveCombiners)
            delete handle;
    }

    // One formatted line per recorded call, oldest first.
    std::vector<std::string> calls;
    // CreateTextureCombiners returns null for stage counts above this, so tests can reach the path
    // where no combiner set can be built.
    int maxCombinerStages = 8;
    // Returned by IsShaderActive for every shader type.
    bool shaderActive = false;
    // Last id handed out by CreateTextureID; ids start at 1, and IsTexture accepts only 1 to
    // nextTextureID, so 0 is never a texture.
    int nextTextureID = 0;
    // Combiner sets applied through SetTextureCombiners run this (the device's per-stage work).
    void (*applyCombiners)(RecordedCombiners*, const Shivra::PropertyStore*) = nullptr;

    // Formats like printf into a 512-byte buffer, and vsnprintf truncates longer lines instead of
    // overflowing; the attribute's index 2 counts the implicit this, so the compiler checks the
    // format arguments.
    void Record(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char line[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        calls.emplace_back(line);
    }
    // Calls whose text starts with the prefix, in order.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const
    {
        // An empty prefix returns every call, and calls shorter than the prefix never match;
        // prefix "SetTexture" matches "SetTexture 0 5 2" but also "SetTextureParams ..." and
        // "SetTextureCombiners 2".
        std::vector<std::string> result;
        for (const std::string& call : calls)
            if (call.compare(0, prefix.size(), prefix) == 0)
                result.push_back(call);
        return result;
    }
    // Combiner sets created and not yet deleted.
    size_t LiveCombinerCount() const { return m_LiveCombiners.size(); }

    void InvalidateState() override { Record("InvalidateState"); }
    void InvalidateTextureCombinerCache() override { Record("InvalidateTextureCombinerCache"); }
    // Only the flags are recorded; the colour, depth and stencil values are ignored.
    void Clear(uint32_t flags, const float*, float, int) override { Record("Clear %u", flags); }
    void NotifyRenderTargetChange(bool) override {}
    bool ReadPixelsNeedsFlip() const override { return false; }

    // Each returns the address of a std::map value, and map nodes do not move, so the pointer
    // stays valid for the device's lifetime and equal descriptors return the same object.
    DeviceBlendState* MakeBlendState(const BlendStateDesc& state) override { return &Cached(m_Blend, state); }
    DeviceDepthState* MakeDepthState(const DepthStateDesc& state) override { return &Cached(m_Depth, state); }
    DeviceStencilState* MakeStencilState(const StencilStateDesc& state) override { return &Cached(m_Stencil, state); }
    DeviceRasterState* MakeRasterState(const RasterStateDesc& state) override { return &Cached(m_Raster, state); }
    void ApplyBlendState(const DeviceBlendState* state, float alphaRef) override
    {
        // A null state is recorded as its own form so tests can tell it from any real blend state.
        if (state)
            Record("ApplyBlendState %d %d %g", state->sourceState.srcBlend, state->sourceState.dstBlend, alphaRef);
        else
            Record("ApplyBlendState null %g", alphaRef);
    }
    void ApplyRasterState(const DeviceRasterState* state) override
    {
        // -1 marks a null state; ApplyDepthState does the same.
        Record("ApplyRasterState %d", state ? state->sourceState.cullMode : -1);
    }
    void ApplyDepthState(const DeviceDepthState* state) override
    {
        Record("ApplyDepthState %d", state ? state->sourceState.depthFunc : -1);
    }
    void ApplyStencilState(const DeviceStencilState*, int) override { Record("ApplyStencilState"); }

    void SetProjectionFlip(bool) override {}
    // Matrices are stored only so the getters return them; nothing is recorded.
    void SetWorldMatrix(const float m[16]) override { std::copy(m, m + 16, m_World); }
    void SetViewMatrix(const float m[16]) override { std::copy(m, m + 16, m_View); }
    void SetProjectionMatrix(const float m[16]) override { std::copy(m, m + 16, m_Projection); }
    // Returns the world matrix alone, without the view matrix multiplied in.
    void GetWorldViewMatrix(float out[16]) const override { std::copy(m_World, m_World + 16, out); }
    const float* GetWorldMatrix() const override { return m_World; }
    const float* GetViewMatrix() const override { return m_View; }
    const float* GetProjectionMatrix() const override { return m_Projection; }
    // The device projection is the set projection, with no flip or other adjustment.
    const float* GetDeviceProjectionMatrix() const override { return m_Projection; }
    void SetNormalScalingAndWinding(NormalizationMode, bool) override {}

    void SetLighting(bool on, bool separateSpecular, ColorMaterialMode colorMaterial) override
    {
        Record("SetLighting %d %d %d", on, separateSpecular, int(colorMaterial));
    }
    void SetMaterial(const float*, const float* diffuse, const float*, const float*, float shininess) override
    {
        // Only diffuse and shininess are recorded; diffuse must point at four floats, and the
        // other colour pointers are not read.
        Record("SetMaterial %g %g %g %g %g", diffuse[0], diffuse[1], diffuse[2], diffuse[3], shininess);
    }
    void SetColor(const float c[4]) override { Record("SetColor %g %g %g %g", c[0], c[1], c[2], c[3]); }
    void SetViewport(int, int, int, int) override {}
    // Reports a 64 by 64 viewport at the origin whatever SetViewport was given.
    void GetViewport(int out[4]) const override { out[0] = out[1] = 0, out[2] = out[3] = 64; }
    void SetScissorRect(int, int, int, int) override {}
    void DisableScissor() override {}
    bool IsScissorEnabled() const override { return false; }
    void GetScissorRect(int out[4]) const override { out[0] = out[1] = out[2] = out[3] = 0; }

    TextureCombinersHandle* CreateTextureCombiners(int count, const Shivra::TextureStage* stages,
                                                   const Shivra::PropertyStore*, bool primaryVaries,
                                                   bool separateSpecular) override
    {
        // Recorded before the stage-count check, so a refused creation still appears in calls.
        Record("CreateTextureCombiners %d %d %d", count, primaryVaries, separateSpecular);
        // With maxCombinerStages 8, count 9 returns null and nothing joins m_LiveCombiners.
        if (count > maxCombinerStages)
            return nullptr;
        auto* handle = new RecordedCombiners();
        handle->stageCount = count;
        for (int i = 0; i < count; ++i)
            handle->stages.push_back(stages + i);
        m_LiveCombiners.push_back(handle);
        // Callers see an opaque handle; DeleteTextureCombiners and SetTextureCombiners cast the
        // same pointer back.
        return reinterpret_cast<TextureCombinersHandle*>(handle);
    }
    void DeleteTextureCombiners(TextureCombinersHandle*& combiners) override
    {
        Record("DeleteTextureCombiners");
        RecordedCombiners* handle = reinterpret_cast<RecordedCombiners*>(combiners);
        // The handle is taken out of the live list before it is freed, and the caller's reference
        // is reset to null afterwards; a null handle is simply absent from the list and deleting
        // null does nothing.
        m_LiveCombiners.erase(std::remove(m_LiveCombiners.begin(), m_LiveCombiners.end(), handle),
                              m_LiveCombiners.end());
        delete handle;
        combiners = nullptr;
    }
    void SetTextureCombiners(TextureCombinersHandle* combiners, const Shivra::PropertyStore* props) override
    {
        RecordedCombiners* handle = reinterpret_cast<RecordedCombiners*>(combiners);
        // -1 marks a null handle; applyCombiners runs only when both the hook and the handle are
        // non-null.
        Record("SetTextureCombiners %d", handle ? handle->stageCount : -1);
        if (applyCombiners && handle)
            applyCombiners(handle, props);
    }
    void SetTexture(int unit, TextureID texture, TextureDimension dim) override
    {
        Record("SetTexture %d %d %d", unit, texture, int(dim));
    }
    void SetTextureParams(TextureID texture, TextureDimension, TextureFilterMode filter, TextureWrapMode wrap, int,
                          bool) override
    {
        Record("SetTextureParams %d %d %d", texture, int(filter), int(wrap));
    }
    void SetTextureBias(int unit, float bias) override { Record("SetTextureBias %d %g", unit, bias); }
    void SetTextureTransform(int unit, TextureDimension dim, TexGenMode texGen, bool identity, const float* m) override
    {
        // Only elements 0, 5, 12 and 13 of m are recorded, the x and y diagonal and translation in
        // GL's column-major layout; m is read even when identity is true, so it must not be null.
        Record("SetTextureTransform %d %d %d %d %g %g %g %g", unit, int(dim), int(texGen), identity, m[0], m[5], m[12],
               m[13]);
    }
    void SetShaders(GpuProgram* vertex, GpuProgram* fragment, const Shivra::PropertyStore*) override
    {
        // Records only whether each program is present.
        Record("SetShaders %d %d", vertex != nullptr, fragment != nullptr);
    }
    bool IsShaderActive(ShaderType) const override { return shaderActive; }
    void GpuProgramDestroyed(GpuProgram*) override { Record("GpuProgramDestroyed"); }

    void DisableLights(int) override {}
    void SetLight(int, const VertexLightDesc&) override {}
    void SetAmbient(const float*) override {}
    void EnableFog(const FogParams& fog) override
    {
        // The full fog parameters are kept, but only the mode is recorded.
        m_Fog = fog;
        Record("EnableFog %d", fog.mode);
    }
    void DisableFog() override
    {
        // Only the mode is cleared; the other fog parameters keep their last values.
        m_Fog.mode = kFogDisabled;
        Record("DisableFog");
    }

    // No buffers are ever made; callers get null.
    VBO* CreateVBO() override { return nullptr; }
    void DeleteVBO(VBO*) override {}
    // Aborts, so any test that reaches the dynamic VBO stops at once.
    DynamicVBO& GetDynamicVBO() override { std::abort(); }

    RenderSurfaceHandle CreateRenderColorSurface(TextureID, int, int, RenderTextureFormat, bool, bool, bool,
                                                 int& memory) override
    {
        // Render surfaces are never made: zero memory and a null handle.
        memory = 0;
        return nullptr;
    }
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID, int, int, DepthBufferFormat, bool, bool, int& memory) override
    {
        memory = 0;
        return nullptr;
    }
    void DestroyRenderSurface(RenderSurfaceHandle& surface, int) override { surface = nullptr; }
    bool SetRenderTargets(RenderSurfaceHandle, RenderSurfaceHandle, int) override { return false; }
    RenderSurfaceHandle GetActiveRenderColorSurface() override { return nullptr; }
    RenderSurfaceHandle GetActiveRenderDepthSurface() override { return nullptr; }

    // Pre-increment, so the first id is 1.
    TextureID CreateTextureID() override { return ++nextTextureID; }
    void UploadTexture2D(TextureID texture, TextureDimension, const uint8_t*, int width, int height, TextureFormat format,
                         int mipCount, uint32_t, int) override
    {
        Record("UploadTexture2D %d %d %d %d %d", texture, width, height, format, mipCount);
    }
    void UploadTextureSubData2D(TextureID texture, const uint8_t*, int, int, int, int, int, TextureFormat) override
    {
        Record("UploadTextureSubData2D %d", texture);
    }
    void UploadTextureCube(TextureID texture, const uint8_t*, int, int, TextureFormat, int) override
    {
        Record("UploadTextureCube %d", texture);
    }
    void UploadTexture3D(TextureID, const uint8_t*, int, int, int, TextureFormat, int, uint32_t) override {}
    // DeleteTexture only records, so deleted ids still pass this check.
    bool IsTexture(TextureID texture) const override { return texture > 0 && texture <= nextTextureID; }
    void DeleteTexture(TextureID texture) override { Record("DeleteTexture %d", texture); }

    void BeginFrame() override {}
    void EndFrame() override {}
    // Reports a non-programmable device.
    bool IsProgrammable() const override { return false; }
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

    bool ReadbackPixels(int, int, int, int, uint8_t*) override { return false; }
    bool ReadbackImage(ImageReference&, int, int, int, int, int, int) override { return false; }
    void GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int, int, int, int) override {}

    void BeforeDrawCall(bool) override {}
    bool IsPositionRequiredForTexUnit(int) const override { return false; }
    bool IsNormalRequiredForTexUnit(int) const override { return false; }
    bool IsPositionRequiredForTexGen() const override { return false; }
    bool IsNormalRequiredForTexGen() const override { return false; }
    void ReloadResources() override { Record("ReloadResources"); }

private:
    template <typename Desc>
    struct Less
    {
        // Orders descriptors by raw bytes, so two descriptors with equal fields but different
        // padding bytes become separate entries.
        bool operator()(const Desc& a, const Desc& b) const { return std::memcmp(&a, &b, sizeof(Desc)) < 0; }
    };
    template <typename Object, typename Desc>
    static Object& Cached(std::map<Desc, Object, Less<Desc>>& cache, const Desc& desc)
    {
        auto found = cache.find(desc);
        if (found == cache.end())
        {
            found = cache.emplace(desc, Object()).first;
            found->second.sourceState = desc;
        }
        return found->second;
    }

    std::map<BlendStateDesc, DeviceBlendState, Less<BlendStateDesc>> m_Blend;
    std::map<DepthStateDesc, DeviceDepthState, Less<DepthStateDesc>> m_Depth;
    std::map<StencilStateDesc, DeviceStencilState, Less<StencilStateDesc>> m_Stencil;
    std::map<RasterStateDesc, DeviceRasterState, Less<RasterStateDesc>> m_Raster;
    std::vector<RecordedCombiners*> m_LiveCombiners;
    // The matrices start as identity until a setter replaces them.
    float m_World[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float m_View[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float m_Projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
