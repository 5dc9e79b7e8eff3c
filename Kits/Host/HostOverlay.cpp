/*
 * Draws flat-colored and textured quads over a finished frame on an OpenGL ES 1.1 or 2.0 context,
 * and runs the registry of overlays that use them. Entry points are looked up once per context
 * into a global table. A HostOverlayCanvas saves the GL state it will touch when constructed and
 * sets up pixel-space drawing into a given framebuffer. It restores that state when destroyed,
 * which is also when textures of released or long-idle images are deleted. Images are uploaded on
 * first draw and cached by an id from HostNewOverlayImageId. HostUpdateOverlays runs due delayed
 * work and overlay updates, HostDrawOverlays draws through one canvas, and touches go to overlays
 * topmost first.
 */
#include "Kits/Host/HostOverlay.h"
#include "Kits/Host/HostGLContext.h"
#include "Kits/Host/HostInput.h"
#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace
{
// The host table's GL types, under the names the GL documentation uses.
using GLenum = HostGL::Enum;
using GLuint = HostGL::Uint;
using GLint = HostGL::Int;
using GLfloat = HostGL::Float;
using GLboolean = HostGL::Boolean;

// GL token values for the state the canvas queries, changes and restores; the ES 1.1 group is used
// only when the context's API level is below 2.
enum : GLenum
{
    kTexture2D = 0x0DE1,
    kTextureBinding2D = 0x8069,
    kActiveTexture = 0x84E0,
    kClientActiveTexture = 0x84E1,
    kMaxTextureUnits = 0x84E2,
    kTexture0 = 0x84C0,
    kBlend = 0x0BE2,
    kBlendSrcRGB = 0x80C9,
    kBlendDstRGB = 0x80C8,
    kBlendSrcAlpha = 0x80CB,
    kBlendDstAlpha = 0x80CA,
    kBlendSrc = 0x0BE1,
    kBlendDst = 0x0BE0,
    kDepthTest = 0x0B71,
    kCullFace = 0x0B44,
    kScissorTest = 0x0C11,
    kStencilTest = 0x0B90,
    kViewport = 0x0BA2,
    kColorWritemask = 0x0C23,
    kCurrentProgram = 0x8B8D,
    kArrayBuffer = 0x8892,
    kStreamDraw = 0x88E0,
    kArrayBufferBinding = 0x8894,
    kVertexArrayBinding = 0x85B5,
    kFramebuffer = 0x8D40,
    kFramebufferBinding = 0x8CA6,
    kVertexAttribEnabled = 0x8622,
    kVertexAttribSize = 0x8623,
    kVertexAttribStride = 0x8624,
    kVertexAttribType = 0x8625,
    kVertexAttribNormalized = 0x886A,
    kVertexAttribBufferBinding = 0x889F,
    kVertexAttribPointer = 0x8645,
    kFloat = 0x1406,
    kTriangleFan = 0x0006,
    kRGBA = 0x1908,
    kUnsignedByte = 0x1401,
    kTextureMinFilter = 0x2801,
    kTextureMagFilter = 0x2800,
    kTextureWrapS = 0x2802,
    kTextureWrapT = 0x2803,
    kLinear = 0x2601,
    kClampToEdge = 0x812F,
    kSrcAlpha = 0x0302,
    kOneMinusSrcAlpha = 0x0303,
    kUnpackAlignment = 0x0CF5,
    kVertexShader = 0x8B31,
    kFragmentShader = 0x8B30,
    kLinkStatus = 0x8B82,
    // Fixed function (ES 1.1).
    kMatrixMode = 0x0BA0,
    kModelview = 0x1700,
    kProjection = 0x1701,
    kTexture = 0x1702,
    kVertexArray = 0x8074,
    kNormalArray = 0x8075,
    kColorArray = 0x8076,
    kTextureCoordArray = 0x8078,
    kVertexArraySize = 0x807A,
    kVertexArrayType = 0x807B,
    kVertexArrayStride = 0x807C,
    kTexCoordArraySize = 0x8088,
    kTexCoordArrayType = 0x8089,
    kTexCoordArrayStride = 0x808A,
    kVertexArrayPointer = 0x808E,
    kTexCoordArrayPointer = 0x8092,
    kVertexArrayBufferBinding = 0x8896,
    kTexCoordArrayBufferBinding = 0x889A,
    kLighting = 0x0B50,
    kFog = 0x0B60,
    kAlphaTest = 0x0BC0,
    kColorMaterial = 0x0B57,
    kCurrentColor = 0x0B00,
    kTextureEnv = 0x2300,
    kTextureEnvMode = 0x2200,
    kModulate = 0x2100,
};

// The entry points the canvas needs, looked up from the context (both APIs export these names).
struct CanvasGL
{
    // Set by EnsureLoaded once the lookups are done; a value-initialized table has it false and
    // all pointers null, which forces the next EnsureLoaded to reload.
    bool loaded = false;
    // Level 2 or above selects the ES 2.0 shader path and anything lower the ES 1.1 fixed-function
    // path; only the shared pointers and that API's group are ever filled.
    int apiLevel = 0;
    void (*GetIntegerv)(GLenum, GLint*);
    void (*GetFloatv)(GLenum, GLfloat*);
    void (*GetBooleanv)(GLenum, GLboolean*);
    GLboolean (*IsEnabled)(GLenum);
    void (*Enable)(GLenum);
    void (*Disable)(GLenum);
    void (*Viewport)(GLint, GLint, GLint, GLint);
    void (*ColorMask)(GLboolean, GLboolean, GLboolean, GLboolean);
    void (*BlendFunc)(GLenum, GLenum);
    void (*BlendFuncSeparate)(GLenum, GLenum, GLenum, GLenum);
    void (*ActiveTexture)(GLenum);
    void (*BindTexture)(GLenum, GLuint);
    void (*GenTextures)(GLint, GLuint*);
    void (*DeleteTextures)(GLint, const GLuint*);
    void (*TexImage2D)(GLenum, GLint, GLint, GLint, GLint, GLint, GLenum, GLenum, const void*);
    void (*TexParameteri)(GLenum, GLenum, GLint);
    void (*PixelStorei)(GLenum, GLint);
    void (*DrawArrays)(GLenum, GLint, GLint);
    void (*BindBuffer)(GLenum, GLuint);
    void (*GenBuffers)(GLint, GLuint*);
    void (*BufferData)(GLenum, long, const void*, GLenum);
    void (*BindFramebuffer)(GLenum, GLuint);
    // ES 2.0.
    GLuint (*CreateShader)(GLenum);
    void (*ShaderSource)(GLuint, GLint, const char* const*, const GLint*);
    void (*CompileShader)(GLuint);
    GLuint (*CreateProgram)();
    void (*AttachShader)(GLuint, GLuint);
    void (*BindAttribLocation)(GLuint, GLuint, const char*);
    void (*LinkProgram)(GLuint);
    void (*GetProgramiv)(GLuint, GLenum, GLint*);
    void (*DeleteShader)(GLuint);
    void (*UseProgram)(GLuint);
    GLint (*GetUniformLocation)(GLuint, const char*);
    void (*Uniform4fv)(GLint, GLint, const GLfloat*);
    void (*Uniform2fv)(GLint, GLint, const GLfloat*);
    void (*Uniform1i)(GLint, GLint);
    void (*EnableVertexAttribArray)(GLuint);
    void (*DisableVertexAttribArray)(GLuint);
    void (*VertexAttribPointer)(GLuint, GLint, GLenum, GLboolean, GLint, const void*);
    void (*GetVertexAttribiv)(GLuint, GLenum, GLint*);
    void (*GetVertexAttribPointerv)(GLuint, GLenum, void**);
    void (*BindVertexArray)(GLuint);
    void (*GenVertexArrays)(GLint, GLuint*);
    // ES 1.1.
    void (*MatrixMode)(GLenum);
    void (*PushMatrix)();
    void (*PopMatrix)();
    void (*LoadIdentity)();
    void (*Orthof)(GLfloat, GLfloat, GLfloat, GLfloat, GLfloat, GLfloat);
    void (*EnableClientState)(GLenum);
    void (*DisableClientState)(GLenum);
    void (*ClientActiveTexture)(GLenum);
    void (*VertexPointer)(GLint, GLenum, GLint, const void*);
    void (*TexCoordPointer)(GLint, GLenum, GLint, const void*);
    void (*GetPointerv)(GLenum, void**);
    void (*Color4f)(GLfloat, GLfloat, GLfloat, GLfloat);
    void (*TexEnvi)(GLenum, GLenum, GLint);
    void (*GetTexEnviv)(GLenum, GLenum, GLint*);
};

// Tries name, and the fallback only when that fails and one is given. The slot is written even
// when both fail, leaving it null; this is how glBlendFuncSeparate falls back to its OES name.
template <typename F>
void Load(F& slot, HostGL::ProcLoader loader, const char* name, const char* fallback = nullptr)
{
    void* p = loader(name);
    if (!p && fallback)
        p = loader(fallback);
    slot = reinterpret_cast<F>(p);
}

// One context per process: the table and the program live as long as it.
CanvasGL gGL;
// Address of the context gGL was filled for; EnsureLoaded reloads when a canvas is made on another
// one, and HostOverlayContextDestroyed clears it.
const HostGLContext* gLoadedFor = nullptr;
// GL names created lazily by EnsureProgram on the loaded context; 0 means not yet created, and
// gVertexArray stays 0 without vertex array object support.
GLuint gProgram = 0, gVertexArray = 0, gVertexBuffer = 0;
// Uniform locations of gProgram, read once right after it links.
GLint gColorUniform = -1, gTexturedUniform = -1, gScreenUniform = -1;

// A cached texture: its GL name and how many canvases have ended since it was last requested.
struct CachedTexture
{
    GLuint name = 0;
    int idleFrames = 0;
};
// Keyed by image id; entries belong to the context in gLoadedFor and are dropped without deleting
// when that context changes or is destroyed.
std::unordered_map<uint64_t, CachedTexture> gTextures;
// Starts at 1, so 0 is never handed out and can mean no image.
std::atomic<uint64_t> gNextImageId{1};
// Ids waiting for their textures to be deleted; deletion waits until the end of the next canvas,
// which issues GL calls anyway.
std::vector<uint64_t> gReleasedImages;

// Maps pixel positions with the origin at the top left to clip space, flipping y: on a 1024x768
// drawable, (0,0) goes to (-1,1), (512,384) to (0,0) and (1024,768) to (1,-1).
const char kOverlayVertexText[] =
    "attribute vec2 a_position;\n"
    "attribute vec2 a_uv;\n"
    "uniform vec2 u_screen;\n"
    "varying vec2 v_uv;\n"
    "void main() {\n"
    "  v_uv = a_uv;\n"
    "  gl_Position = vec4(a_position.x / u_screen.x * 2.0 - 1.0, 1.0 - a_position.y / u_screen.y * 2.0, 0.0, 1.0);\n"
    "}\n";
// Outputs the uniform color, multiplied by the texture sample only when u_textured is non-zero, so
// plain fills need no bound texture.
const char kOverlayFragmentText[] =
    "precision mediump float;\n"
    "uniform vec4 u_color;\n"
    "uniform int u_textured;\n"
    "uniform sampler2D u_texture;\n"
    "varying vec2 v_uv;\n"
    "void main() {\n"
    "  vec4 c = u_color;\n"
    "  if (u_textured != 0) c *= texture2D(u_texture, v_uv);\n"
    "  gl_FragColor = c;\n"
    "}\n";

// Fills gGL from the context's loader unless it was already filled for this same context.
// Switching contexts forgets the cached textures and program names without deleting them, since
// those names mean nothing in the new context.
void EnsureLoaded(HostGLContext& context)
{
    if (gLoadedFor == &context && gGL.loaded)
        return;
    gTextures.clear();  // names of an earlier context mean nothing in this one
    gProgram = gVertexArray = gVertexBuffer = 0;
    gGL = CanvasGL();
    HostGL::ProcLoader l = context.GetProcLoader();
    gGL.apiLevel = context.GetAPILevel();
    Load(gGL.GetIntegerv, l, "glGetIntegerv");
    Load(gGL.GetFloatv, l, "glGetFloatv");
    Load(gGL.GetBooleanv, l, "glGetBooleanv");
    Load(gGL.IsEnabled, l, "glIsEnabled");
    Load(gGL.Enable, l, "glEnable");
    Load(gGL.Disable, l, "glDisable");
    Load(gGL.Viewport, l, "glViewport");
    Load(gGL.ColorMask, l, "glColorMask");
    Load(gGL.BlendFunc, l, "glBlendFunc");
    Load(gGL.BlendFuncSeparate, l, "glBlendFuncSeparate", "glBlendFuncSeparateOES");
    Load(gGL.ActiveTexture, l, "glActiveTexture");
    Load(gGL.BindTexture, l, "glBindTexture");
    Load(gGL.GenTextures, l, "glGenTextures");
    Load(gGL.DeleteTextures, l, "glDeleteTextures");
    Load(gGL.TexImage2D, l, "glTexImage2D");
    Load(gGL.TexParameteri, l, "glTexParameteri");
    Load(gGL.PixelStorei, l, "glPixelStorei");
    Load(gGL.DrawArrays, l, "glDrawArrays");
    Load(gGL.BindBuffer, l, "glBindBuffer");
    Load(gGL.GenBuffers, l, "glGenBuffers");
    Load(gGL.BufferData, l, "glBufferData");
    // ES 1.1 reaches framebuffer binding only through the OES name; if that lookup fails the
    // pointer stays null and the canvas skips framebuffer binding.
    Load(gGL.BindFramebuffer, l, gGL.apiLevel >= 2 ? "glBindFramebuffer" : "glBindFramebufferOES");
    if (gGL.apiLevel >= 2)
    {
        Load(gGL.CreateShader, l, "glCreateShader");
        Load(gGL.ShaderSource, l, "glShaderSource");
        Load(gGL.CompileShader, l, "glCompileShader");
        Load(gGL.CreateProgram, l, "glCreateProgram");
        Load(gGL.AttachShader, l, "glAttachShader");
        Load(gGL.BindAttribLocation, l, "glBindAttribLocation");
        Load(gGL.LinkProgram, l, "glLinkProgram");
        Load(gGL.GetProgramiv, l, "glGetProgramiv");
        Load(gGL.DeleteShader, l, "glDeleteShader");
        Load(gGL.UseProgram, l, "glUseProgram");
        Load(gGL.GetUniformLocation, l, "glGetUniformLocation");
        Load(gGL.Uniform4fv, l, "glUniform4fv");
        Load(gGL.Uniform2fv, l, "glUniform2fv");
        Load(gGL.Uniform1i, l, "glUniform1i");
        Load(gGL.EnableVertexAttribArray, l, "glEnableVertexAttribArray");
        Load(gGL.DisableVertexAttribArray, l, "glDisableVertexAttribArray");
        Load(gGL.VertexAttribPointer, l, "glVertexAttribPointer");
        Load(gGL.GetVertexAttribiv, l, "glGetVertexAttribiv");
        Load(gGL.GetVertexAttribPointerv, l, "glGetVertexAttribPointerv");
        // Vertex array objects are used only when the extension is listed; otherwise these
        // pointers stay null and the canvas saves and restores the two attributes it uses instead.
        if (HostGL::ExtensionListContains(context.GetExtensions(), "GL_OES_vertex_array_object"))
        {
            Load(gGL.BindVertexArray, l, "glBindVertexArrayOES");
            Load(gGL.GenVertexArrays, l, "glGenVertexArraysOES");
        }
    }
    else
    {
        Load(gGL.MatrixMode, l, "glMatrixMode");
        Load(gGL.PushMatrix, l, "glPushMatrix");
        Load(gGL.PopMatrix, l, "glPopMatrix");
        Load(gGL.LoadIdentity, l, "glLoadIdentity");
        Load(gGL.Orthof, l, "glOrthof");
        Load(gGL.EnableClientState, l, "glEnableClientState");
        Load(gGL.DisableClientState, l, "glDisableClientState");
        Load(gGL.ClientActiveTexture, l, "glClientActiveTexture");
        Load(gGL.VertexPointer, l, "glVertexPointer");
        Load(gGL.TexCoordPointer, l, "glTexCoordPointer");
        Load(gGL.GetPointerv, l, "glGetPointerv");
        Load(gGL.Color4f, l, "glColor4f");
        Load(gGL.TexEnvi, l, "glTexEnvi");
        Load(gGL.GetTexEnviv, l, "glGetTexEnviv");
    }
    gGL.loaded = true;
    gLoadedFor = &context;
}

// Builds the shader program on first use and keeps it for the life of the context. A failed link
// returns false with gProgram still 0, so every later call tries again; compile errors show up
// only through the link status.
bool EnsureProgram()
{
    if (gProgram)
        return true;
    GLuint vs = gGL.CreateShader(kVertexShader), fs = gGL.CreateShader(kFragmentShader);
    const char* vsText = kOverlayVertexText;
    const char* fsText = kOverlayFragmentText;
    gGL.ShaderSource(vs, 1, &vsText, nullptr);
    gGL.ShaderSource(fs, 1, &fsText, nullptr);
    gGL.CompileShader(vs);
    gGL.CompileShader(fs);
    GLuint program = gGL.CreateProgram();
    gGL.AttachShader(program, vs);
    gGL.AttachShader(program, fs);
    // Locations 0 and 1 must be bound before linking: Draw feeds attributes 0 and 1, and the
    // canvas saves and restores exactly those two.
    gGL.BindAttribLocation(program, 0, "a_position");
    gGL.BindAttribLocation(program, 1, "a_uv");
    gGL.LinkProgram(program);
    // Deleting shaders after linking only flags them; they live on while attached to the program.
    gGL.DeleteShader(vs);
    gGL.DeleteShader(fs);
    GLint linked = 0;
    gGL.GetProgramiv(program, kLinkStatus, &linked);
    if (!linked)
        return false;
    gProgram = program;
    gColorUniform = gGL.GetUniformLocation(program, "u_color");
    gTexturedUniform = gGL.GetUniformLocation(program, "u_textured");
    gScreenUniform = gGL.GetUniformLocation(program, "u_screen");
    // A vertex array is created only when both entry points loaded, and only after a successful
    // link.
    if (gGL.GenVertexArrays && gGL.BindVertexArray)
        gGL.GenVertexArrays(1, &gVertexArray);
    // Vertices go through a buffer of our own: client-side arrays are refused while a vertex array
    // object is bound.
    gGL.GenBuffers(1, &gVertexBuffer);
    return true;
}

// One vertex attribute's setup as GL reports it, saved when no vertex array object holds it; the
// defaults are GL's initial attribute values.
struct SavedAttrib
{
    GLint enabled = 0, size = 4, type = kFloat, normalized = 0, stride = 0, buffer = 0;
    void* pointer = nullptr;
};
}

// Everything the canvas constructor changes, captured before it changes it, for the destructor to
// put back.
struct HostOverlayCanvas::State
{
    GLint framebuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    GLboolean colorMask[4] = {1, 1, 1, 1};
    // Capabilities (and, on ES 1.1, client arrays) with the state they had.
    std::vector<std::pair<GLenum, GLboolean>> capabilities, clientStates;
    // On ES 1.1, which has a single blend function, only the RGB pair is filled.
    GLint blendSrcRGB = 1, blendDstRGB = 0, blendSrcAlpha = 1, blendDstAlpha = 0;
    GLint activeTexture = kTexture0, texture0 = 0, arrayBuffer = 0;
    // ES 2.0.
    GLint program = 0, vertexArray = 0;
    // Attributes 0 and 1, saved only when no vertex array object is in use.
    SavedAttrib attribs[2];
    // ES 1.1.
    GLint matrixMode = kModelview, clientActiveTexture = kTexture0, texEnvMode = kModulate;
    GLboolean texCoordArray = 0;
    GLint vertexSize = 4, vertexType = kFloat, vertexStride = 0, vertexBuffer = 0;
    GLint texCoordSize = 4, texCoordType = kFloat, texCoordStride = 0, texCoordBuffer = 0;
    void* vertexPointer = nullptr;
    void* texCoordPointer = nullptr;
    GLfloat color[4] = {1, 1, 1, 1};
    // Per texture unit, whether GL_TEXTURE_2D was enabled; ES 1.1 only.
    std::vector<GLboolean> textureEnabled;
};

// Saves, then overrides, the GL state drawing needs; only the destructor restores it, so the
// canvas must end before the game draws again. Width and height come from the drawable and set
// both the viewport and the pixel space of every corner.
HostOverlayCanvas::HostOverlayCanvas(HostGLContext& context, uint32_t framebuffer) : m_Context(context)
{
    EnsureLoaded(context);
    m_Width = context.GetDrawableWidth();
    m_Height = context.GetDrawableHeight();
    State* s = m_Saved = new State;
    const CanvasGL& gl = gGL;
    gl.GetIntegerv(kFramebufferBinding, &s->framebuffer);
    gl.GetIntegerv(kViewport, s->viewport);
    gl.GetBooleanv(kColorWritemask, s->colorMask);
    // Saved as pairs so the destructor can restore each capability's on/off state; the
    // fixed-function capabilities and client arrays exist only on ES 1.1.
    static const GLenum kCommon[] = {kBlend, kDepthTest, kCullFace, kScissorTest, kStencilTest};
    static const GLenum kFixedFunction[] = {kLighting, kFog, kAlphaTest, kColorMaterial};
    static const GLenum kClientArrays[] = {kVertexArray, kNormalArray, kColorArray};
    for (GLenum cap : kCommon)
        s->capabilities.emplace_back(cap, gl.IsEnabled(cap));
    if (gl.apiLevel < 2)
    {
        for (GLenum cap : kFixedFunction)
            s->capabilities.emplace_back(cap, gl.IsEnabled(cap));
        for (GLenum array : kClientArrays)
            s->clientStates.emplace_back(array, gl.IsEnabled(array));
    }
    gl.GetIntegerv(kActiveTexture, &s->activeTexture);
    gl.GetIntegerv(kArrayBufferBinding, &s->arrayBuffer);
    if (gl.apiLevel >= 2)
    {
        gl.GetIntegerv(kBlendSrcRGB, &s->blendSrcRGB);
        gl.GetIntegerv(kBlendDstRGB, &s->blendDstRGB);
        gl.GetIntegerv(kBlendSrcAlpha, &s->blendSrcAlpha);
        gl.GetIntegerv(kBlendDstAlpha, &s->blendDstAlpha);
    }
    else
    {
        gl.GetIntegerv(kBlendSrc, &s->blendSrcRGB);
        gl.GetIntegerv(kBlendDst, &s->blendDstRGB);
    }
    // Only texture unit 0's binding is saved because Draw and TextureFor bind on unit 0 only; the
    // active unit was saved just before this switch.
    gl.ActiveTexture(kTexture0);
    gl.GetIntegerv(kTextureBinding2D, &s->texture0);

    if (gl.apiLevel >= 2)
    {
        gl.GetIntegerv(kCurrentProgram, &s->program);
        // Calling EnsureProgram here builds the program, and so the vertex array, before the
        // choice is made. With a vertex array object only its binding needs saving, because Draw's
        // attribute setup lands inside the canvas's own object. Without one, Draw rewrites
        // attributes 0 and 1 directly, so their full setup is saved.
        if (gVertexArray || (gl.BindVertexArray && EnsureProgram() && gVertexArray))
            gl.GetIntegerv(kVertexArrayBinding, &s->vertexArray);
        else
            for (GLuint i = 0; i < 2; ++i)
            {
                SavedAttrib& a = s->attribs[i];
                gl.GetVertexAttribiv(i, kVertexAttribEnabled, &a.enabled);
                gl.GetVertexAttribiv(i, kVertexAttribSize, &a.size);
                gl.GetVertexAttribiv(i, kVertexAttribType, &a.type);
                gl.GetVertexAttribiv(i, kVertexAttribNormalized, &a.normalized);
                gl.GetVertexAttribiv(i, kVertexAttribStride, &a.stride);
                gl.GetVertexAttribiv(i, kVertexAttribBufferBinding, &a.buffer);
                gl.GetVertexAttribPointerv(i, kVertexAttribPointer, &a.pointer);
            }
    }
    else
    {
        gl.GetIntegerv(kMatrixMode, &s->matrixMode);
        gl.GetIntegerv(kClientActiveTexture, &s->clientActiveTexture);
        gl.GetTexEnviv(kTextureEnv, kTextureEnvMode, &s->texEnvMode);
        gl.GetIntegerv(kVertexArraySize, &s->vertexSize);
        gl.GetIntegerv(kVertexArrayType, &s->vertexType);
        gl.GetIntegerv(kVertexArrayStride, &s->vertexStride);
        gl.GetIntegerv(kVertexArrayBufferBinding, &s->vertexBuffer);
        gl.GetPointerv(kVertexArrayPointer, &s->vertexPointer);
        // Texture coordinate array state is per client texture unit, so unit 0 is selected before
        // reading it; the caller's unit was saved just above.
        gl.ClientActiveTexture(kTexture0);
        s->texCoordArray = gl.IsEnabled(kTextureCoordArray);
        gl.GetIntegerv(kTexCoordArraySize, &s->texCoordSize);
        gl.GetIntegerv(kTexCoordArrayType, &s->texCoordType);
        gl.GetIntegerv(kTexCoordArrayStride, &s->texCoordStride);
        gl.GetIntegerv(kTexCoordArrayBufferBinding, &s->texCoordBuffer);
        gl.GetPointerv(kTexCoordArrayPointer, &s->texCoordPointer);
        gl.GetFloatv(kCurrentColor, s->color);
        GLint units = 2;
        gl.GetIntegerv(kMaxTextureUnits, &units);
        // The unit count is clamped to 1..8, so a report of 2 saves two flags and one of 16 saves
        // eight. Each saved unit then has GL_TEXTURE_2D disabled so only the canvas's own textured
        // quads sample.
        s->textureEnabled.resize(static_cast<size_t>(std::clamp(units, 1, 8)));
        for (size_t i = 0; i < s->textureEnabled.size(); ++i)
        {
            gl.ActiveTexture(kTexture0 + static_cast<GLenum>(i));
            s->textureEnabled[i] = gl.IsEnabled(kTexture2D);
            gl.Disable(kTexture2D);
        }
        gl.ActiveTexture(kTexture0);
        gl.Disable(kLighting);
        gl.Disable(kFog);
        gl.Disable(kAlphaTest);
        gl.Disable(kColorMaterial);
        gl.DisableClientState(kNormalArray);
        gl.DisableClientState(kColorArray);
        // Each of the three matrix stacks gets a pushed identity that the destructor pops. The
        // projection is an orthographic box with y flipped, so y=0 is the top edge and y=m_Height
        // the bottom, matching the ES 2.0 shader.
        gl.MatrixMode(kProjection);
        gl.PushMatrix();
        gl.LoadIdentity();
        gl.Orthof(0, static_cast<GLfloat>(m_Width), static_cast<GLfloat>(m_Height), 0, -1, 1);
        gl.MatrixMode(kTexture);
        gl.PushMatrix();
        gl.LoadIdentity();
        gl.MatrixMode(kModelview);
        gl.PushMatrix();
        gl.LoadIdentity();
    }

    // Drawing targets the caller's framebuffer; skipped when the entry point did not load.
    if (gl.BindFramebuffer)
        gl.BindFramebuffer(kFramebuffer, framebuffer);
    gl.Viewport(0, 0, m_Width, m_Height);
    gl.ColorMask(1, 1, 1, 1);
    gl.Disable(kDepthTest);
    gl.Disable(kCullFace);
    gl.Disable(kScissorTest);
    gl.Disable(kStencilTest);
    // Ordinary alpha blending: source times its alpha plus destination times one minus that alpha.
    gl.Enable(kBlend);
    gl.BlendFunc(kSrcAlpha, kOneMinusSrcAlpha);
    if (gl.apiLevel >= 2 && gl.BindBuffer)
        gl.BindBuffer(kArrayBuffer, 0);
}

// Puts back the state the constructor saved, then deletes textures of released images and ages the
// rest of the cache.
HostOverlayCanvas::~HostOverlayCanvas()
{
    State* s = m_Saved;
    const CanvasGL& gl = gGL;
    if (gl.apiLevel >= 2)
    {
        gl.UseProgram(static_cast<GLuint>(s->program));
        if (gVertexArray)
            gl.BindVertexArray(static_cast<GLuint>(s->vertexArray));
        else
            for (GLuint i = 0; i < 2; ++i)
            {
                const SavedAttrib& a = s->attribs[i];
                // Each attribute's buffer is bound before VertexAttribPointer because that call
                // records the buffer bound at the time; the general array buffer binding is
                // restored further down.
                gl.BindBuffer(kArrayBuffer, static_cast<GLuint>(a.buffer));
                gl.VertexAttribPointer(i, a.size, static_cast<GLenum>(a.type), static_cast<GLboolean>(a.normalized),
                                       a.stride, a.pointer);
                if (a.enabled)
                    gl.EnableVertexAttribArray(i);
                else
                    gl.DisableVertexAttribArray(i);
            }
        gl.BlendFuncSeparate(static_cast<GLenum>(s->blendSrcRGB), static_cast<GLenum>(s->blendDstRGB),
                             static_cast<GLenum>(s->blendSrcAlpha), static_cast<GLenum>(s->blendDstAlpha));
    }
    else
    {
        gl.BlendFunc(static_cast<GLenum>(s->blendSrcRGB), static_cast<GLenum>(s->blendDstRGB));
        // Pops each of the three pushed matrices in its own mode, then restores the caller's mode.
        gl.MatrixMode(kModelview);
        gl.PopMatrix();
        gl.MatrixMode(kTexture);
        gl.PopMatrix();
        gl.MatrixMode(kProjection);
        gl.PopMatrix();
        gl.MatrixMode(static_cast<GLenum>(s->matrixMode));
        gl.TexEnvi(kTextureEnv, kTextureEnvMode, s->texEnvMode);
        // Each pointer call records the currently bound array buffer, so each saved buffer is
        // bound just before its own pointer.
        gl.BindBuffer(kArrayBuffer, static_cast<GLuint>(s->vertexBuffer));
        gl.VertexPointer(s->vertexSize, static_cast<GLenum>(s->vertexType), s->vertexStride, s->vertexPointer);
        gl.ClientActiveTexture(kTexture0);
        gl.BindBuffer(kArrayBuffer, static_cast<GLuint>(s->texCoordBuffer));
        gl.TexCoordPointer(s->texCoordSize, static_cast<GLenum>(s->texCoordType), s->texCoordStride,
                           s->texCoordPointer);
        for (const auto& [array, on] : s->clientStates)
            on ? gl.EnableClientState(array) : gl.DisableClientState(array);
        s->texCoordArray ? gl.EnableClientState(kTextureCoordArray) : gl.DisableClientState(kTextureCoordArray);
        gl.ClientActiveTexture(static_cast<GLenum>(s->clientActiveTexture));
        gl.Color4f(s->color[0], s->color[1], s->color[2], s->color[3]);
        for (size_t i = 0; i < s->textureEnabled.size(); ++i)
        {
            gl.ActiveTexture(kTexture0 + static_cast<GLenum>(i));
            s->textureEnabled[i] ? gl.Enable(kTexture2D) : gl.Disable(kTexture2D);
        }
    }
    // Unit 0's binding is restored first, then the caller's active unit, then the array buffer,
    // which the pointer restores above changed.
    gl.ActiveTexture(kTexture0);
    gl.BindTexture(kTexture2D, static_cast<GLuint>(s->texture0));
    gl.ActiveTexture(static_cast<GLenum>(s->activeTexture));
    gl.BindBuffer(kArrayBuffer, static_cast<GLuint>(s->arrayBuffer));
    if (gl.BindFramebuffer)
        gl.BindFramebuffer(kFramebuffer, static_cast<GLuint>(s->framebuffer));
    gl.Viewport(s->viewport[0], s->viewport[1], s->viewport[2], s->viewport[3]);
    gl.ColorMask(s->colorMask[0], s->colorMask[1], s->colorMask[2], s->colorMask[3]);
    // Each saved capability is set back on or off exactly as it was.
    for (const auto& [cap, on] : s->capabilities)
        on ? gl.Enable(cap) : gl.Disable(cap);
    delete s;

    // Released images lose their textures here; ids with no cached texture are just dropped.
    for (uint64_t id : gReleasedImages)
    {
        auto found = gTextures.find(id);
        if (found != gTextures.end())
        {
            gl.DeleteTextures(1, &found->second.name);
            gTextures.erase(found);
        }
    }
    gReleasedImages.clear();
    // Pictures not drawn for two seconds' worth of frames give their texture back.
    for (auto it = gTextures.begin(); it != gTextures.end();)
    {
        // The counter advances once per canvas, and canvases are made only when some overlay wants
        // to draw: a texture not requested in 121 canvases in a row is deleted at the end of the
        // 121st.
        if (++it->second.idleFrames > 120)
        {
            gl.DeleteTextures(1, &it->second.name);
            it = gTextures.erase(it);
        }
        else
            ++it;
    }
}

// Returns the cached texture for imageId, uploading the pixels only on the first request. A hit
// ignores width, height and rgba, so changed pixels need a new id. A new texture is left bound to
// the active unit.
uint32_t HostOverlayCanvas::TextureFor(uint64_t imageId, int width, int height, const uint8_t* rgba)
{
    auto found = gTextures.find(imageId);
    if (found != gTextures.end())
    {
        found->second.idleFrames = 0;
        return found->second.name;
    }
    CachedTexture entry;
    gGL.GenTextures(1, &entry.name);
    gGL.BindTexture(kTexture2D, entry.name);
    gGL.PixelStorei(kUnpackAlignment, 1);
    gGL.TexParameteri(kTexture2D, kTextureMinFilter, kLinear);
    gGL.TexParameteri(kTexture2D, kTextureMagFilter, kLinear);
    gGL.TexParameteri(kTexture2D, kTextureWrapS, kClampToEdge);
    gGL.TexParameteri(kTexture2D, kTextureWrapT, kClampToEdge);
    gGL.TexImage2D(kTexture2D, 0, kRGBA, width, height, 0, kRGBA, kUnsignedByte, rgba);
    // Puts the unpack alignment back to GL's default of 4.
    gGL.PixelStorei(kUnpackAlignment, 4);
    gTextures[imageId] = entry;
    return entry.name;
}

// Draws one quad as a four-vertex triangle fan over corners, given as four x,y pixel pairs in fan
// order; texture 0 draws a plain fill. kUV gives the corners texture coordinates (0,0), (1,0),
// (1,1), (0,1) in turn, so corners ordered top-left, top-right, bottom-right, bottom-left show the
// image upright.
void HostOverlayCanvas::Draw(const float corners[8], const float rgba[4], uint32_t texture)
{
    static const float kUV[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const CanvasGL& gl = gGL;
    gl.ActiveTexture(kTexture0);
    if (texture)
        gl.BindTexture(kTexture2D, texture);
    if (gl.apiLevel >= 2)
    {
        // On ES 2.0 nothing is drawn without a linked program.
        if (!EnsureProgram())
            return;
        gl.UseProgram(gProgram);
        if (gVertexArray)
            gl.BindVertexArray(gVertexArray);
        const float screen[2] = {static_cast<float>(m_Width), static_cast<float>(m_Height)};
        gl.Uniform4fv(gColorUniform, 1, rgba);
        gl.Uniform1i(gTexturedUniform, texture ? 1 : 0);
        gl.Uniform2fv(gScreenUniform, 1, screen);
        // Interleaved x, y, u, v per vertex with a 16-byte stride and uv 8 bytes in: vertex 1
        // fills vertices[4..7] with corners[2], corners[3], 1, 0.
        float vertices[16];
        for (int i = 0; i < 4; ++i)
        {
            vertices[i * 4] = corners[i * 2];
            vertices[i * 4 + 1] = corners[i * 2 + 1];
            vertices[i * 4 + 2] = kUV[i * 2];
            vertices[i * 4 + 3] = kUV[i * 2 + 1];
        }
        gl.BindBuffer(kArrayBuffer, gVertexBuffer);
        gl.BufferData(kArrayBuffer, sizeof vertices, vertices, kStreamDraw);
        gl.EnableVertexAttribArray(0);
        gl.VertexAttribPointer(0, 2, kFloat, 0, 4 * sizeof(float), nullptr);
        gl.EnableVertexAttribArray(1);
        gl.VertexAttribPointer(1, 2, kFloat, 0, 4 * sizeof(float), reinterpret_cast<const void*>(2 * sizeof(float)));
        gl.DrawArrays(kTriangleFan, 0, 4);
    }
    else
    {
        // ES 1.1 reads the arrays from client memory, which needs no array buffer bound.
        gl.BindBuffer(kArrayBuffer, 0);
        gl.EnableClientState(kVertexArray);
        gl.VertexPointer(2, kFloat, 0, corners);
        gl.ClientActiveTexture(kTexture0);
        if (texture)
        {
            gl.Enable(kTexture2D);
            gl.TexEnvi(kTextureEnv, kTextureEnvMode, kModulate);
            gl.EnableClientState(kTextureCoordArray);
            gl.TexCoordPointer(2, kFloat, 0, kUV);
        }
        else
            gl.DisableClientState(kTextureCoordArray);
        gl.Color4f(rgba[0], rgba[1], rgba[2], rgba[3]);
        gl.DrawArrays(kTriangleFan, 0, 4);
        // Disabled after each draw so a later untextured draw does not sample the last bound
        // texture.
        gl.Disable(kTexture2D);
    }
}

void HostOverlayCanvas::FillQuad(const float corners[8], const float rgba[4])
{
    Draw(corners, rgba, 0);
}

void HostOverlayCanvas::FillRect(float x, float y, float width, float height, const float rgba[4])
{
    // Corners in top-left, top-right, bottom-right, bottom-left order in the y-down pixel space.
    const float corners[8] = {x, y, x + width, y, x + width, y + height, x, y + height};
    Draw(corners, rgba, 0);
}

void HostOverlayCanvas::DrawImage(uint64_t imageId, int width, int height, const uint8_t* rgba, const float corners[8],
                                  float alpha)
{
    // Empty sizes or missing pixels draw nothing and create no texture.
    if (width <= 0 || height <= 0 || !rgba)
        return;
    // A white tint with the given alpha keeps the image's colors and only fades it.
    const float color[4] = {1, 1, 1, alpha};
    Draw(corners, color, TextureFor(imageId, width, height, rgba));
}

void HostOverlayCanvas::DrawImageRect(uint64_t imageId, int width, int height, const uint8_t* rgba, float x, float y,
                                      float w, float h, float alpha)
{
    const float corners[8] = {x, y, x + w, y, x + w, y + h, x, y + h};
    DrawImage(imageId, width, height, rgba, corners, alpha);
}

// Forgets all state tied to the destroyed context without any GL calls; any other context leaves
// the state alone.
void HostOverlayContextDestroyed(const HostGLContext* context)
{
    if (context != gLoadedFor)
        return;
    // The context took its textures, program and buffers with it.
    gLoadedFor = nullptr;
    gGL = CanvasGL();
    gTextures.clear();
    gReleasedImages.clear();
    gProgram = gVertexArray = gVertexBuffer = 0;
}

uint64_t HostNewOverlayImageId()
{
    // fetch_add returns the value before the increment, so ids go 1, 2, 3 and so on; only this
    // counter is atomic.
    return gNextImageId.fetch_add(1);
}

void HostReleaseOverlayImage(uint64_t imageId)
{
    // Id 0 is never handed out, so it is ignored.
    if (imageId != 0)
        gReleasedImages.push_back(imageId);
}

// ---- Registry.

namespace
{
// Registered overlays, not owned; the order of addition sets drawing order, and touches are
// offered in reverse.
std::vector<HostOverlay*> gOverlays;
// Overlays handed to HostReleaseLater, kept alive until the start of the next HostUpdateOverlays,
// so one may be released from inside its own callback.
std::vector<std::unique_ptr<HostOverlay>> gReleased;
struct DelayedWork
{
    double delay;
    double due;  // -1 until the first update after it was scheduled
    std::function<void()> work;
    // Used only to match HostCancelPerformAfterDelay; null is a valid owner, and cancelling null
    // removes all null-owned work together.
    const void* owner;
};
std::vector<DelayedWork> gDelayed;
}

// Queues work with no start time; HostUpdateOverlays fixes the due time when it first sees the
// entry.
void HostPerformAfterDelay(double delay, std::function<void()> work, const void* owner)
{
    gDelayed.push_back({delay, -1, std::move(work), owner});
}

void HostCancelPerformAfterDelay(const void* owner)
{
    // Removes every matching entry, started or not; work already running was moved out and is
    // unaffected.
    gDelayed.erase(std::remove_if(gDelayed.begin(), gDelayed.end(),
                                  [owner](const DelayedWork& w) { return w.owner == owner; }),
                   gDelayed.end());
}

void HostReleaseLater(std::unique_ptr<HostOverlay> overlay)
{
    if (overlay)
        gReleased.push_back(std::move(overlay));
}

void HostAddOverlay(HostOverlay* overlay)
{
    // Null and already registered overlays are ignored, so adding twice still draws once.
    if (overlay && std::find(gOverlays.begin(), gOverlays.end(), overlay) == gOverlays.end())
        gOverlays.push_back(overlay);
}

void HostRemoveOverlay(HostOverlay* overlay)
{
    // Removes every copy; an unregistered overlay is a no-op.
    gOverlays.erase(std::remove(gOverlays.begin(), gOverlays.end(), overlay), gOverlays.end());
}

void HostUpdateOverlays(double now)
{
    // Destroys overlays released since the last update, before any callback runs.
    gReleased.clear();
    // The delay counts from the first update that sees the work (the scheduler has no clock of its own).
    for (size_t i = 0; i < gDelayed.size();)
    {
        DelayedWork& entry = gDelayed[i];
        if (entry.due < 0)
            entry.due = now + entry.delay;
        // The 1e-9 tolerance lets work due exactly now run despite rounding in now + delay. A
        // delay of 0.5 first seen at now 10 gets due 10.5 and runs on the first update at 10.5 or
        // later; a delay of 0 runs in the update that first sees it.
        if (now + 1e-9 >= entry.due)
        {
            std::function<void()> work = std::move(entry.work);
            gDelayed.erase(gDelayed.begin() + static_cast<std::ptrdiff_t>(i));
            work();  // may schedule or cancel more work
            // Restarting from the front is needed because the work may have erased entries. It
            // also means work scheduled by work gets its due time, and runs if already due, in
            // this same update.
            i = 0;
            continue;
        }
        ++i;
    }
    // An update may add or remove overlays: walk a copy.
    const std::vector<HostOverlay*> overlays = gOverlays;
    // Overlays removed by an earlier callback are skipped, and ones added during the walk wait for
    // the next update.
    for (HostOverlay* overlay : overlays)
        if (std::find(gOverlays.begin(), gOverlays.end(), overlay) != gOverlays.end())
            overlay->OverlayUpdate(now);
}

void HostDrawOverlays(HostGLContext& context, uint32_t framebuffer)
{
    // Asks first so that with nothing to draw no canvas is made: no state is saved or restored and
    // cached textures do not age.
    bool any = false;
    for (HostOverlay* overlay : gOverlays)
        any = any || overlay->OverlayWantsDraw();
    if (!any)
        return;
    HostOverlayCanvas canvas(context, framebuffer);
    for (HostOverlay* overlay : gOverlays)
        if (overlay->OverlayWantsDraw())
            overlay->OverlayDraw(canvas);
}

bool HostOverlaysHandleTouch(const HostTouch& touch)
{
    // Topmost first: the last added overlay sees the touch first, and the first one returning true
    // consumes it. A copy is walked so handlers may add or remove overlays.
    const std::vector<HostOverlay*> overlays = gOverlays;
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it)
        if ((*it)->OverlayHandleTouch(touch))
            return true;
    return false;
}

// True when any registered overlay asks for frames while paused.
bool HostOverlaysNeedFramesWhilePaused()
{
    for (HostOverlay* overlay : gOverlays)
        if (overlay->OverlayNeedsFramesWhilePaused())
            return true;
    return false;
}
