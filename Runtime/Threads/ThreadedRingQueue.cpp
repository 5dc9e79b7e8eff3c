/*
 * Implements the ring queue with writers serialized on one mutex and readers on another, sharing
 * only the two atomic indices, while the buffer and capacity change solely in Grow under both
 * mutexes. Push and Pop copy whole elements with memcpy and publish them by storing the advanced
 * index with release order. A full bounded queue or an empty one makes a blocking caller drop its
 * mutex and wait on a semaphore, then retry. Create must come first; Push and Pop on a queue
 * without a buffer return false.
 */
#include "Runtime/Threads/ThreadedRingQueue.h"
#include <cstdlib>
#include <cstring>

enum { kDefaultQueueCapacity = 32 };

bool ThreadedRingQueue::Create(size_t elementSize, int capacity)
{
    Destroy();
    m_Growable = capacity <= 0;
    // One slot more than asked because a full ring leaves one slot unused: capacity 4 gives 5
    // slots, which 4 pushes fill; a growable queue starts with 33 slots.
    int slots = (m_Growable ? kDefaultQueueCapacity : capacity) + 1;
    m_Buffer = static_cast<uint8_t*>(malloc(elementSize * static_cast<size_t>(slots)));
    if (!m_Buffer)
        return false;
    m_ElementSize = elementSize;
    m_Capacity = slots;
    m_ReadIndex.store(0);
    m_WriteIndex.store(0);
    m_WaitingReaders.store(0);
    m_WaitingWriters.store(0);
    return true;
}

void ThreadedRingQueue::Destroy()
{
    free(m_Buffer);
    m_Buffer = nullptr;
    m_Capacity = 0;
    m_ElementSize = 0;
    m_ReadIndex.store(0);
    m_WriteIndex.store(0);
}

bool ThreadedRingQueue::IsEmpty() const
{
    return m_ReadIndex.load(std::memory_order_acquire) == m_WriteIndex.load(std::memory_order_acquire);
}

// Called with the write mutex held; takes the read mutex so no pop sees the buffer move.
bool ThreadedRingQueue::Grow()
{
    Mutex::AutoLock readLock(m_ReadMutex);
    int oldCapacity = m_Capacity;
    uint8_t* buffer = static_cast<uint8_t*>(realloc(m_Buffer, m_ElementSize * static_cast<size_t>(oldCapacity) * 2));
    if (!buffer)
        return false;
    m_Buffer = buffer;
    int writeIndex = m_WriteIndex.load(std::memory_order_relaxed);
    // Example with 5 slots, read 3 and write 2: data sits in slots 3, 4, 0, 1; slots 0 and 1 are
    // copied to 5 and 6 and write becomes 7, so the data runs 3 to 6 without a wrap in 10 slots.
    // With read 0 and write 4 only the capacity changes.
    if (writeIndex < m_ReadIndex.load(std::memory_order_relaxed))
    {
        // The written part wrapped: move its head to just behind the old end so it stays contiguous.
        memcpy(m_Buffer + m_ElementSize * static_cast<size_t>(oldCapacity), m_Buffer, m_ElementSize * static_cast<size_t>(writeIndex));
        m_WriteIndex.store(writeIndex + oldCapacity, std::memory_order_release);
    }
    m_Capacity = oldCapacity * 2;
    return true;
}

bool ThreadedRingQueue::Push(const void* element, bool blocking)
{
    m_WriteMutex.Lock();
    if (!m_Buffer)
    {
        m_WriteMutex.Unlock();
        return false;
    }
    for (;;)
    {
        int writeIndex = m_WriteIndex.load(std::memory_order_relaxed);
        int next = writeIndex + 1;
        if (next == m_Capacity)
            next = 0;
        // Full when the advanced write index would meet the read index; keeping that slot empty
        // means equal indices always mean empty.
        if (next != m_ReadIndex.load(std::memory_order_acquire))
        {
            memcpy(m_Buffer + m_ElementSize * static_cast<size_t>(writeIndex), element, m_ElementSize);
            // Release: a reader that sees the new index sees the whole element.
            m_WriteIndex.store(next, std::memory_order_release);
            m_ItemsSemaphore.Signal();
            // Passes a space signal on while writers wait, so one wake-up can also reach the next
            // waiting writer.
            if (m_WaitingWriters.load(std::memory_order_relaxed) > 0)
                m_SpaceSemaphore.Signal();
            m_WriteMutex.Unlock();
            return true;
        }
        // A growable queue never waits: it grows and retries, failing only when realloc fails.
        if (m_Growable)
        {
            if (!Grow())
            {
                m_WriteMutex.Unlock();
                return false;
            }
            continue;
        }
        if (!blocking)
        {
            m_WriteMutex.Unlock();
            return false;
        }
        // Registers as waiting before dropping the lock so a pop or push signals space; after
        // relocking it loops because another writer may have taken the slot first.
        m_WaitingWriters.fetch_add(1, std::memory_order_relaxed);
        m_WriteMutex.Unlock();
        m_SpaceSemaphore.WaitForSignal();
        m_WriteMutex.Lock();
        m_WaitingWriters.fetch_sub(1, std::memory_order_relaxed);
    }
}

bool ThreadedRingQueue::Pop(void* out, bool blocking)
{
    // Indices only: an empty queue (also one never created) answers without taking the lock.
    if (!blocking && IsEmpty())
        return false;
    m_ReadMutex.Lock();
    if (!m_Buffer)
    {
        m_ReadMutex.Unlock();
        return false;
    }
    // Loops because a woken reader may find the element already taken by another reader.
    while (IsEmpty())
    {
        if (!blocking)
        {
            m_ReadMutex.Unlock();
            return false;
        }
        m_WaitingReaders.fetch_add(1, std::memory_order_relaxed);
        m_ReadMutex.Unlock();
        m_ItemsSemaphore.WaitForSignal();
        m_ReadMutex.Lock();
        m_WaitingReaders.fetch_sub(1, std::memory_order_relaxed);
    }
    int readIndex = m_ReadIndex.load(std::memory_order_relaxed);
    memcpy(out, m_Buffer + m_ElementSize * static_cast<size_t>(readIndex), m_ElementSize);
    int next = readIndex + 1;
    if (next == m_Capacity)
        next = 0;
    // Release: a writer that sees the slot free has our copy of it finished.
    m_ReadIndex.store(next, std::memory_order_release);
    m_SpaceSemaphore.Signal();
    // Passes the items signal on while readers wait, so one wake-up can reach the next reader too.
    if (m_WaitingReaders.load(std::memory_order_relaxed) > 0)
        m_ItemsSemaphore.Signal();
    m_ReadMutex.Unlock();
    return true;
}

int ThreadedRingQueue::Count()
{
    // The write mutex keeps the write index still while the read index may still move. Example: 5
    // slots, read 3, write 1 gives 1 + 5 - 3 = 3 elements.
    Mutex::AutoLock lock(m_WriteMutex);
    int writeIndex = m_WriteIndex.load(std::memory_order_acquire);
    int readIndex = m_ReadIndex.load(std::memory_order_acquire);
    if (writeIndex < readIndex)
        writeIndex += m_Capacity;
    return writeIndex - readIndex;
}
