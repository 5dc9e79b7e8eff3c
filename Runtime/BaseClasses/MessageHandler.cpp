/*
 * Routes messages to per-class handlers. Handlers register at start-up into growable tables
 * indexed by class ID; BuildMessageHandlerTables fills each class's empty slots from its base
 * chain and hands the tables to the single MessageHandler. Initialize then builds a
 * class-by-message support bit set from them and from the message identifiers, which
 * SetMessageIdentifiers must install first because their count and parameter kinds are read.
 * SetMessageEnabled afterwards turns bits off and back on, never beyond what was registered.
 */
#include "Runtime/BaseClasses/MessageHandler.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Handlers registered at start-up, by class ID, until BuildMessageHandlerTables freezes them.
std::vector<ClassMessageTable>& StartupTables()
{
    // Heap-allocated and never freed, so registrations from static initializers in any order find
    // it ready.
    static std::vector<ClassMessageTable>* tables = new std::vector<ClassMessageTable>();
    return *tables;
}

ClassMessageTable* StartupTableFor(ClassID classID)
{
    if (classID < 0)
        return nullptr;
    // Grows on demand for any class that registers; BuildMessageHandlerTables sizes it to the
    // registered classes when it freezes the tables.
    std::vector<ClassMessageTable>& tables = StartupTables();
    // Example: registering class 40 into 10 tables grows the vector to 41, the new ones empty.
    if ((size_t)classID >= tables.size())
        tables.resize((size_t)classID + 1);
    return &tables[(size_t)classID];
}
}

MessageHandler& GetMessageHandler()
{
    static MessageHandler* handler = new MessageHandler();
    return *handler;
}

void MessageHandler::HandleMessage(Object* receiver, ClassID classID, int messageID, MessagePayload& payload)
{
    // The unsigned cast makes negative IDs out of range too; an unknown class drops the message.
    if ((unsigned)classID >= m_ClassTables.size())
        return;
    ClassMessageTable& table = m_ClassTables[(size_t)classID];
    // A specific handler wins; otherwise the class-wide handler gets the message whatever its
    // options.
    if ((size_t)messageID < table.handlers.size() && table.handlers[(size_t)messageID])
        table.handlers[(size_t)messageID](receiver, messageID, &payload);
    else if (table.classWideHandler)
        table.classWideHandler(receiver, messageID, &payload);
}

bool MessageHandler::WillHandleMessage(Object* receiver, ClassID classID, int messageID)
{
    // After the support bit, a specific handler answers yes; a class-wide one only for messages
    // sent to scripts whose accept test agrees, given an empty payload.
    if (!HasMessageCallback(classID, messageID))
        return false;
    ClassMessageTable& table = m_ClassTables[(size_t)classID];
    if ((size_t)messageID < table.handlers.size() && table.handlers[(size_t)messageID])
        return true;
    if (table.classWideHandler && (m_Identifiers[(size_t)messageID].options & MessageIdentifier::kSendToScripts) && table.classWideAcceptTest)
    {
        MessagePayload none;
        return table.classWideAcceptTest(receiver, messageID, &none);
    }
    return false;
}

const char* MessageHandler::GetMessageName(int messageID) const
{
    if ((unsigned)messageID >= m_Identifiers.size())
        return "";
    return m_Identifiers[(size_t)messageID].messageName;
}

int MessageHandler::GetMessageParameterClass(int messageID) const
{
    if ((unsigned)messageID >= m_Identifiers.size())
        return 0;
    return m_Identifiers[(size_t)messageID].parameterClassId;
}

MessageIdentifier MessageHandler::GetMessageIdentifier(int messageID) const
{
    if ((unsigned)messageID >= m_Identifiers.size())
        return MessageIdentifier(MessageIdentifier::UnlistedTag());
    return m_Identifiers[(size_t)messageID];
}

int MessageHandler::MessageIDFromName(const char* name) const
{
    // A null name looks up as empty; an unknown name gives -1.
    auto it = m_NameIndex.find(name ? name : "");
    return it == m_NameIndex.end() ? -1 : it->second;
}

void MessageHandler::SetMessageIdentifiers(std::vector<MessageIdentifier> identifiers)
{
    m_Identifiers = std::move(identifiers);
    m_NameIndex.clear();
    for (size_t i = 0; i < m_Identifiers.size(); ++i)
        m_NameIndex.emplace(m_Identifiers[i].messageName, (int)i);
}

void MessageHandler::Initialize(std::vector<ClassMessageTable> tables)
{
    m_ClassTables = std::move(tables);
    m_ClassCount = (int)m_ClassTables.size();
    // Counts come from the identifiers already set, so SetMessageIdentifiers must run before this.
    m_MessageCount = (int)m_Identifiers.size();
    size_t bits = (size_t)m_ClassCount * (size_t)m_MessageCount;
    // One bit per class-message pair, rounded up to 32-bit words; example: 10 classes and 7
    // messages need 70 bits, so 3 words.
    m_SupportBits.assign((bits + 31) / 32, 0);

    for (int c = 0; c < m_ClassCount; ++c)
    {
        const ClassMessageTable& table = m_ClassTables[(size_t)c];
        for (int m = 0; m < m_MessageCount; ++m)
        {
            const MessageIdentifier& message = m_Identifiers[(size_t)m];
            bool hasHandler = (size_t)m < table.handlers.size() && table.handlers[(size_t)m] != nullptr;
            // A class-wide handler supports only messages flagged for scripts.
            bool supports = hasHandler || (table.classWideHandler && (message.options & MessageIdentifier::kSendToScripts));
            if (!supports)
                continue;
            int expected = (size_t)m < table.expectedKinds.size() ? table.expectedKinds[(size_t)m] : 0;
            // A specific handler whose declared kind differs from the message's is logged and left
            // unsupported; a declared kind of 0 is not checked.
            if (hasHandler && expected != 0 && expected != message.parameterClassId)
            {
                char buffer[512];
                snprintf(buffer, sizeof(buffer),
                         "The message: %s in the class with classID: %d uses a parameter type that is different from the message's parameter type: %d != %d.",
                         message.messageName, c, expected, message.parameterClassId);
                LogMessageString(buffer, 0, "Runtime/BaseClasses/MessageHandler", __LINE__, kLogModeError);
                continue;
            }
            // Message-major layout; example: class 3, message 2 and 10 classes give bit 23, in
            // word 0.
            size_t bit = (size_t)c + (size_t)m * (size_t)m_ClassCount;
            m_SupportBits[bit >> 5] |= 1u << (bit & 31);
        }
    }
    // Keeps the registered set so SetMessageEnabled can re-enable only pairs that were supported.
    m_RegisteredBits = m_SupportBits;
}

void MessageHandler::SetMessageEnabled(ClassID classID, int messageID, bool enabled)
{
    // Out-of-range class or message IDs change nothing.
    if ((unsigned)classID >= (unsigned)m_ClassCount || (unsigned)messageID >= (unsigned)m_MessageCount)
        return;
    const size_t bit = (size_t)classID + (size_t)messageID * (size_t)m_ClassCount;
    const uint32_t mask = 1u << (bit & 31);
    if (enabled)
        m_SupportBits[bit >> 5] |= m_RegisteredBits[bit >> 5] & mask;
    else
        m_SupportBits[bit >> 5] &= ~mask;
}

void MessageHandler::Clear()
{
    m_SupportBits.clear();
    m_RegisteredBits.clear();
    m_ClassTables.clear();
    m_ClassCount = 0;
    m_MessageCount = 0;
    m_Identifiers.clear();
    m_NameIndex.clear();
}

void RegisterMessageCallback(ClassID classID, const MessageIdentifier& message, MessageCallback handler, int expectedParameterKind)
{
    ClassMessageTable* table = StartupTableFor(classID);
    if (table == nullptr || message.messageID < 0)
        return;
    size_t needed = (size_t)message.messageID + 1;
    // Both arrays grow together, so expectedKinds covers every handler slot.
    if (table->handlers.size() < needed)
    {
        table->handlers.resize(needed, nullptr);
        table->expectedKinds.resize(needed, 0);
    }
    // A later registration for the same class and message replaces the earlier one.
    table->handlers[(size_t)message.messageID] = handler;
    table->expectedKinds[(size_t)message.messageID] = expectedParameterKind;
}

void RegisterAllMessagesCallback(ClassID classID, MessageCallback handler, MessageAcceptTest acceptTest)
{
    ClassMessageTable* table = StartupTableFor(classID);
    if (table == nullptr)
        return;
    // One class-wide handler per class; a later call replaces it and its accept test.
    table->classWideHandler = handler;
    table->classWideAcceptTest = acceptTest;
}

void BuildMessageHandlerTables()
{
    const ClassRegistry& registry = GetClassRegistry();
    // Only non-abstract classes set the size, so the resize below drops tables of any class ID
    // above the largest concrete one.
    ClassID largest = -1;
    for (const auto& kv : registry.GetRecords())
    {
        if (!kv.second.isAbstract && kv.first > largest)
            largest = kv.first;
    }
    std::vector<ClassMessageTable>& tables = StartupTables();
    tables.resize((size_t)(largest + 1));

    // Each class walks its whole base chain, nearest base first; a slot is copied only while
    // empty, so the nearest base that has a handler wins.
    for (ClassID i = 0; i <= largest; ++i)
    {
        const ClassRecord* record = registry.FindClassRecord(i);
        if (record == nullptr)
            continue;
        ClassMessageTable& own = tables[(size_t)i];
        // The walk stops at a null base or class ID 0, so handlers of class 0 are never inherited.
        for (const ClassRecord* base = record->base; base != nullptr && base->classID != 0; base = base->base)
        {
            if (base->classID > largest || base->classID < 0)
                continue;
            const ClassMessageTable& inherited = tables[(size_t)base->classID];
            size_t size = std::max(own.handlers.size(), inherited.handlers.size());
            own.handlers.resize(size, nullptr);
            own.expectedKinds.resize(size, 0);
            for (size_t m = 0; m < inherited.handlers.size(); ++m)
            {
                if (own.handlers[m] == nullptr && inherited.handlers[m] != nullptr)
                {
                    own.handlers[m] = inherited.handlers[m];
                    own.expectedKinds[m] = inherited.expectedKinds[m];
                }
            }
            // Handler and accept test are copied as a pair from the nearest base that has a
            // class-wide handler.
            if (own.classWideHandler == nullptr)
            {
                own.classWideHandler = inherited.classWideHandler;
                own.classWideAcceptTest = inherited.classWideAcceptTest;
            }
        }
    }
    // The tables are moved in; clearing leaves the start-up vector empty, so later registrations
    // go unseen until another build.
    GetMessageHandler().Initialize(std::move(tables));
    tables.clear();
}
