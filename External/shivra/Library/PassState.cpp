/*
 * Holds a runtime pass's render state and applies it to the graphics device at draw time.
 * BuildPassState copies the parsed values, normalized so each one is either a literal or a
 * property reference, and asks the device for depth, raster and blend state objects.
 * SetProgramVariants attaches reference-counted program sets per slot. Apply resolves
 * property-driven values against a property store, and IsSupported checks the blend factors
 * against the device caps. Release, also run by the destructor, drops the program sets.
 */
#include "External/shivra/Library/PassState.h"

#include "External/shivra/Library/ParserTree.h"
#include "External/shivra/Library/PassContext.h"
#include "External/shivra/Library/ProgramVariantSet.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace Shivra
{
PassState::PassState() = default;

PassState::~PassState()
{
    Release();
}

void PassState::SetProgramVariants(int slot, ProgramVariantSet* set, VertexChannelBindings& passBindings)
{
    // A null set or an out-of-range slot is ignored without marking the pass failed.
    if (!set || slot < 0 || slot >= kProgramSlotCount)
        return;
    if (!set->IsEmpty() && set->IsSupported())
    {
        // The new reference is taken before the old one is dropped, so passing the set already in
        // the slot keeps it alive.
        set->Retain();
        if (programs[slot])
            programs[slot]->Release();
        programs[slot] = set;
        set->GetChannelBindings(passBindings);
    }
    else
        failed = true;
}

void PassState::Apply(const PropertyStore* props) const
{
    GfxDevice& device = GetGfxDevice();
    // A fogMode of -1, the parser's default, defers to the render settings through the pass
    // context. Any other value overrides them, and 0 turns fog off.
    const int mode = fogMode == -1 ? GetPassContext().GetFogMode() : fogMode;
    if (mode != 0)
    {
        FogParams fog;
        fog.mode = mode;
        const Vector4f c = fogColor.Resolve(props);
        for (int i = 0; i < 4; ++i)
            fog.color[i] = c[i];
        fog.start = fogStart.Resolve(props);
        fog.end = fogEnd.Resolve(props);
        fog.density = fogDensity.Resolve(props);
        device.EnableFog(fog);
    }
    else
        device.DisableFog();

    // A slot without a set yields a null program, which is handed to the device as such.
    GpuProgram* vertex = programs[kProgramSlotVertex] ? programs[kProgramSlotVertex]->SelectVariant() : nullptr;
    GpuProgram* fragment = programs[kProgramSlotFragment] ? programs[kProgramSlotFragment]->SelectVariant() : nullptr;
    device.SetShaders(vertex, fragment, props);
    device.SetLighting(lighting, separateSpecular, ColorMaterialMode(colorMaterial));
    // Material colours and shininess are resolved and sent only when lighting is on or a vertex
    // program is bound.
    if (lighting || vertex)
    {
        const Vector4f a = ambient.Resolve(props), d = diffuse.Resolve(props), s = specular.Resolve(props),
                       e = emission.Resolve(props);
        device.SetMaterial(a.GetPtr(), d.GetPtr(), s.GetPtr(), e.GetPtr(), shininess.Resolve(props));
    }
    const Vector4f c = color.Resolve(props);
    device.SetColor(c.GetPtr());
    // alphaRef is resolved on each draw, so a property can drive the alpha-test reference.
    device.ApplyBlendState(blendState, alphaRef.Resolve(props));
    device.ApplyDepthState(depthState);
    device.ApplyRasterState(rasterState);
}

bool PassState::IsSupported() const
{
    if (failed)
        return false;
    // With no blend state object, as after a build without a device, the blend checks are skipped.
    if (!blendState)
        return true;
    const BlendStateDesc& blend = blendState->sourceState;
    const bool colorFactors = blend.srcBlend == kBlendSrcColor || blend.srcBlend == kBlendOneMinusSrcColor ||
                              blend.dstBlend == kBlendDstColor || blend.dstBlend == kBlendOneMinusDstColor;
    if (colorFactors && !gGraphicsCaps.hasBlendColorFactors)
        return false;
    if (gGraphicsCaps.hasSeparateAlphaBlend)
        return true;
    // Without separate alpha blending, the alpha factors must equal the colour factors. Example:
    // src One/dst Zero for both passes, while alpha One/One against colour One/Zero fails.
    return blend.srcBlendAlpha == blend.srcBlend && blend.dstBlendAlpha == blend.dstBlend;
}

bool PassState::UsesShadowKeywords() const
{
    for (ProgramVariantSet* set : programs)
    {
        if (set && set->UsesShadowKeywords())
            return true;
    }
    return false;
}

// Each slot is nulled after its release, so a later call, such as the destructor's, releases
// nothing twice.
void PassState::Release()
{
    for (ProgramVariantSet*& set : programs)
    {
        if (set)
            set->Release();
        set = nullptr;
    }
}

// Keeps exactly one of the two: a property reference drops the literal, and a literal leaves
// propertyID as a fresh ValueOrProperty has it.
ValueOrProperty NormalizeValue(const ValueOrProperty& value)
{
    ValueOrProperty result;
    if (value.propertyID != -1)
        result.propertyID = value.propertyID;
    else
        result.value = value.value;
    return result;
}

// A colour bound to a property keeps only that ID, with zero components. Otherwise each component
// is normalized on its own, so one colour can mix literals and per-component properties.
TexEnvColor NormalizeColor(const TexEnvColor& color)
{
    TexEnvColor result(0, 0, 0, 0);
    if (color.colorPropertyID != -1)
    {
        result.colorPropertyID = color.colorPropertyID;
        return result;
    }
    for (int i = 0; i < 4; ++i)
        result.components[i] = NormalizeValue(color.components[i]);
    return result;
}

void BuildPassState(PassState& state, const ParserShaderState& parsed)
{
    state.shininess = NormalizeValue(parsed.shininess);
    state.alphaRef = NormalizeValue(parsed.alphaRef);
    state.lighting = parsed.lighting;
    state.alphaToMask = parsed.alphaToMask;
    state.color = NormalizeColor(parsed.color);
    state.diffuse = NormalizeColor(parsed.diffuse);
    state.ambient = NormalizeColor(parsed.ambient);
    state.specular = NormalizeColor(parsed.specular);
    state.emission = NormalizeColor(parsed.emission);
    state.fogColor = NormalizeColor(parsed.fogColor);
    state.separateSpecular = parsed.separateSpecular;
    state.fogStart = NormalizeValue(parsed.fogStart);
    state.fogEnd = NormalizeValue(parsed.fogEnd);
    state.fogDensity = NormalizeValue(parsed.fogDensity);
    state.fogMode = parsed.fogMode;
    state.colorMaterial = parsed.colorMaterial;
    // Without a device only the value fields are filled. The depth, raster and blend state objects
    // stay as constructed, and IsSupported then skips its blend checks.
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();

    DepthStateDesc depth;
    depth.depthWrite = parsed.depthWrite;
    depth.depthFunc = parsed.depthFunc;
    state.depthState = device.MakeDepthState(depth);

    RasterStateDesc raster;
    raster.cullMode = parsed.cullMode;
    // Offset units become an integer depth bias through SaturateToInt, so 1.9 gives 1 and huge
    // values clamp; the slope factor stays a float.
    raster.depthBias = SaturateToInt(parsed.offsetUnits);
    raster.slopeScaledDepthBias = parsed.offsetFactor;
    state.rasterState = device.MakeRasterState(raster);

    BlendStateDesc blend;
    blend.srcBlend = parsed.srcBlend;
    blend.dstBlend = parsed.dstBlend;
    blend.srcBlendAlpha = parsed.srcBlendAlpha;
    blend.dstBlendAlpha = parsed.dstBlendAlpha;
    // colorMask goes straight into the write mask.
    blend.renderTargetWriteMask = uint32_t(parsed.colorMask);
    blend.alphaTest = parsed.alphaFunc;
    state.blendState = device.MakeBlendState(blend);
}
}
