/*
 * Keeps the compiled variants of one program slot with the keyword mask of each, and picks the
 * best fit for a keyword mask, caching that pick until the mask changes. The set is reference
 * counted from 1, and its last Release frees it along with one reference to every stored program.
 * Add drops programs the device cannot run. GetChannelBindings merges every variant's vertex
 * channel bindings and refreshes the shadow flag. BindTextureCoordinates binds coordinates for
 * each texture unit that each variant declares.
 */
#include "External/shivra/Library/ProgramVariantSet.h"

#include <bit>

#include "External/shivra/Library/VertexChannelBindings.h"
#include "External/shivra/Library/properties.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace Shivra
{
ProgramVariantSet::ProgramVariantSet(int capacity) : m_Capacity(capacity)
{
    if (capacity > 0)
    {
        m_Programs.reserve(capacity);
        m_KeywordMasks.reserve(capacity);
    }
}

ProgramVariantSet::~ProgramVariantSet()
{
    for (GpuProgram* program : m_Programs)
        ReleaseGpuProgram(program);
}

void ProgramVariantSet::Release()
{
    // The count starts at 1, so a Release with no earlier Retain frees the set; the destructor is
    // private, so this is the only way to delete it.
    if (--m_RefCount <= 0)
        delete this;
}

void ProgramVariantSet::Add(GpuProgram* program, uint32_t keywordMask)
{
    if (!program)
        return;
    // Set for any non-null program, supported or not, so a set that was only ever given null stays
    // unsupported.
    m_Offered = true;
    if (!program->IsSupported())
    {
        m_Unsupported = true;
        ReleaseGpuProgram(program);
        return;
    }
    m_Programs.push_back(program);
    m_KeywordMasks.push_back(keywordMask);
}

GpuProgram* ProgramVariantSet::SelectVariant()
{
    return SelectVariant(GetCurrentShaderKeywordMask());
}

GpuProgram* ProgramVariantSet::SelectVariant(uint32_t keywordMask)
{
    // An empty set caches index -1, so it never hits here and returns null on each call.
    if (m_CachedIndex >= 0 && m_CachedMask == keywordMask)
        return m_Programs[m_CachedIndex];
    int best = -1;
    int bestScore = 0;
    for (int i = 0; i < int(m_Programs.size()); ++i)
    {
        // Each wanted keyword that is on gains a point; each required keyword that is off costs 16.
        const uint32_t mask = m_KeywordMasks[i];
        // With keywords on 0b0110, mask 0b0010 scores 1 - 0 = 1, mask 0b1010 scores 1 - 16 = -15
        // and mask 0 scores 0, so the first of these is picked.
        const int score = std::popcount(keywordMask & mask) - 16 * std::popcount(mask & ~keywordMask);
        // The first variant is always taken, even with a negative score; later ones win only when
        // strictly higher, so ties keep the earlier variant.
        if (best == -1 || score > bestScore)
        {
            best = i;
            bestScore = score;
        }
    }
    m_CachedMask = keywordMask;
    m_CachedIndex = best;
    return best >= 0 ? m_Programs[best] : nullptr;
}

bool ProgramVariantSet::UsesShadowKeywords()
{
    // Computed once on the first call, so these keyword indices are fixed from then on.
    static const uint32_t kShadowMask = (1u << GetShaderKeywordIndex("SHADOWS_DEPTH")) |
                                        (1u << GetShaderKeywordIndex("SHADOWS_SCREEN")) |
                                        (1u << GetShaderKeywordIndex("SHADOWS_CUBE"));
    // Rebuilt from every stored mask on each call, and kept for GetUsesShadows.
    m_UsesShadows = false;
    for (uint32_t mask : m_KeywordMasks)
    {
        if (mask & kShadowMask)
            m_UsesShadows = true;
    }
    return m_UsesShadows;
}

void ProgramVariantSet::GetChannelBindings(VertexChannelBindings& output)
{
    // Called for its side effect: GetUsesShadows is current once bindings have been gathered.
    UsesShadowKeywords();
    for (GpuProgram* program : m_Programs)
    {
        if (const VertexChannelBindings* bindings = program->GetChannelBindings())
            output.Merge(*bindings);
    }
}

void ProgramVariantSet::BindTextureCoordinates(VertexChannelBindings& bindings, const PropertyStore* props) const
{
    for (GpuProgram* program : m_Programs)
    {
        // A program without texture parameter names is skipped; position i in the list is texture
        // unit i.
        const std::vector<int>* textures = program->GetTextureParameterNames();
        if (!textures)
            continue;
        for (int i = 0; i < int(textures->size()); ++i)
            BindTextureCoordinatesForUnit(bindings, i, (*textures)[i], props);
    }
}

void BindTextureCoordinatesForUnit(VertexChannelBindings& bindings, int unit, int textureName,
                                   const PropertyStore* props)
{
    int dimension = -1, texGen = -1;
    GetTexDimAndTexGen(props, textureName, dimension, texGen);
    switch (texGen)
    {
    case kTexGenObject:
        break;
    case kTexGenSphereMap:
    case kTexGenCubeReflect:
    case kTexGenCubeNormal:
        bindings.Bind(kSourceChannelNormal, kShaderInputNormal);
        break;
    default:
        // Every unit reads the first UV channel, into slot 5 + unit; unit 2 goes to slot 7.
        bindings.Bind(kSourceChannelTexCoord0, kShaderInputTexCoord0 + unit);
        break;
    }
}
}
