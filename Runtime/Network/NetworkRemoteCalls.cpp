// NetworkManager: remote procedure calls, the RPC buffer and the system calls.
#include <algorithm>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/CloneObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkScriptCalls.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using NetworkKit::Address;
using NetworkKit::BitStream;
using NetworkKit::RemoteCall;

namespace
{
// The network views of a hierarchy in the order IDs are given out: a game object's own views,
// then each child's, depth first.
void CollectViews(Quarn::GameObject& gameObject, std::vector<NetworkView*>& out)
{
    // Collects the views of this object first and then recurses into each transform child. The
    // sender and the receiver both build the prefab's view list this way, so the Nth allocated ID
    // always lands on the Nth view on every peer.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (gameObject.GetComponentClassIDAtIndex(i) == ClassID(NetworkView))
            out.push_back(static_cast<NetworkView*>(gameObject.GetComponentPtrAtIndex(i)));
    if (Transform* transform = gameObject.QueryComponent<Transform>())
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (Quarn::GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                CollectViews(*child, out);
}

// Maps a prefab argument to the game object that owns it. A game object maps to itself, a
// component to its owner, and null or any other object to nullptr.
Quarn::GameObject* RootGameObject(Object* object)
{
    if (!object)
        return nullptr;
    if (object->IsDerivedFrom(ClassID(GameObject)))
        return static_cast<Quarn::GameObject*>(object);
    if (object->IsDerivedFrom(ClassID(Component)))
        return static_cast<Quarn::Component*>(object)->GetGameObjectPtr();
    return nullptr;
}
} // namespace

void NetworkManager::RegisterRPCName(const std::string& name)
{
    // One shared handler serves every script RPC name, so a name is registered with the peer only
    // the first time.
    if (!m_Peer->RemoteCallIsRegistered(name))
        m_Peer->RegisterRemoteCall(name, [this](const RemoteCall& call) { ReceiveRPC(call); });
}

void NetworkManager::ReceiveRPC(const RemoteCall& call)
{
    BitStream stream;
    // Bit counts are rounded up to whole bytes. For example, 13 argument bits wrap 2 bytes.
    stream.Wrap(call.argumentBits, (call.bitCount + 7) / 8);
    NetworkViewID viewID;
    uint32_t mode = 0;
    // Every RPC header starts with the view ID and 3 mode bits. The low 2 bits choose the
    // receivers and bit 4 marks the call as buffered. A call too short for either is dropped.
    if (!viewID.Read(stream) || !stream.ReadUIntBits(&mode, 3))
    {
        LogError(Format("Could't invoke RPC function '%s' because the networkView '%s' doesn't exist", call.name, viewID.ToString().c_str()));
        return;
    }
    LogFull(Format("Received RPC '%s'- mode %d - sender %s", call.name, int(mode & 3), call.sender.ToString().c_str()));
    // A targeted call also carries a relay bit. When it is set, a client is asking the server to
    // forward the call to another player, whose ID follows.
    if ((mode & 3) == kRPCTarget)
    {
        bool hasTarget = false;
        if (!stream.ReadBit(&hasTarget))
            return;
        if (hasTarget)
        {
            int32_t target = 0;
            if (!stream.ReadInt32(&target))
                return;
            if (!IsServer())
            {
                LogError(Format("Couldn't relay RPC call '%s' because the player %d is not connected", call.name, target));
                return;
            }
            // Rebuilds the header with the relay bit cleared so the target runs the call instead
            // of forwarding it again. The original argument bits are copied after it.
            BitStream relayed;
            viewID.Write(relayed);
            relayed.WriteUIntBits(mode, 3);
            relayed.WriteBit(false);
            relayed.WriteStreamRemainder(stream);
            const Player* player = FindPlayer(target);
            if (!player || player->disconnected)
            {
                LogError(Format("Couldn't relay RPC call '%s' because the player %d is not connected", call.name, target));
                return;
            }
            if (player->relayed)
                LogFull(Format("Server sending proxied relay specific target RPC '%s' to %s", call.name, player->address.ToString().c_str()));
            if (!SendRPCToPlayer(*player, call.name, relayed.GetData(), uint32_t(relayed.GetNumberOfBitsUsed()), GetTime()))
                LogError(Format("Couldn't relay RPC call '%s'", call.name));
            return;
        }
    }
    // Not passing logMissing keeps a missing view from logging twice; the error below reports it
    // instead.
    NetworkView* view = FindNetworkView(viewID, false);
    if (!view)
    {
        LogError(Format("Could't invoke RPC function '%s' because the networkView '%s' doesn't exist", call.name, viewID.ToString().c_str()));
        return;
    }
    // Group filtering applies to the sender. A disabled receive group for that player drops the
    // call before it is relayed or invoked.
    if (!MayReceiveGroup(call.sender, view->GetGroup()))
    {
        LogInfo(Format("RPC %s is ignored since the group of the network view is disabled.", call.name));
        return;
    }
    // The whole call, header included, is what gets relayed and buffered. The local invocation
    // reads only from argumentsStart, the point just past the header.
    const size_t argumentsStart = stream.GetReadOffset();
    BitStream whole;
    whole.Wrap(call.argumentBits, (call.bitCount + 7) / 8);
    // RelayRPC does nothing on a client. On the server it forwards Others and All calls to
    // everyone but the sender, and it buffers calls that have the buffered bit.
    RelayRPC(call.name, int(mode), viewID, view->GetGroup(), call.timeStamp, call.sender, whole);
    // Relaying may have run scripts that destroyed the view.
    view = FindNetworkView(viewID, false);
    if (!view || !view->GetGameObjectPtr())
        return;
    stream.SetReadOffset(argumentsStart);
    // Call time stamps are in milliseconds. Scripts see seconds, so 2500 ms becomes 2.5.
    const NetworkMessageInfoData info {double(call.timeStamp) / 1000.0, FindPlayerID(call.sender), viewID};
    InvokeRPCOnGameObject(view->GetGameObject(), call.name, stream, info);
}

void NetworkManager::RelayRPC(const std::string& name, int mode, const NetworkViewID& viewID, int group, uint64_t timeStamp,
                              const Address& sender, const BitStream& arguments)
{
    LogFull(Format("Relay RPC - name: %s - mode %d - sender %s", name.c_str(), mode & 3, sender.ToString().c_str()));
    // Only the server forwards or buffers. A client that receives a relayed call just invokes it.
    if (!IsServer())
        return;
    if ((mode & 3) == kRPCOthers || (mode & 3) == kRPCAll)
        BroadcastRPC(name, arguments, timeStamp, sender, group);
    if (mode & kRPCBuffered)
        AddToBuffer(name, FindPlayerID(sender), viewID, group, arguments);
}

bool NetworkManager::SendRPCToPlayer(const Player& player, const std::string& name, const uint8_t* bits, uint32_t bitCount, uint64_t timeStamp)
{
    // Every RPC goes reliable, ordered and high priority on channel 0. Players that reach the
    // server through the proxy are sent via m_ProxyAddress.
    return m_Peer->CallRemote(name, bits, bitCount, NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0, player.address, false, true,
                              timeStamp, player.relayed ? &m_ProxyAddress : nullptr);
}

void NetworkManager::BroadcastRPC(const std::string& name, const BitStream& arguments, uint64_t timeStamp, const Address& excluded, int group)
{
    for (size_t i = 0; i < m_Players.size(); ++i)
    {
        const Player player = m_Players[i];
        // Skips the sender, players marked disconnected, and players whose send mask lacks the
        // group's bit. The group is taken modulo 32, so group 33 tests bit 1.
        if (player.address == excluded || player.disconnected || !((player.sendGroups >> (group & 31)) & 1u))
            continue;
        if (!SendRPCToPlayer(player, name, arguments.GetData(), uint32_t(arguments.GetNumberOfBitsUsed()), timeStamp))
            LogError(Format(player.relayed ? "Couldn't send RPC function '%s' through proxy\n" : "Couldn't send RPC function '%s'\n", name.c_str()));
    }
}

void NetworkManager::AddToBuffer(const std::string& name, int playerID, const NetworkViewID& viewID, int group, const BitStream& arguments)
{
    // One client must not be able to grow the server's memory without end: neither by the number
    // of calls nor by their size.
    int held = 0;
    size_t heldBytes = 0;
    // Totals the count and the byte cost of the calls this player already has buffered. Stored
    // calls are charged by their byte vector size, which matches how new calls are charged below.
    for (const BufferedCall& c : m_RPCBuffer)
        if (c.playerID == playerID)
        {
            ++held;
            heldBytes += BufferedCallBytes(c.name, c.bits.size());
        }
    const size_t bytes = BufferedCallBytes(name, arguments.GetNumberOfBytesUsed());
    // The server's own calls (m_PlayerID) are exempt from both caps. For example, with the default
    // 1024, a client's 1025th call is refused and logged.
    if (playerID != m_PlayerID && held >= m_MaxBufferedCallsPerPlayer)
    {
        LogError(Format("RPC '%s' from player %d was not buffered: the player already has %d buffered calls.", name.c_str(), playerID, held));
        return;
    }
    // For example, a client holding 262,000 bytes of buffered calls is refused a call whose cost
    // would push it past the default 256 KiB.
    if (playerID != m_PlayerID && heldBytes + bytes > m_MaxBufferedBytesPerPlayer)
    {
        LogError(Format("RPC '%s' from player %d was not buffered: the player's buffered calls already hold %zu bytes.", name.c_str(),
                        playerID, heldBytes));
        return;
    }
    BufferedCall call;
    call.name = name;
    call.playerID = playerID;
    call.viewID = viewID;
    call.group = group;
    // The exact bit count is kept beside the byte copy, so replays send the same number of bits
    // and not a whole-byte rounding.
    call.bitCount = uint32_t(arguments.GetNumberOfBitsUsed());
    call.bits.assign(arguments.GetData(), arguments.GetData() + arguments.GetNumberOfBytesUsed());
    m_RPCBuffer.push_back(std::move(call));
    LogInfo(Format("Added RPC '%s' to buffer.", name.c_str()));
}

void NetworkManager::SendBufferTo(const Player& player)
{
    // Replays the buffer in the order it was added, which keeps an instantiate ahead of later
    // calls on its views. Each replay is stamped with the current time, not the original one.
    for (const BufferedCall& call : m_RPCBuffer)
        if (!SendRPCToPlayer(player, call.name, call.bits.data(), call.bitCount, GetTime()))
            ErrorString(player.relayed ? "Couldn't send buffered RPCs to proxied client" : "Couldn't send buffered RPCs to client");
}

void NetworkManager::RemoveRPCs(int playerID, const NetworkViewID& viewID, uint32_t groupMask)
{
    // A client cannot edit the buffer; it sends the filter to the server. The server applies it
    // through ProcessRemoveRPCRequest after checking that the player named is the sender.
    if (IsClient())
    {
        BitStream request;
        request.WriteUInt8(kRemoveRPCs);
        request.WriteInt32(playerID);
        viewID.Write(request);
        request.WriteUInt32(groupMask);
        if (m_Peer->Send(request, NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0, m_ServerAddress, false))
            LogInfo("Sent remove RPCs player command to server");
        else
            LogError("Failed to send remove RPCs command to network");
        return;
    }
    int removed = 0;
    for (auto it = m_RPCBuffer.begin(); it != m_RPCBuffer.end();)
    {
        // A call is removed only when all three filters match. The mask has one bit per group, so
        // 0x5 covers groups 0 and 2, a zero view ID matches any view, and player -1 matches any
        // player.
        const bool groupMatches = (groupMask >> (it->group & 31)) & 1u;
        const bool viewMatches = viewID.IsZero() || it->viewID == viewID;
        const bool playerMatches = playerID == -1 || it->playerID == playerID;
        if (groupMatches && viewMatches && playerMatches)
        {
            LogInfo(Format("RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", it->name.c_str(),
                           it->viewID.ToString().c_str(), it->playerID, it->group));
            // Erasing through the returned iterator keeps the loop valid while removing entries in
            // place.
            it = m_RPCBuffer.erase(it);
            ++removed;
        }
        else
            ++it;
    }
    LogInfo(Format("%d RPC function were removed with RemoveRPC", removed));
}

void NetworkManager::ProcessRemoveRPCRequest(const NetworkKit::Packet& packet)
{
    BitStream stream(packet.Data(), packet.Length(), false);
    int32_t playerID = 0;
    NetworkViewID viewID;
    uint32_t mask = 0;
    // The leading 8 bits are the message id byte. A packet that reaches a non-server, or that is
    // too short for the player, view ID and mask, is dropped as unhandled.
    if (!IsServer() || !stream.IgnoreBits(8) || !stream.ReadInt32(&playerID) || !viewID.Read(stream) || !stream.ReadUInt32(&mask))
    {
        LogError(Format("Unhandled message %d from %s", int(kRemoveRPCs), packet.address.ToString().c_str()));
        return;
    }
    // A client removes its own calls only.
    const int sender = FindPlayerID(packet.address);
    // An unknown address maps to -1 and is refused, as is a request that names any other player.
    // This also rules out a client sending -1 to clear every player's calls.
    if (sender == -1 || playerID != sender)
    {
        LogError(Format("RemoveRPCs for player %d from %s was ignored: a client may only remove its own calls.", playerID,
                        packet.address.ToString().c_str()));
        return;
    }
    RemoveRPCs(playerID, viewID, mask);
}

bool NetworkManager::SendRPC(NetworkView& view, const std::string& name, int mode, int targetPlayer, const BitStream& arguments)
{
    if (m_PeerType == kDisconnected)
    {
        ErrorString(Format("Can't send RPC function since no connection was started."));
        return false;
    }
    // The view's ID must be able to go on the wire before any bits are packed.
    if (!view.GetViewID().IsSendable())
    {
        ErrorString(Format("Can't send RPC '%s': the view ID %s has no wire form.", name.c_str(), view.GetViewID().ToString().c_str()));
        return false;
    }
    const int receivers = mode & 3;
    BitStream bits;
    view.GetViewID().Write(bits);
    // Keeps only the 3 mode bits, dropping any higher bits from the caller.
    bits.WriteUIntBits(uint32_t(mode & 7), 3);
    if (receivers == kRPCTarget)
    {
        // A client that targets the server talks to it directly. Targeting any other player sets
        // the relay bit and adds the player ID, which ReceiveRPC on the server strips when
        // forwarding.
        const bool relay = IsClient() && targetPlayer != FindPlayerID(m_ServerAddress);
        bits.WriteBit(relay);
        if (relay)
            bits.WriteInt32(targetPlayer);
    }
    const size_t argumentsStart = bits.GetNumberOfBitsUsed();
    bits.WriteStreamRemainder(arguments);
    const uint64_t now = GetTime();
    const uint32_t bitCount = uint32_t(bits.GetNumberOfBitsUsed());
    bool ok = true;
    // The call is also run here for All, for a target equal to this peer, and for Server mode sent
    // by the server. In every other case it only goes out.
    bool invokeHere = receivers == kRPCAll;
    if (receivers == kRPCTarget)
    {
        if (targetPlayer == m_PlayerID)
            invokeHere = true;
        else if (IsServer())
        {
            const Player* player = FindPlayer(targetPlayer);
            // On the server, a target that is not in the player list makes the send fail rather
            // than quietly doing nothing.
            ok = player && SendRPCToPlayer(*player, name, bits.GetData(), bitCount, now);
        }
        else
            ok = m_Peer->CallRemote(name, bits.GetData(), bitCount, NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0,
                                    m_ServerAddress, false, true, now);
    }
    else if (IsServer())
    {
        // The server broadcasts Others and All calls itself with no sender to exclude. It buffers
        // them under its own ID, which is exempt from the per-player caps.
        if (receivers == kRPCServer)
            invokeHere = true;
        else
            BroadcastRPC(name, bits, now, Address::Unassigned(), view.GetGroup());
        if (mode & kRPCBuffered)
            AddToBuffer(name, m_PlayerID, view.GetViewID(), view.GetGroup(), bits);
    }
    else
        ok = m_Peer->CallRemote(name, bits.GetData(), bitCount, NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0,
                                m_ServerAddress, false, true, now);
    if (!ok)
        LogError(Format("Couldn't send RPC function '%s'\n", name.c_str()));
    if (invokeHere && view.GetGameObjectPtr())
    {
        // Rewinds to just past the header so the script handler reads only the caller's arguments.
        bits.SetReadOffset(argumentsStart);
        const NetworkMessageInfoData info {double(now) / 1000.0, m_PlayerID, view.GetViewID()};
        InvokeRPCOnGameObject(view.GetGameObject(), name.c_str(), bits, info);
    }
    return ok;
}

// --- View-ID batches.

void NetworkManager::RequestViewIDBatchIfNeeded()
{
    // Only clients ask for batches, and only when the allocator says its supply is low.
    if (!IsClient() || !m_Allocator.ShouldRequestBatch())
        return;
    // The outstanding request is counted before the call goes out and is only cleared when a batch
    // arrives in ReceiveViewIDBatch.
    m_Allocator.AddOutstandingRequest();
    if (!m_Peer->CallRemote("__RPCRequestViewIDBatch", nullptr, 0, NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0,
                            m_ServerAddress, false, true, GetTime()))
        LogError("Failed to request a view ID batch from the server");
}

void NetworkManager::ReceiveRequestViewIDBatch(const RemoteCall& call)
{
    const int player = FindPlayerID(call.sender);
    // Requests from addresses outside the player list, or sent to a non-server, are refused.
    if (!IsServer() || player == -1)
    {
        LogError("Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    // Caps how many batches one client can hold on the server, 64 by default.
    if (m_Allocator.CountBatchesOwnedBy(player) >= m_MaxViewIDBatchesPerPlayer)
    {
        LogError(Format("View ID batch request from player %d refused: it already holds %d batches.", player, m_MaxViewIDBatchesPerPlayer));
        return;
    }
    const uint32_t batch = m_Allocator.AllocateBatch(player);
    // The batch number goes out as 4 bytes, most significant first, for 32 argument bits. For
    // example, batch 258 is sent as 00 00 01 02.
    uint8_t bytes[4] = {uint8_t(batch >> 24), uint8_t(batch >> 16), uint8_t(batch >> 8), uint8_t(batch)};
    if (m_Peer->CallRemote("__RPCReceiveViewIDBatch", bytes, 32, NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0, call.sender,
                           false, true, GetTime()))
        LogFull(Format("Sent batch %d of size %d to %d\n", int(batch), int(m_Allocator.GetBatchSize()), player));
    else
        LogError("Failed to send RPC batch to client!");
}

void NetworkManager::ReceiveViewIDBatch(const RemoteCall& call)
{
    BitStream stream;
    stream.Wrap(call.argumentBits, (call.bitCount + 7) / 8);
    uint32_t batch = 0;
    // A batch is accepted only by a client, only from its server's address, and only with at least
    // 32 bits.
    if (call.bitCount < 32 || !stream.ReadUInt32(&batch) || call.sender != m_ServerAddress || !IsClient())
    {
        LogError("Failed receiving RPC batch index");
        return;
    }
    m_Allocator.FeedAvailableBatch(batch);
    m_Allocator.RemoveOutstandingRequest();
}

// --- Instantiation and destruction.

Object* NetworkManager::InstantiateWithViewIDs(Object* prefab, int componentIndex, const Vector3f& position, const Quaternionf& rotation,
                                               const std::vector<NetworkViewID>& ids, double timeStamp, int sender, bool* countMatched)
{
    *countMatched = false;
    Quarn::GameObject* source = RootGameObject(prefab);
    if (!source)
        return nullptr;
    Object* toClone = source;
    // A component index of 255 clones the whole game object. Any other index clones that component
    // of the prefab root.
    if (componentIndex != 255)
        toClone = source->GetComponentPtrAtIndex(componentIndex);
    std::vector<NetworkView*> prefabViews;
    CollectViews(*source, prefabViews);
    // A prefab whose view count differs from the IDs sent is not cloned, and countMatched stays
    // false so callers can tell this case apart.
    if (prefabViews.size() != ids.size())
        return nullptr;
    *countMatched = true;
    CloneRemapTable remap;
    // The remap table records every cloned object so they can be awakened together once the IDs
    // are set.
    Object* clone = CloneObjectWithPose(toClone, position, rotation, remap);
    Quarn::GameObject* root = RootGameObject(clone);
    if (!root)
        return clone;
    std::vector<NetworkView*> views;
    CollectViews(*root, views);
    // IDs are given in CollectViews order on the clone, which is the same order the sender used on
    // its prefab.
    for (size_t i = 0; i < views.size() && i < ids.size(); ++i)
        AssignViewID(*views[i], ids[i]);
    // The clones are awakened only after every view holds its network ID.
    AwakeClonedObjects(remap);
    // The info passed to OnNetworkInstantiate carries the time and sender but a zero view ID.
    CallOnNetworkInstantiate(*root, NetworkMessageInfoData {timeStamp, sender, NetworkViewID()});
    return clone;
}

Object* NetworkManager::Instantiate(Object* prefab, const Vector3f& position, const Quaternionf& rotation, int group)
{
    Quarn::GameObject* source = RootGameObject(prefab);
    if (!source || m_PeerType == kDisconnected)
    {
        ErrorString("Failed Network.Instantiate because we are not connected.");
        return nullptr;
    }
    // Only prefabs with a registered asset identity can be network-instantiated, because the
    // identity is how receivers find their copy of the prefab.
    auto identity = m_PrefabToAsset.find(source->GetInstanceID());
    if (identity == m_PrefabToAsset.end())
    {
        ErrorString("The prefab given to Network.Instantiate is not in the list of network-instantiable prefabs.");
        return nullptr;
    }
    int componentIndex = 255;
    // When a component was passed, its index on the root is found. It is sent so receivers clone
    // the same component.
    if (prefab != source)
        for (int i = 0; i < source->GetComponentCount(); ++i)
            if (source->GetComponentPtrAtIndex(i) == prefab)
                componentIndex = i;
    std::vector<NetworkView*> prefabViews;
    CollectViews(*source, prefabViews);
    std::vector<NetworkViewID> ids;
    for (size_t i = 0; i < prefabViews.size(); ++i)
    {
        const NetworkViewID id = AllocateViewID();
        // A zero ID means the allocator could not supply one. Nothing is cloned or sent then.
        if (id.IsZero())
            return nullptr;
        ids.push_back(id);
    }
    BitStream arguments;
    // Wire layout, read back in the same order by ReceiveNetworkInstantiate: group, four GUID
    // words, component index byte, packed position and rotation, ID count, then each view ID.
    arguments.WriteInt32(group);
    for (uint32_t word : identity->second.data)
        arguments.WriteUInt32(word);
    arguments.WriteUInt8(uint8_t(componentIndex));
    StatePacker packer(arguments, false);
    Vector3f p = position;
    Quaternionf r = rotation;
    packer.Serialize(p);
    packer.Serialize(r);
    arguments.WriteInt32(int32_t(ids.size()));
    for (const NetworkViewID& id : ids)
        id.Write(arguments);

    bool matched = false;
    // The local copy is made first with this peer as sender; its count result is not checked here.
    Object* clone = InstantiateWithViewIDs(prefab, componentIndex, position, rotation, ids, double(GetTime()) / 1000.0, m_PlayerID, &matched);
    const uint32_t bitCount = uint32_t(arguments.GetNumberOfBitsUsed());
    // The server sends to every player and buffers under its own ID so late joiners get the
    // object. A client sends only to the server, which relays and buffers it.
    if (IsServer())
    {
        BroadcastRPC("__RPCNetworkInstantiate", arguments, GetTime(), Address::Unassigned(), group);
        AddToBuffer("__RPCNetworkInstantiate", m_PlayerID, NetworkViewID(), group, arguments);
    }
    else if (!m_Peer->CallRemote("__RPCNetworkInstantiate", arguments.GetData(), bitCount, NetworkKit::kHighPriority,
                                 NetworkKit::kReliableOrdered, 0, m_ServerAddress, false, true, GetTime()))
        ErrorString("Failed to send Network.Instantiate to the server.");
    return clone;
}

void NetworkManager::ReceiveNetworkInstantiate(const RemoteCall& call)
{
    BitStream stream;
    stream.Wrap(call.argumentBits, (call.bitCount + 7) / 8);
    int32_t group = 0;
    GUID identity;
    uint8_t componentIndex = 0;
    Vector3f position;
    Quaternionf rotation;
    int32_t count = 0;
    // Each read runs only while the ones before succeeded. The position and rotation are unpacked
    // regardless, and the packer's own status is checked after.
    bool ok = stream.ReadInt32(&group);
    for (uint32_t& word : identity.data)
        ok = ok && stream.ReadUInt32(&word);
    ok = ok && stream.ReadUInt8(&componentIndex);
    StatePacker packer(stream, true);
    packer.Serialize(position);
    packer.Serialize(rotation);
    ok = ok && packer.IsOk() && stream.ReadInt32(&count);
    if (!ok)
    {
        LogError("Network.Instantiate received a call that was cut short; it was ignored.");
        return;
    }
    if (!MayReceiveGroup(call.sender, group))
    {
        LogInfo("Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    NetworkPrefabIdentity key;
    key.guid = identity;
    // The GUID must name a prefab this project lists. A listed entry whose object is missing or
    // not a game object is rejected next.
    auto found = m_AssetToPrefab.find(key);
    if (found == m_AssetToPrefab.end())
    {
        LogError("Network.Instantiate on the receiving client failed because the asset couldn't be found in the project");
        return;
    }
    Quarn::GameObject* prefab = found->second;
    if (!prefab)
    {
        LogError("Network.Instantiate sent component but found asset is not a prefab.");
        return;
    }
    // An index of 255 means the whole object. Any other index must exist on the local prefab
    // before it is used.
    if (componentIndex != 255 && componentIndex >= prefab->GetComponentCount())
    {
        LogError("Network.Instantiate component index is out of bounds.");
        return;
    }
    // The count must match the prefab and the bits must be there before anything is kept for them.
    std::vector<NetworkView*> prefabViews;
    CollectViews(*prefab, prefabViews);
    // Checks the count against the local prefab's views, and against the unread bits at 16 per ID,
    // before the ID vector is sized. For example, a count of 3 needs at least 48 unread bits.
    if (count < 0 || size_t(count) != prefabViews.size() || stream.GetNumberOfUnreadBits() < size_t(count) * 16)
    {
        LogError("Network.Instantiate received non-matching number of view id's as contained in prefab");
        return;
    }
    std::vector<NetworkViewID> ids(static_cast<size_t>(count));
    const int sender = FindPlayerID(call.sender);
    for (NetworkViewID& id : ids)
    {
        if (!id.Read(stream))
        {
            LogError("Network.Instantiate received non-matching number of view id's as contained in prefab");
            return;
        }
        // A client may only name IDs of its own batches.
        if (IsServer() && (id.IsSceneID() || m_Allocator.FindOwner(id) != sender || FindNetworkView(id, false)))
        {
            LogError(Format("Network.Instantiate from player %d was ignored: view ID %s is not one of its own.", sender, id.ToString().c_str()));
            return;
        }
    }
    bool matched = false;
    // The clone itself is not kept here; only a view-count mismatch stops the relay.
    InstantiateWithViewIDs(prefab, componentIndex, position, rotation, ids, double(call.timeStamp) / 1000.0, sender, &matched);
    if (!matched)
    {
        LogError("Network.Instantiate received non-matching number of view id's as contained in prefab");
        return;
    }
    BitStream whole;
    whole.Wrap(call.argumentBits, (call.bitCount + 7) / 8);
    // Relayed as All plus Buffered, so the server forwards the original bits to everyone but the
    // sender and buffers them under the sender's ID. A client stops inside RelayRPC.
    RelayRPC(call.name, kRPCAll | kRPCBuffered, NetworkViewID(), group, call.timeStamp, call.sender, whole);
}

void NetworkManager::DestroyView(const NetworkViewID& viewID)
{
    NetworkView* view = FindNetworkView(viewID, false);
    if (!view)
    {
        ErrorString(Format("Couldn't destroy the network view '%s' because it could not be located.", viewID.ToString().c_str()));
        return;
    }
    const int group = view->GetGroup();
    BitStream arguments;
    viewID.Write(arguments);
    // The server tells every player and a client tells the server. When disconnected, the object
    // is only destroyed locally.
    if (IsServer())
        BroadcastRPC("__RPCNetworkDestroy", arguments, GetTime(), Address::Unassigned(), group);
    else if (IsClient())
        m_Peer->CallRemote("__RPCNetworkDestroy", arguments.GetData(), uint32_t(arguments.GetNumberOfBitsUsed()), NetworkKit::kHighPriority,
                           NetworkKit::kReliableOrdered, 0, m_ServerAddress, false, true, GetTime());
    // Destruction is delayed rather than done at once, even with a delay of zero.
    if (view->GetGameObjectPtr())
        DestroyObjectDelayed(view->GetGameObjectPtr(), 0.0f);
}

void NetworkManager::ReceiveNetworkDestroy(const RemoteCall& call)
{
    BitStream stream;
    stream.Wrap(call.argumentBits, (call.bitCount + 7) / 8);
    NetworkViewID viewID;
    if (!viewID.Read(stream))
    {
        LogError("Network.Destroy received a call that was cut short; it was ignored.");
        return;
    }
    LogFull(Format("Network destroying view ID '%s'", viewID.ToString().c_str()));
    // A view that is not found is logged, but the server still forwards the destroy, with group 0.
    NetworkView* view = FindNetworkView(viewID, false);
    int group = 0;
    if (view)
    {
        // Only the owner of a view (or the server, on a client) may destroy it.
        const int sender = FindPlayerID(call.sender);
        // On the server only the allocator's recorded owner may destroy a view. A client accepts
        // whatever its server sends.
        if (IsServer() && m_Allocator.FindOwner(viewID) != sender)
        {
            LogError(Format("Network.Destroy of view ID '%s' from player %d was ignored: the player does not own it.", viewID.ToString().c_str(), sender));
            return;
        }
        group = view->GetGroup();
        if (view->GetGameObjectPtr())
            DestroyObjectDelayed(view->GetGameObjectPtr(), 0.0f);
    }
    else
        LogError(Format("Couldn't perform remote Network.Destroy because the network view '%s' could not be located.", viewID.ToString().c_str()));
    if (IsServer())
    {
        BitStream whole;
        whole.Wrap(call.argumentBits, (call.bitCount + 7) / 8);
        // The server passes the original bits to every other player in the view's group, skipping
        // the sender.
        BroadcastRPC(call.name, whole, call.timeStamp, call.sender, group);
    }
}
