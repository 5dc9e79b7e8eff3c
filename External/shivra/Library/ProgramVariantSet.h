#pragma once
// The compiled variants of one program slot of a pass, each with the keyword mask it was built
// for. Drawing picks the variant that best fits the keywords currently on; the pick is cached
// for repeated draws with the same keywords.
#include <cstdint>
#include <vector>

class GpuProgram;
class VertexChannelBindings;

namespace Shivra
{
class PropertyStore;

class ProgramVariantSet
{
public:
    explicit ProgramVariantSet(int capacity);
    ProgramVariantSet(const ProgramVariantSet&) = delete;
    ProgramVariantSet& operator=(const ProgramVariantSet&) = delete;

    void Retain() { ++m_RefCount; }
    // The last release frees every variant's program reference and the set.
    void Release();
    int GetRefCount() const { return m_RefCount; }

    // Takes over one reference to the program. A program the device cannot run is released and
    // marks the set unsupported; null is ignored.
    void Add(GpuProgram* program, uint32_t keywordMask);
    bool IsSupported() const { return m_Offered && !m_Unsupported; }
    bool IsEmpty() const { return m_Programs.empty(); }
    int GetVariantCount() const { return int(m_Programs.size()); }

    // The best variant for the current keyword mask, or null for an empty set.
    GpuProgram* SelectVariant();
    GpuProgram* SelectVariant(uint32_t keywordMask);
    bool UsesShadowKeywords();
    bool GetUsesShadows() const { return m_UsesShadows; }
    void GetChannelBindings(VertexChannelBindings& output);
    void BindTextureCoordinates(VertexChannelBindings& bindings, const PropertyStore* props) const;

private:
    ~ProgramVariantSet();

    int m_RefCount = 1;
    int m_Capacity;
    std::vector<GpuProgram*> m_Programs;
    std::vector<uint32_t> m_KeywordMasks;
    uint32_t m_CachedMask = 0;
    int m_CachedIndex = -1;
    bool m_Offered = false;
    bool m_Unsupported = false;
    bool m_UsesShadows = false;
};

// Binds the coordinates of texture unit `unit` (slot 5 + unit) by the generation mode of its
// texture property: object-linear binds nothing, sphere and cube modes need normals, others UVs.
void BindTextureCoordinatesForUnit(VertexChannelBindings& bindings, int unit, int textureName,
                                   const PropertyStore* props);
}
