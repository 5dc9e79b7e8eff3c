#include "Runtime/Serialize/LoadedObjectQueue.h"
#include "Runtime/BaseClasses/ComponentOwnerRepair.h"

#include <algorithm>

namespace
{
// The order the queues are called in; assets before everything that uses them.
const LoadedObjectQueue::Kind kCallOrder[LoadedObjectQueue::kKindCount] = {
    LoadedObjectQueue::kAssets,
    LoadedObjectQueue::kRigidbodies,
    LoadedObjectQueue::kGameObjectsAndComponents,
    LoadedObjectQueue::kClass156,
    LoadedObjectQueue::kScriptComponents,
};

const ClassID kClassID156 = 156;
} // namespace

LoadedObjectQueue::Kind LoadedObjectQueue::KindForClassID(ClassID classID)
{
    switch (classID)
    {
        case CLASS_MonoBehaviour: return kScriptComponents;
        case CLASS_Rigidbody: return kRigidbodies;
        case kClassID156: return kClass156;
        case CLASS_GameObject: return kGameObjectsAndComponents;
        default: break;
    }
    return IsDerivedFromClassID(classID, CLASS_Component) ? kGameObjectsAndComponents : kAssets;
}

void LoadedObjectQueue::Reserve(size_t n)
{
    for (std::vector<Entry>& queue : m_Queues)
        queue.reserve(n);
}

void LoadedObjectQueue::Add(Object& object)
{
    const ClassID classID = object.GetClassID();
    m_Queues[KindForClassID(classID)].push_back(Entry {object.GetInstanceID(), classID});
}

bool LoadedObjectQueue::IsEmpty() const
{
    for (const std::vector<Entry>& queue : m_Queues)
        if (!queue.empty())
            return false;
    return true;
}

void LoadedObjectQueue::CallQueue(const std::vector<Entry>& queue, int awakeMode)
{
    // Indexing, not iterators: the queue itself is not changed by the calls, but an after-load call
    // may destroy objects that are still to come, which the dereference then no longer finds.
    for (size_t i = 0; i < queue.size(); ++i)
    {
        if (Object* object = PPtr<Object>::FromInstanceID(queue[i].instanceID).Dereference())
            object->AwakeAfterLoad(awakeMode);
    }
}

void LoadedObjectQueue::SortAndCallAfterLoad(int awakeMode)
{
    for (Kind kind : kCallOrder)
    {
        std::vector<Entry>& queue = m_Queues[kind];
        std::sort(queue.begin(), queue.end(), [](const Entry& a, const Entry& b) { return a.instanceID < b.instanceID; });
    }
    // Every object of the batch is repaired before any wakes: waking walks references (parents,
    // components) that another object's check may still have to mend.
    for (Kind kind : kCallOrder)
        CheckQueue(m_Queues[kind]);
    for (Kind kind : kCallOrder)
        CallQueue(m_Queues[kind], awakeMode);
}

void LoadedObjectQueue::CheckQueue(const std::vector<Entry>& queue)
{
    for (size_t i = 0; i < queue.size(); ++i)
    {
        if (Object* object = PPtr<Object>::FromInstanceID(queue[i].instanceID).Dereference())
        {
            object->CheckConsistency();
            DetachComponentNotListedByItsGameObject(*object);
        }
    }
}

void LoadedObjectQueue::CallAfterLoad(int awakeMode)
{
    for (Kind kind : kCallOrder)
        CallQueue(m_Queues[kind], awakeMode);
}
