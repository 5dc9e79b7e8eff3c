/*
 * Implements the OpenGL ES 2.0 graphics device, which emulates the fixed-function pipeline with
 * generated GLSL programs and drives user GLSL vertex programs through the same built-in uniforms.
 * State setters cache what GL holds, with -1 and similar sentinels meaning unknown, and skip
 * redundant GL calls. When a value changes they set m_KeyDirty if the program key reads it, or
 * m_FixedValuesDirty if it is a built-in vector value. BeforeDrawCall runs before each draw: it
 * refreshes the world-view product, stores fixed-function values into m_BuiltinParams.vectors,
 * picks or builds the generated program for the current key (or applies the user vertex program),
 * and uploads the built-in matrices, skipping each stage through generation counters when nothing
 * it reads changed. Generated shaders and programs live in process-wide caches that are cleared
 * when the current device is destroyed or resources are reloaded.
 */
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"

#include <cassert>
#include <cmath>
#include <memory>

#include "Classes/GlesSupport.h"
#include "External/shivra/Library/TextureStage.h"
#include "External/shivra/Library/pass.h"
#include "External/shivra/Library/properties.h"
#include "External/shivra/Library/texenv.h"
#include "Kits/Host/HostGLContext.h"
#include "Runtime/GfxDevice/VectorUnit.h"
#include "Runtime/GfxDevice/opengles20/GpuProgramsGLES20.h"
#include "Runtime/GfxDevice/opengles20/ProgramBinariesGLES20.h"
#include "Runtime/GfxDevice/opengles20/VBOGLES20.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace HostGL::GLES2;

namespace
{
// The device constructed last; only that device's destructor clears it, and GetGLES20Device and
// UseGLES20Program read it.
GfxDeviceGLES20* gCurrentDevice = nullptr;
// The program of the last generated-program draw and its key (keys are zero-filled, so whole-record
// comparison is exact).
GeneratedProgramGLES20* gLastGeneratedProgram = nullptr;
FixedFunctionStateGLES20 gLastGeneratedKey;
// Checked alongside the program so that one device never reuses a program another device looked
// up.
const GfxDeviceGLES20* gLastGeneratedDevice = nullptr;

// The vertex and fragment caches compare only the part of the key each shader reads, so programs
// whose keys differ elsewhere share one compiled shader.
typedef std::map<FixedFunctionStateGLES20, unsigned, VertexStateCompareGLES20> VertexShaderCache;
typedef std::map<FixedFunctionStateGLES20, unsigned, FragmentStateCompareGLES20> FragmentShaderCache;
typedef std::map<FixedFunctionStateGLES20, GeneratedProgramGLES20*, FullStateCompareGLES20> ProgramCache;
VertexShaderCache& VertexShaders()
{
    // Allocated once and never destroyed, so no exit-time destructor runs over the caches.
    static auto* cache = new VertexShaderCache();
    return *cache;
}
FragmentShaderCache& FragmentShaders()
{
    static auto* cache = new FragmentShaderCache();
    return *cache;
}
ProgramCache& Programs()
{
    static auto* cache = new ProgramCache();
    return *cache;
}

// Indexed by the engine's blend mode number; BlendFactor maps an index outside 0..10 to kOne.
const unsigned kBlendModes[11] = {kZero,     kOne,         kDstColor,         kSrcColor, kOneMinusDstColor, kSrcAlpha,
                                  kOneMinusSrcColor, kDstAlpha, kOneMinusDstAlpha, kSrcAlphaSaturate, kOneMinusSrcAlpha};
// Indexed by compare function number, with entries 0 and 1 both giving kNever; CompareFunctionGL
// maps out-of-range values to kAlways.
const unsigned kCompareFunctions[9] = {kNever, kNever, kLess, kEqual, kLequal, kGreater, kNotequal, kGequal, kAlways};
// StencilOpGL maps out-of-range stencil operations to kKeep.
const unsigned kStencilOps[8] = {kKeep, kZero, kReplace, kIncr, kDecr, kInvert, kIncrWrap, kDecrWrap};

unsigned BlendFactor(int mode)
{
    return mode >= 0 && mode <= 10 ? kBlendModes[mode] : kOne;
}
unsigned CompareFunctionGL(int func)
{
    return func >= 0 && func <= 8 ? kCompareFunctions[func] : kAlways;
}
unsigned StencilOpGL(int op)
{
    return op >= 0 && op <= 7 ? kStencilOps[op] : kKeep;
}

// Copies unconditionally: callers that write built-in vectors with it raise
// m_BuiltinValuesGeneration themselves, as SetLight, DisableLights and SetAmbient do.
void CopyVector(float* to, const float* from)
{
    std::memcpy(to, from, sizeof(float) * 4);
}

// Writes a built-in vector only when it changes, raising the values generation then: the uniform
// check reads each one whole right after the draw preparation (a whole read of freshly stored single
// components waits for the stores), and unchanged values let programs skip the check.
void StoreVector(float* to, const float* from, uint64_t& generation)
{
    if (std::memcmp(to, from, sizeof(float) * 4) == 0)
        return;
    std::memcpy(to, from, sizeof(float) * 4);
    ++generation;
}

// Given a column-major matrix pointer, this is the length of its first column, which is the x
// scale.
float Length3(const float* v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Straight into the result: the product runs for every draw of a moving object.
void Multiply(const Matrix4x4f& a, const Matrix4x4f& b, float* out)
{
    MultiplyMatrices4x4(a.GetPtr(), b.GetPtr(), out);
}

// Value-returning form, used for the texture-matrix products.
Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f r;
    Multiply(a, b, r.GetPtr());
    return r;
}
}

GfxDeviceGLES20* GetGLES20Device()
{
    return gCurrentDevice;
}

// Goes through the device when one exists, so its cached program binding stays in step with GL.
// Without a device it calls GL directly if the entry point is loaded, and otherwise does nothing.
void UseGLES20Program(unsigned program)
{
    if (gCurrentDevice)
        gCurrentDevice->UseProgram(program);
    else if (GLES20().UseProgram)
        GLES20().UseProgram(program);
}

// Registers this device as the current one and installs its function table and the factory for
// shader-language programs. It then puts every cached state into the unknown state, so the first
// setters reach GL.
GfxDeviceGLES20::GfxDeviceGLES20(const HostGL::Functions& gl) : GfxDeviceGLESBase(gl, kGfxRendererOpenGLES20)
{
    ConsolePrintf("Creating OpenGLES2.0 graphics device\n");
    gCurrentDevice = this;
    SetGLES20Functions(&gl);
    SetGLESProgramConstructor([](const std::string& text) -> GpuProgram* { return new GlslGpuProgramGLES20(text); });
    InstallGpuProgramFactory();
    InvalidateState();
    m_Stats.ResetFrame();
    m_RendererId = kGfxRendererOpenGLES20;
    m_NoRenderTargetFlip = 1;
    m_HalfPixelOffset = 0;
}

GfxDeviceGLES20::~GfxDeviceGLES20()
{
    // Deleted before the globals are cleared; any reference obtained from GetDynamicVBO dangles
    // from here on.
    delete m_State.dynamicVBO;
    m_State.dynamicVBO = nullptr;
    // Only the current device tears down the shared caches and the function table; an older device
    // leaves alone what a newer one installed.
    if (gCurrentDevice == this)
    {
        // The generated shaders belong to this context; shader-language programs outlive the
        // device in the program cache, so no GL calls reach them after this point.
        ClearGeneratedShaderCaches();
        gCurrentDevice = nullptr;
        SetGLES20Functions(nullptr);
        SetGLESProgramConstructor(nullptr);
    }
}

// Sets every cached GL value to a sentinel that no setter matches (-1, the -1000 offsets, the huge
// LOD bias), so each next setter reissues its GL call. The dirty flags and the matrix generation
// force a new key, new values and new matrices on the next draw.
void GfxDeviceGLES20::ResetState()
{
    DeviceStateGLES20& s = m_State;
    ++m_MatrixGeneration;
    m_KeyDirty = true;
    m_FixedValuesDirty = true;
    ForgetStateCaches();
    s.depthFunc = -1;
    s.blendEnabled = s.srcRGB = s.dstRGB = s.srcAlpha = s.dstAlpha = -1;
    s.alphaFunc = -1;
    s.alphaRef = -1;
    s.cullMode = -1;
    s.scissorState = -1;
    s.lightingOn = s.specularOn = 0;
    // ApplyRasterState treats -1000 as unknown and then enables or disables polygon offset
    // explicitly.
    s.offsetFactor = s.offsetUnits = -1000.0f;
    s.unitCount = 0;
    s.activeUnit = -1;
    s.positionTexGenMask = s.normalTexGenMask = 0;
    s.lightCount = 0;
    for (int& type : s.lightTypes)
        type = kLightDirectional;
    for (int i = 0; i < 4; ++i)
        s.viewport[i] = s.scissorRect[i] = 0;
    // With the viewport and scissor unknown, the next SetViewport and SetScissorRect call GL even
    // for an equal rectangle.
    m_ViewportKnown = m_ScissorKnown = false;
    m_CulledFace = -1;
    s.vertexProgram = nullptr;
    s.programProperties = nullptr;
    s.currentProgram = -1;
    s.vertexColorPresent = 1;
    s.mirrorFlip = s.projectionFlip = 0;
    s.stencilRef = -1;
    s.stencilEnabled = -1;
    s.frontFace = -1;
    for (TextureUnitStateGLES20& u : s.units)
    {
        u.textureId = -1;
        u.dimension = kTexDimNone;
        u.colorCombiner = u.alphaCombiner = 0xFFFFFFFFu;
        for (float& c : u.envColor)
            c = -1.0f;
        m_FixedValuesDirty = true;
        u.texGen = -1;
        u.matrix.SetIdentity();
        u.identityMatrix = 1;
        u.needsPosition = u.needsNormal = 0;
        u.white = 0;
        u.lodBias = 1000000.0f;
    }
    // frontFace is -1 now, so this always issues FrontFace for the current flips.
    ApplyWinding();
}

// Resets everything ResetState does, plus the transforms, fog and built-in vector defaults, and
// drops the per-program value caches. Afterwards nothing cached on the CPU side is assumed to
// match GL.
void GfxDeviceGLES20::InvalidateState()
{
    ++m_BuiltinValuesGeneration;  // writes built-in vectors
    m_FixedValuesDirty = true;
    // kFogUnknown differs from any mode that EnableFog or DisableFog stores, so both mark the key
    // dirty on their next call.
    m_Fog.mode = kFogUnknown;
    for (float& c : m_Fog.color)
        c = -1.0f;
    m_Fog.start = m_Fog.end = m_Fog.density = -1.0f;
    ResetState();
    TransformStateGLES20& t = m_State.transform;
    t.world.SetIdentity();
    t.view.SetIdentity();
    t.projection.SetIdentity();
    t.projectionSet.SetIdentity();
    t.worldView.SetIdentity();
    t.dirty = 0;
    // Defaults for the slots StoreFixedFunctionValues fills: ones for the material slots 83 to 87,
    // zeros for the alpha reference 88 and fog 89 to 90, ones for the constant colour 74 and zeros
    // for the unit colours 75 to 82.
    float(*v)[4] = m_BuiltinParams.vectors;
    for (int i = 83; i <= 87; ++i)
        for (int c = 0; c < 4; ++c)
            v[i][c] = 1.0f;
    for (int i = 88; i <= 90; ++i)
        for (int c = 0; c < 4; ++c)
            v[i][c] = 0.0f;
    for (int c = 0; c < 4; ++c)
        v[74][c] = 1.0f;
    for (int i = 75; i <= 82; ++i)
        for (int c = 0; c < 4; ++c)
            v[i][c] = 0.0f;
    // Dropped here too; GetDynamicVBO builds a new one on the next request.
    delete m_State.dynamicVBO;
    m_State.dynamicVBO = nullptr;
    ResetVertexAttributesGLES20(true);
    // Values cached per program describe GL state that is now unknown too.
    for (auto& entry : Programs())
        entry.second->params.InvalidateValueCache();
    InvalidateProgramValueCachesGLES20();
}

void GfxDeviceGLES20::ApplyWinding()
{
    // Mirroring and a flipped projection each reverse the winding, so two flips cancel. Equal
    // flags give clockwise: both 1 gives kCW, and exactly one set gives kCCW.
    const int face = m_State.mirrorFlip == m_State.projectionFlip ? kCW : kCCW;
    if (m_State.frontFace == face)
        return;
    m_GL.FrontFace(face);
    m_State.frontFace = face;
}

void GfxDeviceGLES20::ApplyBlendState(const DeviceBlendState* state, float alphaRef)
{
    DeviceStateGLES20& s = m_State;
    // The early out depends on the state object's pointer identity and the alpha reference. A null
    // state forgets the current one without touching GL.
    if (state == m_CurrentBlend && alphaRef == s.alphaRef)
        return;
    m_CurrentBlend = state;
    if (!state)
        return;
    const BlendStateDesc& d = state->sourceState;
    const unsigned src = BlendFactor(d.srcBlend), dst = BlendFactor(d.dstBlend);
    const unsigned srcA = BlendFactor(d.srcBlendAlpha), dstA = BlendFactor(d.dstBlendAlpha);
    // Only the four RGBA bits are used, and a colour surface in a depth format gets no colour
    // writes.
    int mask = int(d.renderTargetWriteMask & 15);
    if (m_ActiveColorSurface && IsDepthRTFormat(m_ActiveColorSurface->format))
        mask = 0;
    // Blending counts as off only for one/zero on both colour and alpha, which gives the same
    // result as no blending.
    const bool blending = !(src == kOne && dst == kZero && srcA == kOne && dstA == kZero);
    // On devices that need it, a partial mask is widened to all four channels while blending into
    // a surface that needs a multisample resolve.
    if (mask != 0 && mask != 15 && gGraphicsCaps.needsFullColorMaskOffscreen && blending &&
        GlesNeedsMSAAResolve(EnsureFramebuffer()))
        mask = 15;
    ApplyColorWrites(uint32_t(mask));
    if (blending)
    {
        if (int(src) != s.srcRGB || int(dst) != s.dstRGB || int(srcA) != s.srcAlpha || int(dstA) != s.dstAlpha)
        {
            m_GL.BlendFuncSeparate(src, dst, srcA, dstA);
            s.srcRGB = int(src);
            s.dstRGB = int(dst);
            s.srcAlpha = int(srcA);
            s.dstAlpha = int(dstA);
        }
        if (s.blendEnabled != 1)
        {
            m_GL.Enable(kBlend);
            s.blendEnabled = 1;
        }
    }
    else if (s.blendEnabled != 0)
    {
        m_GL.Disable(kBlend);
        s.blendEnabled = 0;
    }
    int func = d.alphaTest;
    // On PowerVR, a greater-than test with a reference at or below 0.01 (for example 0.005) counts
    // as no alpha test, so the program key carries none.
    if (gGraphicsCaps.isPowerVR && func == kFuncGreater && alphaRef <= 0.01f)
        func = kFuncDisabled;
    // The test function is part of the program key, while the reference is a built-in value; hence
    // the two different dirty flags.
    if (s.alphaFunc != func)
        m_KeyDirty = true;
    s.alphaFunc = func;
    if (s.alphaRef != alphaRef)
        m_FixedValuesDirty = true;
    s.alphaRef = alphaRef;
}

void GfxDeviceGLES20::ApplyCull(int mode)
{
    if (m_State.cullMode == mode)
        return;
    if (mode == kCullOff)
        m_GL.Disable(kCullFace);
    else
    {
        // The culled face stays in GL while culling is off: set it only when it differs.
        const int face = mode == kCullFront ? kFront : kBack;
        if (m_CulledFace != face)
        {
            m_GL.CullFace(face);
            m_CulledFace = face;
        }
        // The enable is issued only when the cached mode is not above kCullOff, as after culling
        // was turned off.
        if (m_State.cullMode <= kCullOff)
            m_GL.Enable(kCullFace);
    }
    m_State.cullMode = mode;
}

void GfxDeviceGLES20::ApplyRasterState(const DeviceRasterState* state)
{
    m_CurrentRaster = state;
    if (!state)
        return;
    const RasterStateDesc& d = state->sourceState;
    ApplyCull(d.cullMode);
    // The integer depth bias goes to GL as the polygon offset units, and the slope-scaled bias as
    // the factor.
    const float factor = d.slopeScaledDepthBias, units = float(d.depthBias);
    if (factor != m_State.offsetFactor || units != m_State.offsetUnits)
    {
        // The -1000 sentinel counts as on here, which is why both branches test the unknown case
        // separately.
        const bool wasOn = m_State.offsetFactor != 0 || m_State.offsetUnits != 0;
        const bool unknown = m_State.offsetFactor == -1000.0f;
        const bool on = factor != 0 || units != 0;
        if (on)
        {
            m_GL.PolygonOffset(factor, units);
            if (unknown || !wasOn)
                m_GL.Enable(kPolygonOffsetFill);
        }
        else if (unknown || wasOn)
            m_GL.Disable(kPolygonOffsetFill);
        m_State.offsetFactor = factor;
        m_State.offsetUnits = units;
    }
}

void GfxDeviceGLES20::ApplyDepthState(const DeviceDepthState* state)
{
    if (state == m_CurrentDepth)
        return;
    m_CurrentDepth = state;
    if (!state)
        return;
    // kNever stands for no depth test: it disables the test rather than setting a function, and
    // moving away from it re-enables the test. For example, a cached -1 or kNever followed by
    // kLequal issues Enable and then DepthFunc.
    const unsigned func = CompareFunctionGL(state->sourceState.depthFunc);
    if (int(func) != m_State.depthFunc)
    {
        if (func == kNever)
            m_GL.Disable(kDepthTest);
        else
        {
            if (m_State.depthFunc == -1 || unsigned(m_State.depthFunc) == kNever)
                m_GL.Enable(kDepthTest);
            m_GL.DepthFunc(func);
        }
        m_State.depthFunc = int(func);
    }
    // Depth writes are applied even when the function did not change.
    ApplyDepthWrite(state->sourceState.depthWrite);
}

void GfxDeviceGLES20::ApplyStencilState(const DeviceStencilState* state, int stencilRef)
{
    if (state == m_CurrentStencil && stencilRef == m_State.stencilRef)
        return;
    m_CurrentStencil = state;
    // The reference is kept even for a null state, so a later call with the same pair returns
    // early.
    m_State.stencilRef = stencilRef;
    if (!state)
        return;
    const StencilStateDesc& d = state->sourceState;
    const int enable = d.stencilEnable ? 1 : 0;
    if (enable != m_State.stencilEnabled)
    {
        if (enable)
            m_GL.Enable(kStencilTest);
        else
            m_GL.Disable(kStencilTest);
        m_State.stencilEnabled = enable;
    }
    // With the test off, the functions and masks stay as GL holds them.
    if (!enable)
        return;
    // Two-sided stencil gives front and back their own function and operations but shares the
    // reference and read mask. Without it, only the front settings are sent, and they apply to
    // both faces.
    if (gGraphicsCaps.hasTwoSidedStencil)
    {
        m_GL.StencilFuncSeparate(kFront, CompareFunctionGL(d.stencilFuncFront), stencilRef, d.readMask);
        m_GL.StencilOpSeparate(kFront, StencilOpGL(d.stencilFailOpFront), StencilOpGL(d.depthFailOpFront),
                               StencilOpGL(d.stencilPassOpFront));
        m_GL.StencilFuncSeparate(kBack, CompareFunctionGL(d.stencilFuncBack), stencilRef, d.readMask);
        m_GL.StencilOpSeparate(kBack, StencilOpGL(d.stencilFailOpBack), StencilOpGL(d.depthFailOpBack),
                               StencilOpGL(d.stencilPassOpBack));
    }
    else
    {
        m_GL.StencilFunc(CompareFunctionGL(d.stencilFuncFront), stencilRef, d.readMask);
        m_GL.StencilOp(StencilOpGL(d.stencilFailOpFront), StencilOpGL(d.depthFailOpFront),
                       StencilOpGL(d.stencilPassOpFront));
    }
    // The write mask is sent on every call that gets this far, even when it is unchanged.
    m_GL.StencilMask(d.writeMask);
}

void GfxDeviceGLES20::SetProjectionFlip(bool flip)
{
    m_State.projectionFlip = flip ? 1 : 0;
    ApplyWinding();
}

void GfxDeviceGLES20::SetWorldMatrix(const float matrix[16])
{
    // Objects drawn one after another often share a matrix (batches, static geometry): an equal
    // matrix leaves the built-in matrices of the programs valid.
    float* world = m_State.transform.world.GetPtr();
    if (std::memcmp(world, matrix, sizeof(float) * 16) == 0)
        return;
    std::memcpy(world, matrix, sizeof(float) * 16);
    // Bit 1 marks the world part of world-view stale, and RefreshWorldView rebuilds the product at
    // the next draw.
    m_State.transform.dirty |= 1;
    // Raises only the world generation, so UploadBuiltinMatrices resends just the entries
    // DependsOnWorldOrView reports.
    ++m_WorldGeneration;
}

void GfxDeviceGLES20::SetViewMatrix(const float matrix[16])
{
    // A view change raises the world generation too, since every matrix built from the world also
    // uses the view, while the projection and the plain texture matrices keep theirs.
    if (std::memcmp(m_State.transform.view.GetPtr(), matrix, sizeof(float) * 16) != 0)
    {
        std::memcpy(m_State.transform.view.GetPtr(), matrix, sizeof(float) * 16);
        m_State.transform.dirty |= 2;
        ++m_WorldGeneration;
    }
    // Setting the view always resets the world matrix to identity, so callers set the world after
    // the view.
    SetWorldMatrix(Matrix4x4f::identity.GetPtr());
}

void GfxDeviceGLES20::SetProjectionMatrix(const float matrix[16])
{
    // Skipped only when both the projection and its set copy already equal the matrix.
    if (std::memcmp(m_State.transform.projection.GetPtr(), matrix, sizeof(float) * 16) == 0 &&
        std::memcmp(m_State.transform.projectionSet.GetPtr(), matrix, sizeof(float) * 16) == 0)
        return;
    std::memcpy(m_State.transform.projection.GetPtr(), matrix, sizeof(float) * 16);
    std::memcpy(m_State.transform.projectionSet.GetPtr(), matrix, sizeof(float) * 16);
    m_State.transform.dirty |= 4;
    // A projection change raises the full matrix generation, so every bound built-in matrix is
    // reconsidered.
    ++m_MatrixGeneration;
}

void GfxDeviceGLES20::RefreshWorldView()
{
    TransformStateGLES20& t = m_State.transform;
    // Bits 1 and 2 are world and view; this leaves the projection bit 4 as it is.
    if (t.dirty & 3)
    {
        Multiply(t.view, t.world, t.worldView.GetPtr());
        t.dirty &= ~3;
    }
}

void GfxDeviceGLES20::GetWorldViewMatrix(float outMatrix[16]) const
{
    // Refreshes the cached product first, so the result reflects the latest world and view even
    // between draws.
    const_cast<GfxDeviceGLES20*>(this)->RefreshWorldView();
    std::memcpy(outMatrix, m_State.transform.worldView.GetPtr(), sizeof(float) * 16);
}

void GfxDeviceGLES20::SetNormalScalingAndWinding(NormalizationMode mode, bool backface)
{
    // The normalization mode changes the inverse-world and normal matrices (entries 4 and 15 scale
    // by quarn_Scale), so a change raises the matrix generation.
    if (m_State.normalization != mode)
        ++m_MatrixGeneration;
    m_State.normalization = mode;
    const uint8_t flip = backface ? 1 : 0;
    if (flip != m_State.mirrorFlip)
    {
        m_State.mirrorFlip = flip;
        ApplyWinding();
    }
}

void GfxDeviceGLES20::SetLighting(bool on, bool separateSpecular, ColorMaterialMode colorMaterial)
{
    const uint8_t lighting = on ? 1 : 0, specular = separateSpecular ? 1 : 0;
    // Any of the three changes the program key, but only switching lighting on or off changes
    // which built-in values StoreFixedFunctionValues writes.
    if (m_State.lightingOn != lighting || m_State.specularOn != specular || m_State.colorMaterial != colorMaterial)
        m_KeyDirty = true;
    if (m_State.lightingOn != lighting)
        m_FixedValuesDirty = true;
    m_State.lightingOn = lighting;
    m_State.specularOn = specular;
    m_State.colorMaterial = colorMaterial;
}

void GfxDeviceGLES20::SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4],
                                  const float emissive[4], float shininess)
{
    DeviceStateGLES20& s = m_State;
    m_FixedValuesDirty = true;
    CopyVector(s.ambient, ambient);
    // The ambient, specular and emission alphas are forced to 1; only the diffuse alpha passes
    // through.
    s.ambient[3] = 1.0f;
    CopyVector(s.diffuse, diffuse);
    CopyVector(s.specular, specular);
    s.specular[3] = 1.0f;
    CopyVector(s.emission, emissive);
    s.emission[3] = 1.0f;
    // Shininess is clamped to 0..1 and scaled to 0..128: 0.5 gives 64, and 1.7 gives 128.
    s.shininess = (shininess < 0 ? 0 : (shininess > 1 ? 1 : shininess)) * 128.0f;
}

void GfxDeviceGLES20::SetColor(const float color[4])
{
    CopyVector(m_State.constantColor, color);
    m_FixedValuesDirty = true;
    // Also passes the colour on to any immediate-mode vertices that follow.
    EmitImmediateColor(color[0], color[1], color[2], color[3]);
}

void GfxDeviceGLES20::SetViewport(int x, int y, int width, int height)
{
    const int v[4] = {x, y, width, height};
    // An equal rectangle returns early only once the viewport is known, so the first call after a
    // reset always reaches GL.
    if (std::memcmp(v, m_State.viewport, sizeof v) == 0 && m_ViewportKnown)
        return;
    std::memcpy(m_State.viewport, v, sizeof v);
    m_ViewportKnown = true;
    m_GL.Viewport(x, y, width, height);
}

void GfxDeviceGLES20::GetViewport(int outValues[4]) const
{
    std::memcpy(outValues, m_State.viewport, sizeof m_State.viewport);
}

void GfxDeviceGLES20::SetScissorRect(int x, int y, int width, int height)
{
    // Scissoring is enabled before the rectangle check, so an unchanged rectangle set after
    // DisableScissor still turns the test back on.
    if (m_State.scissorState != 1)
    {
        m_GL.Enable(kScissorTest);
        m_State.scissorState = 1;
    }
    const int v[4] = {x, y, width, height};
    if (std::memcmp(v, m_State.scissorRect, sizeof v) == 0 && m_ScissorKnown)
        return;
    std::memcpy(m_State.scissorRect, v, sizeof v);
    m_ScissorKnown = true;
    m_GL.Scissor(x, y, width, height);
}

void GfxDeviceGLES20::DisableScissor()
{
    if (m_State.scissorState != 0)
    {
        m_GL.Disable(kScissorTest);
        m_State.scissorState = 0;
    }
}

void GfxDeviceGLES20::GetScissorRect(int outValues[4]) const
{
    std::memcpy(outValues, m_State.scissorRect, sizeof m_State.scissorRect);
}

// Rejects negative counts, more than 8 stages, and counts that leave fewer than four vertex
// attributes besides the texture coordinates. With 8 attributes, 4 stages pass (4 + 3 < 8) and 5
// fail. The property store and the flags are not read; the stages are copied into the handle.
TextureCombinersHandle* GfxDeviceGLES20::CreateTextureCombiners(int count, const Shivra::TextureStage* stages,
                                                                 const Shivra::PropertyStore*, bool, bool)
{
    if (count < 0 || count + 3 >= gGraphicsCaps.maxVertexAttribs || count > 8)
        return nullptr;
    auto* handle = new TextureCombinersHandle;
    handle->count = count;
    handle->stages.assign(stages, stages + count);
    return handle;
}

void GfxDeviceGLES20::DeleteTextureCombiners(TextureCombinersHandle*& combiners)
{
    delete combiners;
    combiners = nullptr;
}

void GfxDeviceGLES20::SetTextureCombiners(TextureCombinersHandle* combiners, const Shivra::PropertyStore* props)
{
    if (!combiners)
        return;
    // The unit count is limited by both the stage count and the device's units, at most 8; stages
    // beyond the limit are ignored.
    const int maxUnits = gGraphicsCaps.maxTextureUnits < 8 ? gGraphicsCaps.maxTextureUnits : 8;
    const int unitCount = combiners->count < maxUnits ? combiners->count : maxUnits;
    if (m_State.unitCount != unitCount)
        m_KeyDirty = true;
    m_State.unitCount = unitCount;
    m_FixedValuesDirty = true;  // the units' constant colours
    for (int i = 0; i < m_State.unitCount; ++i)
    {
        const Shivra::TextureStage& stage = combiners->stages[i];
        // Each stage's environment is resolved against the properties and applied to unit i. Its
        // constant colour becomes the unit's envColor, which StoreFixedFunctionValues sends.
        TexEnv& env = Shivra::GetTexEnvForCombiner(stage, props);
        TextureUnitSetup setup;
        env.PrepareApply(stage.textureName, props, setup);
        TexEnv::ApplyToDevice(i, setup);
        const Vector4f color = stage.constantColor.Resolve(props);
        TextureUnitStateGLES20& unit = m_State.units[i];
        std::memcpy(unit.envColor, color.GetPtr(), sizeof unit.envColor);
        if (unit.colorCombiner != stage.colorCombiner || unit.alphaCombiner != stage.alphaCombiner)
            m_KeyDirty = true;
        unit.colorCombiner = stage.colorCombiner;
        unit.alphaCombiner = stage.alphaCombiner;
    }
    // Units past the combiner's stages lose any generated coordinates, so they no longer ask for
    // positions or normals.
    for (int i = combiners->count; i < maxUnits; ++i)
    {
        m_State.positionTexGenMask &= ~(1u << i);
        m_State.normalTexGenMask &= ~(1u << i);
    }
    // Texture combiners mean fixed-function drawing, so the user vertex program is dropped.
    m_State.vertexProgram = nullptr;
    // Leaves unit 0 active, whichever unit the loop applied last.
    ActivateUnit(0);
}

void GfxDeviceGLES20::ActivateUnit(int unit)
{
    if (m_State.activeUnit == unit)
        return;
    m_GL.ActiveTexture(kTexture0 + unit);
    m_State.activeUnit = unit;
}

void GfxDeviceGLES20::RefreshUnitMasks(int unit)
{
    const TextureUnitStateGLES20& u = m_State.units[unit];
    const uint32_t bit = 1u << unit;
    // Keeps one bit per unit in step with needsPosition and needsNormal; for example, unit 2
    // needing normals sets bit 0x4 in normalTexGenMask only.
    m_State.positionTexGenMask = (m_State.positionTexGenMask & ~bit) | (u.needsPosition ? bit : 0);
    m_State.normalTexGenMask = (m_State.normalTexGenMask & ~bit) | (u.needsNormal ? bit : 0);
}

void GfxDeviceGLES20::SetTexture(int unit, TextureID texture, TextureDimension dim)
{
    if (unit < 0 || unit >= 8)
        return;
    // Before the unit is chosen: the upload binds on unit 0, which a pass may already have bound for
    // this draw, so that binding is put back.
    {
        const int unit0Texture = m_State.units[0].textureId, unit0Dimension = m_State.units[0].dimension;
        if (RunDeferredTextureUpload(texture) && unit != 0 && unit0Dimension != kTexDimNone &&
            (m_State.units[0].textureId != unit0Texture || m_State.units[0].dimension != unit0Dimension))
            SetTexture(0, unit0Texture, TextureDimension(unit0Dimension));
    }
    ActivateUnit(unit);
    TextureUnitStateGLES20& u = m_State.units[unit];
    // A unit already in use with the same texture and dimension only counts as redundant. A unit
    // at or past unitCount carries on, so the count grows to include it.
    if (unit < m_State.unitCount && u.textureId == texture && u.dimension == dim)
    {
        ++m_Stats.stateChanges.values[GfxDeviceStats::kStatRedundantTextureBinds];
        return;
    }
    if (u.textureId != texture || u.dimension != dim)
    {
        // Only 2D and cube dimensions bind in GL; the cache records the pair either way.
        if (dim == kTexDim2D)
            m_GL.BindTexture(kTexture2D, texture);
        else if (dim == kTexDimCUBE)
            m_GL.BindTexture(kTextureCubeMap, texture);
        ++m_Stats.stateChanges.values[GfxDeviceStats::kStatTextureBinds];
    }
    else
        ++m_Stats.stateChanges.values[GfxDeviceStats::kStatRedundantTextureBinds];
    // Binding on unit u makes units 0..u part of the key and of the unit colours sent.
    if (m_State.unitCount < unit + 1)
    {
        m_State.unitCount = unit + 1;
        m_KeyDirty = true;
        m_FixedValuesDirty = true;
    }
    // A dimension change switches between 2D and cube sampling in the key. texGen -1 means the
    // unit was reset, and it gets the disabled mode below.
    if (u.dimension != dim || u.texGen == -1)
        m_KeyDirty = true;
    u.textureId = texture;
    u.dimension = dim;
    // Whiteness is tracked only for 2D textures and reaches the program key through whiteUnits.
    const uint8_t white = dim == kTexDim2D && m_WhiteTextures.IsWhite(texture) ? 1 : 0;
    if (u.white != white)
        m_KeyDirty = true;
    u.white = white;
    if (u.texGen == -1)
        u.texGen = kTexGenDisabled;
    RefreshUnitMasks(unit);
}

void GfxDeviceGLES20::SetTextureParams(TextureID texture, TextureDimension dim, TextureFilterMode filter,
                                       TextureWrapMode wrap, int anisoLevel, bool hasMipMap)
{
    // Parameters apply to the texture bound on the active unit, so the texture is first bound on
    // unit 0, which leaves unit 0 active and holding it.
    SetTexture(0, texture, dim);
    const unsigned target = dim == kTexDimCUBE ? kTextureCubeMap : kTexture2D;
    if (gGraphicsCaps.hasAnisotropicFilter)
    {
        // Anisotropy is clamped to 1..maxAnisotropy: 16 with a maximum of 8 gives 8, and 0 gives
        // 1.
        const int aniso = anisoLevel < gGraphicsCaps.maxAnisotropy ? anisoLevel : gGraphicsCaps.maxAnisotropy;
        m_GL.TexParameterf(target, kTextureMaxAnisotropy, float(aniso < 1 ? 1 : aniso));
    }
    const int wrapGL = wrap == kTexWrapClamp ? kClampToEdge : kRepeat;
    m_GL.TexParameteri(target, kTextureWrapS, wrapGL);
    m_GL.TexParameteri(target, kTextureWrapT, wrapGL);
    int mag, min;
    // Trilinear without mipmaps falls back to plain linear both ways. Otherwise, when mipmaps
    // exist, nearest, bilinear and trilinear select nearest-mipmap-nearest, linear-mipmap-nearest
    // and linear-mipmap-linear minification.
    if (!hasMipMap && filter == kTexFilterTrilinear)
        mag = min = kLinear;
    else
    {
        mag = filter == kTexFilterNearest ? kNearest : kLinear;
        if (hasMipMap)
            min = filter == kTexFilterNearest ? kNearestMipmapNearest
                                              : (filter == kTexFilterBilinear ? kLinearMipmapNearest : kLinearMipmapLinear);
        else
            min = filter == kTexFilterNearest ? kNearest : kLinear;
    }
    m_GL.TexParameteri(target, kTextureMagFilter, mag);
    m_GL.TexParameteri(target, kTextureMinFilter, min);
    if (dim == kTexDim2D)
    {
        // The texture is recorded as mipmapped whenever its minification filter samples mipmaps;
        // the units holding it then re-check whether it counts as white.
        m_WhiteTextures.SetMipmapped(texture, min != kNearest && min != kLinear);
        RefreshWhiteUnits(texture);
    }
}

void GfxDeviceGLES20::SetTextureBias(int unit, float bias)
{
    if (unit >= 0 && unit < 8)
        m_State.units[unit].lodBias = bias;
}

void GfxDeviceGLES20::SetTextureTransform(int unit, TextureDimension, TexGenMode texGen, bool identity,
                                          const float matrix[16])
{
    if (unit < 0 || unit >= 8)
        return;
    TextureUnitStateGLES20& u = m_State.units[unit];
    // Object and eye-linear generation read the vertex position, while sphere map and the two cube
    // modes read the normal. These flags set the mask bits and EndImmediateMode's attribute
    // redirection.
    const uint8_t needsPosition = (texGen == kTexGenObject || texGen == kTexGenEyeLinear) ? 1 : 0;
    const uint8_t needsNormal =
        (texGen == kTexGenSphereMap || texGen == kTexGenCubeReflect || texGen == kTexGenCubeNormal) ? 1 : 0;
    if (u.texGen != texGen)
        m_KeyDirty = true;
    // Passes set every unit's transform again each time they apply: compare before copying.
    const float* target = !identity && matrix ? matrix : Matrix4x4f::identity.GetPtr();
    // A change of mode or identity flag counts even when the stored matrix stays equal; a null
    // matrix is treated as identity.
    bool changed = u.texGen != texGen || u.identityMatrix != (identity ? 1 : 0);
    if (std::memcmp(u.matrix.GetPtr(), target, sizeof(float) * 16) != 0)
    {
        std::memcpy(u.matrix.GetPtr(), target, sizeof(float) * 16);
        changed = true;
    }
    u.needsPosition = needsPosition;
    u.needsNormal = needsNormal;
    u.texGen = texGen;
    u.identityMatrix = identity ? 1 : 0;
    RefreshUnitMasks(unit);
    // Texture matrices are built-in matrices, so a real change raises the full matrix generation.
    if (changed)
        ++m_MatrixGeneration;
}

void GfxDeviceGLES20::SetShaders(GpuProgram* vertexProgram, GpuProgram*, const Shivra::PropertyStore* props)
{
    // Only shader-language programs are kept; any other kind, or none, selects the generated
    // fixed-function path in BeforeDrawCall. The fragment program argument is not read.
    m_State.vertexProgram = vertexProgram && vertexProgram->GetKind() == kGpuProgramKindGLSL
                                ? static_cast<GlslGpuProgramGLES20*>(vertexProgram)
                                : nullptr;
    m_State.programProperties = props;
    // The values must be stored again, since StoreFixedFunctionValues writes the constant and unit
    // colours only when there is no vertex program.
    m_FixedValuesDirty = true;
}

void GfxDeviceGLES20::GpuProgramDestroyed(GpuProgram* program)
{
    if (m_State.vertexProgram == program)
    {
        m_State.vertexProgram = nullptr;
        m_FixedValuesDirty = true;
    }
    // A later program may get the same GL name: the cached binding must not match it by accident.
    m_State.currentProgram = -1;
}

void GfxDeviceGLES20::DisableLights(int startLight)
{
    ++m_BuiltinValuesGeneration;  // writes built-in vectors
    // The kept light count is clamped to 0..maxLights: startLight 6 with 4 lights keeps 4, and -1
    // keeps 0.
    int count = startLight < gGraphicsCaps.maxLights ? startLight : gGraphicsCaps.maxLights;
    if (count < 0)
        count = 0;
    if (m_State.lightCount != count)
        m_KeyDirty = true;
    m_State.lightCount = count;
    float(*v)[4] = m_BuiltinParams.vectors;
    // Lights from the kept count up to slot 3 get a black colour in v[i] and the position (0, 0,
    // 1, 0) in v[4 + i], the slots that SetLight fills.
    for (int i = m_State.lightCount; i < 4; ++i)
    {
        for (int c = 0; c < 4; ++c)
            v[i][c] = 0.0f;
        const float position[4] = {0, 0, 1, 0};
        CopyVector(v[4 + i], position);
    }
}

void GfxDeviceGLES20::SetLight(int light, const VertexLightDesc& data)
{
    // Raised before the index check, so an out-of-range light still forces a fresh store and
    // upload of the built-in values.
    ++m_BuiltinValuesGeneration;  // writes built-in vectors
    if (light < 0 || light >= 4)
        return;
    if (m_State.lightTypes[light] != data.type)
        m_KeyDirty = true;
    m_State.lightTypes[light] = data.type;
    const Matrix4x4f& view = m_State.transform.view;
    float(*v)[4] = m_BuiltinParams.vectors;
    // The spot direction is taken to eye space through the view matrix and negated; non-spot
    // lights get (0, 0, 1, 0).
    if (data.spotAngle > 0)
    {
        const Vector3f d = view.MultiplyVector3(Vector3f(data.spotDirection[0], data.spotDirection[1],
                                                         data.spotDirection[2]));
        const float spot[4] = {-d.x, -d.y, -d.z, 0};
        CopyVector(v[8 + light], spot);
    }
    else
    {
        const float spot[4] = {0, 0, 1, 0};
        CopyVector(v[8 + light], spot);
    }
    const Vector3f p(data.position[0], data.position[1], data.position[2]);
    // A directional light's position is its direction: rotated by the view, negated, with w 0.
    // Other lights are transformed as points with w 1.
    if (data.type == kLightDirectional)
    {
        const Vector3f d = view.MultiplyVector3(p);
        const float position[4] = {-d.x, -d.y, -d.z, 0};
        CopyVector(v[4 + light], position);
    }
    else
    {
        const Vector3f e = view.MultiplyPoint3(p);
        const float position[4] = {e.x, e.y, e.z, 1};
        CopyVector(v[4 + light], position);
    }
    CopyVector(v[light], data.color);
    float* atten = v[12 + light];
    // Spot lights store the cosine of half the spot angle and the reciprocal of the gap between
    // the quarter-angle and half-angle cosines. For 90 degrees, radians is pi/2, cosHalf is about
    // 0.7071, cosQuarter about 0.9239, and atten[1] about 4.61. Other lights store -1 and 1, and a
    // zero gap falls back to 1.
    if (data.type == kLightSpot && data.spotAngle > 0)
    {
        const float radians = (data.spotAngle / 360.0f + data.spotAngle / 360.0f) * 3.14159265f;
        const float cosHalf = std::cos(radians / 2), cosQuarter = std::cos(radians / 4);
        const float difference = cosQuarter - cosHalf;
        atten[0] = cosHalf;
        atten[1] = difference != 0 ? 1.0f / difference : 1.0f;
    }
    else
    {
        atten[0] = -1.0f;
        atten[1] = 1.0f;
    }
    atten[2] = data.quadraticAttenuation;
    atten[3] = 0;
    // The light count only grows here; DisableLights is what lowers it.
    if (m_State.lightCount < light + 1)
    {
        m_State.lightCount = light + 1;
        m_KeyDirty = true;
    }
}

void GfxDeviceGLES20::SetAmbient(const float ambient[4])
{
    ++m_BuiltinValuesGeneration;  // writes built-in vectors
    CopyVector(m_State.ambientLight, ambient);
    // The ambient light also goes into built-in vector 16.
    CopyVector(m_BuiltinParams.vectors[16], ambient);
}

void GfxDeviceGLES20::EnableFog(const FogParams& fog)
{
    // Only the mode is part of the key; colour, range and density are values stored at the next
    // draw.
    if (m_Fog.mode != fog.mode)
        m_KeyDirty = true;
    m_Fog = fog;
    m_FixedValuesDirty = true;
}

void GfxDeviceGLES20::DisableFog()
{
    // If fog is already disabled, both flags are left alone.
    if (m_Fog.mode != kFogDisabled)
    {
        m_Fog.mode = kFogDisabled;
        m_Fog.density = 0;
        m_KeyDirty = true;
        m_FixedValuesDirty = true;
    }
}

VBO* GfxDeviceGLES20::CreateVBO()
{
    return new GLES2VBO();
}

void GfxDeviceGLES20::DeleteVBO(VBO* vbo)
{
    delete vbo;
}

DynamicVBO& GfxDeviceGLES20::GetDynamicVBO()
{
    // Created on first request and deleted by InvalidateState and the destructor, so a returned
    // reference is valid only until one of them runs.
    if (!m_State.dynamicVBO)
        m_State.dynamicVBO = new DynamicGLES2VBO();
    return *m_State.dynamicVBO;
}

bool GfxDeviceGLES20::IsTexture(TextureID texture) const
{
    return m_GL.IsTexture(texture) != 0;
}

void GfxDeviceGLES20::ForgetUnitsHolding(TextureID texture)
{
    // Resets every unit holding the name to the unknown state that ResetState uses, so a texture
    // created later under the same GL name is bound afresh rather than taken as cached.
    const int units = gGraphicsCaps.maxTextureUnits < 8 ? gGraphicsCaps.maxTextureUnits : 8;
    for (int i = 0; i < units; ++i)
    {
        TextureUnitStateGLES20& u = m_State.units[i];
        if (u.textureId != texture)
            continue;
        u.textureId = -1;
        u.dimension = kTexDimNone;
        u.colorCombiner = u.alphaCombiner = 0xFFFFFFFFu;
        for (float& c : u.envColor)
            c = -1.0f;
        m_FixedValuesDirty = true;
        u.texGen = -1;
        u.matrix.SetIdentity();
        u.identityMatrix = 1;
        u.needsPosition = u.needsNormal = 0;
        u.white = 0;
        u.lodBias = 1000000.0f;
        RefreshUnitMasks(i);
        // The unit's texture matrix is now identity, so the built-in matrices are resent.
        ++m_MatrixGeneration;
        m_KeyDirty = true;
    }
}

void GfxDeviceGLES20::RefreshWhiteUnits(TextureID texture)
{
    for (int i = 0; i < 8; ++i)
    {
        TextureUnitStateGLES20& u = m_State.units[i];
        if (u.textureId != texture)
            continue;
        const uint8_t white = u.dimension == kTexDim2D && m_WhiteTextures.IsWhite(texture) ? 1 : 0;
        if (u.white != white)
            m_KeyDirty = true;
        u.white = white;
    }
}

void GfxDeviceGLES20::DeleteTexture(TextureID texture)
{
    const HostGL::Uint name = HostGL::Uint(texture);
    // GL deletion comes first; then the white-texture record and the unit caches forget the name.
    m_GL.DeleteTextures(1, &name);
    m_WhiteTextures.Forget(texture);
    ForgetUnitsHolding(texture);
}

// ---- Immediate mode ----

void GfxDeviceGLES20::EndImmediateMode()
{
    // An empty batch draws nothing and leaves the state as it is.
    if (m_ImmediateVertices.empty())
        return;
    const int n = int(m_ImmediateVertices.size());
    // Unbinds the buffers so that the attribute pointers below address the vertex array in client
    // memory.
    BindBuffersGLES20(0, 0);
    const ImmediateVertex* base = m_ImmediateVertices.data();
    // Position, normal and colour are always enabled; texture coordinate attributes only where
    // they fit under maxVertexAttribs.
    uint32_t attributes = (1u << kGLES20AttribVertex) | (1u << kGLES20AttribNormal) | (1u << kGLES20AttribColor);
    const int units = gGraphicsCaps.maxTextureUnits < 8 ? gGraphicsCaps.maxTextureUnits : 8;
    for (int i = 0; i < units; ++i)
        if (kGLES20AttribTexCoord0 + i < gGraphicsCaps.maxVertexAttribs)
            attributes |= 1u << (kGLES20AttribTexCoord0 + i);
    ImmediateAttributePointers pointers;
    pointers.position = base->position;
    pointers.normal = base->normal;
    pointers.color = base->color;
    for (int i = 0; i < 8; ++i)
    {
        // Units that generate coordinates read the vertex's position or normal instead.
        pointers.texCoords[i] = base->texCoords[i];
        // The redirected coordinates read three components, the size of a position or a normal.
        if (IsPositionRequiredForTexUnit(i))
            pointers.texCoords[i] = base->position, pointers.texCoordSizes[i] = 3;
        else if (IsNormalRequiredForTexUnit(i))
            pointers.texCoords[i] = base->normal, pointers.texCoordSizes[i] = 3;
    }
    SetupImmediateAttributesGLES20(attributes, pointers, sizeof(ImmediateVertex));
    // Immediate vertices carry colours, so the key uses the vertex colour rather than the constant
    // colour.
    SetVertexColorPresent(true);
    // Prepares programs, values and matrices exactly as for any other draw.
    BeforeDrawCall(true);
    int primitives = 0;
    switch (m_ImmediatePrimitive)
    {
    // Triangle lists count n/3 primitives and strips n - 2, so 6 vertices count as 2 and 4
    // triangles respectively.
    case kPrimitiveTriangles:
        m_GL.DrawArrays(kTriangles, 0, n);
        primitives = n / 3;
        break;
    case kPrimitiveTriangleStripDeprecated:
        m_GL.DrawArrays(kTriangleStrip, 0, n);
        primitives = n - 2;
        break;
    // Quads are drawn as two triangles each through the quad index list: 8 vertices make 2 quads,
    // 12 indices and 4 counted triangles.
    case kPrimitiveQuads:
        m_GL.DrawElements(kTriangles, (n / 4) * 6, kUnsignedShort, m_ImmediateQuadIndices.data());
        primitives = n / 2;
        break;
    // Any other primitive is drawn as a line list.
    default:
        m_GL.DrawArrays(kLines, 0, n);
        primitives = n / 2;
        break;
    }
    AddDrawStatistics(primitives, n);
    // Attributes are reset and the batch emptied, so the next batch starts empty.
    ResetVertexAttributesGLES20(false);
    m_ImmediateVertices.clear();
}

// ---- Drawing ----

bool GfxDeviceGLES20::IsPositionRequiredForTexUnit(int unit) const
{
    // Coordinates are generated from positions only for a unit in use on the fixed-function path.
    return unit < m_State.unitCount && !m_State.vertexProgram &&
           (m_State.units[unit].texGen == kTexGenObject || m_State.units[unit].texGen == kTexGenEyeLinear);
}

bool GfxDeviceGLES20::IsNormalRequiredForTexUnit(int unit) const
{
    // Checks the unit index before reading the array, since the test of unit against unitCount
    // comes afterwards.
    const int g = unit < 8 ? m_State.units[unit].texGen : 0;
    return unit < m_State.unitCount && !m_State.vertexProgram &&
           (g == kTexGenSphereMap || g == kTexGenCubeReflect || g == kTexGenCubeNormal);
}


void GfxDeviceGLES20::UseProgram(unsigned program)
{
    // The -1 left by a reset or by GpuProgramDestroyed never matches, so the next call binds.
    if (m_State.currentProgram == int(program))
    {
        ++m_Stats.stateChanges.values[GfxDeviceStats::kStatRedundantProgramBinds];
        return;
    }
    m_GL.UseProgram(program);
    m_State.currentProgram = int(program);
}

FixedFunctionStateGLES20 GfxDeviceGLES20::BuildFixedFunctionKey() const
{
    const DeviceStateGLES20& s = m_State;
    // Default-constructed and zero-filled, as the note beside gLastGeneratedKey states, so unset
    // fields compare equal in the whole-record checks.
    FixedFunctionStateGLES20 key;
    if (s.lightingOn)
    {
        key.lightingEnabled = 1;
        bool onlyDirectional = true;
        for (int i = 0; i < s.lightCount && i < 8; ++i)
            onlyDirectional &= s.lightTypes[i] == kLightDirectional;
        key.onlyDirectionalLights = onlyDirectional ? 1 : 0;
        // Only all-directional lighting keeps its exact count; mixed light types round up to a
        // multiple of four to share programs. For example, 3 lights including a point light give
        // 4, and 5 give 8.
        key.lightCount = int8_t(onlyDirectional ? s.lightCount : ((s.lightCount + 3) / 4) * 4);
        key.specularEnabled = s.specularOn;
        if (s.colorMaterial == kColorMatEmission)
            key.colorMaterialEmission = 1;
        else if (s.colorMaterial == kColorMatAmbientAndDiffuse)
            key.colorMaterialAmbientDiffuse = 1;
        else if (s.colorMaterial != kColorMatDisabled)
            // Logged under a fixed line number: log readers match on it, whatever the file holds.
            LogMessage("Unsupported color material mode", 0, QUARN_LOG_SOURCE, 394, kLogModeError);
    }
    // Without vertex colours, the program reads the constant colour value instead.
    key.useConstantColor = s.vertexColorPresent ? 0 : 1;
    key.unitCount = s.unitCount;
    for (int i = 0; i < s.unitCount && i < 8; ++i)
    {
        key.cubeMap[i] = s.units[i].dimension == kTexDimCUBE ? 1 : 0;
        key.colorCombiner[i] = s.units[i].colorCombiner;
        key.alphaCombiner[i] = s.units[i].alphaCombiner;
        key.texGen[i] = s.units[i].texGen;
        if (s.units[i].white)
            key.whiteUnits |= uint8_t(1u << i);
    }
    // Unknown or negative fog modes go into the key as 0.
    key.fogMode = int8_t(m_Fog.mode > 0 ? m_Fog.mode : 0);
    const int a = s.alphaFunc;
    // Unknown, disabled, never and always all key as no alpha test, so those states share a
    // program.
    key.alphaTest = int8_t((a == -1 || a == kFuncDisabled || a == kFuncNever || a == kFuncAlways) ? 0 : a);
    return key;
}

GeneratedProgramGLES20* GfxDeviceGLES20::FindGeneratedProgram(const FixedFunctionStateGLES20& key)
{
    ProgramCache& programs = Programs();
    auto found = programs.find(key);
    // A full-key hit returns the cached program, including one that failed to link.
    if (found != programs.end())
        return found->second;
    // Both shader texts are needed before the binary lookup, because the description built from
    // them names the binary.
    const std::string vertexText = GenerateVertexShader(key), fragmentText = GenerateFragmentShader(key);
    const std::string description = GeneratedProgramGLES20::Describe(vertexText, fragmentText);
    GeneratedProgramGLES20* program = nullptr;
    // A stored binary skips compiling both shaders. Otherwise the shaders come from their caches
    // or are compiled, and a program that linked is stored as a binary for later runs.
    if (const unsigned kept = LoadProgramBinaryGLES20(description))
        program = new GeneratedProgramGLES20(kept);
    else
    {
        auto shaderFor = [&](auto& cache, unsigned type, const std::string& text) {
            auto it = cache.find(key);
            if (it != cache.end())
                return it->second;
            const unsigned shader = m_GL.CreateShader(type);
            // A shader that does not compile is cached all the same: its key would fail again.
            CompileGLSLShader(shader, text);
            cache.emplace(key, shader);
            return shader;
        };
        const unsigned vs = shaderFor(VertexShaders(), kVertexShader, vertexText);
        const unsigned fs = shaderFor(FragmentShaders(), kFragmentShader, fragmentText);
        program = new GeneratedProgramGLES20(vs, fs);
        // A program that got no GL name is still cached below, so the same key does not try again.
        if (program->program)
            StoreProgramBinaryGLES20(program->program, description);
    }
    programs.emplace(key, program);
    return program;
}

// Entry numbers follow UploadBuiltinMatrices: 3 is the projection, 7 to 14 are the texture
// matrices of units 0 to 7, and every other entry is built from the world or the view.
bool GfxDeviceGLES20::DependsOnWorldOrView(int builtinMatrix) const
{
    if (builtinMatrix == 3)
        return false;  // the projection
    const int unit = builtinMatrix - 7;
    if (unit < 0 || unit >= 8)
        return true;
    // Units not in use send identity, and disabled or object generation uses only the unit's own
    // matrix, so none of these change with world or view.
    if (unit >= m_State.unitCount)
        return false;
    const int texGen = m_State.units[unit].texGen;
    return texGen != kTexGenDisabled && texGen != kTexGenObject;
}

void GfxDeviceGLES20::TextureMatrixForUnit(int unit, Matrix4x4f& out) const
{
    const TextureUnitStateGLES20& u = m_State.units[unit];
    // identityMatrix takes precedence over the stored matrix.
    const Matrix4x4f& T = u.identityMatrix ? Matrix4x4f::identity : u.matrix;
    const Matrix4x4f& worldView = m_State.transform.worldView;
    switch (u.texGen)
    {
    case kTexGenDisabled:
    case kTexGenObject: out = T; break;
    // Sphere mapping keeps the rotation of world-view and scales x and y by 0.5 over the length of
    // its first column. It zeroes z and offsets by 0.5, taking -1..1 to 0..1; a world-view scale
    // of 2 gives s = 0.25.
    case kTexGenSphereMap:
    {
        Matrix4x4f rotation = worldView;
        rotation[12] = rotation[13] = rotation[14] = 0;
        const float length = Length3(worldView.GetPtr());
        const float s = length > 0 ? 0.5f / length : 0.0f;
        Matrix4x4f scale;
        scale.SetIdentity();
        scale[0] = scale[5] = s;
        scale[10] = 0;
        scale[12] = scale[13] = 0.5f;
        out = Multiply(T, Multiply(scale, rotation));
        break;
    }
    case kTexGenEyeLinear: out = Multiply(T, worldView); break;
    // The cube modes use world-view's rotation divided by the length of the world matrix's first
    // column, which removes the world's scale; a world scale of 3 multiplies by 1/3.
    case kTexGenCubeReflect:
    case kTexGenCubeNormal:
    {
        out = worldView;
        out[12] = out[13] = out[14] = 0;
        const float length = Length3(m_State.transform.world.GetPtr());
        const float inv = length > 0 ? 1.0f / length : 0.0f;
        for (int i = 0; i < 12; ++i)
            out[i] *= inv;
        break;
    }
    // An unknown mode is reported and falls back to the unit's own matrix.
    default:
    {
        char message[64];
        std::snprintf(message, sizeof message, "Unknown TexGen mode %d", u.texGen);
        ErrorString(message);
        out = T;
        break;
    }
    }
}

void GfxDeviceGLES20::UploadBuiltinMatrices(GpuProgramParameters& params)
{
    const BuiltinMatrixBindings& table = params.GetBuiltinMatrices();
    SetBuiltinMatrixBindings(1, &table);
    // Texture matrices also depend on the unit count and on quarn_Scale (normalization by scale).
    const uint64_t generation = m_MatrixGeneration ^ (uint64_t(m_State.unitCount) << 56);
    // quarn_Scale is not tracked by the generations: with normalization by scale all are derived.
    const bool othersKept = params.builtinMatrixGeneration == generation && m_State.normalization != kNormalizationScale;
    // Nothing is sent when neither the full generation nor the world generation moved since this
    // program's last upload.
    if (othersKept && params.builtinWorldGeneration == m_WorldGeneration)
        return;
    params.builtinMatrixGeneration = generation;
    params.builtinWorldGeneration = m_WorldGeneration;
    const TransformStateGLES20& t = m_State.transform;
    // The w component of quarn_Scale scales the inverse-world and normal matrices under
    // normalization by scale.
    const float scaleW = m_BuiltinParams.vectors[40][3];
    // Visits the bound entries lowest first, clearing one bit per pass; mask 0b1010 visits entries
    // 1 and 3.
    for (uint32_t bound = table.boundMask; bound != 0; bound &= bound - 1)
    {
        const int entry = __builtin_ctz(bound);
        const BuiltinMatrixBinding& b = table.entries[entry];
        // A moving object changes only the world matrix: the projection and the texture matrices
        // without generated coordinates keep what was sent.
        if (othersKept && !DependsOnWorldOrView(entry))
            continue;
        float value[16];
        int count = 16;
        Matrix4x4f m;
        switch (entry)
        {
        // Entry 0 is projection times world-view, 1 world-view, 2 world, 3 projection, 4 inverse
        // world, 5 transposed world-view, 6 the transposed inverse of world-view, and 15 a 3x3 of
        // world-view; the rest are texture matrices.
        case 0: Multiply(t.projection, t.worldView, m.GetPtr()); break;
        case 1: m = t.worldView; break;
        case 2: m = t.world; break;
        case 3: m = t.projection; break;
        case 4:
            Matrix4x4f::InvertAffine(t.world, m);
            if (m_State.normalization == kNormalizationScale)
                for (int c = 0; c < 3; ++c)
                    for (int r = 0; r < 3; ++r)
                        m.Get(r, c) *= scaleW;
            break;
        case 5: m = t.worldView; m.Transpose(); break;
        case 6:
            Matrix4x4f::InvertAffine(t.worldView, m);
            m.Transpose();
            break;
        case 15:
        {
            // The 3x3 is written column by column from world-view's upper-left block, scaled by
            // the w of quarn_Scale under normalization by scale.
            const float factor = m_State.normalization == kNormalizationScale ? scaleW : 1.0f;
            for (int c = 0; c < 3; ++c)
                for (int r = 0; r < 3; ++r)
                    value[c * 3 + r] = t.worldView.Get(r, c) * factor;
            count = 9;
            break;
        }
        default:
        {
            const int unit = entry - 7;
            if (unit < m_State.unitCount)
                TextureMatrixForUnit(unit, m);
            else
                m.SetIdentity();
            break;
        }
        }
        // Each entry keeps the last value sent to this program, so an equal value skips the GL
        // call even when the generations forced a recompute.
        const float* sent = count == 16 ? m.GetPtr() : value;
        float* cache = params.builtinMatrixCache[entry];
        if (params.builtinMatrixCacheValid[entry] && std::memcmp(cache, sent, sizeof(float) * count) == 0)
            continue;
        std::memcpy(cache, sent, sizeof(float) * count);
        params.builtinMatrixCacheValid[entry] = true;
        if (count == 9)
            m_GL.UniformMatrix3fv(b.location, 1, kFalse, sent);
        else
            m_GL.UniformMatrix4fv(b.location, 1, kFalse, sent);
    }
}

// Writes the fixed-function values into their built-in vector slots through StoreVector, raising
// the values generation only for real changes.
void GfxDeviceGLES20::StoreFixedFunctionValues()
{
    const DeviceStateGLES20& s = m_State;
    float(*v)[4] = m_BuiltinParams.vectors;
    uint64_t& generation = m_BuiltinValuesGeneration;
    // Material values are written only while lighting is on; with it off, the slots keep their
    // previous contents.
    if (s.lightingOn)
    {
        StoreVector(v[83], s.emission, generation);
        StoreVector(v[84], s.ambient, generation);
        StoreVector(v[85], s.diffuse, generation);
        StoreVector(v[86], s.specular, generation);
        const float shininess[4] = {s.shininess, s.shininess, s.shininess, s.shininess};
        StoreVector(v[87], shininess, generation);
    }
    // Fog values are written only for a real fog mode, 1 and up.
    if (m_Fog.mode >= 1)
    {
        StoreVector(v[89], m_Fog.color, generation);
        const float range = m_Fog.end - m_Fog.start;
        // Linear fog stores -1/range and end/range, giving the factor (end - z)/range. With start
        // 10 and end 30, range 20 gives -0.05 and 1.5, so z 10 gives 1 and z 30 gives 0. A range
        // within 0.0001 of zero, or a non-linear mode, stores zeros in those two components.
        const bool linear = m_Fog.mode == kFogLinear && (range > 0.0001f || range < -0.0001f);
        const float params[4] = {m_Fog.density * 1.2011224f, m_Fog.density * 1.442695f,
                                 linear ? -1.0f / range : 0.0f, linear ? m_Fog.end / range : 0.0f};
        StoreVector(v[90], params, generation);
    }
    // The alpha reference is written every time, whatever the test.
    const float alphaRef[4] = {s.alphaRef, s.alphaRef, s.alphaRef, s.alphaRef};
    StoreVector(v[88], alphaRef, generation);
    // The constant and unit colours are written only on the generated-program path.
    if (!s.vertexProgram)
    {
        StoreVector(v[74], s.constantColor, generation);
        for (int i = 0; i < s.unitCount && i < 8; ++i)
            StoreVector(v[75 + i], s.units[i].envColor, generation);
    }
}

void GfxDeviceGLES20::BeforeDrawCall(bool)
{
    // World-view must be current before any value or matrix is derived from it.
    RefreshWorldView();
    DeviceStateGLES20& s = m_State;
    const uint64_t& generation = m_BuiltinValuesGeneration;
    // The built-in vectors already hold what the fixed-function values give while no setter marked
    // them and nobody was handed the values for writing since they were stored.
    if (m_FixedValuesDirty || m_StoredValuesGeneration != generation)
    {
        StoreFixedFunctionValues();
        m_FixedValuesDirty = false;
        m_StoredValuesGeneration = generation;
    }
    GpuProgramParameters* params = nullptr;
    // On the fixed-function path the generated program comes from the current state; otherwise the
    // user vertex program applies its variant.
    if (!s.vertexProgram)
    {
        // Every setter of a value the key reads marks it dirty when the value changes, so a draw
        // after unchanged state reuses the last program without building the key. Consecutive
        // draws mostly share their key even after a change: compare it whole before searching.
        if (m_KeyDirty || !gLastGeneratedProgram || gLastGeneratedDevice != this)
        {
            const FixedFunctionStateGLES20 key = BuildFixedFunctionKey();
            if (!gLastGeneratedProgram || gLastGeneratedDevice != this ||
                std::memcmp(&key, &gLastGeneratedKey, sizeof key) != 0)
            {
                // Stores the key together with the program so that the next whole-record
                // comparison sees it.
                gLastGeneratedProgram = FindGeneratedProgram(key);
                gLastGeneratedKey = key;
                gLastGeneratedDevice = this;
            }
            // Cleared even when the key matched, since the program for that key is already the
            // current one.
            m_KeyDirty = false;
        }
#ifndef NDEBUG
        else if (s.colorMaterial >= kColorMatDisabled && s.colorMaterial <= kColorMatAmbientAndDiffuse)
        {
            // A setter that forgot to mark the key would draw with a stale program.
            const FixedFunctionStateGLES20 key = BuildFixedFunctionKey();
            assert(std::memcmp(&key, &gLastGeneratedKey, sizeof key) == 0);
        }
#endif
        GeneratedProgramGLES20* program = gLastGeneratedProgram;
        // Bound through UseProgram, so repeated binds of the same program are skipped.
        UseProgram(program->program);
        // A program that reads only built-in vectors has nothing to send while no value was written
        // since its last check (its uniforms keep what it was sent).
        if (!program->readsOnlyTrackedBuiltins || program->params.builtinValuesGeneration != generation)
        {
            // Falls back to the global properties when SetShaders gave none.
            UploadProgramParameters(program->params,
                                    s.programProperties ? s.programProperties : &Shivra::GetGlobalProperties(),
                                    false, m_BuiltinParams.vectors);
            program->params.builtinValuesGeneration = generation;
        }
        params = &program->params;
    }
    else
    {
        // The user program picks its variant for the properties and hands back that variant's
        // parameters for the matrix upload.
        const int variant = s.vertexProgram->Apply(s.programProperties);
        params = &s.vertexProgram->GetVariantParams(variant);
    }
    // Both paths upload their built-in matrices last.
    UploadBuiltinMatrices(*params);
}

// ---- Resources ----

void GfxDeviceGLES20::ClearGeneratedShaderCaches()
{
    // Shaders are deleted only while the entry point is loaded; the destructor calls this before
    // it clears the function table.
    const HostGL::Functions& gl = GLES20();
    for (auto& entry : VertexShaders())
        if (gl.DeleteShader)
            gl.DeleteShader(entry.second);
    for (auto& entry : FragmentShaders())
        if (gl.DeleteShader)
            gl.DeleteShader(entry.second);
    for (auto& entry : Programs())
        delete entry.second;
    // Forgetting the last program makes the next fixed-function draw search the now empty cache
    // and build anew.
    gLastGeneratedProgram = nullptr;
    VertexShaders().clear();
    FragmentShaders().clear();
    Programs().clear();
}

const FixedFunctionStateGLES20& GfxDeviceGLES20::GetLastDrawnKey()
{
    return gLastGeneratedKey;
}

size_t GfxDeviceGLES20::GetGeneratedProgramCount()
{
    return Programs().size();
}

size_t GfxDeviceGLES20::GetGeneratedVertexShaderCount()
{
    return VertexShaders().size();
}

size_t GfxDeviceGLES20::GetGeneratedFragmentShaderCount()
{
    return FragmentShaders().size();
}

void GfxDeviceGLES20::ReloadResources()
{
    // Restores the vertex buffers, reloads textures and shaders, and releases render textures. It
    // then clears the generated programs and invalidates all cached state, so the next draws
    // reissue everything.
    RestoreAllVBOs();
    Texture::ReloadAll();
    Shader::ReloadAll();
    RenderTexture::ReleaseAll();
    ClearGeneratedShaderCaches();
    InvalidateState();
}

unsigned GfxDeviceGLES20::EnsureFramebuffer()
{
    // Created on first use and kept; stays 0 on devices without render-to-texture.
    if (!m_State.framebuffer && gGraphicsCaps.hasRenderToTexture)
    {
        HostGL::Uint name = 0;
        m_GL.GenFramebuffers(1, &name);
        m_State.framebuffer = name;
    }
    return m_State.framebuffer;
}

RenderTextureFormat GfxDeviceGLES20::GetDefaultRenderTextureFormat() const
{
    int format = 0;
    if (m_ActiveColorSurface)
        format = m_ActiveColorSurface->format;
    else
    {
        // Asking with no renderbuffer bound is a GL error: the window system's buffer is unknown.
        HostGL::Int bound = 0, internal = 0;
        m_GL.GetIntegerv(kRenderbufferBinding, &bound);
        if (bound)
            m_GL.GetRenderbufferParameteriv(kRenderbuffer, kRenderbufferInternalFormat, &internal);
        // Internal formats map to render texture formats 5 (RGBA4), 6 (RGB5A1) and 4 (RGB565);
        // anything else, including no bound renderbuffer, gives 0.
        format = internal == int(kRGBA4) ? 5 : (internal == int(kRGB5A1) ? 6 : (internal == int(kRGB565) ? 4 : 0));
    }
    // An unsupported format also becomes 0.
    return IsRenderTextureFormatSupported(format) ? format : 0;
}

bool GfxDeviceGLES20::IsRenderTextureFormatSupported(RenderTextureFormat format) const
{
    return format >= 0 && format < GraphicsCapabilities::kRenderTextureFormatCount &&
           gGraphicsCaps.supportsRenderTextureFormat[format];
}

bool GfxDeviceGLES20::HasDepthTextureSupport() const
{
    return gGraphicsCaps.hasDepthTexture;
}

// ---- Creation ----

void ProbeRenderTextureFormatsGLES20(const HostGL::Functions& gl, bool outSupported[8])
{
    // Saves the bindings it changes, so the caller's framebuffer and renderbuffer survive the
    // probe.
    HostGL::Int oldFramebuffer = 0, oldRenderbuffer = 0;
    gl.GetIntegerv(kFramebufferBinding, &oldFramebuffer);
    gl.GetIntegerv(kRenderbufferBinding, &oldRenderbuffer);
    HostGL::Uint framebuffer = 0, renderbuffer = 0, texture = 0;
    gl.GenFramebuffers(1, &framebuffer);
    gl.GenRenderbuffers(1, &renderbuffer);
    gl.GenTextures(1, &texture);
    gl.BindFramebuffer(kFramebuffer, framebuffer);
    gl.BindRenderbuffer(kRenderbuffer, renderbuffer);
    // An 8x8 16-bit depth renderbuffer gives every test framebuffer the same depth attachment.
    gl.RenderbufferStorage(kRenderbuffer, kDepthComponent16, 8, 8);
    gl.BindTexture(kTexture2D, texture);
    struct Tested
    {
        int format;
        unsigned glFormat, glType;
    };
    // Each tested render texture format with its texel layout; results land only at these indices
    // of outSupported, and the other entries keep what the caller put there.
    const Tested tested[3] = {{4, kRGB, kUnsignedShort565}, {5, kRGBA, kUnsignedShort4444}, {6, kRGBA, kUnsignedShort5551}};
    for (const Tested& t : tested)
    {
        // Reallocating the same texture in each layout and reattaching it lets one framebuffer
        // test all three, with framebuffer completeness deciding support.
        gl.TexImage2D(kTexture2D, 0, t.glFormat, 8, 8, 0, t.glFormat, t.glType, nullptr);
        gl.TexParameteri(kTexture2D, kTextureMinFilter, kNearest);
        gl.TexParameteri(kTexture2D, kTextureMagFilter, kNearest);
        gl.TexParameteri(kTexture2D, kTextureWrapS, kClampToEdge);
        gl.TexParameteri(kTexture2D, kTextureWrapT, kClampToEdge);
        gl.FramebufferTexture2D(kFramebuffer, kColorAttachment0, kTexture2D, texture, 0);
        gl.FramebufferRenderbuffer(kFramebuffer, kDepthAttachment, kRenderbuffer, renderbuffer);
        outSupported[t.format] = gl.CheckFramebufferStatus(kFramebuffer) == kFramebufferComplete;
    }
    // Detaches both attachments before restoring the bindings and deleting the objects; the 2D
    // texture binding goes to 0 rather than back to its previous value.
    gl.FramebufferTexture2D(kFramebuffer, kColorAttachment0, kTexture2D, 0, 0);
    gl.FramebufferRenderbuffer(kFramebuffer, kDepthAttachment, kRenderbuffer, 0);
    gl.BindFramebuffer(kFramebuffer, HostGL::Uint(oldFramebuffer));
    gl.BindRenderbuffer(kRenderbuffer, HostGL::Uint(oldRenderbuffer));
    gl.BindTexture(kTexture2D, 0);
    gl.DeleteTextures(1, &texture);
    gl.DeleteRenderbuffers(1, &renderbuffer);
    gl.DeleteFramebuffers(1, &framebuffer);
}

namespace
{
void FillCapabilitiesGLES20(const HostGL::Functions& gl)
{
    FillCommonGLESCapabilities(gl, "OpenGLES2.0", "OpenGL ES 2.0");
    GraphicsCapabilities& caps = gGraphicsCaps;
    caps.shaderLevel = 30;
    caps.floatLimit = 24;
    caps.maxLights = 4;
    // Texture units are clamped to 1..8 (a reported 16 gives 8), and the image unit and coordinate
    // set counts are set to the same value.
    int units = QueryGLInteger(gl, kMaxCombinedTextureImageUnits, 8);
    units = units < 1 ? 1 : (units > 8 ? 8 : units);
    caps.maxTextureImageUnits = caps.maxTexCoords = caps.maxTextureUnits = units;
    caps.maxCubeMapSize = QueryGLInteger(gl, kMaxCubeMapTextureSize, 0);
    caps.maxRenderTextureSize = QueryGLInteger(gl, kMaxRenderbufferSize, 1024);
    caps.hasVertexPrograms = caps.hasFragmentPrograms = true;
    caps.hasMultisampling = IsGLExtensionSupported("GL_APPLE_framebuffer_multisample");
    caps.hasSeparateAlphaBlend = true;
    caps.hasPackedDepthStencil = IsGLExtensionSupported("GL_OES_packed_depth_stencil");
    // Two-sided stencil and stencil support are both tied to the packed depth-stencil extension.
    caps.hasTwoSidedStencil = caps.hasPackedDepthStencil;
    caps.hasCubeMaps = true;
    caps.has3DTextures = false;
    caps.npotSupport = 1;
    if (IsGLExtensionSupported("GL_OES_texture_npot") || IsGLExtensionSupported("GL_ARB_texture_non_power_of_two"))
        caps.npotSupport = 2;
    caps.hasRenderToTexture = true;
    caps.hasRenderTextureMipMaps = false;
    caps.hasDepthTexture =
        IsGLExtensionSupported("GL_OES_depth_texture") || IsGLExtensionSupported("GL_GOOGLE_depth_texture");
    caps.hasDepthStencilTexture = caps.hasPackedDepthStencil && caps.hasDepthTexture;
    caps.hasStencil = caps.hasPackedDepthStencil;
    caps.hasShaders = true;
    caps.maxVertexAttribs = QueryGLInteger(gl, kMaxVertexAttribs, 16);
    caps.hasDepth24 = IsGLExtensionSupported("GL_OES_depth24");
    // Vertex array objects and buffer mapping each need the extension and all of their entry
    // points.
    caps.hasVertexArrayObjects = IsGLExtensionSupported("GL_OES_vertex_array_object") && gl.BindVertexArrayOES &&
                                 gl.GenVertexArraysOES && gl.DeleteVertexArraysOES;
    caps.hasMapBuffer = IsGLExtensionSupported("GL_OES_mapbuffer") && gl.MapBufferOES && gl.UnmapBufferOES;
    caps.useBGRAVertexColors = false;
    caps.isPowerVR = caps.rendererString.find("PowerVR") != std::string::npos;
    caps.needsFullColorMaskOffscreen = false;
    // The listed format indices are turned off whatever the common fill reported; the others keep
    // their values.
    for (int i = 0; i < GraphicsCapabilities::kTextureFormatCount; ++i)
        caps.supportsTextureFormat[i] = caps.supportsTextureFormat[i] && !(i >= 13 && i <= 29) && i != 5 && i != 8 &&
                                        i != 9;
    // Formats 0 and 7 are always supported, 1 follows depth texture support, 2 and 3 are off, and
    // 4 to 6 come from the probe.
    bool renderFormats[8] = {};
    ProbeRenderTextureFormatsGLES20(gl, renderFormats);
    caps.supportsRenderTextureFormat[0] = true;
    caps.supportsRenderTextureFormat[1] = caps.hasDepthTexture;
    caps.supportsRenderTextureFormat[2] = caps.supportsRenderTextureFormat[3] = false;
    for (int f = 4; f <= 6; ++f)
        caps.supportsRenderTextureFormat[f] = renderFormats[f];
    caps.supportsRenderTextureFormat[7] = true;
}
}

GfxDevice* CreateGfxDeviceGLES20()
{
    // Needs the shared host context at API level 2, made current; otherwise no device is made.
    HostGLContext* context = HostGLContext::Shared();
    if (!context || context->GetAPILevel() != 2 || !context->MakeCurrent())
    {
        ErrorString("CreateGfxDeviceGLES20: no current OpenGL ES 2.0 context");
        return nullptr;
    }
    const HostGL::Functions& gl = context->GL();
    // A context missing any of these entry points is refused.
    if (!gl.CreateProgram || !gl.DrawElements || !gl.BindTexture)
    {
        ErrorString("CreateGfxDeviceGLES20: the context lacks OpenGL ES 2.0 entry points");
        return nullptr;
    }
    // Capabilities are filled before the device exists, since its methods read gGraphicsCaps.
    FillCapabilitiesGLES20(gl);
    return new GfxDeviceGLES20(gl);
}
