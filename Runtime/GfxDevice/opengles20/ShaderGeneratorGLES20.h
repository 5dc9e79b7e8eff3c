#pragma once
// GLSL ES text for fixed-function state. The ES 2.0 device condenses its fixed-function state
// into a key before each draw that has no program of its own; one vertex and one fragment shader
// are generated per distinct key and cached by the device. The names written here (uniforms,
// attributes, varyings, samplers) are the ones the program linker and the device bind.
#include <cstdint>
#include <iosfwd>
#include <string>

struct FixedFunctionStateGLES20
{
    FixedFunctionStateGLES20();

    uint32_t colorCombiner[8];
    uint32_t alphaCombiner[8];
    uint8_t cubeMap[8];
    int32_t texGen[8];
    int32_t unitCount;
    uint8_t lightingEnabled;
    uint8_t specularEnabled;
    uint8_t onlyDirectionalLights;
    int8_t lightCount;
    int8_t fogMode;
    int8_t alphaTest;
    uint8_t useConstantColor;
    uint8_t colorMaterialAmbientDiffuse;
    uint8_t colorMaterialEmission;
    // Bit per unit: its texture samples as constant white, so the stage fetches nothing.
    uint8_t whiteUnits;
};

// Strict weak orders of the three caches: a vertex shader is shared by keys that differ only in
// fragment fields, a fragment shader by keys that differ only in vertex fields.
struct FullStateCompareGLES20
{
    bool operator()(const FixedFunctionStateGLES20& a, const FixedFunctionStateGLES20& b) const;
};
struct VertexStateCompareGLES20
{
    bool operator()(const FixedFunctionStateGLES20& a, const FixedFunctionStateGLES20& b) const;
};
struct FragmentStateCompareGLES20
{
    bool operator()(const FixedFunctionStateGLES20& a, const FixedFunctionStateGLES20& b) const;
};

std::string GenerateVertexShader(const FixedFunctionStateGLES20& state);
std::string GenerateFragmentShader(const FixedFunctionStateGLES20& state);

// kind: 0 all four channels, 1 colour channels, 2 alpha.
void WriteCombinerStatement(std::ostream& out, int unit, uint32_t word, int kind);
void WriteCombinerArgument(std::ostream& out, int unit, int kind, int operand, int source);
