#pragma once
// Lets an object be told when another object's component is destroyed: observers register a
// callback per observed object and notification message; the component destructor posts it.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"

class NotificationManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(NotificationManager, GlobalGameManager)
public:
    // callback(the object the notification is about, the observer)
    typedef void (*NotificationCallback)(Object* object, Object* observer);

    NotificationManager(BaseAllocator* allocator, ObjectCreationMode mode);
    // Frees the tables without calling any callback.
    ~NotificationManager() override;

    // observed may be null (entries under ID 0).
    void AddObserver(const MessageIdentifier& message, NotificationCallback callback, Object* observer, Object* observed);
    // Removes every entry of the message whose observer is the given object; true when any was removed.
    bool RemoveObserver(const MessageIdentifier& message, Object* observer);
    // Calls every observer registered for the object, in registration order. Callbacks may add and
    // remove entries; a removed entry is not called.
    void PostNotification(const MessageIdentifier& message, Object* object);

    size_t GetObserverCount(const MessageIdentifier& message) const;

    // Notification messages in the alphabetical order of their names (their index is their position).
    static std::vector<MessageIdentifier*> CollectNotificationMessages();

private:
    struct Entry
    {
        Object* observer;
        NotificationCallback callback;
        uint64_t serial;
    };
    typedef std::multimap<InstanceID, Entry> ObserverTable;
    ObserverTable* FindTable(const MessageIdentifier& message);

    std::vector<ObserverTable> m_Tables;
    uint64_t m_NextSerial = 1;
};

// Manager table slot 12; null when there is none.
NotificationManager* GetNotificationManager();
