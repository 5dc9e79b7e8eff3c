/*
 * Tests AsyncOperation's reference counting and its one-shot completion callback. TestOperation is
 * always done and sets the flag it was given when destroyed, so tests can see which Release frees
 * it. The fixture starts with one reference to a new operation and a GameObject as the callback
 * target. TearDown drops that reference only if the operation still exists, and deletes the target
 * unless a test already did and set it to null.
 */
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/AsyncOperation.h"

namespace
{
class TestOperation : public AsyncOperation
{
public:
    explicit TestOperation(bool* deleted) : m_Deleted(deleted) {}
    ~TestOperation() override { *m_Deleted = true; }
    bool IsDone() override { return true; }
    float GetProgress() override { return 1.0f; }

private:
    bool* m_Deleted;
};

// User data for the callbacks: counts completion and cleanup calls and records the object the
// completion was passed.
struct Waiter
{
    int calls = 0;
    int cleanups = 0;
    Object* calledOn = nullptr;
};

void OnComplete(Object* o, void* userData)
{
    Waiter* w = static_cast<Waiter*>(userData);
    w->calls++;
    w->calledOn = o;
}

void OnCleanup(void* userData)
{
    static_cast<Waiter*>(userData)->cleanups++;
}

class AsyncOperationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeEngineClasses();
        target = CreateObject<GameObject>();
        op = new TestOperation(&deleted);
    }
    void TearDown() override
    {
        if (!deleted)
            op->Release();
        if (target)
            DeleteObject(target);
    }

    bool deleted = false;
    TestOperation* op = nullptr;
    GameObject* target = nullptr;
    Waiter waiter;
};

// A new operation holds one reference. A matched Retain and Release leave it alive, and the
// release that takes the count to zero deletes it.
TEST_F(AsyncOperationTest, LastReleaseDeletesTheOperation)
{
    EXPECT_EQ(op->GetRetainCount(), 1);
    op->Retain();
    op->Release();
    EXPECT_FALSE(deleted);
    op->Release();
    EXPECT_TRUE(deleted);
}

// The fixture's reference is held throughout, so 20000 retain-release pairs on each of two threads
// must end back at a count of 1 without deleting the operation.
TEST_F(AsyncOperationTest, ReferencesFromTwoThreadsBalanceOut)
{
    auto churn = [this] {
        for (int i = 0; i < 20000; ++i)
        {
            op->Retain();
            op->Release();
        }
    };
    std::thread loading(churn);
    churn();
    loading.join();
    EXPECT_FALSE(deleted);
    EXPECT_EQ(op->GetRetainCount(), 1);
}

// The second invoke finds nothing, so each callback runs once and the callback is cleared
// afterwards.
TEST_F(AsyncOperationTest, CompletionCallbackRunsOnceWithItsCleanup)
{
    op->SetCompletionCallback(&OnComplete, target, &waiter, &OnCleanup);
    EXPECT_TRUE(op->HasCompletionCallback());
    op->InvokeCompletionCallback();
    op->InvokeCompletionCallback();
    EXPECT_EQ(waiter.calls, 1);
    EXPECT_EQ(waiter.cleanups, 1);
    EXPECT_EQ(waiter.calledOn, target);
    EXPECT_FALSE(op->HasCompletionCallback());
}

// With the target destroyed, the completion is skipped but the cleanup still runs.
TEST_F(AsyncOperationTest, DestroyedTargetGetsNoCallButCleanupRuns)
{
    op->SetCompletionCallback(&OnComplete, target, &waiter, &OnCleanup);
    DeleteObject(target);
    target = nullptr;
    op->InvokeCompletionCallback();
    EXPECT_EQ(waiter.calls, 0);
    EXPECT_EQ(waiter.cleanups, 1);
}

// Clearing when nothing is set calls no cleanup. Clearing a set callback runs only its cleanup,
// and the later invoke finds nothing.
TEST_F(AsyncOperationTest, ClearingRunsOnlyTheCleanup)
{
    op->ClearCompletionCallback(); // nothing set: nothing happens
    EXPECT_EQ(waiter.cleanups, 0);

    op->SetCompletionCallback(&OnComplete, target, &waiter, &OnCleanup);
    op->ClearCompletionCallback();
    op->InvokeCompletionCallback();
    EXPECT_EQ(waiter.calls, 0);
    EXPECT_EQ(waiter.cleanups, 1);
}
} // namespace
