#pragma once
// The component that makes a game object addressable on the network: its view ID, the component
// whose state it sends, its group (0-31) and the per-player-slot scope and initial-state bits.
#include <cstdint>
#include <vector>

#include "Kits/Network/NetworkAddress.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Network/NetworkViewID.h"

class NetworkView : public Behaviour
{
    REGISTER_DERIVED_CLASS(NetworkView, Behaviour)
    DECLARE_OBJECT_SERIALIZE(NetworkView)
public:
    enum StateSynchronization
    {
        kSyncOff = 0,
        kReliableDeltaCompressed = 1,
        kUnreliable = 2,
    };

    NetworkView(BaseAllocator* allocator, ObjectCreationMode mode);
    ~NetworkView() override;

    void Reset() override;
    void AwakeAfterLoad(int awakeMode) override;
    void RegisterWithUpdateManagers() override;
    void UnregisterFromUpdateManagers() override;

    const NetworkViewID& GetViewID() const { return m_ViewID; }
    void SetViewID(const NetworkViewID& id) { m_ViewID = id; }
    int GetStateSynchronization() const { return m_StateSynchronization; }
    void SetStateSynchronization(int mode);
    Quarn::Component* GetObserved() const;
    void SetObserved(Quarn::Component* observed);

    int GetGroup() const { return m_Group; }
    void SetGroup(int group) { m_Group = group & 31; }
    const NetworkKit::Address& GetOwnerAddress() const { return m_OwnerAddress; }
    void SetOwnerAddress(const NetworkKit::Address& address) { m_OwnerAddress = address; }

    // Scope: a slot beyond the bits is in scope (and grows them).
    bool GetScope(int slot);
    void SetScope(int slot, bool inScope);
    // Initial state: a slot beyond the bits reads as not sent.
    bool GetInitialStateSent(int slot) const;
    void SetInitialStateSent(int slot, bool sent);
    // A player slot reused by a newcomer: not yet sent, in scope; a new slot: grows the bits in scope.
    void PlayerSlotReused(int slot);
    void PlayerSlotAdded(int slotCount);
    // On disconnect: nothing sent to anybody, no owner IP.
    void ResetPerPlayerState();

    std::vector<uint8_t>& GetLastSentState() { return m_LastSentState; }
    std::vector<uint8_t>& GetLastReceivedState() { return m_LastReceivedState; }
    bool GetInitialStateReceived() const { return m_InitialStateReceived; }
    void SetInitialStateReceived(bool received) { m_InitialStateReceived = received; }
    bool IsListed() const { return m_Listed; }
    // Stored in an asset file rather than a level: part of a prefab, not of the world.
    bool IsPrefabAsset() const;

private:
    friend class NetworkManager;
    int m_StateSynchronization;
    PPtr<Quarn::Component> m_Observed;
    NetworkViewID m_ViewID;

    NetworkKit::Address m_OwnerAddress;
    int m_Group = 0;
    std::vector<bool> m_InitialStateSent;
    std::vector<bool> m_Scope;
    std::vector<uint8_t> m_LastSentState;
    std::vector<uint8_t> m_LastReceivedState;
    bool m_InitialStateReceived = false;
    bool m_Listed = false;           // in the manager's synchronised or other list
    bool m_InAllViews = false;
};
