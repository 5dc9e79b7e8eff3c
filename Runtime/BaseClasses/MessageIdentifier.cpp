/*
 * Builds message payloads, keeps the program-wide list of static message identifiers, defines the
 * built-in messages and numbers them at start-up. Each identifier's constructor appends it to the
 * list. RegisterBuiltinMessages then skips notification messages, merges identifiers that share a
 * name, logs any disagreement between them, and assigns IDs in the byte order of the names. It
 * writes each ID back into every identifier with that name and gives numbered copies to the
 * message handler. CleanupMessageIdentifiers empties only the handler, so calling
 * RegisterBuiltinMessages again renumbers the same list.
 */
#include "Runtime/BaseClasses/MessageIdentifier.h"

#include <cstring>
#include <map>
#include <string>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Utilities/LogAssert.h"

MessagePayload MessagePayload::FromInt(int32_t v)
{
    MessagePayload p;
    p.kind = kPayloadInt;
    p.value = v;
    return p;
}

MessagePayload MessagePayload::FromBool(bool v)
{
    MessagePayload p;
    p.kind = kPayloadBool;
    p.value = v ? 1 : 0;
    return p;
}

// The float's bit pattern goes into the low 32 bits of value, and GetFloat reverses this; memcpy
// copies the bits without breaking aliasing rules.
MessagePayload MessagePayload::FromFloat(float v)
{
    MessagePayload p;
    p.kind = kPayloadFloat;
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    p.value = (intptr_t)bits;
    return p;
}

float MessagePayload::GetFloat() const
{
    // Truncating to uint32_t keeps exactly the 32 bits that FromFloat stored, whatever the width
    // of intptr_t.
    uint32_t bits = (uint32_t)value;
    float v;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}

std::vector<MessageIdentifier*>& MessageIdentifier::GetRegisteredMessages()
{
    // The vector is created on first use, so an identifier constructed during static
    // initialisation in any translation unit finds it ready. Only the pointer is static, so the
    // vector is never destroyed at exit.
    static std::vector<MessageIdentifier*>* list = new std::vector<MessageIdentifier*>();
    return *list;
}

MessageIdentifier::MessageIdentifier(const char* name, int opts, int parameterKind, const char* scriptParameterType)
    : messageName(name), scriptParamName(scriptParameterType), messageID(-1), parameterClassId(parameterKind), options(opts)
{
    // messageID stays -1 until RegisterBuiltinMessages or the notification manager numbers this
    // identifier.
    GetRegisteredMessages().push_back(this);
}

// The built-in messages, in registration order.
MessageIdentifier kOnTriggerEnter("OnTriggerEnter", MessageIdentifier::kSendToScripts, CLASS_Collider);
MessageIdentifier kOnTriggerExit("OnTriggerExit", MessageIdentifier::kSendToScripts, CLASS_Collider);
MessageIdentifier kOnTriggerStay("OnTriggerStay", MessageIdentifier::kSendToScripts, CLASS_Collider);
MessageIdentifier kOnCollisionEnter("OnCollisionEnter", MessageIdentifier::kSendToScripts, kPayloadCollision);
MessageIdentifier kOnCollisionExit("OnCollisionExit", MessageIdentifier::kSendToScripts, kPayloadCollision);
MessageIdentifier kOnCollisionStay("OnCollisionStay", MessageIdentifier::kSendToScripts, kPayloadCollision);
MessageIdentifier kOnJointBreak("OnJointBreak", MessageIdentifier::kSendToScripts, kPayloadFloat);
MessageIdentifier kOnTransformChanged("OnTransformChanged", MessageIdentifier::kNoOptions, kPayloadInt);
MessageIdentifier kOnParticleCollision("OnParticleCollision", MessageIdentifier::kSendToScripts, CLASS_GameObject);
MessageIdentifier kOnDidModifyMeshValidity("OnDidModifyMeshValidity");
MessageIdentifier kOnDidModifyMeshDelete("OnDidModifyMeshDelete");
MessageIdentifier kOnDidModifyMeshBounds("OnDidModifyMeshBounds");
MessageIdentifier kOnDidModifyMesh("OnDidModifyMesh");
MessageIdentifier kOnLayersChanged("OnLayersChanged");
MessageIdentifier kOnDestroyedComponent("OnDestroyedComponent", MessageIdentifier::kUseNotificationManager);
MessageIdentifier kOnDidAddComponent("OnDidAddComponent", MessageIdentifier::kNoOptions, CLASS_Component);
MessageIdentifier kOnBecameVisible("OnBecameVisible", MessageIdentifier::kSendToScripts);
MessageIdentifier kOnBecameInvisible("OnBecameInvisible", MessageIdentifier::kSendToScripts);
MessageIdentifier kOnWillRenderObject("OnWillRenderObject", MessageIdentifier::kSendToScripts | MessageIdentifier::kDontSendToDisabled);
MessageIdentifier kOnPreCull("OnPreCull", MessageIdentifier::kSendToScripts | MessageIdentifier::kDontSendToDisabled);
MessageIdentifier kOnPostRender("OnPostRender", MessageIdentifier::kSendToScripts | MessageIdentifier::kDontSendToDisabled);
MessageIdentifier kOnPreRender("OnPreRender", MessageIdentifier::kSendToScripts | MessageIdentifier::kDontSendToDisabled);
MessageIdentifier kOnControllerColliderHit("OnControllerColliderHit", MessageIdentifier::kSendToScripts, kPayloadControllerColliderHit);
MessageIdentifier kForceRecreateCollider("ForceRecreateCollider");
MessageIdentifier kShiftLightmapIndex("ShiftLightmapIndex", MessageIdentifier::kSendToScripts, kPayloadInt);
MessageIdentifier kOnServerInitialized("OnServerInitialized", MessageIdentifier::kSendToScripts, kPayloadInt, "NetworkPlayer");
MessageIdentifier kOnPlayerConnected("OnPlayerConnected", MessageIdentifier::kSendToScripts, kPayloadInt, "NetworkPlayer");
MessageIdentifier kOnConnectedToServer("OnConnectedToServer", MessageIdentifier::kSendToScripts);
MessageIdentifier kOnPlayerDisconnected("OnPlayerDisconnected", MessageIdentifier::kSendToScripts, kPayloadInt, "NetworkPlayer");
MessageIdentifier kOnDisconnectedFromServer("OnDisconnectedFromServer", MessageIdentifier::kSendToScripts, kPayloadInt, "NetworkDisconnection");
MessageIdentifier kOnFailedToConnect("OnFailedToConnect", MessageIdentifier::kSendToScripts, kPayloadInt, "NetworkConnectionError");
MessageIdentifier kOnFailedToConnectToMasterServer("OnFailedToConnectToMasterServer", MessageIdentifier::kSendToScripts, kPayloadInt, "NetworkConnectionError");
MessageIdentifier kOnDisconnectedFromMasterServer("OnDisconnectedFromMasterServer", MessageIdentifier::kSendToScripts, kPayloadInt, "NetworkDisconnection");
MessageIdentifier kOnMasterServerEvent("OnMasterServerEvent", MessageIdentifier::kSendToScripts, kPayloadInt, "MasterServerEvent");
MessageIdentifier kOnLevelWasLoaded("OnLevelWasLoaded", MessageIdentifier::kSendToScripts, kPayloadInt);
MessageIdentifier kOnApplicationPause("OnApplicationPause", MessageIdentifier::kSendToScripts, kPayloadBool);
MessageIdentifier kOnApplicationFocus("OnApplicationFocus", MessageIdentifier::kSendToScripts, kPayloadBool);
MessageIdentifier kOnApplicationQuit("OnApplicationQuit", MessageIdentifier::kSendToScripts);
MessageIdentifier kOnTerrainChanged("OnTerrainChanged", MessageIdentifier::kSendToScripts, kPayloadInt, "TerrainChangedFlags");
MessageIdentifier kSetLightmapIndex("SetLightmapIndex", MessageIdentifier::kSendToScripts, kPayloadInt);

namespace
{
const char* const kMessageSource = "Runtime/BaseClasses/MessageIdentifier";

// Two null texts count as equal; one null and one non-null text differ.
bool SameText(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}

// Compares name contents rather than pointers, so equal names written as separate string literals
// fall on one map key.
struct ByteLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};
}

void RegisterBuiltinMessages()
{
    std::vector<MessageIdentifier*>& all = MessageIdentifier::GetRegisteredMessages();
    // The first identifier with a name, in construction order, becomes the record the handler
    // keeps; later ones are only checked against it.
    std::map<const char*, MessageIdentifier*, ByteLess> byName;
    for (MessageIdentifier* m : all)
    {
        // Notification messages are numbered by the notification manager instead. An identifier
        // with this option never reaches the checks below, so a name defined both with and without
        // it is not reported.
        if (m->options & MessageIdentifier::kUseNotificationManager)
            continue;
        // When emplace finds the name already present, it leaves the map unchanged and returns the
        // existing entry.
        auto inserted = byName.emplace(m->messageName, m);
        if (inserted.second)
            continue;
        const MessageIdentifier* first = inserted.first->second;
        const std::string conflict = std::string("There are conflicting definitions of the message: ") + m->messageName +
                                     ". The parameter of one message has to be the same across all definitions of that message.";
        // A mismatched parameter kind and a mismatched script type log the same text, so a
        // definition that differs in both is logged twice.
        if (first->parameterClassId != m->parameterClassId)
            LogMessageString(conflict, 0, kMessageSource, __LINE__, kLogModeError);
        if (!SameText(first->scriptParamName, m->scriptParamName))
            LogMessageString(conflict, 0, kMessageSource, __LINE__, kLogModeError);
        if (first->options != m->options)
            LogMessageString(std::string("There are conflicting options of the message: ") + m->messageName, 0, kMessageSource, __LINE__, kLogModeError);
    }

    // Map iteration gives byte order, so IDs follow strcmp order of the names. For example, among
    // the built-ins ForceRecreateCollider sorts before every On... name ('F' < 'O'), and
    // SetLightmapIndex sorts before ShiftLightmapIndex ('e' < 'h').
    std::vector<MessageIdentifier> numbered;
    numbered.reserve(byName.size());
    std::map<std::string, int> index;
    for (auto& kv : byName)
    {
        int id = (int)numbered.size();
        // The copy is made with the defaulted copy constructor, which does not append to the
        // program-wide list; its ID is set afterwards.
        numbered.push_back(*kv.second);
        numbered.back().messageID = id;
        // kv.first is the first definition's name pointer; the index copies the text into a
        // std::string key.
        index.emplace(kv.first, id);
    }
    // This second pass also numbers the duplicates that lost to a first definition, so every
    // identifier with one name carries the same ID. The find always succeeds here, because every
    // such name was inserted above.
    for (MessageIdentifier* m : all)
    {
        if (m->options & MessageIdentifier::kUseNotificationManager)
            continue;
        auto it = index.find(m->messageName);
        if (it != index.end())
            m->messageID = it->second;
    }
    // The handler receives the copies, where position equals messageID.
    GetMessageHandler().SetMessageIdentifiers(std::move(numbered));
}

// The static identifiers keep their last messageID after this; the next RegisterBuiltinMessages
// overwrites it.
void CleanupMessageIdentifiers()
{
    // The identifiers are static; only the handler's copies go. The program-wide list stays so that a
    // later start (tests start the engine more than once) numbers the same identifiers again.
    GetMessageHandler().Clear();
}
