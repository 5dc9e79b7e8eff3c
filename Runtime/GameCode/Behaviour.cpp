/*
 * Keeps a Behaviour's place in the update lists in step with its enabled flag and its game
 * object's active state. SetEnabled, AwakeAfterLoad and Deactivate all go through
 * UpdateEnabledState, which calls the virtual register or unregister hook only when the wanted
 * state differs from m_IsRegistered.
 */
#include "Runtime/GameCode/Behaviour.h"

#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

IMPLEMENT_CLASS_FULL(Behaviour, nullptr, &CreateBehaviourManagers, &DestroyBehaviourManagers)
IMPLEMENT_OBJECT_SERIALIZE(Behaviour)

Behaviour::Behaviour(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_Enabled(1), m_IsRegistered(false)
{
}

Behaviour::~Behaviour() = default;

template<class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", 0x101);
    transfer.Align();
}

// Derived behaviours in other files call this through Super::Transfer.
template void Behaviour::Transfer(TypeDescriptionTransfer&);
template void Behaviour::Transfer(BinaryWriteTransfer&);
template void Behaviour::Transfer(BinaryReadTransfer&);
template void Behaviour::Transfer(ReferenceRemapTransfer&);

void Behaviour::SetEnabled(bool enabled)
{
    // An unchanged value returns early, so setting the same flag twice never registers the
    // behaviour twice.
    if (GetEnabled() == enabled)
        return;
    m_Enabled = enabled ? 1 : 0;
    UpdateEnabledState(IsActive());
}

void Behaviour::UpdateEnabledState(bool active)
{
    bool wanted = active && GetEnabled();
    // Example: a behaviour enabled on an inactive object gives wanted false, so it stays
    // unregistered and nothing is called.
    if (wanted == m_IsRegistered)
        return;
    m_IsRegistered = wanted;
    if (wanted)
        RegisterWithUpdateManagers();
    else
        UnregisterFromUpdateManagers();
}

void Behaviour::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Any non-zero byte read from a file means enabled; keep the stored form canonical.
    m_Enabled = m_Enabled ? 1 : 0;
    UpdateEnabledState(IsActive());
}

void Behaviour::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    // Passes false whatever IsActive reports, so the behaviour always leaves its lists here.
    UpdateEnabledState(false);
}
