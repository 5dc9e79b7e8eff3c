#pragma once
// Calls on engine objects at a later time, optionally repeating, run only in the player-loop passes
// the caller allows. Coroutines, deferred starts and delayed destruction ride on it.
#include <cstddef>
#include <set>

#include "Runtime/BaseClasses/GameManager.h"

typedef void DelayedCall(Object* object, void* userData);
typedef void CleanupUserData(void* userData);
// Non-zero when the call with callUserData is the one to cancel.
typedef int ShouldCancelCall(void* callUserData, void* cancelUserData);

// The scheduled calls' set nodes come from one process-wide pool of node-sized elements, so
// scheduling touches the general heap only when the pool grows.
namespace DelayedCallNodePool
{
void* Allocate(size_t size);
void Deallocate(void* p, size_t size);
}

template<class T>
class DelayedCallNodeAllocator
{
public:
    typedef T value_type;
    DelayedCallNodeAllocator() = default;
    template<class U>
    DelayedCallNodeAllocator(const DelayedCallNodeAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(DelayedCallNodePool::Allocate(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { DelayedCallNodePool::Deallocate(p, n * sizeof(T)); }
    template<class U>
    bool operator==(const DelayedCallNodeAllocator<U>&) const { return true; }
    template<class U>
    bool operator!=(const DelayedCallNodeAllocator<U>&) const { return false; }
};

class DelayedCallManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(DelayedCallManager, GlobalGameManager)
public:
    // Passes a call may run in (bits of its mode), plus one bit that delays it to a later frame.
    enum
    {
        kRunFixedFrameRate = 1,      // after each fixed step
        kRunDynamicFrameRate = 2,    // after the scripts' Update, and again after their LateUpdate
        kRunStartupFrame = 4,        // once per frame before the fixed steps
        kWaitForNextFrame = 8,       // not before the frame after the one it was scheduled (or last ran) in
        kAfterLoadingCompleted = 16, // after a level has finished loading
        kEndOfFrame = 32,            // after rendering
    };

    DelayedCallManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~DelayedCallManager() override;

    // A delay of 0 is due at once; a repeat rate of 0 runs once. The cleanup (may be null) frees the
    // user data when the call is finished, dropped or cancelled.
    void ScheduleDelayedCall(DelayedCall* callback, PPtr<Object> object, float delay = 0.0f,
                             void* userData = nullptr, float repeatRate = 0.0f, CleanupUserData* cleanup = nullptr,
                             int mode = kRunDynamicFrameRate | kWaitForNextFrame);

    // One pass: runs the due calls whose mode shares a bit with mask.
    virtual void Update(int mask);

    void CancelAllDelayedCalls(PPtr<Object> object);
    void CancelDelayedCallsByCallback(PPtr<Object> object, DelayedCall* callbackA, DelayedCall* callbackB);
    // With a match function, only calls for which match(call's user data, userData) is non-zero go.
    void CancelDelayedCall(PPtr<Object> object, DelayedCall* callback, ShouldCancelCall* match, void* userData);
    // Runs every call's cleanup, earliest first, and forgets all calls.
    void ClearAll();

    bool HasDelayedCall(PPtr<Object> object, DelayedCall* callback) const;
    size_t GetCallCount() const { return m_CallObjects.size(); }

private:
    struct Callback
    {
        float time;
        int frame;
        float repeatRate;
        bool repeat;
        void* userData;
        DelayedCall* call;
        CleanupUserData* cleanup;
        InstanceID object;
        int mode;
        int timeStamp;
    };

    struct EarlierThan
    {
        bool operator()(const Callback& a, const Callback& b) const;
    };

    typedef std::multiset<Callback, EarlierThan, DelayedCallNodeAllocator<Callback>> Container;
    typedef Container::iterator iterator;

    // A position that walks the set while callbacks may erase any record. Every erase moves the
    // cursors that stand on the erased record to the record after it.
    struct Cursor
    {
        Cursor(DelayedCallManager& manager, iterator start);
        ~Cursor();
        DelayedCallManager& manager;
        iterator position;
        Cursor* outer;
    };

    void EraseRecord(iterator it);
    void RemoveWithCleanup(iterator it);
    template<class Predicate>
    void RemoveMatching(Predicate predicate);

    Container m_CallObjects;
    Cursor* m_Cursors;
    int m_CallCounter;
};

DelayedCallManager& GetDelayedCallManager();
DelayedCallManager* GetDelayedCallManagerPtr();
