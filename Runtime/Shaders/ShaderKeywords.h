#pragma once
// Names that select GPU program variants. Each registered keyword owns one bit of a 32-bit
// keyword mask; the sixteen built-in lighting, shadow, lightmap and soft-particle keywords take
// bits 0-15. At most 31 keywords exist; every further new name answers 31 unregistered.
#include <cstdint>

enum
{
    kMaxShaderKeywords = 31,
};

int GetShaderKeywordIndex(const char* keyword);
// Frees the table at shutdown of the shader runtime.
void ClearShaderKeywords();

// The keywords the render loops have switched on for what is drawn next.
uint32_t GetCurrentShaderKeywordMask();
void SetCurrentShaderKeywordMask(uint32_t mask);
