#pragma once
// A reference count that the main thread and the loading thread may change at the same time.
#include <atomic>

class RefCounter
{
public:
    RefCounter() = default;
    RefCounter(const RefCounter&) = delete;
    RefCounter& operator=(const RefCounter&) = delete;

    // Returns the count after the increment.
    int Retain() { return m_Counter.fetch_add(1, std::memory_order_relaxed) + 1; }

    // True only when this release brought the count to exactly 0: the caller then owns the deletion.
    // An over-release drives the count below 0 and answers false, so nothing is deleted twice.
    bool Release() { return m_Counter.fetch_sub(1, std::memory_order_acq_rel) - 1 == 0; }

    int GetCount() const { return m_Counter.load(std::memory_order_relaxed); }

private:
    std::atomic<int> m_Counter {0};
};
