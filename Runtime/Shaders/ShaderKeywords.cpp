/*
 * Maps keyword names to bit indices in a table built on the first lookup, and keeps the current
 * keyword mask as a plain global with no locking.
 */
#include "Runtime/Shaders/ShaderKeywords.h"

#include <map>
#include <string>

namespace
{
std::map<std::string, int>* gKeywords = nullptr;
uint32_t gCurrentKeywordMask = 0;

const char* const kBuiltinKeywords[16] = {
    "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE", "SHADOWS_OFF",
    "SHADOWS_DEPTH", "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES",
    "SHADOWS_NATIVE", "LIGHTMAP_OFF", "LIGHTMAP_ON", "VERTEXLIGHT_ON", "SOFTPARTICLES_ON",
};
}

int GetShaderKeywordIndex(const char* keyword)
{
    if (!gKeywords)
    {
        gKeywords = new std::map<std::string, int>();
        for (int i = 0; i < 16; ++i)
            gKeywords->emplace(kBuiltinKeywords[i], i);
    }
    const std::string text(keyword ? keyword : "");
    auto found = gKeywords->find(text);
    if (found != gKeywords->end())
        return found->second;
    // Indices follow insertion order. With the 16 built-ins in place, the first new name gets 16.
    // Once 31 names exist, every new name gets 31 and is not stored.
    const int count = int(gKeywords->size());
    if (count >= kMaxShaderKeywords)
        return kMaxShaderKeywords;
    gKeywords->emplace(text, count);
    return count;
}

void ClearShaderKeywords()
{
    // The next lookup rebuilds the table with the built-ins only.
    delete gKeywords;
    gKeywords = nullptr;
}

uint32_t GetCurrentShaderKeywordMask()
{
    return gCurrentKeywordMask;
}

void SetCurrentShaderKeywordMask(uint32_t mask)
{
    gCurrentKeywordMask = mask;
}
