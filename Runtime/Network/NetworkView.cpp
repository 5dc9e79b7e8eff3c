/*
 * Joins a game object to the network manager: the view is listed when the Behaviour registers,
 * unlisted when it unregisters, and removed when destroyed. Views stored in prefab asset files
 * skip the manager entirely. Sync mode, observed component and view ID are serialized. The
 * per-player-slot bit vectors grow on demand, with scope defaulting to in and initial state to not
 * sent.
 */
#include "Runtime/Network/NetworkView.h"

#include <algorithm>

#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/Word.h"

IMPLEMENT_CLASS(NetworkView)

NetworkView::NetworkView(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_StateSynchronization(kReliableDeltaCompressed), m_OwnerAddress(0, 0)
{
}

NetworkView::~NetworkView()
{
    // The manager may already be gone, for example during shutdown, hence the null check.
    if (NetworkManager* manager = GetNetworkManager())
        manager->RemoveView(*this);
}

void NetworkView::Reset()
{
    Super::Reset();
    // Observes the Transform by default, but only when nothing is set and the view sits on a game
    // object.
    if (m_Observed.IsNull() && GetGameObjectPtr())
        m_Observed = QueryComponent<Transform>();
}

bool NetworkView::IsPrefabAsset() const
{
    // Level objects are still linked to their file while they wake; only a file that is no level
    // holds prefabs.
    PersistentManager* persistent = GetPersistentManagerPtr();
    const BuildSettings* settings = GetBuildSettingsPtr();
    // Objects made at runtime, and any case where either manager is missing, count as not a
    // prefab.
    if (!IsPersistent() || !persistent || !settings)
        return false;
    std::string file = persistent->GetPathNameOfInstanceID(GetInstanceID());
    // Keeps only the file name: for "a/b/c" find_last_of gives 3, leaving "c"; with no slash npos
    // + 1 wraps to 0 and nothing is erased.
    file.erase(0, file.find_last_of('/') + 1);
    // A prefab file is any file not listed among the build's level file names.
    return std::find(settings->levelFileNames.begin(), settings->levelFileNames.end(), file) == settings->levelFileNames.end();
}

void NetworkView::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // A prefab's view is a template for its network clones: it takes no scene ID (which would shift
    // the level's own) and sends no state.
    if (IsPrefabAsset())
        return;
    if (NetworkManager* manager = GetNetworkManager())
        manager->ViewAwake(*this, awakeMode);
}

void NetworkView::RegisterWithUpdateManagers()
{
    if (IsPrefabAsset())
        return;
    if (NetworkManager* manager = GetNetworkManager())
        manager->ListView(*this);
}

void NetworkView::UnregisterFromUpdateManagers()
{
    if (NetworkManager* manager = GetNetworkManager())
        manager->UnlistView(*this);
}

void NetworkView::SetStateSynchronization(int mode)
{
    // Unlisting and relisting lets the manager file the view by the new mode; an unlisted view
    // just takes the new value.
    const bool relist = m_Listed;
    if (relist)
        UnregisterFromUpdateManagers();
    m_StateSynchronization = mode;
    if (relist)
        RegisterWithUpdateManagers();
}

Quarn::Component* NetworkView::GetObserved() const
{
    return m_Observed;
}

void NetworkView::SetObserved(Quarn::Component* observed)
{
    m_Observed = observed;
}

bool NetworkView::GetScope(int slot)
{
    if (slot < 0)
        return false;
    // An unknown slot is recorded as in scope and logged, which is why this getter is not const.
    if (size_t(slot) >= m_Scope.size())
    {
        SetScope(slot, true);
        return true;
    }
    return m_Scope[size_t(slot)];
}

void NetworkView::SetScope(int slot, bool inScope)
{
    if (slot < 0)
        return;
    const bool grows = size_t(slot) >= m_Scope.size();
    // Slots between the old size and this one are filled as in scope.
    if (grows)
        m_Scope.resize(size_t(slot) + 1, true);
    m_Scope[size_t(slot)] = inScope;
    if (NetworkManager* manager = GetNetworkManager())
        manager->LogInfo(Format(grows ? "New scope index %d is now %s scope for %s" : "Scope index %d is now %s scope for %s", slot,
                                inScope ? "in" : "out of", m_ViewID.ToString().c_str()));
}

bool NetworkView::GetInitialStateSent(int slot) const
{
    return slot >= 0 && size_t(slot) < m_InitialStateSent.size() && m_InitialStateSent[size_t(slot)];
}

void NetworkView::SetInitialStateSent(int slot, bool sent)
{
    if (slot < 0)
        return;
    // Growing fills with "not sent". Only a slot that already existed is logged.
    if (size_t(slot) >= m_InitialStateSent.size())
        m_InitialStateSent.resize(size_t(slot) + 1, false);
    else if (NetworkManager* manager = GetNetworkManager())
        manager->LogInfo(Format("Initial state being sent to index %d", slot));
    m_InitialStateSent[size_t(slot)] = sent;
}

void NetworkView::PlayerSlotReused(int slot)
{
    if (slot < 0)
        return;
    // A reused slot must get the initial state again and starts in scope, whatever its previous
    // player had.
    if (size_t(slot) < m_InitialStateSent.size())
        m_InitialStateSent[size_t(slot)] = false;
    if (size_t(slot) >= m_Scope.size())
        m_Scope.resize(size_t(slot) + 1, true);
    m_Scope[size_t(slot)] = true;
}

void NetworkView::PlayerSlotAdded(int slotCount)
{
    // Only grows, to slotCount entries, and never shrinks.
    if (slotCount > 0 && size_t(slotCount) > m_Scope.size())
        m_Scope.resize(size_t(slotCount), true);
}

void NetworkView::ResetPerPlayerState()
{
    // Every slot now reads as not sent. Scope bits and the owner's port are left as they are.
    m_InitialStateSent.clear();
    m_OwnerAddress.ip = 0;
}

template<class TransferFunction>
void NetworkView::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Group, owner, scope and state buffers are runtime only and are not serialized.
    transfer.Transfer(m_StateSynchronization, "m_StateSynchronization", 0);
    transfer.Transfer(m_Observed, "m_Observed", 0);
    transfer.Transfer(m_ViewID, "m_ViewID", 0);
}
IMPLEMENT_OBJECT_SERIALIZE(NetworkView)
