// A coroutine's wait for a download: resumed in the first pass after the download is done, holding
// a reference to the download only while it waits.
#include <gtest/gtest.h>
#include <fstream>

#include "Kits/Host/HostURLConnection.h"
#include "PlatformDependent/iPhonePlayer/iPhoneWWW.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Tests/Support/ScratchFolder.h"
#include "Tests/Time/FakeTimeSource.h"

namespace
{
struct Waiter
{
    int resumed = 0;
    int cleaned = 0;
};

void Resume(Object*, void* userData)
{
    static_cast<Waiter*>(userData)->resumed++;
}

void Cleanup(void* userData)
{
    static_cast<Waiter*>(userData)->cleaned++;
}

class DownloadWaitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeEngineClasses();
        time = CreateObject<TimeManager>();
        calls = CreateObject<DelayedCallManager>();
        target = CreateObject<GameObject>();
        SetManagerInTable(kTimeManager, time);
        SetManagerInTable(kDelayedCallManager, calls);
        time->SetTimeSource(&clock);
        time->ResetTime();
        std::ofstream(folder.Path("data.txt")) << "downloaded";
    }
    void TearDown() override
    {
        DeleteObject(calls);
        time->SetTimeSource(nullptr);
        DeleteObject(time);
        if (target)
            DeleteObject(target);
    }
    // One frame's pass after the scripts' update.
    void Frame()
    {
        clock.now += 0.02;
        time->Update();
        calls->Update(DelayedCallManager::kRunDynamicFrameRate);
    }
    iPhoneWWW* StartDownload()
    {
        WWW* www = CreateWWW(("file://" + folder.Path("data.txt")).c_str(), nullptr, -1, {}, false, 0);
        www->Retain();
        return static_cast<iPhoneWWW*>(www);
    }

    TestSupport::ScratchFolder folder{"www-wait"};
    FakeTimeSource clock;
    TimeManager* time = nullptr;
    DelayedCallManager* calls = nullptr;
    GameObject* target = nullptr;
};

TEST_F(DownloadWaitTest, ResumesOnceAfterDoneAndDropsItsReference)
{
    iPhoneWWW* www = StartDownload();
    Waiter waiter;
    WaitForAsyncOperation(www, &Resume, target, &waiter, &Cleanup);
    EXPECT_EQ(www->GetRetainCount(), 2);
    Frame();
    Frame();
    EXPECT_EQ(waiter.resumed, 0) << "the transfer has not run yet";
    for (int pass = 0; pass < 1000 && !www->IsDone(); ++pass)
        HostURLPump();
    ASSERT_TRUE(www->IsDone());
    Frame();
    EXPECT_EQ(waiter.resumed, 1);
    EXPECT_EQ(waiter.cleaned, 1);
    EXPECT_EQ(www->GetRetainCount(), 1);
    Frame();
    EXPECT_EQ(waiter.resumed, 1);
    www->Release();
}

TEST_F(DownloadWaitTest, ObjectDestroyedWhileWaitingCleansUpWithoutResuming)
{
    iPhoneWWW* www = StartDownload();
    Waiter waiter;
    WaitForAsyncOperation(www, &Resume, target, &waiter, &Cleanup);
    DeleteObject(target);
    target = nullptr;
    Frame();
    EXPECT_EQ(waiter.resumed, 0);
    EXPECT_EQ(waiter.cleaned, 1);
    EXPECT_EQ(www->GetRetainCount(), 1);
    www->Release();
}
} // namespace
