#pragma once
// One SetTexture stage of a fixed-function pass: the texture property it samples, an optional
// matrix property for its coordinates, its colour and alpha combiner codes and constant colour.
#include <cstdint>

#include "External/shivra/Library/ValueOrProperty.h"

namespace Shivra
{
// Combiner code bytes from the highest: scale (1, 2, 4), first source, operation, second source.
inline uint32_t MakeCombinerCode(int scale, int firstSource, int operation, int secondSource)
{
    return (uint32_t(scale & 0xFF) << 24) | (uint32_t(firstSource & 0xFF) << 16) | (uint32_t(operation & 0xFF) << 8) |
           uint32_t(secondSource & 0xFF);
}

struct TextureStage
{
    int textureName = -1;
    int matrixName = -1;
    uint32_t colorCombiner = MakeCombinerCode(1, 1, 0, 0);  // the texture's colour
    uint32_t alphaCombiner = MakeCombinerCode(1, 5, 0, 4);  // the texture's alpha
    TexEnvColor constantColor = TexEnvColor(0, 0, 0, 0);
    bool hasConstantColor = false;
};
}
