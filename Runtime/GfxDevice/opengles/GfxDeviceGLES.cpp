/*
 * Implements an OpenGL ES 1.1 fixed-function device. Nearly every GL setting goes through a
 * shadow, where an int of -1 or a forgotten CachedFloats means unknown, so repeated settings skip
 * the GL call. InvalidateState forgets all shadows and puts GL into a baseline, and it must run
 * again whenever GL may differ from them. Texture units keep their binding, enable, matrix, tex
 * gen mode and combiner words, and units showing a texture known to be white get their combiner
 * words rewritten to skip the fetch. BeforeDrawCall loads texture matrices before drawing, and
 * CreateGfxDeviceGLES probes driver capabilities before building the device.
 */
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <algorithm>
#include <cmath>

#include "External/shivra/Library/TextureStage.h"
#include "External/shivra/Library/pass.h"
#include "External/shivra/Library/texenv.h"
#include "Kits/Host/HostGLContext.h"
#include "Runtime/GfxDevice/VectorUnit.h"
#include "Runtime/GfxDevice/opengles/VBOGLES.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
using namespace HostGLES1;


// The entries with i % 5 == 0 are 0, 5, 10 and 15, the diagonal of a 16-float matrix.
void SetIdentity(float m[16])
{
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}


// Maps the engine's compare functions onto GL's eight consecutive compare enums by offset, which
// relies on both using the same order; anything out of range maps to the last of the eight.
Enum CompareFunctionGL(int function)
{
    return function >= kFuncNever && function <= kFuncAlways ? Enum(kNever + function - kFuncNever) : Enum(kNever + 7);
}

Enum StencilOpGL(int op)
{
    // Indices 6 and 7 reuse increment and decrement; any index outside 0..7 keeps the stencil
    // value.
    static const Enum kOps[] = {kKeep, kZero, kReplace, kIncr, kDecr, kInvert, kIncr, kDecr};
    return op >= 0 && op < 8 ? kOps[op] : kKeep;
}

// Blend factors by BlendMode; -1 where the factor cannot be used on that side.
const int kSourceFactors[] = {kZero, kOne, kDstColor, -1, kOneMinusDstColor, kSrcAlpha, -1,
                              kDstAlpha, kOneMinusDstAlpha, kSrcAlphaSaturate, kOneMinusSrcAlpha};
const int kDestinationFactors[] = {kZero, kOne, -1, kSrcColor, -1, kSrcAlpha, kOneMinusSrcColor,
                                   kDstAlpha, kOneMinusDstAlpha, -1, kOneMinusSrcAlpha};

// Returns -1 for a mode outside 0..10, the same marker the tables use for a factor that side
// cannot take.
int BlendFactor(const int (&table)[11], int mode)
{
    return mode >= 0 && mode < 11 ? table[mode] : -1;
}

bool SameColor(const float a[4], const float b[4])
{
    return std::memcmp(a, b, 4 * sizeof(float)) == 0;
}

void Unset(float c[4])
{
    for (int i = 0; i < 4; ++i)
        c[i] = -1.0f;
}

// Combiner word fields.
const Enum kCombineSources[] = {kPrevious, kTexture, kConstant, kPrimaryColor};
// Indexed by an argument's two operand bits: 0 colour, 1 alpha, 2 one minus colour, 3 one minus
// alpha. Setting bit 0 therefore turns a colour operand into its alpha counterpart.
const Enum kCombineOperands[] = {0x0300 /*SRC_COLOR*/, kSrcAlpha, 0x0301 /*ONE_MINUS_SRC_COLOR*/, kOneMinusSrcAlpha};
const Enum kCombineFunctions[] = {kReplace, kModulate, kAdd, kAddSigned, kSubtract, kInterpolate, kDot3RGB, kDot3RGBA};

// Bit 15 selects interpolation, in which case bits 8..12 hold the third argument instead of a
// function.
bool IsInterpolation(uint32_t word)
{
    return (word & 0x8000u) != 0;
}
// Bits 8..14 give the index into kCombineFunctions, where 6 and 7 are the dot-product functions.
int CombineFunction(uint32_t word)
{
    return (word >> 8) & 0x7F;
}
bool IsDot3(uint32_t word)
{
    return !IsInterpolation(word) && (CombineFunction(word) == 6 || CombineFunction(word) == 7);
}

// A combiner word with a constant white texture: a product of the texture (its colour or alpha,
// both 1) and another argument is that argument alone, which GL draws without sampling the
// unit. Other forms keep the texture.
uint32_t WithoutWhiteTexture(uint32_t word)
{
    const int kReplaceIndex = 0, kModulateIndex = 1, kTextureSource = 1;
    if (IsInterpolation(word) || CombineFunction(word) != kModulateIndex)
        return word;
    // A word holds the scale in bits 24..31, the first argument in bits 16..23, the function in
    // bits 8..15 and the second argument in bits 0..7. Each argument keeps its source in bits 0..1
    // and its operand in bits 2..3.
    const uint32_t a = (word >> 16) & 0xFF, b = word & 0xFF;
    // A texture argument is 1 only with a plain colour or alpha operand (operands 0 and 1); the
    // one-minus operands would give 0, so those words are kept.
    auto isOne = [&](uint32_t argument) { return int(argument & 3) == kTextureSource && ((argument >> 2) & 3) < 2; };
    uint32_t kept;
    if (isOne(a))
        kept = b;
    else if (isOne(b))
        kept = a;
    else
        return word;
    // Keeps the scale byte, moves the kept argument into the first slot, sets the function to
    // replace and zeroes the second slot. Example: with scale 1, a modulate of texture colour
    // (0x01) and primary colour (0x03) is 0x01010103 and becomes 0x01030000, a replace of the
    // primary colour.
    return (word & 0xFF000000u) | (kept << 16) | (uint32_t(kReplaceIndex) << 8);
}
}

GfxDeviceGLES::GfxDeviceGLES(const HostGL::Functions& gl, const HostGLES1::Functions& gl1)
    : GfxDeviceGLESBase(gl, kGfxRendererOpenGLES), m_GL1(gl1)
{
    ConsolePrintf("Creating OpenGLES1.x graphics device\n");
    // Running InvalidateState at once makes every shadow start unknown and puts GL into the same
    // baseline as after a reload.
    InvalidateState();
    m_Stats.ResetFrame();
    m_NoRenderTargetFlip = 1;
    m_HalfPixelOffset = 0;
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    // The device owns m_DynamicVBO; InvalidateState also frees it.
    delete m_DynamicVBO;
}

int GfxDeviceGLES::UnitCount() const
{
    // Clamps the reported count to 1..kMaxUnits, so unit 0 always exists and m_Units is never
    // indexed past its end.
    return std::clamp(gGraphicsCaps.maxTextureUnits, 1, int(kMaxUnits));
}

void GfxDeviceGLES::ResetUnit(TextureUnit& unit)
{
    // A default unit, then the identity texture matrix.
    unit = TextureUnit();
    SetIdentity(unit.matrix);
}

void GfxDeviceGLES::InvalidateState()
{
    GfxDeviceGLESBase::InvalidateState();
    // No GL setting takes the value -1, so each shadow misses on its next comparison and the next
    // setting reaches GL.
    m_DepthFunc = m_DepthTestEnabled = -1;
    m_BlendEnabled = -1;
    for (int& f : m_BlendFactors)
        f = -1;
    m_AlphaTestEnabled = m_AlphaFunc = -1;
    m_AlphaRef = -1.0f;
    m_CullEnabled = m_CullFace = m_FrontFace = -1;
    m_StencilEnabled = -1;
    for (int i = 0; i < 3; ++i)
        m_StencilFunc[i] = m_StencilOp[i] = -1;
    m_StencilWriteMask = -1;
    m_PolygonOffsetEnabled = -1;
    // -1000 for both offsets plays the same role for the float shadows.
    m_PolygonOffset[0] = m_PolygonOffset[1] = -1000.0f;
    m_Normalization = -1;
    m_Lighting = -1;
    m_ColorMaterial = -1;
    for (CachedFloats<4>* shadow : {&m_MaterialAmbient, &m_MaterialDiffuse, &m_MaterialSpecular, &m_MaterialEmission,
                                    &m_LightAmbient, &m_CurrentColor, &m_FogColor})
        shadow->Forget();
    for (CachedFloats<1>* shadow : {&m_Shininess, &m_FogMode, &m_FogStart, &m_FogEnd, &m_FogDensity})
        shadow->Forget();
    m_MatrixMode = -1;
    m_GLModelView.Forget();
    m_GLProjection.Forget();

    // With the active-unit shadow unknown, the first ActivateUnit always sends glActiveTexture.
    m_ActiveUnit = -1;
    const int units = UnitCount();
    // All kMaxUnits shadows are reset, but GL is only addressed for the units the hardware has.
    for (int u = 0; u < kMaxUnits; ++u)
    {
        ResetUnit(m_Units[u]);
        if (u < units)
        {
            ActivateUnit(u);
            SetEnabled(kTexture2D, m_Units[u].glEnabled, false);
        }
    }
    // Leaves unit 0 active, as SetTextureCombiners also does when it finishes.
    ActivateUnit(0);
    m_PositionTexGenUnits = m_NormalTexGenUnits = 0;
    for (int i = 0; i < kMaxLights; ++i)
    {
        m_Lights[i] = LightState();
        SetEnabled(kLight0 + i, m_Lights[i].enabled, false);
    }
    SetEnabled(kLighting, m_Lighting, false);
    // The fog hint and one-sided lighting are sent on every invalidation and are not shadowed.
    m_GL1.Hint(kFogHint, kNicest);
    m_GL1.LightModelf(kLightModelTwoSide, 0.0f);
    // With both flags false, front faces are clockwise; the front-face shadow is unknown, so
    // ApplyFrontFace sends it.
    m_Mirrored = m_ProjectionFlipped = false;
    ApplyFrontFace();
    // The dynamic VBO is freed here, and GetDynamicVBO builds a new one on first use.
    delete m_DynamicVBO;
    m_DynamicVBO = nullptr;
    m_LastCombiners = nullptr;
    m_LastCombinerProps = nullptr;
    float identity[16];
    SetIdentity(identity);
    // These go through the base class only, so GL's model-view and projection shadows stay unknown
    // until the next SetViewMatrix, SetWorldMatrix or SetProjectionMatrix loads GL.
    GfxDeviceGLESBase::SetProjectionMatrix(identity);
    GfxDeviceGLESBase::SetViewMatrix(identity);
    GLESClientArrays::Reset(*this);
    // The mode is marked unknown first so that DisableFog does not return early and really turns
    // GL fog off.
    m_Fog.mode = kFogUnknown;
    DisableFog();
}

void GfxDeviceGLES::InvalidateTextureCombinerCache()
{
    m_LastCombiners = nullptr;
    m_LastCombinerProps = nullptr;
}

void GfxDeviceGLES::SetEnabled(HostGL::Enum capability, int& shadow, bool on)
{
    // A shadow of -1 matches neither 0 nor 1, so an unknown capability is always sent.
    if (shadow == (on ? 1 : 0))
        return;
    if (on)
        m_GL.Enable(capability);
    else
        m_GL.Disable(capability);
    shadow = on ? 1 : 0;
}

void GfxDeviceGLES::ApplyBlendState(const DeviceBlendState* state, float alphaRef)
{
    // Keyed on the state object's address and the reference value. A null state is recorded as
    // well, and GL is left as it is.
    if (state == m_CurrentBlend && alphaRef == m_CurrentAlphaRef)
        return;
    m_CurrentBlend = state;
    m_CurrentAlphaRef = alphaRef;
    if (!state)
        return;
    const BlendStateDesc& desc = state->sourceState;
    // Only the low four mask bits are used, and a depth colour target gets no colour writes.
    ApplyColorWrites(ColorTargetIsDepth() ? 0 : desc.renderTargetWriteMask & 15);

    int source = BlendFactor(kSourceFactors, desc.srcBlend);
    int destination = BlendFactor(kDestinationFactors, desc.dstBlend);
    const int sourceAlpha = BlendFactor(kSourceFactors, desc.srcBlendAlpha);
    const int destinationAlpha = BlendFactor(kDestinationFactors, desc.dstBlendAlpha);
    // One and zero on both colour and alpha is plain replacement, which is drawn with blending
    // off.
    bool blendOff = desc.srcBlend == kBlendOne && desc.dstBlend == kBlendZero && desc.srcBlendAlpha == kBlendOne &&
                    desc.dstBlendAlpha == kBlendZero;
    // A factor GL ES cannot take (-1 in the table) reports one error, checking the destination
    // first, and falls back to no blending rather than sending an invalid enum.
    if (destination < 0)
    {
        ErrorString("Blend mode not supported by OpenGLES! Check destination factor");
        blendOff = true;
    }
    else if (source < 0)
    {
        ErrorString("Blend mode not supported by OpenGLES! Check source factor");
        blendOff = true;
    }
    if (blendOff)
        SetEnabled(kBlend, m_BlendEnabled, false);
    else
    {
        const int factors[4] = {source, destination, sourceAlpha, destinationAlpha};
        // All four factors are compared, so a change in the alpha factors alone also resends
        // BlendFunc.
        if (std::memcmp(factors, m_BlendFactors, sizeof factors) != 0)
        {
            // ES 1.1 has no separate alpha factors: they are shadowed but follow the colour ones.
            m_GL1.BlendFunc(Enum(source), Enum(destination));
            std::memcpy(m_BlendFactors, factors, sizeof factors);
        }
        SetEnabled(kBlend, m_BlendEnabled, true);
    }

    int alphaTest = desc.alphaTest;
    // PowerVR drivers treat a barely-above-zero Greater test as costly and useless: drop it.
    if (gGraphicsCaps.gles11IsPowerVR && alphaTest == kFuncGreater && alphaRef <= 0.01f)
        alphaTest = kFuncDisabled;
    // The function and reference are only sent while the test is on; turning the test off leaves
    // GL's last function and its shadows in place.
    if (alphaTest != kFuncDisabled && (alphaTest != m_AlphaFunc || alphaRef != m_AlphaRef))
    {
        m_GL1.AlphaFunc(CompareFunctionGL(alphaTest), alphaRef);
        m_AlphaFunc = alphaTest;
        m_AlphaRef = alphaRef;
    }
    SetEnabled(kAlphaTest, m_AlphaTestEnabled, alphaTest != kFuncDisabled);
}

void GfxDeviceGLES::ApplyDepthState(const DeviceDepthState* state)
{
    // Unlike the blend state, a null depth state is not recorded.
    if (!state || state == m_CurrentDepth)
        return;
    m_CurrentDepth = state;
    const DepthStateDesc& desc = state->sourceState;
    // The compare function is only sent when testing; kFuncDisabled only clears the enable.
    if (desc.depthFunc != kFuncDisabled && desc.depthFunc != m_DepthFunc)
    {
        m_GL1.DepthFunc(CompareFunctionGL(desc.depthFunc));
        m_DepthFunc = desc.depthFunc;
    }
    SetEnabled(HostGL::kDepthTest, m_DepthTestEnabled, desc.depthFunc != kFuncDisabled);
    ApplyDepthWrite(desc.depthWrite);
}

void GfxDeviceGLES::ApplyStencilState(const DeviceStencilState* state, int stencilRef)
{
    if (!state || (state == m_CurrentStencil && stencilRef == m_CurrentStencilRef))
        return;
    m_CurrentStencil = state;
    m_CurrentStencilRef = stencilRef;
    const StencilStateDesc& desc = state->sourceState;
    SetEnabled(kStencilTest, m_StencilEnabled, desc.stencilEnable);
    // Compared as one triple (function, reference, read mask), so a change to any part resends
    // StencilFunc; only the front-face settings are used.
    const int function[3] = {int(CompareFunctionGL(desc.stencilFuncFront)), stencilRef, int(desc.readMask)};
    if (std::memcmp(function, m_StencilFunc, sizeof function) != 0)
    {
        m_GL1.StencilFunc(Enum(function[0]), function[1], Uint(function[2]));
        std::memcpy(m_StencilFunc, function, sizeof function);
    }
    const int ops[3] = {int(StencilOpGL(desc.stencilFailOpFront)), int(StencilOpGL(desc.depthFailOpFront)),
                        int(StencilOpGL(desc.stencilPassOpFront))};
    if (std::memcmp(ops, m_StencilOp, sizeof ops) != 0)
    {
        m_GL1.StencilOp(Enum(ops[0]), Enum(ops[1]), Enum(ops[2]));
        std::memcpy(m_StencilOp, ops, sizeof ops);
    }
    // The comparison is 64-bit, so the unknown -1 shadow never equals any 32-bit mask.
    if (int64_t(desc.writeMask) != m_StencilWriteMask)
    {
        m_GL.StencilMask(desc.writeMask);
        m_StencilWriteMask = desc.writeMask;
    }
}

void GfxDeviceGLES::ApplyRasterState(const DeviceRasterState* state)
{
    // There is no address caching here: every call compares the individual shadows again.
    m_CurrentRaster = state;
    if (!state)
        return;
    const RasterStateDesc& desc = state->sourceState;
    if (desc.cullMode != kCullOff)
    {
        // The cull face is only sent while culling is on.
        const int face = desc.cullMode == kCullFront ? kFront : kBack;
        if (face != m_CullFace)
        {
            m_GL1.CullFace(Enum(face));
            m_CullFace = face;
        }
    }
    SetEnabled(kCullFace, m_CullEnabled, desc.cullMode != kCullOff);
    const float bias = float(desc.depthBias);
    // The -1000 sentinel set by InvalidateState makes the first call send.
    if (desc.slopeScaledDepthBias != m_PolygonOffset[0] || bias != m_PolygonOffset[1])
    {
        m_GL1.PolygonOffset(desc.slopeScaledDepthBias, bias);
        m_PolygonOffset[0] = desc.slopeScaledDepthBias;
        m_PolygonOffset[1] = bias;
    }
    // Polygon offset is on whenever either the slope factor or the constant bias is nonzero.
    SetEnabled(kPolygonOffsetFill, m_PolygonOffsetEnabled, desc.slopeScaledDepthBias != 0.0f || bias != 0.0f);
}

void GfxDeviceGLES::ApplyFrontFace()
{
    // Front faces are clockwise when mirroring and projection flip agree, and counter-clockwise
    // when exactly one of them is set; for example, a mirrored object under a flipped projection
    // stays clockwise.
    const int face = m_Mirrored == m_ProjectionFlipped ? kCW : kCCW;
    if (face == m_FrontFace)
        return;
    m_GL1.FrontFace(Enum(face));
    m_FrontFace = face;
}

void GfxDeviceGLES::SetProjectionFlip(bool flip)
{
    // The base class is told on every call, but the front face only changes when the flip does.
    GfxDeviceGLESBase::SetProjectionFlip(flip);
    if (flip == m_ProjectionFlipped)
        return;
    m_ProjectionFlipped = flip;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetNormalScalingAndWinding(NormalizationMode mode, bool backface)
{
    // Any mode other than disabled or scale falls through to full normalisation.
    if (mode != m_Normalization)
    {
        if (mode == kNormalizationDisabled)
        {
            m_GL.Disable(kNormalize);
            m_GL.Disable(kRescaleNormal);
        }
        else if (mode == kNormalizationScale)
        {
            m_GL.Disable(kNormalize);
            m_GL.Enable(kRescaleNormal);
        }
        else
        {
            m_GL.Enable(kNormalize);
            m_GL.Disable(kRescaleNormal);
        }
        m_Normalization = mode;
    }
    if (backface != m_Mirrored)
    {
        m_Mirrored = backface;
        ApplyFrontFace();
    }
}

void GfxDeviceGLES::SetMatrixMode(Enum mode)
{
    if (int(mode) == m_MatrixMode)
        return;
    m_GL1.MatrixMode(mode);
    m_MatrixMode = int(mode);
}

void GfxDeviceGLES::LoadMatrix(Enum mode, const float matrix[16])
{
    // Modes other than model-view and projection use the active unit's texture-matrix shadow, so
    // the caller must activate the unit first. An unchanged matrix costs neither a GL call nor a
    // matrix-mode switch.
    CachedFloats<16>& shadow = mode == kModelview ? m_GLModelView : mode == kProjection ? m_GLProjection
                                                                                       : m_Units[m_ActiveUnit].glMatrix;
    if (!shadow.Update(matrix))
        return;
    SetMatrixMode(mode);
    m_GL1.LoadMatrixf(matrix);
}

void GfxDeviceGLES::LoadModelView()
{
    float worldView[16];
    // View times world, so the world matrix applies to vertices first.
    MultiplyMatrices4x4_NEON(GetViewMatrix(), GetWorldMatrix(), worldView);
    LoadMatrix(kModelview, worldView);
}

void GfxDeviceGLES::SetWorldMatrix(const float matrix[16])
{
    GfxDeviceGLESBase::SetWorldMatrix(matrix);
    LoadModelView();
}

void GfxDeviceGLES::SetViewMatrix(const float matrix[16])
{
    GfxDeviceGLESBase::SetViewMatrix(matrix);
    // GL's model-view holds the view alone until the next SetWorldMatrix loads view times world.
    LoadMatrix(kModelview, matrix);
}

void GfxDeviceGLES::SetProjectionMatrix(const float matrix[16])
{
    GfxDeviceGLESBase::SetProjectionMatrix(matrix);
    LoadMatrix(kProjection, matrix);
}

void GfxDeviceGLES::GetWorldViewMatrix(float outMatrix[16]) const
{
    // The same product that was loaded into GL's model-view matrix, without a GL round trip.
    MultiplyMatrices4x4_NEON(GetViewMatrix(), GetWorldMatrix(), outMatrix);
}

void GfxDeviceGLES::SetLighting(bool on, bool, ColorMaterialMode colorMaterial)
{
    SetEnabled(kLighting, m_Lighting, on);
    // Other colour-material modes report the error and then still enable GL colour material, just
    // like AmbientAndDiffuse.
    if (colorMaterial != kColorMatDisabled && colorMaterial != kColorMatAmbientAndDiffuse)
        ErrorString("Unsupported color material mode (only AmbientAndDiffuse is supported by OpenGLES)!");
    if (colorMaterial != m_ColorMaterial)
    {
        if (colorMaterial != kColorMatDisabled)
            m_GL.Enable(kColorMaterial);
        else
            m_GL.Disable(kColorMaterial);
        m_ColorMaterial = colorMaterial;
    }
    // While colour material is on, GL copies the current colour (and each drawn vertex colour)
    // into the ambient and diffuse material: their shadows cannot be trusted.
    if (m_ColorMaterial != kColorMatDisabled)
    {
        m_MaterialAmbient.Forget();
        m_MaterialDiffuse.Forget();
    }
}

void GfxDeviceGLES::SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4],
                                const float emissive[4], float shininess)
{
    // Alpha is forced to 1 for every colour except diffuse.
    auto send = [this](Enum name, const float color[4], CachedFloats<4>& shadow, bool keepAlpha) {
        const float value[4] = {color[0], color[1], color[2], keepAlpha ? color[3] : 1.0f};
        if (shadow.Update(value))
            m_GL1.Materialfv(kFrontAndBack, name, value);
    };
    send(kAmbient, ambient, m_MaterialAmbient, false);
    send(kDiffuse, diffuse, m_MaterialDiffuse, true);
    send(kSpecular, specular, m_MaterialSpecular, false);
    send(kEmission, emissive, m_MaterialEmission, false);
    if (m_Shininess.Update(&shininess))
        m_GL1.Materialf(kFrontAndBack, kShininess, std::clamp(shininess, 0.0f, 1.0f) * 128.0f);
    if (m_ColorMaterial != kColorMatDisabled)
    {
        m_MaterialAmbient.Forget();
        m_MaterialDiffuse.Forget();
    }
}

void GfxDeviceGLES::SetColor(const float color[4])
{
    GfxDeviceGLESBase::SetColor(color);
    // GL's current colour is shadowed, but immediate mode is told the colour on every call.
    if (m_CurrentColor.Update(color))
        m_GL1.Color4f(color[0], color[1], color[2], color[3]);
    EmitImmediateColor(color[0], color[1], color[2], color[3]);
}

void GfxDeviceGLES::SetLightVector(int light, Enum name, const float* value, int count)
{
    // Kept with the model-view matrix GL transforms it by; with that matrix unknown the vector
    // always goes to GL and stays unknown.
    float key[4 + 16];
    // The key is the count vector floats followed by the 16 model-view floats, so the shadow only
    // matches when neither the vector nor the matrix GL transforms it by has changed.
    std::memcpy(key, value, sizeof(float) * size_t(count));
    std::memcpy(key + count, m_GLModelView.values, sizeof m_GLModelView.values);
    LightState& state = m_Lights[light];
    const bool changed = name == kPosition ? state.position.Update(key) : state.spotDirection.Update(key);
    if (changed || !m_GLModelView.known)
        m_GL1.Lightfv(kLight0 + light, name, value);
    if (!m_GLModelView.known)
        (name == kPosition ? state.position.known : state.spotDirection.known) = false;
}

void GfxDeviceGLES::SetLight(int light, const VertexLightDesc& data)
{
    // Lights outside 0..kMaxLights-1 are ignored.
    if (light < 0 || light >= kMaxLights)
        return;
    const Enum name = kLight0 + light;
    LightState& state = m_Lights[light];
    SetEnabled(name, state.enabled, true);
    // A directional light (w of 0) is sent with its xyz negated and w left at 0.
    if (data.position[3] == 0.0f)
    {
        const float direction[4] = {-data.position[0], -data.position[1], -data.position[2], 0.0f};
        SetLightVector(light, kPosition, direction, 4);
    }
    else
        SetLightVector(light, kPosition, data.position, 4);
    // A spot angle of -1 marks a non-spot light, which gets no spot direction.
    if (data.spotAngle != -1.0f)
        SetLightVector(light, kSpotDirection, data.spotDirection, 3);
    // The one colour serves as both diffuse and specular, and the light's ambient is always black.
    if (state.diffuse.Update(data.color))
        m_GL1.Lightfv(name, kDiffuse, data.color);
    if (state.specular.Update(data.color))
        m_GL1.Lightfv(name, kSpecular, data.color);
    static const float kBlack[4] = {0, 0, 0, 0};
    if (state.ambient.Update(kBlack))
        m_GL1.Lightfv(name, kAmbient, kBlack);
    if (data.quadraticAttenuation != state.quadratic)
    {
        // Constant attenuation is resent as 1 together with each new quadratic term.
        m_GL1.Lightf(name, kConstantAttenuation, 1.0f);
        m_GL1.Lightf(name, kQuadraticAttenuation, data.quadraticAttenuation);
        state.quadratic = data.quadraticAttenuation;
    }
    if (data.spotAngle != state.spotAngle)
    {
        // A non-spot light gets a 180-degree cut-off. Example of a spot: an angle of 60 gives a
        // cut-off of 30 and an exponent of 18 - 6 = 12.
        if (data.spotAngle == -1.0f)
            m_GL1.Lightf(name, kSpotCutoff, 180.0f);
        else
        {
            // GL takes cut-offs of 0..90 and exponents of 0..128; anything else is an error that
            // would keep the previous light's values.
            m_GL1.Lightf(name, kSpotCutoff, std::clamp(data.spotAngle * 0.5f, 0.0f, 90.0f));
            m_GL1.Lightf(name, kSpotExponent, std::clamp(18.0f - data.spotAngle * 0.1f, 0.0f, 128.0f));
        }
        state.spotAngle = data.spotAngle;
    }
}

void GfxDeviceGLES::DisableLights(int startLight)
{
    static const float kBlack[4] = {0, 0, 0, 0};
    // Covers lights up to the smaller of the caps' count and kMaxLights; a negative start counts
    // from 0.
    const int end = std::min(gGraphicsCaps.maxLights, int(kMaxLights));
    for (int i = std::max(startLight, 0); i < end; ++i)
    {
        LightState& state = m_Lights[i];
        // Only lights already known to be disabled are skipped; unknown ones (-1) are processed.
        if (state.enabled == 0)
            continue;
        // Diffuse goes black before the light is disabled.
        if (state.diffuse.Update(kBlack))
            m_GL1.Lightfv(kLight0 + i, kDiffuse, kBlack);
        SetEnabled(kLight0 + i, state.enabled, false);
    }
}

void GfxDeviceGLES::SetAmbient(const float ambient[4])
{
    if (m_LightAmbient.Update(ambient))
        m_GL1.LightModelfv(kLightModelAmbient, ambient);
}

void GfxDeviceGLES::EnableFog(const FogParams& fog)
{
    m_Fog = fog;
    // Any mode other than exp and exp2 is drawn as linear fog.
    const Enum mode = fog.mode == kFogExp ? kExp : fog.mode == kFogExp2 ? kExp2 : kLinear;
    const float modeValue = float(mode);
    // Mesa converts glFogx's argument as fixed point even for the mode enum, so the mode goes
    // through the float entry, which takes enums by value.
    if (m_FogMode.Update(&modeValue))
        m_GL1.Fogf(kFogMode, modeValue);
    if (m_FogStart.Update(&fog.start))
        m_GL1.Fogf(kFogStart, fog.start);
    if (m_FogEnd.Update(&fog.end))
        m_GL1.Fogf(kFogEnd, fog.end);
    if (m_FogDensity.Update(&fog.density))
        m_GL1.Fogf(kFogDensity, fog.density);
    if (m_FogColor.Update(fog.color))
        m_GL1.Fogfv(kFogColor, fog.color);
    SetEnabled(kFog, m_FogEnabled, true);
}

void GfxDeviceGLES::DisableFog()
{
    // Returns early only when fog is already known to be off; because InvalidateState sets the
    // unknown mode, this runs after invalidation.
    if (m_Fog.mode == kFogDisabled)
        return;
    m_Fog.mode = kFogDisabled;
    const float zero = 0.0f;
    // Density goes to zero along with the disable.
    if (m_FogDensity.Update(&zero))
        m_GL1.Fogf(kFogDensity, zero);
    SetEnabled(kFog, m_FogEnabled, false);
}

// Texture units

void GfxDeviceGLES::ActivateUnit(int unit)
{
    if (unit == m_ActiveUnit)
        return;
    m_GL1.ActiveTexture(kTexture0 + unit);
    m_ActiveUnit = unit;
}

void GfxDeviceGLES::UpdateTexGenMasks(int unit)
{
    // One bit per unit, set only while the unit is enabled and its tex gen needs that input; for
    // example, unit 1 uses bit 2.
    const uint32_t bit = 1u << unit;
    const TextureUnit& u = m_Units[unit];
    m_PositionTexGenUnits = (u.enabled && u.needsPositions) ? (m_PositionTexGenUnits | bit) : (m_PositionTexGenUnits & ~bit);
    m_NormalTexGenUnits = (u.enabled && u.needsNormals) ? (m_NormalTexGenUnits | bit) : (m_NormalTexGenUnits & ~bit);
}

void GfxDeviceGLES::SetTexture(int unit, TextureID texture, TextureDimension)
{
    // Units outside UnitCount() are ignored.
    if (unit < 0 || unit >= UnitCount())
        return;
    // Before the unit is chosen: the upload binds on unit 0, which a pass may already have bound for
    // this draw, so that binding is put back.
    {
        const bool unit0Enabled = m_Units[0].enabled;
        const int unit0Texture = m_Units[0].texture;
        // The restore only runs when a deferred upload actually ran and this call is for another
        // unit; for unit 0, the binding is replaced below anyway.
        if (RunDeferredTextureUpload(texture) && unit != 0)
        {
            // If unit 0 was showing a different texture, that texture is bound again; if unit 0
            // was off and the upload turned it on, it is turned off again.
            if (unit0Enabled && m_Units[0].texture != unit0Texture)
                SetTexture(0, unit0Texture, kTexDim2D);
            else if (!unit0Enabled && m_Units[0].enabled)
            {
                ActivateUnit(0);
                SetEnabled(kTexture2D, m_Units[0].glEnabled, false);
                m_Units[0].enabled = false;
                UpdateTexGenMasks(0);
            }
        }
    }
    ActivateUnit(unit);
    TextureUnit& u = m_Units[unit];
    // When the texture is already bound and enabled, the call counts as redundant, nothing is sent
    // and the white state is not refreshed.
    if (u.enabled && u.texture == texture)
    {
        ++m_Stats.stateChanges.values[GfxDeviceStats::kStatRedundantTextureBinds];
        return;
    }
    SetEnabled(kTexture2D, u.glEnabled, true);
    // When the texture is bound but disabled, only the enable is sent and the bind counts as
    // redundant.
    if (u.texture != texture)
    {
        m_GL1.BindTexture(kTexture2D, Uint(texture));
        ++m_Stats.stateChanges.values[GfxDeviceStats::kStatTextureBinds];
    }
    else
        ++m_Stats.stateChanges.values[GfxDeviceStats::kStatRedundantTextureBinds];
    u.enabled = true;
    u.texture = texture;
    UpdateTexGenMasks(unit);
    // The newly bound texture may be white, so the combiner words may need rewriting.
    RefreshWhiteUnits(texture);
}

void GfxDeviceGLES::RefreshWhiteUnits(TextureID texture)
{
    // Checks every unit showing this texture, not just the one just bound, and acts only where the
    // white flag flips.
    const bool white = m_WhiteTextures.IsWhite(texture);
    const int active = m_ActiveUnit;
    for (int unit = 0; unit < UnitCount(); ++unit)
    {
        TextureUnit& u = m_Units[unit];
        if (u.texture != texture || u.white == white)
            continue;
        u.white = white;
        // Words of -1 mean no combiner has been requested yet. ApplyCombinerWords works on the
        // active unit, hence the ActivateUnit call before it.
        if (u.requestedColorWord >= 0 && u.requestedAlphaWord >= 0)
        {
            ActivateUnit(unit);
            ApplyCombinerWords(unit, uint32_t(u.requestedColorWord), uint32_t(u.requestedAlphaWord));
        }
    }
    // Restores the unit that was active on entry, unless none was known.
    if (active >= 0)
        ActivateUnit(active);
}

void GfxDeviceGLES::SetTextureParams(TextureID texture, TextureDimension, TextureFilterMode filter, TextureWrapMode wrap,
                                     int anisoLevel, bool hasMipMap)
{
    // GL's texture parameters apply to the bound texture, so the texture is first bound on unit 0.
    SetTexture(0, texture, kTexDim2D);
    if (gGraphicsCaps.hasAnisotropicFilter)
        m_GL1.TexParameterf(kTexture2D, kTextureMaxAnisotropy, float(std::min(anisoLevel, gGraphicsCaps.maxAnisotropy)));
    const Int wrapGL = wrap == kTexWrapClamp ? kClampToEdge : kRepeat;
    m_GL1.TexParameteri(kTexture2D, kTextureWrapS, wrapGL);
    m_GL1.TexParameteri(kTexture2D, kTextureWrapT, wrapGL);
    Int mag = filter == kTexFilterNearest ? kNearest : kLinear;
    Int min = mag;
    // For mipmapped minification, nearest uses nearest-mipmap-nearest, bilinear uses
    // linear-mipmap-nearest and any other filter uses linear-mipmap-linear; magnification never
    // uses mipmaps.
    if (hasMipMap)
        min = filter == kTexFilterNearest ? kNearestMipmapNearest : filter == kTexFilterBilinear ? kLinearMipmapNearest
                                                                                                  : kLinearMipmapLinear;
    m_GL1.TexParameteri(kTexture2D, kTextureMagFilter, mag);
    m_GL1.TexParameteri(kTexture2D, kTextureMinFilter, min);
    // Whether the sampler reads mipmaps decides whether a white texture also needs a complete
    // chain to count as white.
    m_WhiteTextures.SetMipmapped(texture, hasMipMap);
    RefreshWhiteUnits(texture);
}

void GfxDeviceGLES::SetTextureBias(int unit, float bias)
{
    // Unknown units and an unchanged bias return early; the shadow is updated even when the caps
    // lack a LOD bias.
    if (unit < 0 || unit >= kMaxUnits || bias == m_Units[unit].lodBias)
        return;
    if (gGraphicsCaps.hasMipLevelBias)
        m_GL1.TexEnvf(kTextureFilterControl, kTextureLodBias, bias);
    m_Units[unit].lodBias = bias;
}

void GfxDeviceGLES::SetTextureTransform(int unit, TextureDimension, TexGenMode texGen, bool identity, const float matrix[16])
{
    if (unit < 0 || unit >= kMaxUnits)
        return;
    TextureUnit& u = m_Units[unit];
    // Object and eye-linear generation feed positions as coordinates, and sphere mapping feeds
    // normals.
    u.needsPositions = texGen == kTexGenObject || texGen == kTexGenEyeLinear;
    u.needsNormals = texGen == kTexGenSphereMap;
    u.texGen = texGen;
    if (identity || !matrix)
        SetIdentity(u.matrix);
    else
        std::memcpy(u.matrix, matrix, sizeof u.matrix);
    // The matrix is only stored here; BeforeDrawCall loads it into GL.
    u.matrixIsIdentity = identity || !matrix;
    UpdateTexGenMasks(unit);
}

bool GfxDeviceGLES::IsPositionRequiredForTexUnit(int unit) const
{
    return unit >= 0 && unit < kMaxUnits && m_Units[unit].enabled && m_Units[unit].needsPositions;
}

bool GfxDeviceGLES::IsNormalRequiredForTexUnit(int unit) const
{
    return unit >= 0 && unit < kMaxUnits && m_Units[unit].enabled && m_Units[unit].needsNormals;
}

void GfxDeviceGLES::SetShaders(GpuProgram* vertexProgram, GpuProgram* fragmentProgram, const Shivra::PropertyStore*)
{
    // This device has only fixed function, so any program is reported and ignored.
    if (vertexProgram || fragmentProgram)
        ErrorString("Shaders are not supported by OpenGLES!");
}

bool GfxDeviceGLES::IsTexture(TextureID texture) const
{
    return m_GL1.IsTexture(Uint(texture)) != 0;
}

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    const Uint name = Uint(texture);
    // GL deletes the texture first; then its white entry and every unit showing it are reset.
    m_GL1.DeleteTextures(1, &name);
    m_WhiteTextures.Forget(texture);
    for (int u = 0; u < kMaxUnits; ++u)
        if (m_Units[u].texture == texture)
        {
            // GL's binding falls back to texture 0; its enable and environment stay as they were.
            const int glEnabled = m_Units[u].glEnabled;
            CachedFloats<16> glMatrix = m_Units[u].glMatrix;
            CachedFloats<kTexEnvSlots> env = m_Units[u].env;
            CachedFloats<4> envColor = m_Units[u].envColor;
            // The binding, enabled flag, tex gen and combiner words return to their defaults, so
            // the next SetTexture for the unit binds again.
            ResetUnit(m_Units[u]);
            m_Units[u].glEnabled = glEnabled;
            m_Units[u].glMatrix = glMatrix;
            m_Units[u].env = env;
            m_Units[u].envColor = envColor;
            UpdateTexGenMasks(u);
        }
}

void GfxDeviceGLES::UploadTextureCube(TextureID, const uint8_t*, int, int, TextureFormat, int)
{
    ErrorString("Cube textures are not supported by OpenGLES!");
}

// Texture coordinate generation: the vertex buffers feed positions or normals as coordinates into
// the units that need them; the texture matrix turns them into the generated coordinates.
void GfxDeviceGLES::BeforeDrawCall(bool)
{
    const int units = UnitCount();
    for (int unit = 0; unit < units; ++unit)
    {
        TextureUnit& u = m_Units[unit];
        if (!u.enabled)
            continue;
        // Without generation, or with object-space generation, the coordinates need only the
        // unit's own matrix.
        if (u.texGen <= kTexGenDisabled || u.texGen == kTexGenObject)
        {
            // The check runs before LoadMatrix so that an unchanged matrix does not even switch
            // the active unit.
            if (!u.glMatrix.known || std::memcmp(u.glMatrix.values, u.matrix, sizeof u.matrix) != 0)
            {
                ActivateUnit(unit);
                LoadMatrix(kTexture, u.matrix);
            }
            continue;
        }
        float worldView[16];
        // Generated modes are recomputed on every draw from the current view and world matrices.
        MultiplyMatrices4x4_NEON(GetViewMatrix(), GetWorldMatrix(), worldView);
        float result[16];
        if (u.texGen == kTexGenSphereMap)
        {
            // For sphere mapping, the translation is dropped, and a scale measured from the first
            // column alone maps the transformed value v to s*v + 0.5 for s and t, with r zeroed.
            // Example: a uniform scale of 2 gives length 2 and s 0.25, so a transformed x of 2
            // maps to 1.
            worldView[12] = worldView[13] = worldView[14] = 0.0f;
            const float length = std::sqrt(worldView[0] * worldView[0] + worldView[1] * worldView[1] + worldView[2] * worldView[2]);
            // A zero-length column gives a scale of 0, so s and t reduce to the 0.5 bias.
            const float s = length > 0.0f ? 0.5f / length : 0.0f;
            float scaleBias[16];
            SetIdentity(scaleBias);
            scaleBias[0] = s;
            scaleBias[5] = s;
            scaleBias[10] = 0.0f;
            scaleBias[12] = 0.5f;
            scaleBias[13] = 0.5f;
            float t[16];
            MultiplyMatrices4x4_NEON(scaleBias, worldView, t);
            MultiplyMatrices4x4_NEON(u.matrix, t, result);
        }
        else if (u.texGen == kTexGenEyeLinear)
            MultiplyMatrices4x4_NEON(u.matrix, worldView, result);
        else
        {
            // Cube generation modes fall back to the identity matrix after the error.
            SetIdentity(result);
            ErrorString("TexGen cube modes are not supported by OpenGLES!");
        }
        ActivateUnit(unit);
        // The unit was just made active, so LoadMatrix picks this unit's texture-matrix shadow.
        LoadMatrix(kTexture, result);
    }
    // Matrix mode is left at the model-view matrix, where the world and view settings load.
    SetMatrixMode(kModelview);
}

// Texture combiners

TextureCombinersHandle* GfxDeviceGLES::CreateTextureCombiners(int count, const Shivra::TextureStage* stages,
                                                              const Shivra::PropertyStore* props, bool, bool)
{
    // Returns null for more stages than units or for a negative count.
    if (count > UnitCount() || count < 0)
        return nullptr;
    for (int i = 0; i < count; ++i)
    {
        const uint32_t color = stages[i].colorCombiner;
        // An interpolating colour word with bit 13 or 14 set is rejected.
        if (IsInterpolation(color) && (color & 0x6000u))
            return nullptr;
        const int dimension = Shivra::GetTexEnvForCombiner(stages[i], props).GetDimension();
        // Stages that need cube or 3D textures the caps lack are rejected.
        if ((dimension == kTexDimCUBE && !gGraphicsCaps.hasCubeMaps) || (dimension == kTexDim3D && !gGraphicsCaps.has3DTextures))
            return nullptr;
    }
    TextureCombinersHandle* handle = new TextureCombinersHandle;
    handle->count = count;
    // The handle keeps its own copy of the stages; the caller owns the handle and frees it through
    // DeleteTextureCombiners.
    handle->stages.assign(stages, stages + count);
    return handle;
}

void GfxDeviceGLES::DeleteTextureCombiners(TextureCombinersHandle*& combiners)
{
    // Clearing the cache keeps a later handle allocated at the same address from being taken as
    // already applied.
    if (combiners == m_LastCombiners)
        InvalidateTextureCombinerCache();
    delete combiners;
    combiners = nullptr;
}

void GfxDeviceGLES::SetTextureCombiners(TextureCombinersHandle* combiners, const Shivra::PropertyStore* props)
{
    if (!combiners)
        return;
    // The cache is only trusted inside the vertex-lit loop; elsewhere, every unit is set again.
    const bool cached = IsInsideVertexLitLoop() && combiners == m_LastCombiners && props == m_LastCombinerProps;
    if (!cached)
    {
        m_LastCombiners = combiners;
        m_LastCombinerProps = props;
        const int units = UnitCount();
        // Stages beyond the unit count are dropped.
        const int count = std::min(combiners->count, units);
        for (int unit = 0; unit < count; ++unit)
        {
            const Shivra::TextureStage& stage = combiners->stages[unit];
            TexEnv& env = Shivra::GetTexEnvForCombiner(stage, props);
            TextureUnitSetup setup;
            env.PrepareApply(stage.textureName, props, setup);
            TexEnv::ApplyToDevice(unit, setup);
            // The constant colour and the combiner words go to the active unit, so this unit is
            // made active after the library's own setup.
            ActivateUnit(unit);
            if (stage.hasConstantColor)
            {
                const Vector4f color = stage.constantColor.Resolve(props);
                const float value[4] = {color.x, color.y, color.z, color.w};
                if (m_Units[unit].envColor.Update(value))
                    m_GL1.TexEnvfv(kTextureEnv, kTextureEnvColor, value);
            }
            // The words are passed as requested, and ApplyCombinerWords does any white rewriting.
            ApplyCombinerWords(unit, stage.colorCombiner, stage.alphaCombiner);
        }
        // Units above the stage count are turned off, unless they are already off.
        for (int unit = count; unit < units; ++unit)
        {
            TextureUnit& u = m_Units[unit];
            if (!u.enabled)
                continue;
            ActivateUnit(unit);
            SetEnabled(kTexture2D, u.glEnabled, false);
            u.enabled = false;
            UpdateTexGenMasks(unit);
        }
    }
    // Always ends with unit 0 active.
    ActivateUnit(0);
}

void GfxDeviceGLES::ApplyCombinerWords(int unit, uint32_t colorWord, uint32_t alphaWord)
{
    TextureUnit& u = m_Units[unit];
    // The words are stored before any white rewriting, so RefreshWhiteUnits can reapply them as
    // first requested.
    u.requestedColorWord = colorWord;
    u.requestedAlphaWord = alphaWord;
    if (u.white)
    {
        colorWord = WithoutWhiteTexture(colorWord);
        alphaWord = WithoutWhiteTexture(alphaWord);
    }
    struct Targets
    {
        Enum combine, src[3], operand[3], scale;
    };
    static const Targets kColor = {kCombineRGB, {kSrc0RGB, kSrc1RGB, kSrc2RGB}, {kOperand0RGB, kOperand1RGB, kOperand2RGB}, kRGBScale};
    static const Targets kAlphaTargets = {kCombineAlpha, {kSrc0Alpha, kSrc1Alpha, kSrc2Alpha},
                                          {kOperand0Alpha, kOperand1Alpha, kOperand2Alpha}, kAlphaScale};
    auto apply = [this](const Targets& t, uint32_t word, bool alpha) {
        SetTexEnv(kTextureEnvMode, float(kCombine));
        // An argument's bits 0..1 pick the source and bits 2..3 the operand; forceAlpha turns
        // colour operands into alpha ones, for the alpha combiner and for the interpolation
        // weight.
        auto argument = [&](int index, uint32_t bits, bool forceAlpha) {
            const int source = bits & 3;
            int operand = (bits >> 2) & 3;
            if (forceAlpha)
                operand |= 1;
            SetTexEnv(t.src[index], float(kCombineSources[source]));
            SetTexEnv(t.operand[index], float(kCombineOperands[operand]));
        };
        const bool interpolate = IsInterpolation(word);
        // Interpolation ignores the function field; for other words, the function index is clamped
        // to 7.
        SetTexEnv(t.combine, float(interpolate ? kInterpolate : kCombineFunctions[std::min(CombineFunction(word), 7)]));
        // The first argument comes from bits 16..23 and the second from bits 0..7; the alpha
        // combiner forces alpha operands on both.
        argument(0, (word >> 16) & 0xFF, alpha);
        argument(1, word & 0xFF, alpha);
        if (interpolate)
            argument(2, (word >> 8) & 0x1F, true);
        // GL takes only scales 1, 2 and 4; anything else would be an error that keeps the old scale.
        const uint32_t scale = word >> 24;
        // The scale is in bits 24..31; for example, the word 0x02010103 gives scale 2.
        SetTexEnv(t.scale, scale == 2 ? 2.0f : scale == 4 ? 4.0f : 1.0f);
    };
    bool alphaHandled = false;
    // The 64-bit comparison keeps the unknown -1 shadow from matching any word.
    if (int64_t(colorWord) != u.colorWord)
    {
        apply(kColor, colorWord, false);
        u.colorWord = colorWord;
        if (IsDot3(colorWord))
        {
            // The dot product's stage leaves the alpha combiner alone; remember the word as not yet
            // sent so the next stage setting that is not a dot product sends it.
            if (int64_t(alphaWord) != u.alphaWord)
                u.alphaWordUnapplied = true;
            u.alphaWord = alphaWord;
            alphaHandled = true;
        }
    }
    // The alpha word is sent when it changed or when a dot-product stage left it pending, but
    // never while the colour word is a dot product.
    if (!alphaHandled && !IsDot3(colorWord) && (int64_t(alphaWord) != u.alphaWord || u.alphaWordUnapplied))
    {
        apply(kAlphaTargets, alphaWord, true);
        u.alphaWord = alphaWord;
        u.alphaWordUnapplied = false;
    }
}

void GfxDeviceGLES::SetTexEnv(Enum pname, float value)
{
    static const Enum kSlots[kTexEnvSlots] = {kTextureEnvMode, kCombineRGB, kCombineAlpha, kSrc0RGB, kSrc1RGB, kSrc2RGB,
                                              kSrc0Alpha, kSrc1Alpha, kSrc2Alpha, kOperand0RGB, kOperand1RGB,
                                              kOperand2RGB, kOperand0Alpha, kOperand1Alpha, kOperand2Alpha,
                                              kRGBScale, kAlphaScale};
    // A parameter not found in kSlots gets slot kTexEnvSlots, so it is always sent and never
    // shadowed.
    const int slot = int(std::find(kSlots, kSlots + kTexEnvSlots, pname) - kSlots);
    // Works on the active unit's environment shadow.
    CachedFloats<kTexEnvSlots>& env = m_Units[m_ActiveUnit].env;
    if (!env.known)
    {
        // Unknown values are NaN, which no setting equals.
        for (float& v : env.values)
            v = std::nanf("");
        env.known = true;
    }
    // NaN never equals any value, so the first setting of each slot is sent.
    if (slot < kTexEnvSlots && env.values[slot] == value)
        return;
    // Scales are sent as floats and every other parameter as an integer enum.
    if (pname == kRGBScale || pname == kAlphaScale)
        m_GL1.TexEnvf(kTextureEnv, pname, value);
    else
        m_GL1.TexEnvi(kTextureEnv, pname, Int(value));
    if (slot < kTexEnvSlots)
        env.values[slot] = value;
}

// Vertex buffers

VBO* GfxDeviceGLES::CreateVBO()
{
    // Both VBO kinds are constructed with a reference to this device.
    return new GLESVBO(*this);
}

void GfxDeviceGLES::DeleteVBO(VBO* vbo)
{
    delete vbo;
}

DynamicVBO& GfxDeviceGLES::GetDynamicVBO()
{
    // Created on first use and owned by the device until InvalidateState or the destructor frees
    // it.
    if (!m_DynamicVBO)
        m_DynamicVBO = new DynamicGLESVBO(*this);
    return *m_DynamicVBO;
}

void GfxDeviceGLES::CountBufferUpload(int bytes)
{
    // Each call adds one upload and its byte count to the batch statistics.
    ++m_Stats.drawBatches.values[GfxDeviceStats::kStatVertexBufferUploads];
    m_Stats.drawBatches.values[GfxDeviceStats::kStatVertexBufferUploadBytes] += bytes;
}

void GfxDeviceGLES::ReloadResources()
{
    // Buffers and base resources are restored first; then every shadow is forgotten so the next
    // settings reach GL.
    RestoreAllVBOs();
    GfxDeviceGLESBase::ReloadResources();
    InvalidateState();
}

// Immediate mode

void GfxDeviceGLES::EndImmediateMode()
{
    const int n = static_cast<int>(m_ImmediateVertices.size());
    // With nothing queued, there is no draw and no statistics.
    if (n == 0)
        return;
    if (gGraphicsCaps.gles11HasVertexArrayObjects && m_GL1.BindVertexArray)
        GLESClientArrays::BindVertexArray(*this, 0);
    GLESClientArrays::SetupImmediate(*this, m_ImmediateVertices.data(), UnitCount());
    // Texture matrices for tex gen are loaded before drawing.
    BeforeDrawCall(true);
    int triangles = 0;
    switch (m_ImmediatePrimitive)
    {
    case kPrimitiveTriangles:
        m_GL1.DrawArrays(kTriangles, 0, n);
        triangles = n / 3;
        break;
    case kPrimitiveTriangleStripDeprecated:
        m_GL1.DrawArrays(kTriangleStrip, 0, n);
        triangles = n - 2;
        break;
    case kPrimitiveQuads:
        // Quads are drawn as two triangles each from the prepared index list; for example, 8
        // vertices give 12 indices and 4 triangles.
        m_GL1.DrawElements(kTriangles, (n / 4) * 6, kUnsignedShort, m_ImmediateQuadIndices.data());
        triangles = n / 2;
        break;
    case kPrimitiveLines:
        m_GL1.DrawArrays(kLines, 0, n);
        // Lines are counted as n / 2 in the triangle statistic. A primitive type outside these
        // four draws nothing, but its vertices are still counted and cleared.
        triangles = n / 2;
        break;
    }
    AddDrawStatistics(triangles, n);
    m_ImmediateVertices.clear();
}

// Creation

namespace
{
// Mesa names GL_OES_vertex_array_object on ES 1.1 yet its entry points only raise errors there.
bool VertexArrayObjectsWork(const HostGL::Functions& gl, const HostGLES1::Functions& gl1)
{
    // Pending errors are drained first so that only errors raised by the probe count.
    while (gl.GetError() != HostGL::kNoError)
    {
    }
    Uint name = 0;
    gl1.GenVertexArrays(1, &name);
    // A zero name or any error means vertex array objects do not work.
    bool works = name != 0 && gl.GetError() == HostGL::kNoError;
    if (works)
    {
        gl1.BindVertexArray(name);
        gl1.BindVertexArray(0);
        gl1.DeleteVertexArrays(1, &name);
        works = gl.GetError() == HostGL::kNoError;
    }
    // Errors are drained again so the probe leaves none behind for later code.
    while (gl.GetError() != HostGL::kNoError)
    {
    }
    return works;
}

bool CompressedUploadWorks(const HostGL::Functions& gl, const HostGLES1::Functions& gl1, Enum internalFormat, Sizei bytes)
{
    while (gl.GetError() != HostGL::kNoError)
    {
    }
    // Uploads one zeroed 4x4 block of the format's byte size; a GL error means the format is
    // refused.
    const uint8_t block[16] = {};
    Uint texture = 0;
    gl1.GenTextures(1, &texture);
    gl1.BindTexture(kTexture2D, texture);
    gl1.CompressedTexImage2D(kTexture2D, 0, internalFormat, 4, 4, 0, bytes, block);
    const bool works = gl.GetError() == HostGL::kNoError;
    gl1.BindTexture(kTexture2D, 0);
    gl1.DeleteTextures(1, &texture);
    return works;
}

// Which 16-bit colour formats the driver can render into: each is attached to a small framebuffer
// with a depth buffer and counts when the framebuffer is complete.
void ProbeRenderTextureFormatsGLES11(const HostGL::Functions& gl, const HostGLES1::Functions& gl1)
{
    Int oldFramebuffer = 0, oldRenderbuffer = 0;
    // The current framebuffer and renderbuffer bindings are saved here and restored at the end.
    gl.GetIntegerv(HostGL::kFramebufferBinding, &oldFramebuffer);
    gl.GetIntegerv(kRenderbufferBinding, &oldRenderbuffer);
    Uint framebuffer = 0, depth = 0, texture = 0;
    gl1.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(HostGL::kFramebuffer, framebuffer);
    gl1.GenRenderbuffers(1, &depth);
    gl1.BindRenderbuffer(kRenderbuffer, depth);
    gl1.RenderbufferStorage(kRenderbuffer, HostGL::kDepthComponent16, 8, 8);
    gl1.GenTextures(1, &texture);
    struct Candidate
    {
        int format;
        Enum glFormat, type;
    };
    // Each candidate pairs an engine render texture format index with the GL format and type used
    // for an 8x8 texture.
    static const Candidate kCandidates[] = {{4, HostGL::kRGB, kUnsignedShort565},
                                            {5, HostGL::kRGBA, kUnsignedShort4444},
                                            {6, HostGL::kRGBA, kUnsignedShort5551}};
    for (const Candidate& c : kCandidates)
    {
        gl1.BindTexture(kTexture2D, texture);
        // Nearest filtering and edge clamping make the single-level texture complete without
        // mipmaps.
        gl1.TexParameteri(kTexture2D, kTextureMinFilter, kNearest);
        gl1.TexParameteri(kTexture2D, kTextureMagFilter, kNearest);
        gl1.TexParameteri(kTexture2D, kTextureWrapS, kClampToEdge);
        gl1.TexParameteri(kTexture2D, kTextureWrapT, kClampToEdge);
        gl1.TexImage2D(kTexture2D, 0, Int(c.glFormat), 8, 8, 0, c.glFormat, c.type, nullptr);
        gl1.FramebufferTexture2D(HostGL::kFramebuffer, HostGL::kColorAttachment0, kTexture2D, texture, 0);
        gl1.FramebufferRenderbuffer(HostGL::kFramebuffer, HostGL::kDepthAttachment, kRenderbuffer, depth);
        // A format is marked supported only when the framebuffer is complete.
        gGraphicsCaps.supportsRenderTextureFormat[c.format] = gl1.CheckFramebufferStatus(HostGL::kFramebuffer) == kFramebufferComplete;
        gl1.BindTexture(kTexture2D, 0);
    }
    // The attachments are removed before the objects are deleted.
    gl1.FramebufferTexture2D(HostGL::kFramebuffer, HostGL::kColorAttachment0, kTexture2D, 0, 0);
    gl1.FramebufferRenderbuffer(HostGL::kFramebuffer, HostGL::kDepthAttachment, kRenderbuffer, 0);
    gl.BindFramebuffer(HostGL::kFramebuffer, Uint(oldFramebuffer));
    gl1.DeleteFramebuffers(1, &framebuffer);
    gl1.BindRenderbuffer(kRenderbuffer, Uint(oldRenderbuffer));
    gl1.DeleteRenderbuffers(1, &depth);
    gl1.DeleteTextures(1, &texture);
}

void FillCapabilitiesGLES11(const HostGL::Functions& gl, const HostGLES1::Functions& gl1)
{
    FillCommonGLESCapabilities(gl, "OpenGLES", "MBXlite");
    GraphicsCapabilities& caps = gGraphicsCaps;
    caps.shaderLevel = 6;
    caps.floatLimit = 24;
    caps.maxLights = 8;
    caps.maxTextureImageUnits = 0;
    caps.maxTexCoords = 2;
    caps.maxTextureUnits = 2;
    // The queried count, clamped to 1..8, replaces the fixed 2 set on the line above.
    caps.maxTextureUnits = std::clamp(QueryGLInteger(gl, kMaxTextureUnits, 2), 1, 8);
    caps.maxCubeMapSize = 0;
    caps.hasCubeMaps = false;
    caps.has3DTextures = false;
    // Render textures on ES 1.1 need the OES framebuffer extension.
    caps.hasRenderToTexture = gl.BindFramebuffer != nullptr && gl1.HasFramebufferObjects();
    caps.maxRenderTextureSize = caps.hasRenderToTexture ? QueryGLInteger(gl, kMaxRenderbufferSize, 1024) : 0;
    caps.npotSupport = 0;
    if (IsGLExtensionSupported("GL_APPLE_texture_2D_limited_npot") || IsGLExtensionSupported("GL_IMG_texture_npot"))
        caps.npotSupport = 1;
    // The full NPOT extensions override the limited ones: 1 means limited support and 2 full
    // support.
    if (IsGLExtensionSupported("GL_OES_texture_npot") || IsGLExtensionSupported("GL_ARB_texture_non_power_of_two"))
        caps.npotSupport = 2;
    caps.supportsTextureFormat[5] = false;
    caps.useBGRAVertexColors = false;
    caps.supportsRenderTextureFormat[0] = true;
    // Render texture format 0 is always supported; formats 1..6 start unsupported, and the probe
    // below may set 4..6.
    for (int i = 1; i <= 6; ++i)
        caps.supportsRenderTextureFormat[i] = false;
    // The extension string, the loaded entry points and a working probe must all agree before
    // vertex array objects are used.
    caps.gles11HasVertexArrayObjects = IsGLExtensionSupported("GL_OES_vertex_array_object") && gl1.HasVertexArrayObjects() &&
                                       VertexArrayObjectsWork(gl, gl1);
    caps.gles11HasDepth24 = IsGLExtensionSupported("GL_OES_depth24");
    caps.gles11HasUintIndices = IsGLExtensionSupported("GL_OES_element_index_uint");
    caps.gles11IsPowerVR = caps.rendererString.find("PowerVR") != std::string::npos;
    caps.isPowerVR = caps.gles11IsPowerVR;
    if (caps.hasRenderToTexture)
        ProbeRenderTextureFormatsGLES11(gl, gl1);
    // Some drivers name a compressed format in their extensions yet refuse it on this API level
    // (Mesa's ES 1.1 and DXT1): only formats that really upload count as supported.
    struct CompressedProbe
    {
        int format;
        Enum internalFormat;
        Sizei bytes;
    };
    static const CompressedProbe kProbes[] = {{10, kCompressedRGBDXT1, 8}, {11, kCompressedRGBADXT3, 16},
                                              {12, kCompressedRGBADXT5, 16}, {34, kETC1RGB8, 8}};
    // Only formats already marked supported are probed, so a probe can clear support but never add
    // it.
    for (const CompressedProbe& probe : kProbes)
        if (caps.supportsTextureFormat[probe.format])
            caps.supportsTextureFormat[probe.format] = CompressedUploadWorks(gl, gl1, probe.internalFormat, probe.bytes);
}
}

// The loaded table lives as long as the process: the device keeps a reference to it.
static HostGLES1::Functions gFixedFunctionTable;

GfxDevice* CreateGfxDeviceGLES()
{
    // Requires the shared context at API level 1 and made current; otherwise it reports an error
    // and returns null.
    HostGLContext* context = HostGLContext::Shared();
    if (!context || context->GetAPILevel() != 1 || !context->MakeCurrent())
    {
        ErrorString("CreateGfxDeviceGLES: no current OpenGL ES 1.1 context");
        return nullptr;
    }
    const HostGL::Functions& gl = context->GL();
    // The entry points are loaded into the process-wide table that the device keeps a reference
    // to.
    if (!HostGLES1::LoadFunctions(gFixedFunctionTable, context->GetProcLoader(), context->GetExtensions()))
    {
        ErrorString("CreateGfxDeviceGLES: OpenGL ES 1.1 entry points missing");
        return nullptr;
    }
    // Capabilities are filled before the device is built, because its constructor's
    // InvalidateState uses UnitCount, which reads them.
    FillCapabilitiesGLES11(gl, gFixedFunctionTable);
    return new GfxDeviceGLES(gl, gFixedFunctionTable);
}
