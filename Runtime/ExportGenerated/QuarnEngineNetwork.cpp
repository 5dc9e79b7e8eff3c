// Internal calls of the managed networking classes: Network, NetworkView, NetworkViewID,
// NetworkPlayer, BitStream and Ping.
#include <cstring>

#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkScriptCalls.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Every Network binding except NetworkView_Find reaches the manager through here. A missing
// manager raises a managed null exception.
NetworkManager& Manager()
{
    NetworkManager* manager = GetNetworkManager();
    if (!manager)
        RaiseNullExceptionObject();
    return *manager;
}

// The native pointer field of a managed object whose first field is an IntPtr ("m_Ptr").
template<class T>
T*& NativePointerOf(MonoObject* self)
{
    // Returns a reference to the slot, so Ping_Create and Ping_Release can overwrite it as well as
    // read it. Here it is applied only to BitStream and Ping wrappers.
    return *reinterpret_cast<T**>(reinterpret_cast<char*>(self) + sizeof(MonoObject));
}

// A null wrapper or a zero native pointer raises. A BitStream is therefore usable only while its
// slot holds a packer.
StatePacker& PackerOf(MonoObject* self)
{
    StatePacker* packer = self ? NativePointerOf<StatePacker>(self) : nullptr;
    if (!packer)
        RaiseNullExceptionObject();
    return *packer;
}

// --- Network.

int Network_InitializeServer(int connections, int port)
{
    return Manager().InitializeServer(connections, port);
}

// A null ip returns -4 without touching the manager. A null password becomes empty. Other result
// codes come straight from the manager.
int Network_Connect(MonoString* ip, int port, MonoString* password)
{
    if (!ip)
        return -4;
    return Manager().Connect(MonoStringToStd(ip), port, password ? MonoStringToStd(password) : std::string());
}

// The GUID text must parse as a 64-bit system identifier. Otherwise an error is logged and -3
// returned, while a null GUID returns -4 like Connect.
int Network_ConnectToGuid(MonoString* guid, MonoString* password)
{
    if (!guid)
        return -4;
    uint64_t target = 0;
    if (!NetworkKit::ParseSystemIdentifier(MonoStringToStd(guid), &target))
    {
        ErrorString("Failed to connect: the GUID must be the server's system identifier (decimal digits).");
        return -3;
    }
    return Manager().ConnectThroughFacilitator(target, password ? MonoStringToStd(password) : std::string());
}

mono_bool Network_GetUseNat() { return Manager().GetUseNat(); }
void Network_SetUseNat(mono_bool use) { Manager().SetUseNat(use != 0); }
MonoString* Network_GetNatFacilitatorIP() { return CreateMonoStringFromStd(Manager().GetFacilitatorAddress().ToString(false)); }
void Network_SetNatFacilitatorIP(MonoString* ip)
{
    Manager().SetFacilitatorHost(ip ? MonoStringToStd(ip) : std::string());
}
int Network_GetNatFacilitatorPort() { return Manager().GetFacilitatorAddress().port; }
// Read-modify-write keeps the facilitator ip. The port is cut to 16 bits, so 70000 becomes 4464.
void Network_SetNatFacilitatorPort(int port)
{
    NetworkKit::Address address = Manager().GetFacilitatorAddress();
    address.port = uint16_t(port);
    Manager().SetFacilitatorAddress(address);
}

void Network_Disconnect(int timeout)
{
    // Negative timeouts are clamped to 0, so -5 becomes 0 and 200 stays 200.
    Manager().Disconnect(unsigned(timeout < 0 ? 0 : timeout));
}

void Network_CloseConnection(int player, mono_bool notify)
{
    NetworkManager& manager = Manager();
    // An unknown player yields an unassigned address and the call does nothing. Otherwise the
    // notify flag is passed to the peer.
    const NetworkKit::Address address = manager.FindPlayerAddress(player);
    if (address.IsAssigned())
        manager.GetPeer().CloseConnection(address, notify != 0);
}

MonoObject* Network_Instantiate(MonoObject* prefab, Vector3f* position, Quaternionf* rotation, int group)
{
    // A null or unresolvable prefab logs an error and returns null. Position and rotation arrive
    // by pointer from the managed INTERNAL_CALL wrapper.
    Object* source = ObjectFromScriptingWrapper(prefab);
    if (!source)
    {
        ErrorString("The prefab you want to instantiate is null.");
        return nullptr;
    }
    return GetOrCreateManagedWrapper(Manager().Instantiate(source, *position, *rotation, group));
}

void Network_Destroy(NetworkViewID* id)
{
    Manager().DestroyView(*id);
}

void Network_RemoveRPCs(int player, NetworkViewID* id, uint32_t groups)
{
    Manager().RemoveRPCs(player, *id, groups);
}

MonoArray* Network_GetPlayers()
{
    std::vector<int32_t> ids;
    // Only players not marked disconnected are listed. Their IDs go into an int array in one
    // memcpy of 4 bytes each, so 3 players copy 12 bytes. An empty list skips the copy and returns
    // a zero-length array.
    for (const NetworkManager::Player& player : Manager().GetPlayers())
        if (!player.disconnected)
            ids.push_back(player.playerID);
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_int32_class(), ids.size());
    if (!ids.empty())
        std::memcpy(mono_array_addr_with_size(array, 4, 0), ids.data(), ids.size() * 4);
    return array;
}

int Network_GetPlayerID() { return Manager().GetPlayerID(); }

MonoString* Network_GetPlayerIP(int player)
{
    NetworkManager& manager = Manager();
    // The local player's own address is used for its ID, and other players are looked up. An
    // unassigned address yields an empty string, or port 0 in the port getter.
    const NetworkKit::Address address = player == manager.GetPlayerID() ? manager.GetOwnAddress() : manager.FindPlayerAddress(player);
    return CreateMonoStringFromStd(address.IsAssigned() ? address.ToString(false) : std::string());
}

int Network_GetPlayerPort(int player)
{
    NetworkManager& manager = Manager();
    const NetworkKit::Address address = player == manager.GetPlayerID() ? manager.GetOwnAddress() : manager.FindPlayerAddress(player);
    return address.IsAssigned() ? address.port : 0;
}

MonoString* Network_GetPlayerGUID(int player)
{
    NetworkManager& manager = Manager();
    // The local player's GUID is the text of the peer's system identifier, while others come from
    // their stored record. An unknown player gives an empty string.
    if (player == manager.GetPlayerID())
        return CreateMonoStringFromStd(NetworkKit::SystemIdentifierText(manager.GetPeer().GetSystemIdentifier()));
    const NetworkManager::Player* record = manager.FindPlayer(player);
    return CreateMonoStringFromStd(record ? record->identifier : std::string());
}

mono_bool Network_IsViewIDMine(NetworkViewID id) { return Manager().IsMine(id); }
int Network_GetViewIDOwner(NetworkViewID id) { return Manager().FindOwner(id); }
void Network_AllocateViewID(NetworkViewID* id) { *id = Manager().AllocateViewID(); }
int Network_GetPeerType() { return Manager().GetPeerType(); }
float Network_GetSendRate() { return Manager().GetSendRate(); }
void Network_SetSendRate(float rate) { Manager().SetSendRate(rate); }
MonoString* Network_GetIncomingPassword() { return CreateMonoStringFromStd(Manager().GetPeer().GetIncomingPassword()); }
void Network_SetIncomingPassword(MonoString* password) { Manager().SetIncomingPassword(password ? MonoStringToStd(password) : std::string()); }
int Network_GetLogLevel() { return Manager().GetDebugLevel(); }
void Network_SetLogLevel(int level) { Manager().SetDebugLevel(level); }
int Network_GetMaxConnections() { return Manager().GetMaxConnections(); }
void Network_SetMinimumAllocatableViewIDs(int count) { Manager().SetMinimumAllocatableViewIDs(count); }
// The manager's time is divided by 1000 to give seconds, so 1500 becomes 1.5.
double Network_GetTime() { return double(Manager().GetTime()) / 1000.0; }
void Network_SetLevelPrefix(int prefix) { Manager().SetLevelPrefix(prefix); }
void Network_SetReceivingEnabled(int player, int group, mono_bool enabled) { Manager().SetReceivingGroupEnabled(player, group, enabled != 0); }
// The global variant is the specific call with player -1.
void Network_SetSendingGlobal(int group, mono_bool enabled) { Manager().SetSendingGroupEnabled(-1, group, enabled != 0); }
void Network_SetSendingSpecific(int player, int group, mono_bool enabled) { Manager().SetSendingGroupEnabled(player, group, enabled != 0); }
int Network_TestConnection(mono_bool nat, mono_bool force) { return Manager().TestConnection(nat != 0, force != 0); }
MonoString* Network_GetConnTesterIP() { return CreateMonoStringFromStd(Manager().GetConnTesterAddress().ToString(false)); }
void Network_SetConnTesterIP(MonoString* ip)
{
    NetworkKit::Address address = Manager().GetConnTesterAddress();
    uint32_t resolved = 0;
    // Unlike the master server setter, a failed or null lookup still writes the address back after
    // logging, with its previous ip unchanged.
    if (ip && NetworkKit::ResolveHost(MonoStringToStd(ip).c_str(), &resolved))
        address.ip = resolved;
    else
        ErrorString("Cannot resolve connection tester address, you must be connected to the internet before using it or set the address to something accessible to you.");
    Manager().SetConnTesterAddress(address);
}
int Network_GetConnTesterPort() { return Manager().GetConnTesterAddress().port; }
// Keeps the stored ip and cuts the port to 16 bits.
void Network_SetConnTesterPort(int port)
{
    NetworkKit::Address address = Manager().GetConnTesterAddress();
    address.port = uint16_t(port);
    Manager().SetConnTesterAddress(address);
}

// --- NetworkView.

void NetworkView_RPC(MonoObject* self, MonoString* name, int mode, int target, MonoArray* args)
{
    // The view is resolved first, so a bad wrapper raises even with a null name. A null name or
    // arguments that fail to pack end the call silently without sending.
    NetworkView& view = ScriptingSelf<NetworkView>(self);
    if (!name)
        return;
    NetworkKit::BitStream arguments;
    if (!PackRPCArguments(args, arguments))
        return;
    Manager().SendRPC(view, MonoStringToStd(name), mode, target, arguments);
}

MonoObject* NetworkView_GetObserved(MonoObject* self) { return GetOrCreateManagedWrapper(ScriptingSelf<NetworkView>(self).GetObserved()); }
void NetworkView_SetObserved(MonoObject* self, MonoObject* observed)
{
    ScriptingSelf<NetworkView>(self).SetObserved(ObjectFromScriptingWrapper<Quarn::Component>(observed));
}
int NetworkView_GetStateSynchronization(MonoObject* self) { return ScriptingSelf<NetworkView>(self).GetStateSynchronization(); }
void NetworkView_SetStateSynchronization(MonoObject* self, int mode) { ScriptingSelf<NetworkView>(self).SetStateSynchronization(mode); }
void NetworkView_GetViewID(MonoObject* self, NetworkViewID* id) { *id = ScriptingSelf<NetworkView>(self).GetViewID(); }
void NetworkView_SetViewID(MonoObject* self, NetworkViewID id) { Manager().AssignViewID(ScriptingSelf<NetworkView>(self), id); }
int NetworkView_GetGroup(MonoObject* self) { return ScriptingSelf<NetworkView>(self).GetGroup(); }
void NetworkView_SetGroup(MonoObject* self, int group) { ScriptingSelf<NetworkView>(self).SetGroup(group); }
mono_bool NetworkView_SetScope(MonoObject* self, int player, mono_bool relevant)
{
    NetworkView& view = ScriptingSelf<NetworkView>(self);
    // An unknown player returns false and leaves scope unchanged. Otherwise the previous scope for
    // the player's slot is returned after the new one is set.
    NetworkManager::Player* record = Manager().FindPlayer(player);
    if (!record)
        return false;
    const bool before = view.GetScope(record->slot);
    view.SetScope(record->slot, relevant != 0);
    return before;
}
MonoObject* NetworkView_Find(NetworkViewID* id)
{
    // This is the one binding that tolerates a missing manager, returning null instead of raising.
    NetworkManager* manager = GetNetworkManager();
    return manager ? GetOrCreateManagedWrapper(manager->FindNetworkView(*id)) : nullptr;
}

// --- BitStream (only alive inside OnSerializeNetworkView).

mono_bool BitStream_IsReading(MonoObject* self) { return PackerOf(self).IsReading(); }
void BitStream_Serializeb(MonoObject* self, MonoBoolean* value)
{
    // The managed byte is copied into a real bool for the packer. Afterwards 0 or 1 is written
    // back, whether reading or writing.
    bool v = *value != 0;
    PackerOf(self).Serialize(v);
    *value = v;
}
void BitStream_Serializei(MonoObject* self, int32_t* value) { PackerOf(self).Serialize(*value); }
void BitStream_Serializef(MonoObject* self, float* value, float maxDelta) { PackerOf(self).Serialize(*value, maxDelta); }
void BitStream_Serializev(MonoObject* self, Vector3f* value, float maxDelta) { PackerOf(self).Serialize(*value, maxDelta); }
void BitStream_Serializeq(MonoObject* self, Quaternionf* value, float maxDelta) { PackerOf(self).Serialize(*value, maxDelta); }
void BitStream_Serializen(MonoObject* self, NetworkViewID* value) { PackerOf(self).Serialize(*value); }

// --- Ping.

void Ping_Create(MonoObject* self, MonoString* address)
{
    // A null address becomes empty text. The record's pointer is stored in the wrapper before the
    // record is queued with the manager.
    PingRecord* record = CreatePingRecord(address ? MonoStringToStd(address) : std::string());
    NativePointerOf<PingRecord>(self) = record;
    Manager().QueuePing(record);
}
void Ping_Release(MonoObject* self)
{
    // Releases the record and zeroes the slot. Later calls therefore see null, and a second
    // release does nothing.
    PingRecord*& record = NativePointerOf<PingRecord>(self);
    if (record)
        ReleasePingRecord(record);
    record = nullptr;
}
mono_bool Ping_IsDone(MonoObject* self)
{
    // After release, isDone is false, time is -1 and ip is empty.
    PingRecord* record = NativePointerOf<PingRecord>(self);
    return record && GetPingDone(record);
}
int Ping_GetTime(MonoObject* self)
{
    PingRecord* record = NativePointerOf<PingRecord>(self);
    return record ? GetPingTime(record) : -1;
}
MonoString* Ping_GetIP(MonoObject* self)
{
    PingRecord* record = NativePointerOf<PingRecord>(self);
    if (!record)
        return CreateMonoString("");
    // The ip is copied under the record's own mutex because the record was also handed to the
    // manager through QueuePing.
    Mutex::AutoLock lock(record->mutex);
    return CreateMonoStringFromStd(record->ip);
}
} // namespace

#define ADD(klass, method, function) list.Add(klass, method, &function)

void ExportNetworkBindings(InternalCallList& list)
{
    ADD("Network", "InitializeServer", Network_InitializeServer);
    ADD("Network", "Internal_Connect", Network_Connect);
    ADD("Network", "Internal_ConnectToGuid", Network_ConnectToGuid);
    ADD("Network", "get_useNat", Network_GetUseNat);
    ADD("Network", "set_useNat", Network_SetUseNat);
    ADD("Network", "get_natFacilitatorIP", Network_GetNatFacilitatorIP);
    ADD("Network", "set_natFacilitatorIP", Network_SetNatFacilitatorIP);
    ADD("Network", "get_natFacilitatorPort", Network_GetNatFacilitatorPort);
    ADD("Network", "set_natFacilitatorPort", Network_SetNatFacilitatorPort);
    ADD("Network", "Internal_GetPlayerGUID", Network_GetPlayerGUID);
    ADD("Network", "Disconnect", Network_Disconnect);
    ADD("Network", "CloseConnection", Network_CloseConnection);
    ADD("Network", "INTERNAL_CALL_Instantiate", Network_Instantiate);
    ADD("Network", "INTERNAL_CALL_Destroy", Network_Destroy);
    ADD("Network", "INTERNAL_CALL_RemoveRPCs", Network_RemoveRPCs);
    ADD("Network", "Internal_GetPlayers", Network_GetPlayers);
    ADD("Network", "Internal_GetPlayerID", Network_GetPlayerID);
    ADD("Network", "Internal_GetPlayerIP", Network_GetPlayerIP);
    ADD("Network", "Internal_GetPlayerPort", Network_GetPlayerPort);
    ADD("Network", "Internal_IsViewIDMine", Network_IsViewIDMine);
    ADD("Network", "Internal_GetViewIDOwner", Network_GetViewIDOwner);
    ADD("Network", "Internal_AllocateViewID", Network_AllocateViewID);
    ADD("Network", "get_peerType", Network_GetPeerType);
    ADD("Network", "get_sendRate", Network_GetSendRate);
    ADD("Network", "set_sendRate", Network_SetSendRate);
    ADD("Network", "get_incomingPassword", Network_GetIncomingPassword);
    ADD("Network", "set_incomingPassword", Network_SetIncomingPassword);
    ADD("Network", "get_logLevel", Network_GetLogLevel);
    ADD("Network", "set_logLevel", Network_SetLogLevel);
    ADD("Network", "get_maxConnections", Network_GetMaxConnections);
    ADD("Network", "set_minimumAllocatableViewIDs", Network_SetMinimumAllocatableViewIDs);
    ADD("Network", "get_time", Network_GetTime);
    ADD("Network", "SetLevelPrefix", Network_SetLevelPrefix);
    ADD("Network", "SetReceivingEnabled", Network_SetReceivingEnabled);
    ADD("Network", "Internal_SetSendingGlobal", Network_SetSendingGlobal);
    ADD("Network", "Internal_SetSendingSpecific", Network_SetSendingSpecific);
    ADD("Network", "Internal_TestConnection", Network_TestConnection);
    ADD("Network", "get_connectionTesterIP", Network_GetConnTesterIP);
    ADD("Network", "set_connectionTesterIP", Network_SetConnTesterIP);
    ADD("Network", "get_connectionTesterPort", Network_GetConnTesterPort);
    ADD("Network", "set_connectionTesterPort", Network_SetConnTesterPort);
    ADD("NetworkView", "Internal_RPC", NetworkView_RPC);
    ADD("NetworkView", "get_observed", NetworkView_GetObserved);
    ADD("NetworkView", "set_observed", NetworkView_SetObserved);
    ADD("NetworkView", "get_stateSynchronization", NetworkView_GetStateSynchronization);
    ADD("NetworkView", "set_stateSynchronization", NetworkView_SetStateSynchronization);
    ADD("NetworkView", "Internal_GetViewID", NetworkView_GetViewID);
    ADD("NetworkView", "Internal_SetViewID", NetworkView_SetViewID);
    ADD("NetworkView", "get_group", NetworkView_GetGroup);
    ADD("NetworkView", "set_group", NetworkView_SetGroup);
    ADD("NetworkView", "SetScope", NetworkView_SetScope);
    ADD("NetworkView", "INTERNAL_CALL_Find", NetworkView_Find);
    ADD("BitStream", "get_isReading", BitStream_IsReading);
    ADD("BitStream", "Serializeb", BitStream_Serializeb);
    ADD("BitStream", "Serializei", BitStream_Serializei);
    ADD("BitStream", "Serializef", BitStream_Serializef);
    ADD("BitStream", "INTERNAL_CALL_Serializev", BitStream_Serializev);
    ADD("BitStream", "INTERNAL_CALL_Serializeq", BitStream_Serializeq);
    ADD("BitStream", "INTERNAL_CALL_Serializen", BitStream_Serializen);
    ADD("Ping", "Internal_Create", Ping_Create);
    ADD("Ping", "Internal_Release", Ping_Release);
    ADD("Ping", "get_isDone", Ping_IsDone);
    ADD("Ping", "get_time", Ping_GetTime);
    ADD("Ping", "get_ip", Ping_GetIP);
}
