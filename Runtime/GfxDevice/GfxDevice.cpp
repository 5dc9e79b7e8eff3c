/*
 * Holds the process's single graphics device and state shared by devices: built-in shader values,
 * per-frame statistics, deferred texture uploads and a vertex-lit loop flag. SetGfxDevice owns the
 * installed device and deletes the one it replaces, and both InitializeGfxDevice and
 * DestroyGfxDevice go through it.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Kits/Host/HostInput.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "Runtime/Shaders/GraphicsCaps.h"

static GfxDevice* gGfxDevice = nullptr;

DepthBufferFormat DepthBufferFormatFromBits(int bits)
{
    // 0 or negative asks for no depth; 1 to 16 gives 16-bit, and anything above, 32 included,
    // gives 24-bit.
    if (bits <= 0)
        return kDepthFormatNone;
    if (bits <= 16)
        return kDepthFormat16;
    return kDepthFormat24;
}

BuiltinShaderParamValues::BuiltinShaderParamValues()
{
    std::memset(vectors, 0, sizeof vectors);
    std::memset(matrices, 0, sizeof matrices);
    for (TexEnv*& env : texEnvs)
        env = nullptr;
    // Unset light positions (vectors 4-7) point along +x rather than being zero vectors.
    for (int i = 4; i <= 7; ++i)
        vectors[i][0] = 1.0f;
}

GfxDeviceStats::GfxDeviceStats()
{
    ResetFrame();
}

void GfxDeviceStats::ResetFrame()
{
    // Only the per-frame counters are cleared; screen values and client timing are left as they
    // are.
    std::memset(&drawCalls, 0, sizeof drawCalls);
    std::memset(&drawBatches, 0, sizeof drawBatches);
    std::memset(&stateChanges, 0, sizeof stateChanges);
    renderTextureCopies = 0;
}

void GfxDeviceStats::SetClientTiming(bool start)
{
    clientTimingActive = start ? 1 : 0;
    const double now = HostTimeSinceStartup();
    // Each stop adds the time since the latest start, so several start/stop pairs sum into
    // clientFrameTime.
    if (start)
        clientFrameStart = now;
    else
        clientFrameTime += static_cast<float>(now - clientFrameStart);
}

void GfxDeviceStats::SetScreenParams(int width, int height, int samples)
{
    screenWidth = width;
    screenHeight = height;
    screenSamples = samples;
    // Example: 1920 by 1080 with 4 samples is 4 + 8 * 4 = 36 bytes per pixel, 74,649,600 in all; 0
    // or 1 sample counts 12 bytes per pixel.
    const int perSample = samples > 1 ? samples : 1;
    // Computed wide: a large drawable must not wrap the estimate negative.
    const int64_t bytes = int64_t(width) * height * (4 + (4 + 4) * int64_t(perSample));
    screenBytes = bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
}

static BuiltinShaderParamValues& ProcessBuiltinParamValues()
{
    // Created on first use and never freed, so every device shares one instance and no static
    // destructor runs for it.
    static BuiltinShaderParamValues* values = new BuiltinShaderParamValues();
    return *values;
}

GfxDevice::GfxDevice() : m_BuiltinParams(ProcessBuiltinParamValues())
{
    // Each new device resets the shared values to their defaults.
    m_BuiltinParams = BuiltinShaderParamValues();
    for (auto& table : m_MatrixBindings)
        table = &m_DefaultMatrixBindings;
}

GfxDevice::~GfxDevice() = default;

void GfxDevice::DeferTextureUpload(TextureID texture, void* owner, DeferredTextureUpload upload)
{
    // A second request for the same texture replaces the first.
    m_DeferredUploads[texture] = DeferredUploadEntry{owner, upload};
}

void GfxDevice::CancelDeferredTextureUpload(TextureID texture)
{
    m_DeferredUploads.erase(texture);
}

bool GfxDevice::RunDeferredTextureUploadSlow(TextureID texture)
{
    auto found = m_DeferredUploads.find(texture);
    if (found == m_DeferredUploads.end())
        return false;
    // Taken out first: the upload binds the texture itself.
    const DeferredUploadEntry entry = found->second;
    m_DeferredUploads.erase(found);
    // The upload runs at most once per request; false means nothing was pending.
    entry.upload(entry.owner);
    return true;
}

void GfxDevice::SetRenderTarget(RenderSurfaceHandle colorSurface, RenderSurfaceHandle depthSurface, int cubeFace,
                                uint32_t)
{
    // The trailing flags argument is ignored.
    SetRenderTargets(colorSurface, depthSurface, cubeFace);
}

bool GfxDevice::IsRenderTextureSizeSupported(int width, int height, RenderTextureFormat, DepthBufferFormat) const
{
    // Only the size is checked, inclusively against the caps limit; format and depth are ignored.
    return width <= gGraphicsCaps.maxRenderTextureSize && height <= gGraphicsCaps.maxRenderTextureSize;
}

void GfxDevice::SetRenderSurfaceFlags(RenderSurfaceHandle, uint32_t) {}

uint32_t GfxDevice::GetRenderSurfaceFlags(RenderSurfaceHandle) const
{
    return 0;
}

RenderTextureFormat GfxDevice::GetDefaultRenderTextureFormat() const
{
    return 0;
}

int GetMaxRenderTextureSize()
{
    return gGraphicsCaps.maxRenderTextureSize;
}

void SetMaxRenderTextureSize(int size)
{
    gGraphicsCaps.maxRenderTextureSize = size;
}

bool InitializeGfxDevice()
{
    // Any previous device is deleted; the answer is whether creation produced one.
    SetGfxDevice(CreateWindowAndGfxDevice());
    return gGfxDevice != nullptr;
}

GfxDevice& GetGfxDevice()
{
    // Requires an installed device; IsGfxDevice tells whether there is one.
    return *gGfxDevice;
}

bool IsGfxDevice()
{
    return gGfxDevice != nullptr;
}

void DestroyGfxDevice()
{
    SetGfxDevice(nullptr);
}

void SetGfxDevice(GfxDevice* device)
{
    // Re-installing the current device must not delete it.
    if (gGfxDevice == device)
        return;
    delete gGfxDevice;
    gGfxDevice = device;
}

namespace
{
// Set and read without any locking.
bool gInsideVertexLitLoop = false;
}

void SetInsideVertexLitLoop(bool inside)
{
    gInsideVertexLitLoop = inside;
}

bool IsInsideVertexLitLoop()
{
    return gInsideVertexLitLoop;
}
