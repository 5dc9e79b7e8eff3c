/*
 * Checks the ring queue's capacity rules, with a growing queue and a bounded one, and checks that
 * blocking Push and Pop between two threads keep every item in order. Capacity counts one more
 * slot than the queue can hold.
 */
#include <gtest/gtest.h>
#include "Runtime/Threads/ThreadedRingQueue.h"
#include "Runtime/Threads/Thread.h"
#include <vector>

TEST(ThreadedRingQueue, GrowsOnceTo66SlotsKeepingOrder)
{
    // Start at different offsets so the written part has wrapped when the queue fills.
    for (int offset : {0, 5, 20, 32})
    {
        ThreadedRingQueue queue;
        // A maximum of 0 gives a queue that starts at 33 slots and grows when it is full.
        ASSERT_TRUE(queue.Create(sizeof(int), 0));
        EXPECT_EQ(queue.GetCapacity(), 33);
        int value = -1;
        // Each push-pop pair moves the start position on by one slot, so the 40 pushes that follow
        // wrap past the end of the slots.
        for (int i = 0; i < offset; ++i)
        {
            ASSERT_TRUE(queue.Push(&i, false));
            ASSERT_TRUE(queue.Pop(&value, false));
        }
        // 33 slots hold 32 items, so the 33rd push makes the queue grow. 66 slots then hold all
        // 40.
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(queue.Push(&i, false)) << i;
        EXPECT_EQ(queue.GetCapacity(), 66) << offset;
        EXPECT_EQ(queue.Count(), 40);
        for (int i = 0; i < 40; ++i)
        {
            ASSERT_TRUE(queue.Pop(&value, false));
            EXPECT_EQ(value, i) << "offset " << offset;
        }
        EXPECT_FALSE(queue.Pop(&value, false));
        EXPECT_EQ(queue.Count(), 0);
    }
}

TEST(ThreadedRingQueue, BoundedQueueRefusesWhenFull)
{
    ThreadedRingQueue queue;
    // A maximum of 2 gives 3 slots, one of which always stays empty.
    ASSERT_TRUE(queue.Create(sizeof(int), 2));
    EXPECT_EQ(queue.GetCapacity(), 3);
    int a = 1, b = 2, c = 3;
    EXPECT_TRUE(queue.Push(&a, false));
    EXPECT_TRUE(queue.Push(&b, false));
    EXPECT_FALSE(queue.Push(&c, false));
    EXPECT_EQ(queue.Count(), 2);
}

namespace
{
struct Transfer
{
    ThreadedRingQueue* queue;
    int count;
};

// Pushes 0 to count - 1, blocking whenever the queue is full. The return value of Push is not
// checked.
void* Produce(void* data)
{
    Transfer* t = static_cast<Transfer*>(data);
    for (int i = 0; i < t->count; ++i)
        t->queue->Push(&i, true);
    return nullptr;
}
}

TEST(ThreadedRingQueue, BlockingPushAndPopHandOverEverythingInOrder)
{
    // A tiny bounded queue forces both sides to wait for each other many times.
    ThreadedRingQueue queue;
    ASSERT_TRUE(queue.Create(sizeof(int), 2));
    Transfer transfer {&queue, 5000};
    Thread producer;
    // The main thread is the consumer, and blocks in Pop whenever the queue is empty.
    producer.Run(Produce, &transfer);
    for (int i = 0; i < transfer.count; ++i)
    {
        int value = -1;
        ASSERT_TRUE(queue.Pop(&value, true));
        ASSERT_EQ(value, i);
    }
    // false joins without asking the thread to quit. The producer ends on its own after its last
    // push.
    producer.WaitForExit(false);
    EXPECT_EQ(queue.Count(), 0);
}
