#include "Runtime/GameCode/DelayedCallManager.h"

#include <cmath>
#include <limits>
#include <new>

#include "Runtime/Input/TimeManager.h"
#include "Runtime/Utilities/MemoryPool.h"

IMPLEMENT_CLASS(DelayedCallManager)

namespace
{
const int kNodePoolBlockSize = 32768;
MemoryPool* gNodePool = nullptr;
size_t gNodeSize = 0;

// A call whose due time is NaN sorts after every other call and is never due. Comparing NaN
// directly would break the set's ordering and could hide due calls behind it.
inline float OrderKey(float time)
{
    return std::isnan(time) ? std::numeric_limits<float>::infinity() : time;
}
}

void* DelayedCallNodePool::Allocate(size_t size)
{
    // The pool is made for the set's node, the first size asked for; it lives as long as the
    // process because managers may be destroyed at any point of shutdown.
    if (gNodePool == nullptr)
    {
        gNodePool = new MemoryPool(true, "mempoolalloc", size, kNodePoolBlockSize);
        gNodeSize = size;
    }
    if (size == gNodeSize)
    {
        if (void* p = gNodePool->Allocate())
            return p;
        // Logged by the pool; the set builds its node at the returned address, so it cannot take null.
        throw std::bad_alloc();
    }
    return ::operator new(size);
}

void DelayedCallNodePool::Deallocate(void* p, size_t size)
{
    if (size == gNodeSize)
        gNodePool->Deallocate(p);
    else
        ::operator delete(p);
}

bool DelayedCallManager::EarlierThan::operator()(const Callback& a, const Callback& b) const
{
    return OrderKey(a.time) < OrderKey(b.time);
}

DelayedCallManager::Cursor::Cursor(DelayedCallManager& m, iterator start)
    : manager(m), position(start), outer(m.m_Cursors)
{
    manager.m_Cursors = this;
}

DelayedCallManager::Cursor::~Cursor()
{
    manager.m_Cursors = outer;
}

DelayedCallManager::DelayedCallManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_Cursors(nullptr), m_CallCounter(0)
{
}

DelayedCallManager::~DelayedCallManager()
{
    ClearAll();
}

void DelayedCallManager::ScheduleDelayedCall(DelayedCall* callback, PPtr<Object> object, float delay, void* userData,
                                             float repeatRate, CleanupUserData* cleanup, int mode)
{
    TimeManager& time = GetTimeManager();
    // A delay of 0 is stored a second in the past, so the call is due in its first eligible pass
    // even when the clock has not advanced since.
    if (delay == 0.0f)
        delay = -1.0f;

    Callback record;
    record.time = float(time.GetCurTime() + double(delay));
    record.frame = (mode & kWaitForNextFrame) ? time.GetFrameCount() + 1 : -1;
    record.repeatRate = repeatRate;
    record.repeat = repeatRate != 0.0f;
    record.userData = userData;
    record.call = callback;
    record.cleanup = cleanup;
    record.object = object.GetInstanceID();
    record.mode = mode;
    record.timeStamp = m_CallCounter;
    // A multiset inserts after all equal keys: equal times run in the order they were scheduled.
    m_CallObjects.insert(record);
}

void DelayedCallManager::EraseRecord(iterator it)
{
    for (Cursor* cursor = m_Cursors; cursor != nullptr; cursor = cursor->outer)
    {
        if (cursor->position == it)
            ++cursor->position;
    }
    m_CallObjects.erase(it);
}

void DelayedCallManager::RemoveWithCleanup(iterator it)
{
    CleanupUserData* cleanup = it->cleanup;
    void* userData = it->userData;
    EraseRecord(it);
    if (cleanup != nullptr && userData != nullptr)
        cleanup(userData);
}

template<class Predicate>
void DelayedCallManager::RemoveMatching(Predicate predicate)
{
    // Cleanups may cancel further calls; the cursor keeps this walk valid through that.
    Cursor cursor(*this, m_CallObjects.begin());
    while (cursor.position != m_CallObjects.end())
    {
        iterator it = cursor.position;
        ++cursor.position;
        if (predicate(*it))
            RemoveWithCleanup(it);
    }
}

void DelayedCallManager::Update(int mask)
{
    TimeManager& time = GetTimeManager();
    const float now = float(time.GetCurTime());
    const int frameCount = time.GetFrameCount();
    m_CallCounter++;

    Cursor next(*this, m_CallObjects.begin());
    while (next.position != m_CallObjects.end())
    {
        iterator it = next.position;
        // "Not greater than now" so that a NaN time stops the walk as well.
        if (!(it->time <= now))
            break;
        ++next.position;

        const Callback& record = *it;
        if ((record.mode & mask) == 0 || record.timeStamp == m_CallCounter || frameCount < record.frame)
            continue;

        Object* object = DereferenceInstanceID(record.object);
        if (object == nullptr)
        {
            RemoveWithCleanup(it);
            continue;
        }

        if (record.repeat)
        {
            Callback again = record;
            again.time = record.time + record.repeatRate;
            if (again.mode & kWaitForNextFrame)
                again.frame = time.GetFrameCount() + 1;
            // Stamped with this pass: a repeat that is still overdue runs once in each pass, not
            // again when the walk reaches its new position.
            again.timeStamp = m_CallCounter;
            m_CallObjects.insert(again);
            EraseRecord(it);
            again.call(object, again.userData);
        }
        else
        {
            DelayedCall* call = record.call;
            CleanupUserData* cleanup = record.cleanup;
            void* userData = record.userData;
            EraseRecord(it);
            call(object, userData);
            if (cleanup != nullptr && userData != nullptr)
                cleanup(userData);
        }
    }
}

void DelayedCallManager::CancelAllDelayedCalls(PPtr<Object> object)
{
    const InstanceID id = object.GetInstanceID();
    RemoveMatching([id](const Callback& c) { return c.object == id; });
}

void DelayedCallManager::CancelDelayedCallsByCallback(PPtr<Object> object, DelayedCall* callbackA,
                                                      DelayedCall* callbackB)
{
    const InstanceID id = object.GetInstanceID();
    RemoveMatching([=](const Callback& c) { return c.object == id && (c.call == callbackA || c.call == callbackB); });
}

void DelayedCallManager::CancelDelayedCall(PPtr<Object> object, DelayedCall* callback, ShouldCancelCall* match,
                                           void* userData)
{
    const InstanceID id = object.GetInstanceID();
    RemoveMatching([=](const Callback& c) {
        return c.object == id && c.call == callback && (match == nullptr || match(c.userData, userData) != 0);
    });
}

void DelayedCallManager::ClearAll()
{
    // One at a time from the front: a cleanup may schedule or cancel calls while this runs.
    while (!m_CallObjects.empty())
        RemoveWithCleanup(m_CallObjects.begin());
}

bool DelayedCallManager::HasDelayedCall(PPtr<Object> object, DelayedCall* callback) const
{
    for (const Callback& c : m_CallObjects)
    {
        if (c.object == object.GetInstanceID() && c.call == callback)
            return true;
    }
    return false;
}

DelayedCallManager& GetDelayedCallManager()
{
    return *GetDelayedCallManagerPtr();
}

DelayedCallManager* GetDelayedCallManagerPtr()
{
    return GetManagerFromTableAs<DelayedCallManager>(kDelayedCallManager);
}
