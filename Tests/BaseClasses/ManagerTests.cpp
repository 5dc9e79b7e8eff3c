/*
 * Tests the global manager table, the notification manager and how both react when objects are
 * destroyed. Managers are stored by slot index, and destroying a manager empties every slot that
 * holds it. The fixture's TearDown asserts that all slots are empty, so no test can leak a manager
 * into the next one. RecordNotification writes each callback as objectID->observerID into
 * gNotified. Tests clear gNotified before posting and compare it with the expected list
 * afterwards.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NotificationManager.h"
#include "TestSupport.h"

namespace
{
struct ManagerTest : ::testing::Test
{
    void TearDown() override
    {
        for (int i = 0; i < kManagerCount; ++i)
            ASSERT_EQ(ManagerFromTable(i), nullptr) << "slot " << i << " left filled";
    }
};

std::vector<std::string> gNotified;
void RecordNotification(Object* object, Object* observer)
{
    // A null object is written as ID 0, so a callback made for a null post would still show up in
    // gNotified.
    gNotified.push_back(std::to_string(object ? object->GetInstanceID() : 0) + "->" + std::to_string(observer->GetInstanceID()));
}
}

TEST_F(ManagerTest, TableSlotsClearWhenTheirManagerIsDestroyed)
{
    NotificationManager* inTable = CreateObject<NotificationManager>();
    NotificationManager* notInTable = CreateObject<NotificationManager>();
    SetManagerInTable(kNotificationManager, inTable);
    SetManagerInTable(kScene, inTable);  // a manager may sit in more than one slot
    EXPECT_EQ(GetNotificationManager(), inTable);
    EXPECT_STREQ(inTable->GetName(), "NotificationManager");

    // Deleting a manager that sits in no slot leaves the table untouched.
    DeleteObject(notInTable);
    EXPECT_EQ(ManagerFromTable(kNotificationManager), inTable);
    // Deleting inTable empties both of its slots at once.
    DeleteObject(inTable);
    EXPECT_EQ(ManagerFromTable(kNotificationManager), nullptr);
    EXPECT_EQ(ManagerFromTable(kScene), nullptr);
    // Indices below zero or at kManagerCount return null instead of reading outside the table.
    EXPECT_EQ(ManagerFromTable(-1), nullptr);
    EXPECT_EQ(ManagerFromTable(kManagerCount), nullptr);
}

TEST_F(ManagerTest, AbstractManagersCannotBeCreatedByClassID)
{
    // Requests for these abstract base classes by class ID yield null instead of an object.
    EXPECT_EQ(CreateObjectByClassID(CLASS_GameManager), nullptr);
    EXPECT_EQ(CreateObjectByClassID(CLASS_LevelGameManager), nullptr);
    EXPECT_EQ(CreateObjectByClassID(CLASS_GlobalGameManager), nullptr);
}

TEST_F(ManagerTest, SlotClassIDsAreResolvedByNameAtStartUp)
{
    const ManagerTable& table = GetManagerTableSlots();
    EXPECT_EQ(table.classIDs[kNotificationManager], CLASS_NotificationManager);
    // Each slot's class ID must match the ID looked up from the slot's name, so the slot order and
    // kManagerClassNames must stay aligned.
    for (int i = 0; i < kManagerCount; ++i)
        EXPECT_EQ(table.classIDs[i], ClassIDFromName(kManagerClassNames[i])) << kManagerClassNames[i];
    EXPECT_STREQ(kManagerClassNames[kLightmapSettings], "LightmapSettings");
    EXPECT_STREQ(kManagerClassNames[kMonoManager], "MonoManager");
}

TEST_F(ManagerTest, NotificationReachesEveryObserverOfTheObject)
{
    NotificationManager* manager = CreateObject<NotificationManager>();
    // The notification identifier has ID 0, although MessageTests shows that the message handler
    // does not know this name.
    EXPECT_EQ(kOnDestroyedComponent.messageID, 0);
    Object* watched = CreateObject<TestPlainObject>();
    Object* other = CreateObject<TestPlainObject>();
    Object* firstObserver = CreateObject<TestPlainObject>();
    Object* secondObserver = CreateObject<TestPlainObject>();
    manager->AddObserver(kOnDestroyedComponent, &RecordNotification, firstObserver, watched);
    manager->AddObserver(kOnDestroyedComponent, &RecordNotification, secondObserver, watched);
    // firstObserver also watches other, so a post for watched must not reach that entry, and the
    // later removal must drop both entries.
    manager->AddObserver(kOnDestroyedComponent, &RecordNotification, firstObserver, other);

    gNotified.clear();
    manager->PostNotification(kOnDestroyedComponent, watched);
    std::string w = std::to_string(watched->GetInstanceID());
    // Observers are called in the order they were added: first, then second.
    EXPECT_EQ(gNotified, (std::vector<std::string> {w + "->" + std::to_string(firstObserver->GetInstanceID()),
                                                    w + "->" + std::to_string(secondObserver->GetInstanceID())}));

    // Posting for an object nobody watches calls nothing.
    gNotified.clear();
    // secondObserver is an observer but is not watched, so posting for it calls nothing.
    manager->PostNotification(kOnDestroyedComponent, secondObserver);
    manager->PostNotification(kOnDestroyedComponent, nullptr);
    EXPECT_TRUE(gNotified.empty());

    // Removing an observer removes its entries under every observed object.
    EXPECT_TRUE(manager->RemoveObserver(kOnDestroyedComponent, firstObserver));
    // A second removal finds no entries and returns false.
    EXPECT_FALSE(manager->RemoveObserver(kOnDestroyedComponent, firstObserver));
    // The one remaining entry is secondObserver watching watched.
    EXPECT_EQ(manager->GetObserverCount(kOnDestroyedComponent), 1u);

    for (Object* o : {watched, other, firstObserver, secondObserver})
        DeleteObject(o);
    DeleteObject(manager);
}

TEST_F(ManagerTest, ObserverRemovedByAnEarlierCallbackIsNotCalled)
{
    NotificationManager* manager = CreateObject<NotificationManager>();
    // These are statics because the lambda captures nothing and can reach the manager and the
    // victim only this way.
    static NotificationManager* current;
    static Object* victim;
    current = manager;
    Object* watched = CreateObject<TestPlainObject>();
    Object* remover = CreateObject<TestPlainObject>();
    victim = CreateObject<TestPlainObject>();
    Object* last = CreateObject<TestPlainObject>();
    auto removeVictim = [](Object* object, Object* observer) {
        RecordNotification(object, observer);
        current->RemoveObserver(kOnDestroyedComponent, victim);
        // The remover also removes itself during its own callback.
        current->RemoveObserver(kOnDestroyedComponent, observer);
    };
    manager->AddObserver(kOnDestroyedComponent, removeVictim, remover, watched);
    manager->AddObserver(kOnDestroyedComponent, &RecordNotification, victim, watched);
    manager->AddObserver(kOnDestroyedComponent, &RecordNotification, last, watched);

    gNotified.clear();
    manager->PostNotification(kOnDestroyedComponent, watched);
    // The two calls are the remover's and last's; victim was removed before its turn, so the walk
    // skipped it.
    ASSERT_EQ(gNotified.size(), 2u);
    EXPECT_EQ(gNotified[1], std::to_string(watched->GetInstanceID()) + "->" + std::to_string(last->GetInstanceID()));
    // Only last remains, because the remover dropped both victim and itself.
    EXPECT_EQ(manager->GetObserverCount(kOnDestroyedComponent), 1u);

    for (Object* o : {watched, remover, victim, last})
        DeleteObject(o);
    DeleteObject(manager);
}

TEST_F(ManagerTest, DestroyedComponentTellsItsObservers)
{
    NotificationManager* manager = CreateObject<NotificationManager>();
    // The manager is placed in the notification slot because deleting the component is expected to
    // notify observers through it.
    SetManagerInTable(kNotificationManager, manager);
    TestRecorder* component = NewComponent<TestRecorder>();
    Object* observer = CreateObject<TestPlainObject>();
    manager->AddObserver(kOnDestroyedComponent, &RecordNotification, observer, component);
    // The ID is saved before the component is deleted, because the expected string is built
    // afterwards.
    InstanceID id = component->GetInstanceID();

    gNotified.clear();
    DeleteObject(component);
    EXPECT_EQ(gNotified, (std::vector<std::string> {std::to_string(id) + "->" + std::to_string(observer->GetInstanceID())}));

    DeleteObject(observer);
    // Deleting the manager also clears its slot, which TearDown requires.
    DeleteObject(manager);
}
