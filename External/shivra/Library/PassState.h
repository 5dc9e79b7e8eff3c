#pragma once
// The render state a runtime pass applies before drawing: the device's cached blend, depth and
// raster state objects, fixed-function values that may name shader properties, and the pass's
// program variant sets. Filling it from parsed text belongs to the shader builder.
#include "External/shivra/Library/ValueOrProperty.h"

struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;
class VertexChannelBindings;

namespace Shivra
{
class PropertyStore;
class ProgramVariantSet;

enum ProgramSlot
{
    kProgramSlotVertex = 1,
    kProgramSlotFragment = 2,
    kProgramSlotCount = 3,
};

struct PassState
{
    PassState();
    ~PassState();
    PassState(const PassState&) = delete;
    PassState& operator=(const PassState&) = delete;

    // Takes a counted reference when the set holds a usable program, adding its channel bindings
    // to the pass's; a set with nothing usable marks the state failed.
    void SetProgramVariants(int slot, ProgramVariantSet* set, VertexChannelBindings& passBindings);
    void Apply(const PropertyStore* props) const;
    bool IsSupported() const;
    bool UsesShadowKeywords() const;
    void Release();

    const DeviceBlendState* blendState = nullptr;
    const DeviceDepthState* depthState = nullptr;
    const DeviceRasterState* rasterState = nullptr;
    ValueOrProperty alphaRef;
    ValueOrProperty shininess;
    bool lighting = false;
    bool alphaToMask = false;
    TexEnvColor color = TexEnvColor(0, 0, 0, 1);
    TexEnvColor diffuse = TexEnvColor(0, 0, 0, 1);
    TexEnvColor ambient = TexEnvColor(0, 0, 0, 1);
    TexEnvColor specular = TexEnvColor(0, 0, 0, 1);
    TexEnvColor emission = TexEnvColor(0, 0, 0, 1);
    bool separateSpecular = false;
    ValueOrProperty fogStart = ValueOrProperty(0);
    ValueOrProperty fogEnd = ValueOrProperty(1);
    ValueOrProperty fogDensity = ValueOrProperty(1);
    TexEnvColor fogColor = TexEnvColor(0, 0, 0, 0);
    int fogMode = 0;  // -1: follow the render settings
    int colorMaterial = 0;
    ProgramVariantSet* programs[kProgramSlotCount] = {};
    bool failed = false;
};

struct ParserShaderState;
// Fills a state from the parsed render state: values and colours normalised, device state
// objects taken from the device's caches (none without a device).
void BuildPassState(PassState& state, const ParserShaderState& parsed);
// A value naming a property reads only the property; a literal names none.
ValueOrProperty NormalizeValue(const ValueOrProperty& value);
TexEnvColor NormalizeColor(const TexEnvColor& color);
}
