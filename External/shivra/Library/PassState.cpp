#include "External/shivra/Library/PassState.h"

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
    if (!set || slot < 0 || slot >= kProgramSlotCount)
        return;
    if (!set->IsEmpty() && set->IsSupported())
    {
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

    GpuProgram* vertex = programs[kProgramSlotVertex] ? programs[kProgramSlotVertex]->SelectVariant() : nullptr;
    GpuProgram* fragment = programs[kProgramSlotFragment] ? programs[kProgramSlotFragment]->SelectVariant() : nullptr;
    device.SetShaders(vertex, fragment, props);
    device.SetLighting(lighting, separateSpecular, ColorMaterialMode(colorMaterial));
    if (lighting || vertex)
    {
        const Vector4f a = ambient.Resolve(props), d = diffuse.Resolve(props), s = specular.Resolve(props),
                       e = emission.Resolve(props);
        device.SetMaterial(a.GetPtr(), d.GetPtr(), s.GetPtr(), e.GetPtr(), shininess.Resolve(props));
    }
    const Vector4f c = color.Resolve(props);
    device.SetColor(c.GetPtr());
    device.ApplyBlendState(blendState, alphaRef.Resolve(props));
    device.ApplyDepthState(depthState);
    device.ApplyRasterState(rasterState);
}

bool PassState::IsSupported() const
{
    if (failed)
        return false;
    if (!blendState)
        return true;
    const BlendStateDesc& blend = blendState->sourceState;
    const bool colorFactors = blend.srcBlend == kBlendSrcColor || blend.srcBlend == kBlendOneMinusSrcColor ||
                              blend.dstBlend == kBlendDstColor || blend.dstBlend == kBlendOneMinusDstColor;
    if (colorFactors && !gGraphicsCaps.hasBlendColorFactors)
        return false;
    if (gGraphicsCaps.hasSeparateAlphaBlend)
        return true;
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

void PassState::Release()
{
    for (ProgramVariantSet*& set : programs)
    {
        if (set)
            set->Release();
        set = nullptr;
    }
}
}
