#pragma once
// The parse tree of a shader text: properties, subshaders with their passes (normal, UsePass,
// GrabPass), the render state each normal pass took when its block ended, texture stages and
// GPU program variants. The builder turns it into the runtime shader and then drops it.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "External/shivra/Library/ShaderTags.h"
#include "External/shivra/Library/ValueOrProperty.h"
#include "External/shivra/Library/VertexChannelBindings.h"

namespace Shivra
{
class ShaderErrors;

struct ParserTexture
{
    std::string matrixName;
    std::string defaultName;
    int dimension = 5;  // any
    int texGen = 0;
};

struct ParserProperty
{
    enum Kind
    {
        kColor = 0,
        kVector = 1,
        kFloat = 2,
        kRange = 3,
        kTexture = 4,
    };
    std::string name;
    std::string description;
    int kind = kFloat;
    float values[4] = {0, 0, 0, 0};  // Range: default, minimum, maximum
    ParserTexture texture;
};

struct ParserColor
{
    TexEnvColor color;
    std::string name;
};

struct ParserShaderState
{
    std::string name;
    int depthFunc;
    int alphaFunc;
    ValueOrProperty alphaRef;
    ValueOrProperty shininess;
    int cullMode;
    bool depthWrite;
    bool lighting;
    bool alphaToMask;
    int srcBlend, dstBlend, srcBlendAlpha, dstBlendAlpha;
    int colorMask;
    TexEnvColor color, diffuse, ambient, specular, emission;
    bool separateSpecular;
    ValueOrProperty fogStart, fogEnd, fogDensity;
    TexEnvColor fogColor;
    int fogMode;
    float offsetFactor, offsetUnits;
    int colorMaterial;
    VertexChannelBindings bindings;
    TagMap tags;
    int lod;
};

void InitPassStateDefaults(ParserShaderState& state);

// Combiner operations beyond the plain ones are a base plus the source they use.
enum CombinerOperation
{
    kCombineReplace = 0,
    kCombineModulate = 1,
    kCombineAdd = 2,
    kCombineAddSigned = 3,
    kCombineSubtract = 4,
    kCombineDot3 = 6,
    kCombineDot3RGBA = 7,
    kCombineLerp = 0x80,
    kCombineMultiplyAdd = 0xA0,
    kCombineMultiplyAddSigned = 0xC0,
    kCombineMultiplySubtract = 0xE0,
};
// The alpha combiner of "Combine colour, alpha": its two outer sources read alpha.
uint32_t ForceAlphaSources(uint32_t code);

struct ParserTextureStage
{
    int textureName = -1;
    int matrixName = -1;
    uint32_t colorCombiner;
    uint32_t alphaCombiner;
    TexEnvColor constantColor = TexEnvColor(0, 0, 0, 0);
    bool hasConstantColor = false;

    ParserTextureStage();
};

struct ParserParameter
{
    std::string name;
    int index = 0;
    int count = 0;  // components of a vector, rows of a matrix, dimension of a texture
};

struct ParserConstantBuffer
{
    std::string name;
    std::vector<ParserParameter> matrices;
    std::vector<ParserParameter> vectors;
    int size = 0;
};

struct ParserProgram
{
    std::string text;
    VertexChannelBindings bindings;
    uint32_t keywordMask = 0;
    std::vector<ParserParameter> vectors;
    std::vector<ParserParameter> matrices;
    std::vector<ParserParameter> textures;
    std::vector<ParserConstantBuffer> constantBuffers;
    std::vector<std::pair<std::string, int>> bufferBindings;

    // After a ConstBuffer item, vector and matrix parameters go into the last buffer.
    void AddVectorParam(const std::string& name, int index, int components);
    void AddMatrixParam(const std::string& name, int index, int rows);
    void AddTexture(const std::string& name, int index, int dimension);
    void AddTexture(const std::string& name, int dimension) { AddTexture(name, int(textures.size()), dimension); }
    void AddConstantBuffer(const std::string& name, int size);
    void AddBufferBinding(const std::string& name, int index);
    void SetKeywords(const std::vector<std::string>& names);
};

struct ParserProgramList
{
    std::vector<std::unique_ptr<ParserProgram>> programs;
};

struct ParserBasePass
{
    enum Kind
    {
        kNormal = 0,
        kUse = 1,
        kGrab = 2,
    };
    explicit ParserBasePass(int kind) : kind(kind) {}
    virtual ~ParserBasePass() = default;
    int kind;
};

struct ParserPass : ParserBasePass
{
    ParserPass() : ParserBasePass(kNormal) {}
    ParserShaderState state;
    std::vector<ParserTextureStage> stages;
    std::unique_ptr<ParserProgramList> programs[3];
};

struct ParserUsePass : ParserBasePass
{
    explicit ParserUsePass(std::string reference) : ParserBasePass(kUse), reference(std::move(reference)) {}
    std::string reference;
};

struct ParserGrabPass : ParserBasePass
{
    ParserGrabPass() : ParserBasePass(kGrab) {}
    std::string name;
    std::string textureName;
    TagMap tags;
};

struct ParserSubShader
{
    std::vector<std::unique_ptr<ParserBasePass>> passes;
    TagMap tags;
    int lod = 0;
};

struct ParserShader
{
    std::vector<ParserProperty> properties;
    std::vector<std::unique_ptr<ParserSubShader>> subShaders;
    std::string name;
    std::string fallback;
    std::vector<std::pair<std::string, std::string>> dependencies;
    bool fallbackOff = false;
};

// A pair is valid for an attribute target, or a source paired with its natural target; an invalid
// pair (including an unknown source name, -1) records "Invalid channel binding (%d to %d)".
bool IsValidChannelBinding(int source, int target, ShaderErrors* errors);
// Binds after validation when asked; a source that names nothing is never bound.
void BindChannelChecked(VertexChannelBindings& bindings, int source, int target, bool validate, ShaderErrors* errors);

std::string ToUpperASCII(const std::string& text);
// Float-to-int conversion for counts, LODs and register numbers: values beyond int range saturate.
int SaturateToInt(float value);
}
