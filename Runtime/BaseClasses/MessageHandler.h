#pragma once
// Which class handles which message, frozen at engine graphics start into one bit per (class, message)
// so that a send tests a bit per component and never searches.
#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"

class Object;

typedef void (*MessageCallback)(Object* receiver, int messageID, MessagePayload* payload);
typedef bool (*MessageAcceptTest)(Object* receiver, int messageID, MessagePayload* payload);

struct ClassMessageTable
{
    std::vector<MessageCallback> handlers;
    std::vector<int> expectedKinds;
    MessageCallback classWideHandler = nullptr;
    MessageAcceptTest classWideAcceptTest = nullptr;
};

class MessageHandler
{
public:
    // False for class or message IDs outside the tables (a recorded class ID may come from a file).
    bool HasMessageCallback(ClassID classID, int messageID) const
    {
        if ((unsigned)classID >= (unsigned)m_ClassCount || (unsigned)messageID >= (unsigned)m_MessageCount)
            return false;
        size_t bit = (size_t)classID + (size_t)messageID * (size_t)m_ClassCount;
        return (m_SupportBits[bit >> 5] >> (bit & 31)) & 1;
    }
    // Calls the class's handler for the message, else its class-wide handler. The caller tested support.
    void HandleMessage(Object* receiver, ClassID classID, int messageID, MessagePayload& payload);
    // Switches the routing of one message to one class off and on again; a class without a handler
    // for the message stays without one.
    void SetMessageEnabled(ClassID classID, int messageID, bool enabled);
    // Whether the receiver accepts the message (a script component asks its script).
    bool WillHandleMessage(Object* receiver, ClassID classID, int messageID);

    int GetClassCount() const { return m_ClassCount; }
    int GetMessageCount() const { return (int)m_Identifiers.size(); }
    const char* GetMessageName(int messageID) const;
    int GetMessageParameterClass(int messageID) const;
    MessageIdentifier GetMessageIdentifier(int messageID) const;
    // -1 for a name that is not numbered.
    int MessageIDFromName(const char* name) const;

    // Start-up steps.
    void SetMessageIdentifiers(std::vector<MessageIdentifier> identifiers);
    void Initialize(std::vector<ClassMessageTable> tables);
    void Clear();

private:
    std::vector<uint32_t> m_SupportBits;
    // The bits as the handlers were registered, before any SetMessageEnabled.
    std::vector<uint32_t> m_RegisteredBits;
    std::vector<ClassMessageTable> m_ClassTables;
    int m_ClassCount = 0;
    int m_MessageCount = 0;
    std::vector<MessageIdentifier> m_Identifiers;
    std::map<std::string, int> m_NameIndex;
};

MessageHandler& GetMessageHandler();

// Classes call these from their post-initialise callbacks, after the messages are numbered.
void RegisterMessageCallback(ClassID classID, const MessageIdentifier& message, MessageCallback handler, int expectedParameterKind = 0);
void RegisterAllMessagesCallback(ClassID classID, MessageCallback handler, MessageAcceptTest acceptTest);
// Once, at engine graphics start, after the post-initialise callbacks.
void BuildMessageHandlerTables();

// Typed handler glue: REGISTER_MESSAGE(Camera, kOnTransformChanged, TransformChanged, 0) registers a
// static trampoline that calls `void Camera::TransformChanged(MessagePayload&)` (or a member taking no argument).
namespace MessageDetail
{
template<class T, void (T::*Member)(MessagePayload&)>
void CallWithPayload(Object* receiver, int, MessagePayload* payload) { (static_cast<T*>(receiver)->*Member)(*payload); }
template<class T, void (T::*Member)()>
void CallWithoutPayload(Object* receiver, int, MessagePayload*) { (static_cast<T*>(receiver)->*Member)(); }
}
#define REGISTER_MESSAGE(ClassName, message, Method, expectedKind) \
    RegisterMessageCallback(ClassName::GetClassIDStatic(), message, &MessageDetail::CallWithPayload<ClassName, &ClassName::Method>, expectedKind)
#define REGISTER_MESSAGE_VOID(ClassName, message, Method) \
    RegisterMessageCallback(ClassName::GetClassIDStatic(), message, &MessageDetail::CallWithoutPayload<ClassName, &ClassName::Method>, 0)
