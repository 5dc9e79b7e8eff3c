/*
 * Fills and checks parse-tree nodes while a shader text is read: the default pass state,
 * texture-stage combiner defaults, program parameter lists, keyword masks and vertex channel
 * bindings. Program parameters are routed by call order: once a constant buffer is declared,
 * vector and matrix parameters go into the last buffer. Small helpers upper-case ASCII text and
 * turn floats into ints without overflow.
 */
#include "External/shivra/Library/ParserTree.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "External/shivra/Library/FastPropertyName.h"
#include "External/shivra/Library/ShaderErrors.h"
#include "External/shivra/Library/TextureStage.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace Shivra
{
// Resets every field, including name, tags and bindings, so a state reused here starts clean;
// RunParser puts one such state at the bottom of its stack.
void InitPassStateDefaults(ParserShaderState& state)
{
    state.name.clear();
    state.depthFunc = 4;
    state.alphaFunc = 0;
    state.alphaRef = ValueOrProperty();
    state.shininess = ValueOrProperty();
    state.cullMode = 2;
    state.depthWrite = true;
    state.lighting = false;
    state.alphaToMask = false;
    state.srcBlend = 1;
    state.dstBlend = 0;
    state.srcBlendAlpha = 1;
    state.dstBlendAlpha = 0;
    state.colorMask = 15;
    state.color = state.diffuse = state.ambient = state.specular = state.emission = TexEnvColor(0, 0, 0, 1);
    state.separateSpecular = false;
    // Unless a Fog block gives literals, fog follows the global values of these names.
    state.fogStart = ValueOrProperty();
    state.fogStart.propertyID = InternShaderPropertyName("quarn_FogStart");
    state.fogEnd = ValueOrProperty();
    state.fogEnd.propertyID = InternShaderPropertyName("quarn_FogEnd");
    state.fogDensity = ValueOrProperty();
    state.fogDensity.propertyID = InternShaderPropertyName("quarn_FogDensity");
    state.fogColor = TexEnvColor(0, 0, 0, 0);
    state.fogColor.colorPropertyID = InternShaderPropertyName("quarn_FogColor");
    state.fogMode = -1;
    state.offsetFactor = 0;
    state.offsetUnits = 0;
    state.colorMaterial = 0;
    state.bindings.Clear();
    state.tags.clear();
    state.lod = 0;
}

// ORs the value 4 into the field at bit 16 and into the field at bit 0, leaving all other bits as
// they were. Example: code 0 becomes 0x00040004. An OR cannot clear bits already set in those
// fields.
uint32_t ForceAlphaSources(uint32_t code)
{
    return code | (4u << 16) | 4u;
}

// Both combiners start from fixed codes, so a stage whose text gives no Combine clause still
// carries these codes.
ParserTextureStage::ParserTextureStage()
    : colorCombiner(MakeCombinerCode(1, 1, 0, 0)), alphaCombiner(MakeCombinerCode(1, 5, 0, 4))
{
}

void ParserProgram::AddVectorParam(const std::string& name, int index, int components)
{
    // After the first constant buffer there is no way back to the program-level lists. Textures
    // never go into a buffer.
    auto& list = constantBuffers.empty() ? vectors : constantBuffers.back().vectors;
    list.push_back({name, index, components});
}

void ParserProgram::AddMatrixParam(const std::string& name, int index, int rows)
{
    auto& list = constantBuffers.empty() ? matrices : constantBuffers.back().matrices;
    list.push_back({name, index, rows});
}

void ParserProgram::AddTexture(const std::string& name, int index, int dimension)
{
    textures.push_back({name, index, dimension});
}

void ParserProgram::AddConstantBuffer(const std::string& name, int size)
{
    ParserConstantBuffer buffer;
    buffer.name = name;
    buffer.size = size;
    constantBuffers.push_back(std::move(buffer));
}

void ParserProgram::AddBufferBinding(const std::string& name, int index)
{
    bufferBindings.emplace_back(name, index);
}

// The mask is rebuilt from scratch on each call. Negative indices, and indices of 32 or more, are
// dropped without an error. Example: keywords at indices 0 and 5 give 0x21.
void ParserProgram::SetKeywords(const std::vector<std::string>& names)
{
    keywordMask = 0;
    for (const std::string& name : names)
    {
        const int index = GetShaderKeywordIndex(name.c_str());
        if (index >= 0 && index < 32)
            keywordMask |= 1u << index;
    }
}

// Targets 13 to 28 accept any non-negative source. Other targets must match the source's own
// input. The exception is texcoord and tangent sources, which may use any target from
// kShaderInputTexCoordAll to 12. A negative source is always invalid.
bool IsValidChannelBinding(int source, int target, ShaderErrors* errors)
{
    bool valid = false;
    if (source >= 0)
    {
        if (target >= 13 && target <= 28)
            valid = true;
        else if (source == kSourceChannelVertex)
            valid = target == kShaderInputVertex;
        else if (source == kSourceChannelNormal)
            valid = target == kShaderInputNormal;
        else if (source == kSourceChannelColor)
            valid = target == kShaderInputColor;
        else if (source == kSourceChannelTexCoord0 || source == kSourceChannelTexCoord1 ||
                 source == kSourceChannelTangent)
            valid = target >= kShaderInputTexCoordAll && target <= 12;
    }
    if (!valid && errors)
    {
        char message[64];
        // The 64-byte buffer holds the message even with two full-width ints; snprintf would
        // truncate anything longer.
        std::snprintf(message, sizeof message, "Invalid channel binding (%d to %d)", source, target);
        errors->Add(message, 0, false);
    }
    return valid;
}

void BindChannelChecked(VertexChannelBindings& bindings, int source, int target, bool validate, ShaderErrors* errors)
{
    // With validate false an invalid pair is bound anyway. Negative sources are the exception:
    // they are skipped either way.
    if (validate && !IsValidChannelBinding(source, target, errors))
        return;
    if (source < 0)
        return;
    bindings.Bind(source, target);
}

std::string ToUpperASCII(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return result;
}

// NaN becomes 0, and values at or beyond the int limits clamp. In between, the cast truncates
// toward zero, so -2.7 gives -2.
int SaturateToInt(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    return int(value);
}
}
