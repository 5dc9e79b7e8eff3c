#pragma once
// Which mesh vertex channel feeds each of a pass's 29 shader input slots, with a mask of the
// bound slots, a mask of the channels used, and whether every binding is the natural pairing
// (so vertex buffers can use their plain layout).
#include <cstdint>

// Input slots: 1 position, 2 colour, 3 normal, 4 every texture unit, 5 + i texture unit i (to 12),
// 13-28 generic attributes.
enum ShaderInputSlot
{
    kShaderInputVertex = 1,
    kShaderInputColor = 2,
    kShaderInputNormal = 3,
    kShaderInputTexCoordAll = 4,
    kShaderInputTexCoord0 = 5,
    kShaderInputCount = 29,
};

// Source vertex channels: 0 position, 1 normal, 2 colour, 3 first UV, 4 second UV, 5 tangent.
enum ShaderSourceChannel
{
    kSourceChannelVertex = 0,
    kSourceChannelNormal = 1,
    kSourceChannelColor = 2,
    kSourceChannelTexCoord0 = 3,
    kSourceChannelTexCoord1 = 4,
    kSourceChannelTangent = 5,
};

class VertexChannelBindings
{
public:
    VertexChannelBindings() { Clear(); }

    void Clear();
    void Bind(int source, int slot);
    void Unbind(int slot);
    void Merge(const VertexChannelBindings& other);

    int GetSource(int slot) const { return m_Slots[slot]; }
    uint32_t GetTargetMask() const { return m_TargetMask; }
    uint32_t GetSourceMask() const { return m_SourceMask; }
    bool IsDefaultLayout() const { return m_DefaultLayout; }

private:
    int32_t m_Slots[kShaderInputCount];
    uint32_t m_TargetMask;
    uint32_t m_SourceMask;
    bool m_DefaultLayout;
};

// The natural slot of each source channel.
bool IsDefaultChannelPairing(int source, int slot);

namespace Shivra
{
// "VERTEX", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1", "TANGENT" (any letter case) give 0-5;
// any other name -1.
int GetShaderChannelFromName(const char* name);
}
