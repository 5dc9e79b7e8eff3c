#include "Classes/GlesSupport.h"
#include "Kits/Host/HostGLContext.h"
#include "Kits/Host/HostGLES1.h"
#include "Kits/Host/HostOptions.h"
#include "Kits/Host/HostOverlay.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/CaptureScreenshot.h"
#include "Runtime/Utilities/LogAssert.h"
#include <cmath>
#include <cstdio>

static HostGLContext* gContext = nullptr;
static GlesSurfaceBuffers gSurface;
static bool gSurfaceReady = false;
static bool gPresentationSuppressed = false;
static bool gDiscardSupported = false;
static bool gMultisampleSupported = false;
static float gContentScale = 1.0f;
static uint32_t gDeviceDefaultFramebuffer = 0;
static int gRequestedWidth = 0;
static int gRequestedHeight = 0;

uint32_t GetDeviceDefaultFramebuffer()
{
    return gDeviceDefaultFramebuffer;
}

void SetDeviceDefaultFramebuffer(uint32_t framebuffer)
{
    gDeviceDefaultFramebuffer = framebuffer;
}

void CheckGLError(const char* file, int line)
{
    if (!gContext)
        return;
    const HostGL::Enum error = gContext->GL().GetError();
    if (error != HostGL::kNoError)
        std::printf("OpenGLES error 0x%04X in %s:%i\n", error, file, line);
}

// Makes the shell's context current for the scope and restores the previous state.
class ShellContextScope
{
public:
    ShellContextScope() : m_Switched(gContext && !gContext->IsCurrent())
    {
        if (m_Switched)
            gContext->MakeCurrent();
    }
    // Only one context exists in this process, so there is nothing else to restore.
    ~ShellContextScope() = default;

private:
    bool m_Switched;
};

static HostGLContextOptions ContextOptions()
{
    const HostOptions& options = GetHostOptions();
    HostGLContextOptions contextOptions;
    contextOptions.headless = options.headless;
    contextOptions.forceES1 = options.forceES1;
    contextOptions.width = gRequestedWidth > 0 ? gRequestedWidth : options.width;
    contextOptions.height = gRequestedHeight > 0 ? gRequestedHeight : options.height;
    return contextOptions;
}

void SetRequestedDrawableSize(int width, int height)
{
    gRequestedWidth = width;
    gRequestedHeight = height;
}

bool ResizeGlesDrawable(int width, int height)
{
    if (!gContext || !gSurfaceReady)
        return false;
    if (gContext->GetDrawableWidth() == width && gContext->GetDrawableHeight() == height)
        return true;
    ShellContextScope scope;
    DestroySurfaceBuffers(gSurface);
    const bool resized = gContext->ResizeDrawable(width, height);
    CreateSurfaceBuffers(gSurface);
    gContext->GL().Viewport(0, 0, static_cast<int>(gSurface.width), static_cast<int>(gSurface.height));
    return resized;
}

void PrepareWindowAndContext()
{
    if (!gContext)
        HostGLContext::PrepareDriver(ContextOptions());
}

bool CreateWindowAndContext(HostGLContext** outWindow, int* outWidth, int* outHeight, int* outAPILevel)
{
    if (!gContext)
    {
        const HostOptions& options = GetHostOptions();
        HostGLContextOptions contextOptions = ContextOptions();
        std::string error;
        gContext = HostGLContext::Create(contextOptions, &error);
        if (!gContext && !options.headless)
        {
            // A display that cannot give us a GL window should not stop the game.
            std::fprintf(stderr, "No GL window (%s); running headless\n", error.c_str());
            contextOptions.headless = true;
            gContext = HostGLContext::Create(contextOptions, &error);
        }
        if (!gContext)
        {
            std::fprintf(stderr, "No OpenGL ES context: %s\n", error.c_str());
            return false;
        }
    }
    if (!gContext->MakeCurrent())
    {
        delete gContext;
        gContext = nullptr;
        return false;
    }
    gSurface = GlesSurfaceBuffers();
    gSurface.colorFormat = HostGL::kRGBA8;
    gSurface.depthFormat = HostGL::kDepthComponent16;
    gSurface.samples = GetMSAASampleCount(0);
    CreateSurfaceBuffers(gSurface);
    gContext->GL().Viewport(0, 0, static_cast<int>(gSurface.width), static_cast<int>(gSurface.height));
    CheckGLError("Classes/AppController", __LINE__);

    if (outWindow)
        *outWindow = gContext;
    *outWidth = static_cast<int>(gSurface.width);
    *outHeight = static_cast<int>(gSurface.height);
    *outAPILevel = gContext->GetAPILevel();
    gSurfaceReady = true;
    return true;
}

void DestroyWindowAndContext()
{
    if (gSurfaceReady)
        DestroySurfaceBuffers(gSurface);
    gSurfaceReady = false;
    delete gContext;
    gContext = nullptr;
}

// A window the person can resize: the game is drawn at its own size into a framebuffer of ours and
// that picture is scaled into the window at present, so its layout, touches and screenshots never
// depend on the window's size. OpenGL ES 3 contexts (which Mesa gives for 2.0) blit it; ES 1.1
// contexts draw it as a textured quad through the OES framebuffer extension. Without either the
// game draws straight into the window at the drawable's size.
namespace
{
typedef void (*BlitFramebufferProc)(HostGL::Int, HostGL::Int, HostGL::Int, HostGL::Int, HostGL::Int, HostGL::Int,
                                    HostGL::Int, HostGL::Int, HostGL::Bitfield, HostGL::Enum);
typedef void (*GetFloatvProc)(HostGL::Enum, HostGL::Float*);
typedef void (*GetBooleanvProc)(HostGL::Enum, HostGL::Boolean*);
typedef void (*GetPointervProc)(HostGL::Enum, void**);

struct ScaledPicture
{
    BlitFramebufferProc blit = nullptr;
    GetFloatvProc getFloatv = nullptr;
    GetBooleanvProc getBooleanv = nullptr;
    uint32_t framebuffer = 0;
    uint32_t color = 0;
    uint32_t depth = 0;
    // ES 1.1: the picture is a texture, possibly larger than the drawable where only
    // power-of-two sizes are allowed; the drawable's part is its lower left corner.
    uint32_t texture = 0;
    float textureU = 1.0f;
    float textureV = 1.0f;
};
ScaledPicture gScaled;

// The ES 1.1 entry points, looked up once per context.
struct FixedFunctionTable
{
    const HostGLContext* loadedFor = nullptr;
    HostGLES1::Functions gl;
    GetPointervProc getPointerv = nullptr;
    int units = 1;
    bool npot = false;
    bool depth24 = false;
    bool vertexArrayObjects = false;
};
FixedFunctionTable gFixed;
bool gUnscaledSaid = false;

const HostGL::Enum kReadFramebuffer = 0x8CA8;
const HostGL::Enum kScissorTest = 0x0C11;
const HostGL::Enum kColorClearValue = 0x0C22;
const HostGL::Enum kColorWritemask = 0x0C23;
const HostGL::Enum kDepthComponent24 = 0x81A6;
const HostGL::Bitfield kColorBufferBit = 0x4000;
const HostGL::Enum kLinear = 0x2601;
const HostGL::Enum kFramebufferComplete = 0x8CD5;
const HostGL::Enum kRenderbufferTarget = 0x8D41;
const HostGL::Enum kMatrixMode = 0x0BA0;
const HostGL::Enum kArrayBufferBinding = 0x8894;
const HostGL::Enum kVertexArraySize = 0x807A;
const HostGL::Enum kVertexArrayType = 0x807B;
const HostGL::Enum kVertexArrayStride = 0x807C;
const HostGL::Enum kVertexArrayPointer = 0x808E;
const HostGL::Enum kVertexArrayBufferBinding = 0x8896;
const HostGL::Enum kTexCoordArraySize = 0x8088;
const HostGL::Enum kTexCoordArrayType = 0x8089;
const HostGL::Enum kTexCoordArrayStride = 0x808A;
const HostGL::Enum kTexCoordArrayPointer = 0x8092;
const HostGL::Enum kTexCoordArrayBufferBinding = 0x889A;
const HostGL::Enum kColorLogicOp = 0x0BF2;
const HostGL::Enum kTextureReplace = 0x1E01;
const HostGL::Uint kPictureTextureName = 0x7FFFFF00u;

void SayUnscaledOnce(const char* why)
{
    if (gUnscaledSaid)
        return;
    gUnscaledSaid = true;
    std::printf("A resized window shows the game unscaled: %s\n", why);
}

// The blit is core from OpenGL ES 3.0 on; a driver may hand out its entry point on a 2.0 context too.
bool HasBlit(const HostGL::Functions& gl)
{
    const unsigned char* version = gl.GetString ? gl.GetString(HostGL::kVersion) : nullptr;
    int major = 0;
    return version && std::sscanf(reinterpret_cast<const char*>(version), "OpenGL ES %d", &major) == 1 && major >= 3;
}

bool MakeBlitPicture(const HostGL::Functions& gl, int width, int height)
{
    if (!gl.GenFramebuffers || !gl.GenRenderbuffers || !HasBlit(gl))
        return false;
    HostGL::ProcLoader load = gContext->GetProcLoader();
    gScaled.blit = reinterpret_cast<BlitFramebufferProc>(load("glBlitFramebuffer"));
    gScaled.getFloatv = reinterpret_cast<GetFloatvProc>(load("glGetFloatv"));
    gScaled.getBooleanv = reinterpret_cast<GetBooleanvProc>(load("glGetBooleanv"));
    if (!gScaled.blit || !gScaled.getFloatv || !gScaled.getBooleanv)
        return false;
    gl.GenRenderbuffers(1, &gScaled.color);
    gl.BindRenderbuffer(kRenderbufferTarget, gScaled.color);
    gl.RenderbufferStorage(kRenderbufferTarget, HostGL::kRGBA8, width, height);
    gl.GenRenderbuffers(1, &gScaled.depth);
    gl.BindRenderbuffer(kRenderbufferTarget, gScaled.depth);
    gl.RenderbufferStorage(kRenderbufferTarget, kDepthComponent24, width, height);
    gl.GenFramebuffers(1, &gScaled.framebuffer);
    gl.BindFramebuffer(HostGL::kFramebuffer, gScaled.framebuffer);
    gl.FramebufferRenderbuffer(HostGL::kFramebuffer, HostGL::kColorAttachment0, kRenderbufferTarget, gScaled.color);
    gl.FramebufferRenderbuffer(HostGL::kFramebuffer, HostGL::kDepthAttachment, kRenderbufferTarget, gScaled.depth);
    if (gl.CheckFramebufferStatus(HostGL::kFramebuffer) != kFramebufferComplete)
    {
        gl.BindFramebuffer(HostGL::kFramebuffer, 0);
        gl.DeleteFramebuffers(1, &gScaled.framebuffer);
        gl.DeleteRenderbuffers(1, &gScaled.color);
        gl.DeleteRenderbuffers(1, &gScaled.depth);
        gScaled = ScaledPicture();
        return false;
    }
    return true;
}

bool LoadFixedFunctionTable()
{
    if (gFixed.loadedFor == gContext)
        return gFixed.gl.IsComplete();
    gFixed = FixedFunctionTable();
    gFixed.loadedFor = gContext;
    const char* extensions = gContext->GetExtensions();
    HostGL::ProcLoader load = gContext->GetProcLoader();
    if (!HostGLES1::LoadFunctions(gFixed.gl, load, extensions))
        return false;
    gFixed.getPointerv = reinterpret_cast<GetPointervProc>(load("glGetPointerv"));
    HostGL::Int units = 1;
    gContext->GL().GetIntegerv(HostGLES1::kMaxTextureUnits, &units);
    gFixed.units = units < 1 ? 1 : units > 8 ? 8 : units;
    gFixed.npot = HostGL::ExtensionListContains(extensions, "GL_OES_texture_npot") ||
                  HostGL::ExtensionListContains(extensions, "GL_APPLE_texture_2D_limited_npot");
    gFixed.depth24 = HostGL::ExtensionListContains(extensions, "GL_OES_depth24");
    gFixed.vertexArrayObjects = gFixed.gl.HasVertexArrayObjects();
    return true;
}

int PowerOfTwoAtLeast(int size)
{
    int p = 1;
    while (p < size)
        p *= 2;
    return p;
}

void DeleteFixedFunctionPicture()
{
    const HostGLES1::Functions& gl1 = gFixed.gl;
    if (gScaled.framebuffer)
        gl1.DeleteFramebuffers(1, &gScaled.framebuffer);
    if (gScaled.depth)
        gl1.DeleteRenderbuffers(1, &gScaled.depth);
    if (gScaled.texture)
        gl1.DeleteTextures(1, &gScaled.texture);
    gScaled = ScaledPicture();
}

// The picture's colour is a texture the present pass samples. The texture and renderbuffer
// bindings are put back: the device caches the texture bound on each unit.
bool MakeFixedFunctionPicture(int width, int height)
{
    if (!HostGL::ExtensionListContains(gContext->GetExtensions(), "GL_OES_framebuffer_object"))
    {
        SayUnscaledOnce("the driver offers no GL_OES_framebuffer_object to OpenGL ES 1.1");
        return false;
    }
    if (!LoadFixedFunctionTable() || !gFixed.gl.HasFramebufferObjects() || !gFixed.gl.FramebufferTexture2D ||
        !gFixed.getPointerv || !gContext->GL().BindFramebuffer)
    {
        SayUnscaledOnce("OpenGL ES 1.1 framebuffer entry points missing");
        return false;
    }
    const HostGL::Functions& gl = gContext->GL();
    const HostGLES1::Functions& gl1 = gFixed.gl;
    const int textureWidth = gFixed.npot ? width : PowerOfTwoAtLeast(width);
    const int textureHeight = gFixed.npot ? height : PowerOfTwoAtLeast(height);
    HostGL::Int boundTexture = 0, boundRenderbuffer = 0;
    gl.GetIntegerv(HostGLES1::kTextureBinding2D, &boundTexture);
    gl.GetIntegerv(HostGLES1::kRenderbufferBinding, &boundRenderbuffer);

    // The device names its textures from a counter of its own without asking GL, so a name from
    // glGenTextures may be one it binds later; the picture takes one far above any it reaches.
    gScaled.texture = kPictureTextureName;
    gl1.BindTexture(HostGLES1::kTexture2D, gScaled.texture);
    gl1.TexParameteri(HostGLES1::kTexture2D, HostGLES1::kTextureMinFilter, HostGLES1::kLinear);
    gl1.TexParameteri(HostGLES1::kTexture2D, HostGLES1::kTextureMagFilter, HostGLES1::kLinear);
    gl1.TexParameteri(HostGLES1::kTexture2D, HostGLES1::kTextureWrapS, HostGLES1::kClampToEdge);
    gl1.TexParameteri(HostGLES1::kTexture2D, HostGLES1::kTextureWrapT, HostGLES1::kClampToEdge);
    gl1.TexImage2D(HostGLES1::kTexture2D, 0, HostGL::kRGBA, textureWidth, textureHeight, 0, HostGL::kRGBA,
                   HostGL::kUnsignedByte, nullptr);
    gl1.GenRenderbuffers(1, &gScaled.depth);
    gl1.BindRenderbuffer(HostGLES1::kRenderbuffer, gScaled.depth);
    gl1.RenderbufferStorage(HostGLES1::kRenderbuffer, gFixed.depth24 ? kDepthComponent24 : HostGL::kDepthComponent16,
                            textureWidth, textureHeight);
    gl1.GenFramebuffers(1, &gScaled.framebuffer);
    gl.BindFramebuffer(HostGL::kFramebuffer, gScaled.framebuffer);
    gl1.FramebufferTexture2D(HostGL::kFramebuffer, HostGL::kColorAttachment0, HostGLES1::kTexture2D, gScaled.texture, 0);
    gl1.FramebufferRenderbuffer(HostGL::kFramebuffer, HostGL::kDepthAttachment, HostGLES1::kRenderbuffer,
                                gScaled.depth);
    const bool complete = gl1.CheckFramebufferStatus(HostGL::kFramebuffer) == kFramebufferComplete;

    gl1.BindTexture(HostGLES1::kTexture2D, static_cast<HostGL::Uint>(boundTexture));
    gl1.BindRenderbuffer(HostGLES1::kRenderbuffer, static_cast<HostGL::Uint>(boundRenderbuffer));
    if (!complete)
    {
        gl.BindFramebuffer(HostGL::kFramebuffer, 0);
        DeleteFixedFunctionPicture();
        SayUnscaledOnce("the OpenGL ES 1.1 picture framebuffer is incomplete");
        return false;
    }
    gScaled.textureU = static_cast<float>(width) / static_cast<float>(textureWidth);
    gScaled.textureV = static_cast<float>(height) / static_cast<float>(textureHeight);
    return true;
}

bool MakeScaledPicture(const HostGL::Functions& gl, int width, int height)
{
    if (gContext->IsHeadless())
        return false;
    if (gContext->GetAPILevel() == 1)
        return MakeFixedFunctionPicture(width, height);
    return gContext->GetAPILevel() == 2 && MakeBlitPicture(gl, width, height);
}

void FreeScaledPicture()
{
    if (!gContext || gScaled.framebuffer == 0)
        return;
    const HostGL::Functions& gl = gContext->GL();
    gl.BindFramebuffer(HostGL::kFramebuffer, 0);
    if (gScaled.texture)
        DeleteFixedFunctionPicture();
    else
    {
        gl.DeleteFramebuffers(1, &gScaled.framebuffer);
        gl.DeleteRenderbuffers(1, &gScaled.color);
        gl.DeleteRenderbuffers(1, &gScaled.depth);
        gScaled = ScaledPicture();
    }
    gContext->SetPictureScaled(false);
}

// Into the window: black bars where the shapes differ, the picture scaled whole between them. The
// device's clear colour, colour mask and scissor are put back as they were: it caches them.
void ShowBlitPicture()
{
    const HostGL::Functions& gl = gContext->GL();
    HostGL::Float clearColor[4] = {0, 0, 0, 0};
    HostGL::Boolean mask[4] = {1, 1, 1, 1};
    HostGL::Int scissor = 0;
    gScaled.getFloatv(kColorClearValue, clearColor);
    gScaled.getBooleanv(kColorWritemask, mask);
    gl.GetIntegerv(kScissorTest, &scissor);
    int x = 0, y = 0, width = 0, height = 0;
    gContext->GetPictureRect(x, y, width, height);

    gl.BindFramebuffer(HostGL::kFramebuffer, 0);
    if (scissor)
        gl.Disable(kScissorTest);
    gl.ColorMask(1, 1, 1, 1);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(kColorBufferBit);
    gl.BindFramebuffer(kReadFramebuffer, gScaled.framebuffer);
    gScaled.blit(0, 0, gContext->GetDrawableWidth(), gContext->GetDrawableHeight(), x, y, x + width, y + height,
                 kColorBufferBit, kLinear);
    gl.BindFramebuffer(HostGL::kFramebuffer, gScaled.framebuffer);
    gl.ClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    gl.ColorMask(mask[0], mask[1], mask[2], mask[3]);
    if (scissor)
        gl.Enable(kScissorTest);
}

// What the ES 1.1 present pass changes, as it was. The device keeps shadows of all of it (enable
// bits, matrices, the texture on each unit, client arrays and their pointers), so it all goes back
// exactly and the shadows stay true.
struct FixedFunctionState
{
    HostGL::Int framebuffer = 0, viewport[4] = {0, 0, 0, 0}, colorMask[4] = {1, 1, 1, 1};
    HostGL::Float clearColor[4] = {0, 0, 0, 0};
    HostGL::Boolean capabilities[10] = {};
    HostGL::Int activeTexture = HostGLES1::kTexture0, clientActiveTexture = HostGLES1::kTexture0;
    HostGL::Boolean texture2D[8] = {}, texCoordArray[8] = {};
    HostGL::Int texture0 = 0, envMode = HostGLES1::kModulate, matrixMode = HostGLES1::kModelview;
    HostGL::Float modelview[16], projection[16], textureMatrix[16];
    HostGL::Int vertexArrayObject = 0, arrayBuffer = 0;
    HostGL::Boolean vertexArray = 0, colorArray = 0, normalArray = 0;
    HostGL::Int vertexSize = 4, vertexType = HostGLES1::kFloat, vertexStride = 0, vertexBuffer = 0;
    HostGL::Int texCoordSize = 4, texCoordType = HostGLES1::kFloat, texCoordStride = 0, texCoordBuffer = 0;
    void* vertexPointer = nullptr;
    void* texCoordPointer = nullptr;
};

const HostGL::Enum kPresentDisables[10] = {kScissorTest,           HostGL::kDepthTest,     HostGLES1::kBlend,
                                           HostGLES1::kAlphaTest,  HostGLES1::kCullFace,   HostGLES1::kStencilTest,
                                           HostGLES1::kLighting,   HostGLES1::kFog,        HostGLES1::kColorMaterial,
                                           kColorLogicOp};

void SetClientArray(const HostGLES1::Functions& gl1, HostGL::Enum array, bool on)
{
    if (on)
        gl1.EnableClientState(array);
    else
        gl1.DisableClientState(array);
}

void ShowFixedFunctionPicture()
{
    const HostGL::Functions& gl = gContext->GL();
    const HostGLES1::Functions& gl1 = gFixed.gl;
    FixedFunctionState s;
    gl.GetIntegerv(HostGL::kFramebufferBinding, &s.framebuffer);
    gl.GetIntegerv(HostGL::kViewport, s.viewport);
    gl.GetIntegerv(kColorWritemask, s.colorMask);
    gl1.GetFloatv(kColorClearValue, s.clearColor);
    for (int i = 0; i < 10; ++i)
        if ((s.capabilities[i] = gl1.IsEnabled(kPresentDisables[i])))
            gl.Disable(kPresentDisables[i]);

    // Texturing from unit 0 alone, the picture replacing the colour.
    gl.GetIntegerv(HostGLES1::kActiveTexture, &s.activeTexture);
    for (int unit = gFixed.units - 1; unit >= 0; --unit)
    {
        gl1.ActiveTexture(HostGLES1::kTexture0 + unit);
        s.texture2D[unit] = gl1.IsEnabled(HostGLES1::kTexture2D);
        if (unit > 0 && s.texture2D[unit])
            gl.Disable(HostGLES1::kTexture2D);
    }
    gl.GetIntegerv(HostGLES1::kTextureBinding2D, &s.texture0);
    gl1.GetTexEnviv(HostGLES1::kTextureEnv, HostGLES1::kTextureEnvMode, &s.envMode);
    if (!s.texture2D[0])
        gl.Enable(HostGLES1::kTexture2D);
    gl1.BindTexture(HostGLES1::kTexture2D, gScaled.texture);
    gl1.TexEnvi(HostGLES1::kTextureEnv, HostGLES1::kTextureEnvMode, kTextureReplace);

    // Identity matrices: the quad is given in clip space over the picture's viewport.
    gl.GetIntegerv(kMatrixMode, &s.matrixMode);
    gl1.GetFloatv(HostGLES1::kModelviewMatrix, s.modelview);
    gl1.GetFloatv(HostGLES1::kProjectionMatrix, s.projection);
    gl1.GetFloatv(HostGLES1::kTextureMatrix, s.textureMatrix);
    for (HostGL::Enum mode : {HostGLES1::kTexture, HostGLES1::kProjection, HostGLES1::kModelview})
    {
        gl1.MatrixMode(mode);
        gl1.LoadIdentity();
    }

    // Client arrays: only positions and unit 0's coordinates, from our memory. Every other array
    // is switched off, as it may point at memory of a mesh long gone.
    if (gFixed.vertexArrayObjects)
    {
        gl.GetIntegerv(HostGLES1::kVertexArrayBinding, &s.vertexArrayObject);
        if (s.vertexArrayObject)
            gl1.BindVertexArray(0);
    }
    gl.GetIntegerv(kArrayBufferBinding, &s.arrayBuffer);
    gl.GetIntegerv(HostGLES1::kClientActiveTexture, &s.clientActiveTexture);
    s.vertexArray = gl1.IsEnabled(HostGLES1::kVertexArray);
    s.colorArray = gl1.IsEnabled(HostGLES1::kColorArray);
    s.normalArray = gl1.IsEnabled(HostGLES1::kNormalArray);
    gl.GetIntegerv(kVertexArraySize, &s.vertexSize);
    gl.GetIntegerv(kVertexArrayType, &s.vertexType);
    gl.GetIntegerv(kVertexArrayStride, &s.vertexStride);
    gl.GetIntegerv(kVertexArrayBufferBinding, &s.vertexBuffer);
    gFixed.getPointerv(kVertexArrayPointer, &s.vertexPointer);
    for (int unit = gFixed.units - 1; unit >= 0; --unit)
    {
        gl1.ClientActiveTexture(HostGLES1::kTexture0 + unit);
        s.texCoordArray[unit] = gl1.IsEnabled(HostGLES1::kTextureCoordArray);
        if (unit > 0 && s.texCoordArray[unit])
            gl1.DisableClientState(HostGLES1::kTextureCoordArray);
    }
    gl.GetIntegerv(kTexCoordArraySize, &s.texCoordSize);
    gl.GetIntegerv(kTexCoordArrayType, &s.texCoordType);
    gl.GetIntegerv(kTexCoordArrayStride, &s.texCoordStride);
    gl.GetIntegerv(kTexCoordArrayBufferBinding, &s.texCoordBuffer);
    gFixed.getPointerv(kTexCoordArrayPointer, &s.texCoordPointer);

    const float u = gScaled.textureU, v = gScaled.textureV;
    const float positions[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    const float coordinates[8] = {0, 0, u, 0, 0, v, u, v};
    gl1.BindBuffer(HostGLES1::kArrayBuffer, 0);
    gl1.EnableClientState(HostGLES1::kTextureCoordArray);
    gl1.TexCoordPointer(2, HostGLES1::kFloat, 0, coordinates);
    gl1.EnableClientState(HostGLES1::kVertexArray);
    gl1.VertexPointer(2, HostGLES1::kFloat, 0, positions);
    gl1.DisableClientState(HostGLES1::kColorArray);
    gl1.DisableClientState(HostGLES1::kNormalArray);

    int x = 0, y = 0, width = 0, height = 0, windowWidth = 0, windowHeight = 0;
    gContext->GetPictureRect(x, y, width, height);
    gContext->GetWindowPixelSize(windowWidth, windowHeight);
    gl.BindFramebuffer(HostGL::kFramebuffer, 0);
    gl.Viewport(0, 0, windowWidth, windowHeight);
    gl.ColorMask(1, 1, 1, 1);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(kColorBufferBit);
    gl.Viewport(x, y, width, height);
    gl1.DrawArrays(HostGLES1::kTriangleStrip, 0, 4);

    // Back as it was, in the reverse order.
    gl1.BindBuffer(HostGLES1::kArrayBuffer, static_cast<HostGL::Uint>(s.texCoordBuffer));
    gl1.TexCoordPointer(s.texCoordSize, static_cast<HostGL::Enum>(s.texCoordType), s.texCoordStride, s.texCoordPointer);
    for (int unit = 0; unit < gFixed.units; ++unit)
    {
        gl1.ClientActiveTexture(HostGLES1::kTexture0 + unit);
        SetClientArray(gl1, HostGLES1::kTextureCoordArray, s.texCoordArray[unit]);
    }
    gl1.ClientActiveTexture(static_cast<HostGL::Enum>(s.clientActiveTexture));
    gl1.BindBuffer(HostGLES1::kArrayBuffer, static_cast<HostGL::Uint>(s.vertexBuffer));
    gl1.VertexPointer(s.vertexSize, static_cast<HostGL::Enum>(s.vertexType), s.vertexStride, s.vertexPointer);
    SetClientArray(gl1, HostGLES1::kVertexArray, s.vertexArray);
    SetClientArray(gl1, HostGLES1::kColorArray, s.colorArray);
    SetClientArray(gl1, HostGLES1::kNormalArray, s.normalArray);
    gl1.BindBuffer(HostGLES1::kArrayBuffer, static_cast<HostGL::Uint>(s.arrayBuffer));
    if (s.vertexArrayObject)
        gl1.BindVertexArray(static_cast<HostGL::Uint>(s.vertexArrayObject));

    gl1.MatrixMode(HostGLES1::kTexture);
    gl1.LoadMatrixf(s.textureMatrix);
    gl1.MatrixMode(HostGLES1::kProjection);
    gl1.LoadMatrixf(s.projection);
    gl1.MatrixMode(HostGLES1::kModelview);
    gl1.LoadMatrixf(s.modelview);
    gl1.MatrixMode(static_cast<HostGL::Enum>(s.matrixMode));

    gl1.TexEnvi(HostGLES1::kTextureEnv, HostGLES1::kTextureEnvMode, s.envMode);
    gl1.BindTexture(HostGLES1::kTexture2D, static_cast<HostGL::Uint>(s.texture0));
    for (int unit = 0; unit < gFixed.units; ++unit)
    {
        gl1.ActiveTexture(HostGLES1::kTexture0 + unit);
        if (s.texture2D[unit])
            gl.Enable(HostGLES1::kTexture2D);
        else
            gl.Disable(HostGLES1::kTexture2D);
    }
    gl1.ActiveTexture(static_cast<HostGL::Enum>(s.activeTexture));

    for (int i = 0; i < 10; ++i)
        if (s.capabilities[i])
            gl.Enable(kPresentDisables[i]);
    gl.BindFramebuffer(HostGL::kFramebuffer, static_cast<HostGL::Uint>(s.framebuffer));
    gl.Viewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    gl.ColorMask(static_cast<HostGL::Boolean>(s.colorMask[0]), static_cast<HostGL::Boolean>(s.colorMask[1]),
                 static_cast<HostGL::Boolean>(s.colorMask[2]), static_cast<HostGL::Boolean>(s.colorMask[3]));
    gl.ClearColor(s.clearColor[0], s.clearColor[1], s.clearColor[2], s.clearColor[3]);
}

void ShowScaledPicture()
{
    if (gScaled.texture)
        ShowFixedFunctionPicture();
    else
        ShowBlitPicture();
}
} // namespace

bool CreateSurfaceBuffers(GlesSurfaceBuffers& surface)
{
    if (!gContext)
        return false;
    // The drawable is the window system's framebuffer, with its depth buffer from the
    // context's configuration, or in a window the scaled picture's framebuffer.
    surface.width = std::round(static_cast<float>(gContext->GetDrawableWidth()));
    surface.height = std::round(static_cast<float>(gContext->GetDrawableHeight()));
    surface.framebuffer = 0;
    if (MakeScaledPicture(gContext->GL(), static_cast<int>(surface.width), static_cast<int>(surface.height)))
    {
        surface.framebuffer = gScaled.framebuffer;
        gContext->SetPictureScaled(true);
    }
    // No multisampled surface here: the framebuffer multisample extension is absent from the
    // host's drivers, and the window system's drawable has no sample buffers of our making. A
    // surface that claimed samples would ask for resolves nothing can perform.
    surface.samples = 0;
    SetDeviceDefaultFramebuffer(surface.framebuffer);
    if (gContext->GL().BindFramebuffer)
        gContext->GL().BindFramebuffer(HostGL::kFramebuffer, surface.framebuffer);
    return true;
}

void DestroySurfaceBuffers(GlesSurfaceBuffers& surface)
{
    ShellContextScope scope;
    if (IsGfxDevice())
        GetGfxDevice().FinishRendering();
    FreeScaledPicture();
    surface.framebuffer = surface.colorbuffer = surface.depthbuffer = 0;
    surface.msaaFramebuffer = surface.msaaColorbuffer = surface.msaaDepthbuffer = 0;
}

void PresentSurface(GlesSurfaceBuffers& surface)
{
    if (gPresentationSuppressed || !gContext)
        return;
    ShellContextScope scope;
    const HostGL::Functions& gl = gContext->GL();
    // Overlays (banners, a movie, the web view) go over the finished frame, before any screenshot.
    HostDrawOverlays(*gContext, surface.framebuffer);

    if (IsScreenshotRequested())
    {
        int bound = 0;
        if (gl.BindFramebuffer)
        {
            gl.GetIntegerv(HostGL::kFramebufferBinding, &bound);
            gl.BindFramebuffer(HostGL::kFramebuffer, surface.framebuffer);
        }
        CaptureScreenshotIfRequested();
        if (gl.BindFramebuffer)
            gl.BindFramebuffer(HostGL::kFramebuffer, static_cast<uint32_t>(bound));
    }
    if (gDiscardSupported && gl.DiscardFramebufferEXT && surface.framebuffer != 0)
    {
        const HostGL::Enum attachments[] = {HostGL::kDepthAttachment, HostGL::kStencilAttachment};
        gl.DiscardFramebufferEXT(HostGL::kFramebuffer, 2, attachments);
    }
    if (gScaled.framebuffer != 0 && surface.framebuffer == gScaled.framebuffer)
        ShowScaledPicture();
    if (!gContext->Present())
        std::printf("failed to present renderbuffer (%s:%i)\n", "Classes/AppController", 371);
    CheckGLError("Classes/iPhone_GlesSupport", __LINE__);
}

void PresentFrame()
{
    if (gSurfaceReady)
        PresentSurface(gSurface);
}

GlesSurfaceBuffers& GetGlesSurface()
{
    return gSurface;
}

bool IsGlesSurfaceReady()
{
    return gSurfaceReady;
}

void QueryGLExtensions()
{
    if (!gContext)
        return;
    const char* extensions = gContext->GetExtensions();
    gDiscardSupported = HostGL::ExtensionListContains(extensions, "GL_EXT_discard_framebuffer");
    gMultisampleSupported = HostGL::ExtensionListContains(extensions, "GL_APPLE_framebuffer_multisample");
}

bool IsDiscardFramebufferSupported()
{
    return gDiscardSupported;
}

bool IsMultisampleSupported()
{
    return gMultisampleSupported;
}

int GetMSAASampleCount(int defaultCount)
{
    // Answers the caller's default unchanged: without the framebuffer multisample extension
    // (absent on the host's drivers) no sample count can be honoured, and the surface is made
    // without samples whatever this returns.
    return defaultCount;
}

float GetContentScale()
{
    return gContentScale;
}

// The multisample extension is absent here and the surface never has samples, so this always
// answers false; it stays so the render-texture code keeps one path for every device.
bool GlesNeedsMSAAResolve(uint32_t framebuffer)
{
    return gSurface.samples >= 2 && gMultisampleSupported && framebuffer != gSurface.framebuffer &&
           framebuffer != gSurface.msaaFramebuffer;
}

bool GlesResolveMSAAIntoTarget(uint32_t targetFramebuffer, uint32_t, uint32_t, uint32_t, uint32_t)
{
    // Resolving needs the framebuffer multisample extension, which the host's drivers do not
    // offer: the surface is never multisampled, so there is never anything to resolve and this
    // reports that no resolve took place.
    (void)targetFramebuffer;
    return false;
}

void SetPresentationSuppressed(bool suppressed)
{
    gPresentationSuppressed = suppressed;
}
