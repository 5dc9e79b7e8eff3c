// NetworkManager: sending and receiving the state of synchronised views.
#include <cmath>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkScriptCalls.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using NetworkKit::Address;
using NetworkKit::BitStream;

namespace
{
// Values read from a packet are applied only when every read succeeded and they make sense:
// a cut-short or hostile state must not leave a zero rotation or a NaN in the scene.
bool UsableRotation(const Quaternionf& q)
{
    // All four components must be finite and the squared length above 1e-12, so the later
    // normalisation is defined; a zero quaternion is rejected.
    return IsFinite(q.x) && IsFinite(q.y) && IsFinite(q.z) && IsFinite(q.w) && SqrMagnitude(q) > 1e-12f;
}

bool UsableScale(const Vector3f& s)
{
    // A zero on any axis is rejected along with non-finite values.
    return IsFinite(s) && s.x != 0.0f && s.y != 0.0f && s.z != 0.0f;
}

// One function both writes and reads. The current values are serialized, and when the packer is
// reading they are overwritten by the values from the wire.
void PackRigidbody(Rigidbody& body, StatePacker& packer)
{
    Vector3f position = body.GetPosition();
    Quaternionf rotation = body.GetRotation();
    Vector3f velocity = body.GetVelocity();
    Vector3f angular = body.GetAngularVelocity();
    packer.Serialize(position, 1e-5f);
    packer.Serialize(rotation, 1e-4f);
    packer.Serialize(velocity, 1e-5f);
    packer.Serialize(angular, 1e-5f);
    // The values are applied only when reading, when every read succeeded and when all values pass
    // the checks; otherwise the body keeps its state.
    if (packer.IsReading() && packer.IsOk() && IsFinite(position) && UsableRotation(rotation) && IsFinite(velocity) && IsFinite(angular))
    {
        body.SetPosition(position);
        // UsableRotation accepts any non-zero length, so the rotation is normalised before it is
        // applied.
        body.SetRotation(NormalizeQuaternion(rotation));
        body.SetVelocity(velocity);
        body.SetAngularVelocity(angular);
    }
}

// Synchronises local position, rotation and scale, and applies them together through one
// SetLocalTRS.
void PackTransform(Transform& transform, StatePacker& packer)
{
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    packer.Serialize(position, 1e-5f);
    packer.Serialize(rotation, 1e-4f);
    packer.Serialize(scale, 1e-5f);
    if (packer.IsReading() && packer.IsOk() && IsFinite(position) && UsableRotation(rotation) && UsableScale(scale))
        transform.SetLocalTRS(position, NormalizeQuaternion(rotation), scale);
}

void PackAnimation(Animation& animation, StatePacker& packer)
{
    // The state list fixes the wire order, so both ends must have the same states in the same
    // order or the fields are misread.
    animation.BuildAnimationStates();
    Animation::AnimationStates& states = animation.GetAnimationStates();
    struct Values
    {
        bool enabled;
        float weight;
        float time;
    };
    // Values are buffered during serialization and applied only after the whole list has been
    // read, so a short packet changes no state.
    std::vector<Values> values;
    values.reserve(states.size());
    for (AnimationState* state : states)
    {
        // The state's time is narrowed to float for the wire.
        Values v {state->IsEnabled(), state->GetWeight(), float(state->GetTime())};
        packer.Serialize(v.enabled);
        packer.Serialize(v.weight, 0.01f);
        packer.Serialize(v.time, 0.01f);
        values.push_back(v);
    }
    if (!packer.IsReading() || !packer.IsOk())
        return;
    for (size_t i = 0; i < states.size(); ++i)
    {
        // A non-finite weight or time skips only that state; the other states are still applied.
        if (!IsFinite(values[i].weight) || !IsFinite(values[i].time))
            continue;
        states[i]->SetEnabled(values[i].enabled);
        states[i]->SetWeight(values[i].weight);
        states[i]->SetTime(values[i].time);
    }
}
} // namespace

// The packing is chosen by the observed component's class, with Rigidbody tested before Transform.
// The result is false when nothing is observed or the class is unsupported. A script counts as
// handled whatever SerializeScriptState returns.
bool NetworkManager::SerializeObserved(NetworkView& view, StatePacker& packer, double timeStamp, int sender)
{
    Quarn::Component* observed = view.GetObserved();
    if (!observed)
        return false;
    if (observed->IsDerivedFrom(ClassID(Rigidbody)))
        PackRigidbody(*static_cast<Rigidbody*>(observed), packer);
    else if (observed->IsDerivedFrom(ClassID(Transform)))
        PackTransform(*static_cast<Transform*>(observed), packer);
    else if (observed->IsDerivedFrom(ClassID(Animation)))
        PackAnimation(*static_cast<Animation*>(observed), packer);
    else if (observed->IsDerivedFrom(ClassID(MonoBehaviour)))
        SerializeScriptState(*static_cast<MonoBehaviour*>(observed), packer, NetworkMessageInfoData {timeStamp, sender, view.GetViewID()});
    else
        return false;
    return true;
}

void NetworkManager::SendStates(bool force)
{
    const double now = GetTimeSinceStartup();
    // Unless forced, sends happen at most m_Sendrate times a second: at a rate of 10, a call
    // within 0.1 s of the last send returns. A rate of zero or below disables unforced sends.
    if (!force && (m_Sendrate <= 0.0f || now - m_LastSendTime <= 1.0 / double(m_Sendrate)))
        return;
    if (GetConnectionCount() == 0)
        return;
    // Iterates over a copy of the sync list, since script packing can run arbitrary code during
    // the loop.
    m_SendSnapshot.assign(m_SyncViews.begin(), m_SyncViews.end());
    for (size_t i = 0; i < m_SendSnapshot.size(); ++i)
    {
        NetworkView* view = m_SendSnapshot[i];
        // Skipped when the view's group bit is clear in m_SendingEnabled; the group is masked to
        // 0..31, so group 33 tests bit 1.
        if (!view || !((m_SendingEnabled >> (view->GetGroup() & 31)) & 1u))
            continue;
        // The server broadcasts to everyone except the view's owner, while a client sends only the
        // views it owns, and only to the server.
        if (IsServer())
            SendViewState(*view, view->GetOwnerAddress(), true);
        else if (IsClient() && view->GetOwnerAddress() == GetOwnAddress())
            SendViewState(*view, m_ServerAddress, false);
    }
    m_SendSnapshot.clear();
    // Stamped only after a send pass; the early return for no connections leaves the last send
    // time unchanged.
    m_LastSendTime = now;
}

void NetworkManager::SendViewState(NetworkView& view, const Address& target, bool broadcast)
{
    // A view ID without a wire form is logged and nothing is sent.
    if (!view.GetViewID().IsSendable())
    {
        LogError(Format("State of view %s was not sent: its view ID has no wire form.", view.GetViewID().ToString().c_str()));
        return;
    }
    std::vector<const Player*> updates, initials;
    for (const Player& player : m_Players)
    {
        // Broadcast picks every player but target, and otherwise only target is picked; either way
        // the view's group bit must be set in the player's sendGroups.
        const bool chosen = (broadcast ? player.address != target : player.address == target) &&
                            ((player.sendGroups >> (view.GetGroup() & 31)) & 1u);
        // On a client, players are not filtered by that choice, but disconnected players and
        // players out of the view's scope are still skipped.
        if (!(chosen || IsClient()) || player.disconnected || !view.GetScope(player.slot))
            continue;
        if (view.GetInitialStateSent(player.slot))
            updates.push_back(&player);
        else
        {
            initials.push_back(&player);
            // Players are split into those already given the initial state and those needing it,
            // and the latter are marked as sent here, before the message is built.
            view.SetInitialStateSent(player.slot, true);
        }
    }
    const bool delta = view.GetStateSynchronization() == NetworkView::kReliableDeltaCompressed;
    std::vector<uint8_t> newState;
    // -1 the observed component cannot be packed, 0 nothing changed, 1 changed.
    auto pack = [&](uint8_t id, const std::vector<uint8_t>* previous, BitStream& message) {
        if (IsClient() && m_UseProxy)
            message.WriteUInt8(kProxyStateRelay);
        message.WriteUInt8(NetworkKit::kIDTimestamp);
        message.WriteUInt64(GetTime());
        message.WriteUInt8(id);
        view.GetViewID().Write(message);
        StatePacker packer(message, false, previous, &newState);
        // -1 for time and sender, since outgoing state carries no message info.
        if (!SerializeObserved(view, packer, -1.0, -1))
        {
            LogError(Format("Network View synchronization of  %s is not supported. Pack the state manually from a script.",
                            view.GetObserved() ? view.GetObserved()->GetClassName() : "(none)"));
            return -1;
        }
        return packer.HasChanged() ? 1 : 0;
    };
    auto sendTo = [&](const std::vector<const Player*>& players, const BitStream& message, int reliability, bool initial) {
        for (const Player* player : players)
        {
            if (player->relayed)
                LogFull(Format(initial ? "Sending initial state relay message through proxy, destination is %s"
                                       : "Sending state update relay message through proxy, destination is %s",
                               player->address.ToString().c_str()));
            if (!SendToPlayer(*player, message.GetData(), message.GetNumberOfBytesUsed(), reliability))
                LogError(initial ? (player->relayed ? "Failed to send relayed initial update" : "Failed to send initial update")
                                 : (player->relayed ? "Failed to send relayed state update" : "Failed to send state update"));
        }
        LogFull(Format(initial ? "Sending generic initial state update, broadcast %s, view ID '%s'\n"
                               : "Sending generic state update, broadcast %s, view ID '%s'\n",
                       broadcast ? "on" : "off", view.GetViewID().ToString().c_str()));
    };
    // A script packing the state may destroy the view's object (its own is only deleted after the
    // call): past each packing the view is used only while it is still registered.
    const NetworkViewID viewID = view.GetViewID();
    auto stillThere = [&] { return FindNetworkView(viewID, false) == &view; };
    if (!updates.empty())
    {
        BitStream message;
        // Updates go out only when something changed: delta views use reliable ordered sends
        // packed against the last sent state, and other views use unreliable sequenced sends.
        if (pack(kStateUpdate, delta ? &view.GetLastSentState() : nullptr, message) == 1 && stillThere())
        {
            sendTo(updates, message, delta ? NetworkKit::kReliableOrdered : NetworkKit::kUnreliableSequenced, false);
            // The new state becomes the baseline only after the update was sent.
            if (delta)
                view.GetLastSentState().swap(newState);
        }
    }
    if (!initials.empty() && stillThere())
    {
        // The initial state of a delta view is packed against this empty previous state instead of
        // the baseline used for updates.
        static const std::vector<uint8_t> kEmpty;
        BitStream message;
        // Cleared because the update packing above may already have filled it.
        newState.clear();
        // The first state a player gets always goes out, reliably, whatever changed.
        if (pack(kStateInitial, delta ? &kEmpty : nullptr, message) >= 0 && stillThere())
        {
            sendTo(initials, message, NetworkKit::kReliableOrdered, true);
            if (delta)
                view.GetLastSentState().swap(newState);
        }
    }
}

void NetworkManager::ReceiveState(const Address& sender, const uint8_t* bytes, size_t length)
{
    BitStream stream(bytes, length, false);
    uint8_t id = 0;
    double timeStamp = -1.0;
    if (!stream.ReadUInt8(&id))
        return;
    // An optional timestamp header comes before the state id; its integer is divided by 1000, so
    // 2500 becomes 2.5.
    if (id == NetworkKit::kIDTimestamp)
    {
        uint64_t time = 0;
        if (!stream.ReadUInt64(&time) || !stream.ReadUInt8(&id))
        {
            LogError(Format("Unhandled message %d from %s", int(NetworkKit::kIDTimestamp), sender.ToString().c_str()));
            return;
        }
        timeStamp = double(time) / 1000.0;
    }
    NetworkViewID viewID;
    // Only the update and initial state ids are handled, and each must be followed by a readable
    // view ID.
    if ((id != kStateUpdate && id != kStateInitial) || !viewID.Read(stream))
    {
        LogError(Format("Unhandled message %d from %s", int(id), sender.ToString().c_str()));
        return;
    }
    // -1 when the sender is not a known player; the server rejects such senders below.
    const int senderPlayer = FindPlayerID(sender);
    NetworkView* view = FindNetworkView(viewID, false);
    if (!view)
    {
        LogError(Format("Received state update for view id' %s' but the NetworkView doesn't exist", viewID.ToString().c_str()));
        return;
    }
    if (!MayReceiveGroup(sender, view->GetGroup()))
    {
        LogInfo(Format("Received state update for view '%s' and ignored it because the channel %d is disabled.\n", viewID.ToString().c_str(),
                       view->GetGroup()));
        return;
    }
    // A client accepts state only for views it does not own, and only from the server or, when the
    // proxy is in use, from the proxy.
    if (IsClient())
    {
        if (IsMine(viewID))
        {
            LogError("State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        if (sender != m_ServerAddress && !(m_UseProxy && sender == m_ProxyAddress))
        {
            LogError(Format("State update was received from someone else than the server. Packet was ignored. Sender was %s", sender.ToString().c_str()));
            return;
        }
    }
    else if (IsServer())
    {
        // Only the owner of a view speaks for it.
        if (senderPlayer == -1 || m_Allocator.FindOwner(viewID) != senderPlayer)
        {
            LogError(Format("State update for view ID %s from %s was ignored: the sender does not own the view.", viewID.ToString().c_str(),
                            sender.ToString().c_str()));
            return;
        }
    }
    else
    {
        LogError(Format("Unhandled message %d from %s", int(id), sender.ToString().c_str()));
        return;
    }
    const bool delta = view->GetStateSynchronization() == NetworkView::kReliableDeltaCompressed;
    if (id == kStateInitial)
    {
        // An initial state resets the received baseline for later deltas; a delta update that
        // arrives before any initial state is dropped.
        view->SetInitialStateReceived(true);
        view->GetLastReceivedState().clear();
    }
    else if (delta && !view->GetInitialStateReceived())
    {
        LogError(Format("Received state update for view ID %s but no initial state has ever been sent. Ignoring message.\n", viewID.ToString().c_str()));
        return;
    }
    Quarn::Component* observed = view->GetObserved();
    if (!observed)
    {
        LogString("Receiving state for an object whose network view exists but the observed object no longer exists");
        return;
    }
    std::vector<uint8_t> newState;
    // A reading packer; delta views decode against the last received state and collect the decoded
    // bytes in newState.
    StatePacker packer(stream, true, delta ? &view->GetLastReceivedState() : nullptr, &newState);
    if (!SerializeObserved(*view, packer, timeStamp, senderPlayer))
    {
        ErrorString("Network View synchronization error. Received packet but the observed class is not supported as a synchronization type");
        return;
    }
    LogFull(Format("Received state update for view ID %s\n", viewID.ToString().c_str()));
    // The observed script may have destroyed the view's object.
    if (FindNetworkView(viewID, false) != view)
        return;
    // The baseline is replaced only after a fully successful read.
    if (delta && packer.IsOk())
        view->GetLastReceivedState().swap(newState);
}
