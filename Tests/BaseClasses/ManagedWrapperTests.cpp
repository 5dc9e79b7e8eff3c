/*
 * Tests how an Object links itself to a managed wrapper through a scripting host. FakeHost hands
 * out numbered handles kept in a map and marks each one weak or strong. It imitates a collector by
 * making weak handles answer null for any wrapper listed in collected. FakeWrapper carries the
 * link fields that the object reads and writes. The fixture installs the host before creating the
 * object. TearDown deletes the object and requires every handle to be freed, so each test also
 * proves that no handle leaks.
 */
#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ScriptingHost.h"
#include "TestSupport.h"

namespace
{
// A managed wrapper as the host lays it out: a header, then the link fields.
struct FakeWrapper
{
    void* header[2] = {nullptr, nullptr};
    // The link starts with instance ID 0 and no cached pointer; the fixture fills it in for
    // wrapper only, while second keeps these zeros.
    ManagedObjectLink link {0, nullptr};
};

// Handles are numbers; "collecting" a wrapper makes weak handles to it answer null.
class FakeHost : public ScriptingHostInterface
{
public:
    struct Handle { ScriptingObjectPtr target; bool strong; };
    std::map<uint32_t, Handle> handles;
    // Handle numbers start at 1, so 0 is free to mean no handle, which is what GetGCHandle returns
    // after a detach.
    uint32_t next = 1;
    std::vector<ScriptingObjectPtr> collected;

    uint32_t NewWeakHandle(ScriptingObjectPtr target, bool) override { handles[next] = {target, false}; return next++; }
    uint32_t NewStrongHandle(ScriptingObjectPtr target, bool) override { handles[next] = {target, true}; return next++; }
    // An erase count other than 1 means the handle was unknown or already freed, and that fails
    // the running test.
    void FreeHandle(uint32_t handle) override { EXPECT_EQ(handles.erase(handle), 1u) << "freed twice or unknown"; }
    ScriptingObjectPtr GetHandleTarget(uint32_t handle) override
    {
        auto it = handles.find(handle);
        if (it == handles.end())
            return nullptr;
        // Only weak handles go null for a collected target; strong ones keep returning it.
        if (!it->second.strong && std::find(collected.begin(), collected.end(), it->second.target) != collected.end())
            return nullptr;
        return it->second.target;
    }
    // The link is reached by casting the wrapper pointer back to FakeWrapper, so every pointer
    // passed in must come from AsManaged on a real FakeWrapper.
    ManagedObjectLink* GetObjectLink(ScriptingObjectPtr wrapper) override { return &reinterpret_cast<FakeWrapper*>(wrapper)->link; }
};

ScriptingObjectPtr AsManaged(FakeWrapper& w) { return reinterpret_cast<ScriptingObjectPtr>(&w); }

struct ManagedWrapperTest : ::testing::Test
{
    FakeHost host;
    Object* object = nullptr;
    FakeWrapper wrapper;
    FakeWrapper second;
    void SetUp() override
    {
        SetScriptingHost(&host);
        object = CreateObject<TestPlainObject>();
        wrapper.link = {object->GetInstanceID(), object};
    }
    void TearDown() override
    {
        if (object)
            DeleteObject(object);
        SetScriptingHost(nullptr);
        EXPECT_TRUE(host.handles.empty()) << "handle leaked";
    }
};
}

TEST_F(ManagedWrapperTest, AttachingKeepsAWeakHandleAndDetachingClearsTheLink)
{
    object->SetManagedWrapper(AsManaged(wrapper));
    ASSERT_NE(object->GetGCHandle(), 0u);
    EXPECT_FALSE(host.handles[object->GetGCHandle()].strong);
    EXPECT_EQ(object->GetCachedScriptingObject(), AsManaged(wrapper));

    object->SetManagedWrapper(nullptr);
    EXPECT_EQ(object->GetGCHandle(), 0u);
    EXPECT_EQ(object->GetCachedScriptingObject(), nullptr);
    EXPECT_EQ(wrapper.link.cachedPtr, nullptr);
    // Detaching clears only the cached pointer; the instance ID stays, so the wrapper still names
    // the object.
    EXPECT_EQ(wrapper.link.instanceID, object->GetInstanceID());
    object->SetManagedWrapper(nullptr);  // nothing cached: nothing happens
}

// Script components hold their instance strongly and must stay reachable from it; the collection of
// unused assets brackets a collector run with strong and weak.
TEST_F(ManagedWrapperTest, StrongThenWeakKeepsTheSurvivorLinked)
{
    object->SetManagedWrapper(AsManaged(wrapper));
    object->MakeScriptingObjectStrong();
    ASSERT_NE(object->GetGCHandle(), 0u);
    EXPECT_TRUE(host.handles[object->GetGCHandle()].strong);
    // Making the link strong replaces the weak handle instead of adding a second one.
    EXPECT_EQ(host.handles.size(), 1u);
    EXPECT_EQ(object->GetCachedScriptingObject(), AsManaged(wrapper));
    EXPECT_EQ(wrapper.link.cachedPtr, object);

    // Weakening succeeds because the wrapper is not in collected, and the object keeps the wrapper
    // cached.
    EXPECT_TRUE(object->MakeScriptingObjectWeak());
    EXPECT_EQ(object->GetCachedScriptingObject(), AsManaged(wrapper));
    EXPECT_FALSE(host.handles[object->GetGCHandle()].strong);
    EXPECT_EQ(host.handles.size(), 1u);
    EXPECT_EQ(wrapper.link.cachedPtr, object);
}

TEST_F(ManagedWrapperTest, WeakAfterTheWrapperWasCollectedLeavesNoWrapper)
{
    object->SetManagedWrapper(AsManaged(wrapper));
    host.collected.push_back(AsManaged(wrapper));
    // The weak handle now answers null, so weakening reports failure, frees the handle and forgets
    // the wrapper.
    EXPECT_FALSE(object->MakeScriptingObjectWeak());
    EXPECT_EQ(object->GetGCHandle(), 0u);
    EXPECT_EQ(object->GetCachedScriptingObject(), nullptr);
}

TEST_F(ManagedWrapperTest, DestroyingAnObjectReleasesWhicheverHandleItHolds)
{
    object->SetManagedWrapper(AsManaged(wrapper));
    object->MakeScriptingObjectStrong();
    DeleteObject(object);
    object = nullptr;
    // The wrapper outlives the object: it must no longer point at it. TearDown checks no handle is left.
    EXPECT_EQ(wrapper.link.cachedPtr, nullptr);
}

TEST(ManagedWrapperWithoutHost, CallsAreNoOps)
{
    // With no host installed, attaching, strengthening and weakening leave no handle number and no
    // cached wrapper.
    SetScriptingHost(nullptr);
    Object* object = CreateObject<TestPlainObject>();
    FakeWrapper wrapper;
    object->SetManagedWrapper(AsManaged(wrapper));
    object->MakeScriptingObjectStrong();
    EXPECT_FALSE(object->MakeScriptingObjectWeak());
    EXPECT_EQ(object->GetGCHandle(), 0u);
    EXPECT_EQ(object->GetCachedScriptingObject(), nullptr);
    DeleteObject(object);
}

TEST_F(ManagedWrapperTest, DetachingNeverWritesIntoACollectedWrapper)
{
    object->SetManagedWrapper(AsManaged(wrapper));
    host.collected.push_back(AsManaged(wrapper));  // its memory may already hold something else
    object->SetManagedWrapper(nullptr);
    // The link still holds the object pointer, which shows that detaching skipped the write once
    // the weak handle answered null.
    EXPECT_EQ(wrapper.link.cachedPtr, object);
    EXPECT_EQ(object->GetGCHandle(), 0u);
}

TEST_F(ManagedWrapperTest, AttachingAgainReleasesTheEarlierHandle)
{
    object->SetManagedWrapper(AsManaged(wrapper));
    object->SetManagedWrapper(AsManaged(second));
    // Only one handle is left, so the handle for the first wrapper was freed; TearDown then frees
    // the remaining one and checks that none leaked.
    EXPECT_EQ(host.handles.size(), 1u);
    EXPECT_EQ(object->GetCachedScriptingObject(), AsManaged(second));
}
