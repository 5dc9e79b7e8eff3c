/*
 * Records which source channel feeds each input slot, and updates the slot mask, source mask and
 * default-layout flag on every Bind and Unbind.
 */
#include "External/shivra/Library/VertexChannelBindings.h"

#include <strings.h>

namespace
{
// Indexed by source channel, each entry giving its natural slot; the tangent's entry 7 equals
// kShaderInputTexCoord0 + 2.
const int kDefaultSlotOfSource[6] = {kShaderInputVertex, kShaderInputNormal, kShaderInputColor,
                                     kShaderInputTexCoord0, kShaderInputTexCoord0 + 1, 7};
}

bool IsDefaultChannelPairing(int source, int slot)
{
    // Channels outside 0-5 are never a default pairing.
    return source >= 0 && source < 6 && kDefaultSlotOfSource[source] == slot;
}

void VertexChannelBindings::Clear()
{
    for (int32_t& slot : m_Slots)
        slot = -1;
    m_TargetMask = 0;
    m_SourceMask = 0;
    m_DefaultLayout = true;
}

void VertexChannelBindings::Bind(int source, int slot)
{
    // Slots outside the table and channels that name nothing are refused: later code shifts by
    // and indexes with both.
    if (slot < 0 || slot >= kShaderInputCount || source < 0)
        return;
    m_Slots[slot] = source;
    m_TargetMask |= 1u << slot;
    // A source of 32 or more is still stored in its slot but sets no bit in the source mask.
    if (source < 32)
        m_SourceMask |= 1u << source;
    // Bind can only clear the flag; binding a default pair afterwards does not set it again.
    m_DefaultLayout = m_DefaultLayout && IsDefaultChannelPairing(source, slot);
}

void VertexChannelBindings::Unbind(int slot)
{
    if (slot < 0 || slot >= kShaderInputCount)
        return;
    // The source mask keeps the unbound channel's bit.
    m_TargetMask &= ~(1u << slot);
    m_Slots[slot] = -1;
    // The flag is recomputed from every remaining slot, so removing the only non-default pair
    // restores it.
    m_DefaultLayout = true;
    for (int s = 0; s < kShaderInputCount; ++s)
    {
        if (m_Slots[s] != -1 && !IsDefaultChannelPairing(m_Slots[s], s))
            m_DefaultLayout = false;
    }
}

void VertexChannelBindings::Merge(const VertexChannelBindings& other)
{
    for (int slot = 0; slot < kShaderInputCount; ++slot)
    {
        // Slots bound in the other set overwrite ours, and slots it leaves unbound keep their
        // current binding.
        if (other.m_Slots[slot] != -1)
            Bind(other.m_Slots[slot], slot);
    }
}

int Shivra::GetShaderChannelFromName(const char* name)
{
    static const char* const kNames[6] = {"VERTEX", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1", "TANGENT"};
    if (!name)
        return -1;
    for (int i = 0; i < 6; ++i)
    {
        if (strcasecmp(name, kNames[i]) == 0)
            return i;
    }
    return -1;
}
