#pragma once
// A ring of fixed-size elements shared between threads. One slot always stays empty.
// Created without a capacity it starts with 33 slots and doubles when full, so pushes never block.
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include <atomic>
#include <cstddef>
#include <cstdint>

class ThreadedRingQueue
{
public:
    ThreadedRingQueue() = default;
    ~ThreadedRingQueue() { Destroy(); }
    ThreadedRingQueue(const ThreadedRingQueue&) = delete;
    ThreadedRingQueue& operator=(const ThreadedRingQueue&) = delete;

    // capacity 0: growable. Returns false when the buffer cannot be allocated.
    bool Create(size_t elementSize, int capacity = 0);
    void Destroy();

    // Copies elementSize bytes in. A bounded queue that is full returns false unless blocking.
    bool Push(const void* element, bool blocking);
    // Copies the oldest element out. An empty queue returns false unless blocking.
    bool Pop(void* out, bool blocking);
    int Count();

    int GetCapacity() const { return m_Capacity; }
    bool IsGrowable() const { return m_Growable; }

private:
    bool IsEmpty() const;
    bool Grow();

    Mutex m_WriteMutex;
    Mutex m_ReadMutex;
    Semaphore m_ItemsSemaphore;
    Semaphore m_SpaceSemaphore;
    int m_Capacity = 0;
    size_t m_ElementSize = 0;
    uint8_t* m_Buffer = nullptr;
    bool m_Growable = false;
    std::atomic<int> m_WaitingReaders {0};
    std::atomic<int> m_WaitingWriters {0};
    std::atomic<int> m_ReadIndex {0};
    std::atomic<int> m_WriteIndex {0};
};
