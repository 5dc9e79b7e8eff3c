#pragma once
// Objects that arrive together (a scene read on the loading thread, a freshly cloned hierarchy) get
// their after-load call in an order that lets each find its dependencies prepared: assets first,
// then rigid bodies (colliders and joints attach to them), then game objects and components, then
// class 156, and script components last (they look the others up).
//
// Main thread only. One queue lives on the caller's stack for one integration or one clone.
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"

class LoadedObjectQueue
{
public:
    enum Kind
    {
        kAssets = 0,
        kGameObjectsAndComponents,
        kClass156,
        kScriptComponents,
        kRigidbodies,
        kKindCount
    };

    struct Entry
    {
        InstanceID instanceID;
        ClassID classID;
    };

    // Room for n entries in every queue.
    void Reserve(size_t n);
    // Entries keep only the ID: an object destroyed by an earlier after-load call is skipped later.
    void Add(Object& object);
    // Each queue, in the call order, sorted by ascending instance ID: for a scene that is file order,
    // because its IDs are handed out as one increasing run.
    void SortAndCallAfterLoad(int awakeMode);
    // The same in the order of Add within each queue.
    void CallAfterLoad(int awakeMode);

    // The queue an object of this exact class goes to.
    static Kind KindForClassID(ClassID classID);
    const std::vector<Entry>& GetQueue(Kind kind) const { return m_Queues[kind]; }
    bool IsEmpty() const;

private:
    void CallQueue(const std::vector<Entry>& queue, int awakeMode);
    static void CheckQueue(const std::vector<Entry>& queue);

    std::vector<Entry> m_Queues[kKindCount];
};
