/*
 * Numbers the notification messages when the manager is constructed and keeps one observer table
 * per number. Each table is a multimap keyed by the observed object's instance ID. Every operation
 * goes through FindTable, which rejects messages that lack the notification option or whose ID has
 * no table. Each entry gets a unique, increasing serial. PostNotification uses these serials to
 * find entries again after callbacks have changed the table.
 */
#include "Runtime/BaseClasses/NotificationManager.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_CLASS(NotificationManager)

std::vector<MessageIdentifier*> NotificationManager::CollectNotificationMessages()
{
    std::vector<MessageIdentifier*> result;
    for (MessageIdentifier* m : MessageIdentifier::GetRegisteredMessages())
    {
        if (m->options & MessageIdentifier::kUseNotificationManager)
            result.push_back(m);
    }
    // A stable sort keeps identifiers with the same name in construction order; strcmp gives byte
    // order.
    std::stable_sort(result.begin(), result.end(),
                     [](const MessageIdentifier* a, const MessageIdentifier* b) { return std::strcmp(a->messageName, b->messageName) < 0; });
    return result;
}

NotificationManager::NotificationManager(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode)
{
    std::vector<MessageIdentifier*> messages = CollectNotificationMessages();
    // Identifiers sharing a name share an index.
    int index = -1;
    const char* previous = nullptr;
    for (MessageIdentifier* m : messages)
    {
        if (previous == nullptr || std::strcmp(previous, m->messageName) != 0)
            ++index;
        m->messageID = index;
        previous = m->messageName;
    }
    m_Tables.resize((size_t)(index + 1));
}

NotificationManager::~NotificationManager()
{
}

NotificationManager::ObserverTable* NotificationManager::FindTable(const MessageIdentifier& message)
{
    if (!(message.options & MessageIdentifier::kUseNotificationManager))
        return nullptr;
    // An identifier that was never numbered (ID -1) or numbered beyond this manager's tables is
    // ignored.
    if (message.messageID < 0 || (size_t)message.messageID >= m_Tables.size())
        return nullptr;
    return &m_Tables[(size_t)message.messageID];
}

void NotificationManager::AddObserver(const MessageIdentifier& message, NotificationCallback callback, Object* observer, Object* observed)
{
    ObserverTable* table = FindTable(message);
    if (table == nullptr)
        return;
    // A null observed object files the entry under key 0, where a post about a null object finds
    // it.
    InstanceID key = observed ? observed->GetInstanceID() : 0;
    // multimap keeps equal keys in insertion order.
    table->emplace(key, Entry {observer, callback, m_NextSerial++});
}

bool NotificationManager::RemoveObserver(const MessageIdentifier& message, Object* observer)
{
    ObserverTable* table = FindTable(message);
    if (table == nullptr)
        return false;
    bool removed = false;
    // Scans every observed key, so one call drops all of the observer's entries for this message.
    for (auto it = table->begin(); it != table->end();)
    {
        if (it->second.observer == observer)
        {
            it = table->erase(it);
            removed = true;
        }
        else
            ++it;
    }
    return removed;
}

void NotificationManager::PostNotification(const MessageIdentifier& message, Object* object)
{
    ObserverTable* table = FindTable(message);
    if (table == nullptr)
        return;
    InstanceID key = object ? object->GetInstanceID() : 0;
    auto range = table->equal_range(key);
    if (range.first == range.second)
        return;

    // Every observer must hear of it. Callbacks remove entries (their own and others'), so walk a
    // snapshot and call an entry only while it is still registered.
    std::vector<uint64_t> serials;
    // Entries added by callbacks during this post have serials outside the snapshot, so they are
    // not called until a later post.
    for (auto it = range.first; it != range.second; ++it)
        serials.push_back(it->second.serial);

    for (uint64_t serial : serials)
    {
        Entry entry {nullptr, nullptr, 0};
        bool found = false;
        // The range is looked up again on each step because a callback may have erased the entry
        // an old iterator pointed to. With n observers on one key this costs about n² steps.
        auto now = table->equal_range(key);
        for (auto it = now.first; it != now.second; ++it)
        {
            if (it->second.serial == serial)
            {
                // Copying the entry before the call keeps the observer and callback valid even if
                // the callback erases the entry.
                entry = it->second;
                found = true;
                break;
            }
        }
        if (found && entry.callback)
            entry.callback(object, entry.observer);
    }
}

size_t NotificationManager::GetObserverCount(const MessageIdentifier& message) const
{
    // FindTable only reads the table vector, so casting away const here changes nothing.
    NotificationManager* self = const_cast<NotificationManager*>(this);
    ObserverTable* table = self->FindTable(message);
    return table ? table->size() : 0;
}

NotificationManager* GetNotificationManager()
{
    return static_cast<NotificationManager*>(ManagerFromTable(kNotificationManager));
}
