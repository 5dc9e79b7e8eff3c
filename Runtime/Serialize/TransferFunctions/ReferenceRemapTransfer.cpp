/*
 * Keeps the meta-flag stack of a ReferenceRemapTransfer and offers each reference to its functor.
 * Each push ORs new flags onto the current ones; the first 32 levels live in the inline array,
 * deeper ones in the vector.
 */
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"

ReferenceRemapTransfer::ReferenceRemapTransfer(UInt32 options, bool writeBack)
    : m_Options(options), m_WriteBack(writeBack)
{
    m_InlineStack[0] = 0;
}

void ReferenceRemapTransfer::PushFieldMetaFlag(TransferMetaFlags flags)
{
    const TransferMetaFlags combined = m_CurrentFlags | flags;
    if (m_Depth < kInlineDepth)
        m_InlineStack[m_Depth] = combined;
    else
        m_OverflowStack.push_back(combined);
    m_Depth++;
    m_CurrentFlags = combined;
}

void ReferenceRemapTransfer::PopFieldMetaFlag()
{
    // The bottom entry 0 always stays.
    if (m_Depth <= 1)
        return;
    m_Depth--;
    if (m_Depth >= kInlineDepth)
        m_OverflowStack.pop_back();
    const int top = m_Depth - 1;
    // Pushing 0x40 then 0x4 makes the current flags 0x44; this pop restores 0x40.
    m_CurrentFlags = top < kInlineDepth ? m_InlineStack[top] : m_OverflowStack.back();
}

InstanceID ReferenceRemapTransfer::RemapInstanceID(InstanceID id, TransferMetaFlags flags)
{
    if (flags)
        PushFieldMetaFlag(flags);
    // Without a functor every reference is kept.
    const InstanceID remapped = m_Functor ? m_Functor->GenerateInstanceID(id, m_CurrentFlags) : id;
    if (flags)
        PopFieldMetaFlag();
    return remapped;
}
