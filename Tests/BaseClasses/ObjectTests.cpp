/*
 * Exercises the instance-ID table through the object model's free functions. The fixture's Make
 * creates objects by class ID and records each non-null result, and TearDown deletes them all and
 * then resets the ID counter, so every test starts from the same run-time ID. The tests cover how
 * run-time IDs are counted, how taken IDs and non-creatable classes are handled, and what deletion
 * asks of an installed store. They also cover how PPtr and the cached references resolve IDs or
 * reject a wrong class, and how loading-thread objects stay out of the main table until integrated
 * under an ObjectTableLock.
 */
#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "TestSupport.h"

namespace
{
struct ObjectTest : ::testing::Test
{
    // TearDown deletes every object in this list, so a test that deletes one itself must erase it
    // here first, or it is deleted twice.
    std::vector<Object*> created;
    void TearDown() override
    {
        for (Object* o : created)
            DeleteObject(o);
        // Runs after the deletions so that the next test's first run-time ID is -12 again.
        ResetInstanceIDCounterForTests();
    }
    // Instance ID 0 asks for a fresh run-time (negative) ID; a non-zero ID is used as given.
    Object* Make(ClassID id, InstanceID instanceID = 0, ObjectCreationMode mode = kCreateObjectDefault)
    {
        Object* o = CreateObjectByClassID(id, instanceID, nullptr, mode);
        if (o)
            created.push_back(o);
        return o;
    }
};
}

TEST_F(ObjectTest, RunTimeIDsCountDownFromMinus12AndJumpBelowMinus10000OnceLowered)
{
    // Run-time IDs step by 2: with no earlier objects the new one gets -12, and after two earlier
    // ones (-12, -14) it gets -16; once lowered the first gets -10002, and after one earlier
    // object the next gets -10004.
    struct Case { bool lowerFirst; int createdBefore; InstanceID expected; };
    const Case cases[] = {
        {false, 0, -12},
        {false, 2, -16},
        {true, 0, -10002},
        {true, 1, -10004},
    };
    for (const Case& c : cases)
    {
        // Each case resets the counter so that objects made by earlier cases do not shift its
        // expected ID.
        ResetInstanceIDCounterForTests();
        if (c.lowerFirst)
            LowerInstanceIDCounter();
        for (int i = 0; i < c.createdBefore; ++i)
            Make(kTestPlainObjectID);
        Object* o = Make(kTestPlainObjectID);
        EXPECT_EQ(o->GetInstanceID(), c.expected) << "lower=" << c.lowerFirst << " before=" << c.createdBefore;
        // The ID must also be entered in the table, not only stored on the object.
        EXPECT_EQ(LookupObjectByInstanceID(c.expected), o);
    }
}

TEST_F(ObjectTest, LoweringTwiceOrFromBelowKeepsTheLowerCounter)
{
    // The three objects take -10002, -10004 and -10006; the second lowering must not move the
    // counter back up to -10002, so the next object gets -10008.
    LowerInstanceIDCounter();
    for (int i = 0; i < 3; ++i)
        Make(kTestPlainObjectID);
    LowerInstanceIDCounter();
    EXPECT_EQ(Make(kTestPlainObjectID)->GetInstanceID(), -10008);
}

TEST_F(ObjectTest, RegisteringATakenIDKeepsTheFirstObject)
{
    // Both creations succeed and both objects carry 4000, but the table entry stays with the first
    // object.
    Object* first = Make(kTestPlainObjectID, 4000);
    Object* second = Make(kTestPlainObjectID, 4000);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetInstanceID(), 4000);
    EXPECT_EQ(LookupObjectByInstanceID(4000), first);

    // The loser going away must not take the winner's entry with it.
    created.erase(std::find(created.begin(), created.end(), second));
    // Deleted here, after being erased from created, so TearDown does not delete it again.
    DeleteObject(second);
    EXPECT_EQ(LookupObjectByInstanceID(4000), first);
}

TEST_F(ObjectTest, AbstractOrUnknownClassGivesNullAndConsumesNoID)
{
    // The abstract base classes listed and three numeric IDs for which creation is expected to
    // return null.
    for (ClassID id : std::vector<ClassID> {CLASS_Object, CLASS_GameManager, CLASS_LevelGameManager, CLASS_GlobalGameManager, 7, -5, 5000})
    {
        // Sampled before each attempt, so a failed creation that still drew an ID or added a table
        // entry would show as a difference.
        InstanceID before = GetInstanceIDCounter();
        size_t tableSize = GetInstanceIDMapSize();
        EXPECT_EQ(Make(id), nullptr) << id;
        EXPECT_EQ(GetInstanceIDCounter(), before) << id;
        EXPECT_EQ(GetInstanceIDMapSize(), tableSize) << id;
    }
}

TEST_F(ObjectTest, DeleteObjectDetachesAPersistentObjectBeforeItsDestructorRuns)
{
    TestSupport::StoreGuard guard;
    Object* o = CreateObjectByClassID(kTestPersistentID, 0, nullptr, kCreateObjectDefault);
    // Only a persistent object makes DeleteObject clear its file link in the store.
    SetPersistentFlag(o, true);
    InstanceID id = o->GetInstanceID();
    // Seeded with true so that the destructor's write of false can be seen.
    TestPersistent::lastWasPersistentInDestructor = true;

    DeleteObject(o);

    // One clear for this ID with mode 1, made while the object was still in the table; by the time
    // the destructor ran the persistent flag was already off.
    ASSERT_EQ(guard.store.clearedLinks.size(), 1u);
    EXPECT_EQ(guard.store.clearedLinks[0], std::make_pair(id, 1));
    EXPECT_TRUE(guard.store.objectAliveAtClear[0]);
    EXPECT_FALSE(TestPersistent::lastWasPersistentInDestructor);
    EXPECT_EQ(LookupObjectByInstanceID(id), nullptr);
}

TEST_F(ObjectTest, DeleteObjectOfARunTimeObjectLeavesTheStoreAlone)
{
    TestSupport::StoreGuard guard;
    // The object is never marked persistent, so the store must see no call; deleting null must
    // pass quietly as well.
    DeleteObject(CreateObjectByClassID(kTestPersistentID, 0, nullptr, kCreateObjectDefault));
    DeleteObject(nullptr);
    EXPECT_TRUE(guard.store.clearedLinks.empty());
}

TEST_F(ObjectTest, PPtrOfZeroNeverAsksTheStoreAndWrongClassGivesNull)
{
    TestSupport::StoreGuard guard;
    // A default PPtr holds ID 0, which resolves to null without a store read.
    EXPECT_EQ(PPtr<Object>().Dereference(), nullptr);
    EXPECT_EQ(guard.store.readCalls, 0);

    Object* plain = Make(kTestPlainObjectID);
    PPtr<Object> asObject = PPtr<Object>::FromInstanceID(plain->GetInstanceID());
    EXPECT_EQ(asObject.Dereference(), plain);
    // A reference that a file points at an object of another class must not hand out a mistyped pointer.
    PPtr<Quarn::GameObject> asGameObject = PPtr<Quarn::GameObject>::FromInstanceID(plain->GetInstanceID());
    EXPECT_EQ(asGameObject.Dereference(), nullptr);

    // An unknown positive ID goes to the store once per dereference.
    EXPECT_EQ(PPtr<Object>::FromInstanceID(70000).Dereference(), nullptr);
    // The count is 1 because the zero PPtr above added no read.
    EXPECT_EQ(guard.store.readCalls, 1);
}

TEST_F(ObjectTest, CachedObjectRefThatCannotResolveBecomesZeroAndStaysZero)
{
    TestSupport::StoreGuard guard;
    CachedObjectRef ref;
    // Positive and unknown to the table, so resolving has to ask the store, which returns null.
    ref.SetInstanceID(70002);
    EXPECT_FALSE(ref.IsResolved());
    EXPECT_EQ(ref.GetInstanceID(), 70002);

    EXPECT_EQ(ref.Resolve(), nullptr);
    // A failed resolve resets the reference to zero, so the second Resolve does not reach the
    // store and readCalls stays at 1.
    EXPECT_TRUE(ref.IsZero());
    EXPECT_EQ(ref.GetInstanceID(), 0);
    EXPECT_EQ(ref.Resolve(), nullptr);
    EXPECT_EQ(guard.store.readCalls, 1);
}

TEST_F(ObjectTest, CachedObjectRefResolvesNegativeIDsToThePointerOnce)
{
    Object* o = Make(kTestPlainObjectID);
    CachedObjectRef ref;
    // A negative ID is found in the table; after Resolve the stored word is the object's address,
    // yet GetInstanceID still reports the ID.
    ref.SetInstanceID(o->GetInstanceID());
    EXPECT_EQ(ref.GetInstanceID(), o->GetInstanceID());
    EXPECT_EQ(ref.Resolve(), o);
    EXPECT_TRUE(ref.IsResolved());
    EXPECT_EQ(ref.GetRawWord(), reinterpret_cast<uintptr_t>(o));
    EXPECT_EQ(ref.GetInstanceID(), o->GetInstanceID());
}

TEST_F(ObjectTest, TypedCachedRefNeverHandsOutAnObjectOfAnotherClass)
{
    Object* plain = Make(kTestPlainObjectID);
    CachedRef<Quarn::GameObject> wrong;
    wrong.SetInstanceID(plain->GetInstanceID());
    // Unlike the untyped failure above, a class mismatch leaves the reference unresolved rather
    // than zeroed.
    EXPECT_EQ(wrong.Resolve(), nullptr);
    // The ID stays, so a consistency check can still see and report what the file named.
    EXPECT_FALSE(wrong.IsResolved());
    EXPECT_EQ(wrong.GetInstanceID(), plain->GetInstanceID());

    CachedRef<Object> right;
    right.SetInstanceID(plain->GetInstanceID());
    EXPECT_EQ(right.Resolve(), plain);
    EXPECT_TRUE(right.IsResolved());
}

TEST_F(ObjectTest, FindAllDerivedObjectsCountsByDerivationAndSortsOnRequest)
{
    // Baseline of live Object-derived instances, so the later count depends only on the three made
    // here.
    int allBefore = Object::FindAllDerivedObjects(CLASS_Object, nullptr);
    Object* a = Make(kTestPlainObjectID, 9000);
    Object* b = Make(kTestPlainObjectID, 8000);
    Make(CLASS_GameObject);

    EXPECT_EQ(Object::FindAllDerivedObjects(CLASS_Object, nullptr), allBefore + 3);
    std::vector<InstanceID> ids;
    // Sorting is by instance ID, so 8000 comes before 9000 even though it was created second; the
    // GameObject is not derived from the test class and is not counted.
    EXPECT_EQ(Object::FindAllDerivedObjects(kTestPlainObjectID, &ids, true), 2);
    EXPECT_EQ(ids, (std::vector<InstanceID> {8000, 9000}));

    std::vector<Object*> objects;
    // Sorts the same way, giving b before a.
    EXPECT_EQ(Object::CollectDerivedObjects(kTestPlainObjectID, &objects, true), 2);
    EXPECT_EQ(objects, (std::vector<Object*> {b, a}));
    // No Component-derived object is alive here, so the count is 0; a null output vector is
    // allowed.
    EXPECT_EQ(Object::CollectDerivedObjects(CLASS_Component, nullptr), 0);
}

TEST_F(ObjectTest, FlagWordKeepsPersistentHideAndTemporaryBitsApart)
{
    Object* o = Make(kTestPlainObjectID);
    SetPersistentFlag(o, true);
    // 0x1D keeps only its low 4 bits and reads back as 0xD.
    o->SetHideFlags(0x1D);  // only the low 4 bits are kept
    o->SetTemporaryFlags(0xAB);
    EXPECT_TRUE(o->IsPersistent());
    EXPECT_EQ(o->GetHideFlags(), 0xD);
    EXPECT_EQ(o->GetTemporaryFlags(), 0xAB);
    // ClearState resets the hide bits only; the persistent and temporary values survive.
    o->ClearState();
    EXPECT_EQ(o->GetHideFlags(), 0);
    EXPECT_TRUE(o->IsPersistent());
    EXPECT_EQ(o->GetTemporaryFlags(), 0xAB);
    // Bits 13 to 15 of the word stay clear after all these writes.
    EXPECT_EQ(o->GetFlagWord() & 0xE000, 0);
}

TEST_F(ObjectTest, HashIsTheSixStepIntegerHash)
{
    // Reference values computed independently of the engine.
    EXPECT_EQ(HashInstanceID(0), 0x6b4ed927u);
    // Fixed expected values: any change to how HashInstanceID mixes its input breaks them.
    EXPECT_EQ(HashInstanceID(-12), 0x8a5e3b9bu);
    EXPECT_EQ(HashInstanceID(10002), 0x3ebe7d8bu);
}

// Objects a loading thread creates must not enter the table the main thread reads without a lock.
TEST_F(ObjectTest, LoadingThreadObjectsWaitForIntegrationOnTheMainThread)
{
    Object* fromThread = nullptr;
    Object* givenID = nullptr;
    std::thread loader([&]() {
        // This creation mode marks the caller as a loading thread; the first object draws a
        // run-time ID, the second is given 6000.
        fromThread = CreateObjectByClassID(kTestPlainObjectID, 0, nullptr, kCreateObjectFromNonMainThread);
        givenID = CreateObjectByClassID(kTestPlainObjectID, 6000, nullptr, kCreateObjectFromNonMainThread);
        // The loading thread finds its own objects through the locked lookup.
        EXPECT_EQ(LookupObjectByInstanceIDLocked(fromThread->GetInstanceID()), fromThread);
    });
    // Joined before the pointers are read, because the lambda writes them.
    loader.join();
    created.push_back(fromThread);
    created.push_back(givenID);

    EXPECT_LT(fromThread->GetInstanceID(), 0);
    // Neither object is visible to the main-thread lookup until it is integrated.
    EXPECT_EQ(LookupObjectByInstanceID(fromThread->GetInstanceID()), nullptr);
    EXPECT_EQ(LookupObjectByInstanceID(6000), nullptr);

    {
        // The lock is held while both deferred run-time IDs and the explicitly numbered object are
        // entered in the table.
        ObjectTableLock lock;
        Object::IntegrateDeferredInstanceIDs();
        // An object with an explicit ID is not covered by the integration above and must be
        // registered on its own.
        Object::RegisterLoadedObject(givenID);
    }
    EXPECT_EQ(LookupObjectByInstanceID(fromThread->GetInstanceID()), fromThread);
    EXPECT_EQ(LookupObjectByInstanceID(6000), givenID);
}

TEST_F(ObjectTest, DeletingAnUnintegratedLoadingThreadObjectForgetsIt)
{
    Object* fromThread = nullptr;
    std::thread loader([&]() { fromThread = CreateObjectByClassID(kTestPlainObjectID, 0, nullptr, kCreateObjectFromNonMainThread); });
    loader.join();
    InstanceID id = fromThread->GetInstanceID();
    // Deleting before integration must drop the pending entry, so the later integration does not
    // add it and neither lookup finds it.
    DeleteObject(fromThread);
    Object::IntegrateDeferredInstanceIDs();
    EXPECT_EQ(LookupObjectByInstanceID(id), nullptr);
    EXPECT_EQ(LookupObjectByInstanceIDLocked(id), nullptr);
}

TEST_F(ObjectTest, ClearLoadedInstanceIDsZeroesOnlyLiveIDs)
{
    Object* o = Make(kTestPlainObjectID, 5000);
    ASSERT_NE(o, nullptr);
    // 5000 is live, 5002 has no object, 0 is already zero, and 5000 appears twice; only live IDs
    // are zeroed, the repeat included.
    InstanceID ids[] = {5000, 5002, 0, 5000};
    {
        ObjectTableLock lock;
        ClearLoadedInstanceIDs(ids, 4);
    }
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 5002);
    EXPECT_EQ(ids[3], 0);
}

TEST(DestroyImmediateBlock, FlagRoundTrips)
{
    // Starts unset, and the test sets it back to false so that later tests see that default.
    EXPECT_FALSE(IsDestroyImmediateBlocked());
    SetDestroyImmediateBlocked(true);
    EXPECT_TRUE(IsDestroyImmediateBlocked());
    SetDestroyImmediateBlocked(false);
    EXPECT_FALSE(IsDestroyImmediateBlocked());
}
