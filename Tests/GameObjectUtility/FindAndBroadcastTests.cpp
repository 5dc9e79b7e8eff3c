/*
 * Checks the tag searches, the main-camera lookup and the message broadcast on objects built by
 * UtilityFixture. The find tests tag and deactivate objects, then compare each lookup with the
 * expected pointer. The broadcast test puts a UtilityProbe on every object and lets one probe's
 * message callback deactivate, destroy, create and reactivate objects while the broadcast runs. It
 * then reads the probes' hook calls back, in order, from Events().
 */
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Tests/GameObjectUtility/UtilityTestSupport.h"

using namespace UtilityTest;

class FindTest : public UtilityFixture
{
};

TEST_F(FindTest, TagFindsWalkActiveTaggedObjectsInListOrder)
{
    GameObject& first = NewObject("First");
    GameObject& hidden = NewObject("Hidden");
    GameObject& second = NewObject("Second");
    GameObject& other = NewObject("Other");
    GameObject& plain = NewObject("Plain");
    first.SetTag(kPlayerTag);
    hidden.SetTag(kPlayerTag);
    second.SetTag(kPlayerTag);
    other.SetTag(kFinishTag);
    // Hidden sits between first and second, so leaving it out of the result shows that inactive
    // objects are skipped; the list is not simply cut short.
    hidden.Deactivate();

    EXPECT_EQ(&first, FindGameObjectWithTag(kPlayerTag));
    std::vector<GameObject*> found;
    FindGameObjectsWithTag(kPlayerTag, found);
    EXPECT_EQ(std::vector<GameObject*>({&first, &second}), found);
    // Untagged objects are not in the tagged list at all.
    EXPECT_EQ(nullptr, FindGameObjectWithTag(kUntagged));
    // No object carries the Respawn tag, so the single search gives null.
    EXPECT_EQ(nullptr, FindGameObjectWithTag(kRespawnTag));
    (void)plain;
}

TEST_F(FindTest, MainCameraIsTheFirstEnabledCameraOnAMainCameraObject)
{
    GameObject& untaggedView = NewObject("Untagged");
    GameObject& off = NewObject("Off");
    GameObject& on = NewObject("On");
    ASSERT_NE(nullptr, AddComponent(untaggedView, CLASS_Camera));
    Behaviour* offCamera = static_cast<Behaviour*>(AddComponent(off, CLASS_Camera));
    Behaviour* onCamera = static_cast<Behaviour*>(AddComponent(on, CLASS_Camera));
    off.SetTag(kMainCameraTag);
    on.SetTag(kMainCameraTag);
    offCamera->SetEnabled(false);
    onCamera->SetEnabled(true);

    // Off and on carry the same tag, but only on's camera is enabled, so on's is returned. The
    // untagged object's camera is never picked: once onCamera is off, the lookup gives null.
    EXPECT_EQ(onCamera, FindMainCamera());
    onCamera->SetEnabled(false);
    EXPECT_EQ(nullptr, FindMainCamera());
}

class BroadcastTest : public UtilityFixture
{
};

TEST_F(BroadcastTest, ReceiversThatChangeTheWorldAreRespectedInIDOrder)
{
    // Run-time IDs count down: the object made last has the lowest ID and hears the message first.
    GameObject& destroyed = NewObject("Destroyed");
    GameObject& silenced = NewObject("Silenced");
    GameObject& inactive = NewObject("Inactive");
    GameObject& quiet = NewObject("Quiet");
    GameObject& actor = NewObject("Actor");
    for (GameObject* go : {&destroyed, &silenced, &inactive, &quiet, &actor})
        AddComponent(*go, UtilityProbe::GetClassIDStatic());
    (void)quiet;
    inactive.Deactivate();
    const InstanceID destroyedID = destroyed.GetInstanceID();
    InstanceID createdID = 0;

    UtilityProbe* actorProbe = actor.QueryComponent<UtilityProbe>();
    actorProbe->onMessage = [&]() {
        silenced.Deactivate();
        DestroyObjectImmediately(&destroyed);
        GameObject& late = NewObject("Late");
        AddComponent(late, UtilityProbe::GetClassIDStatic());
        createdID = late.GetInstanceID();
        // A game object reactivated during the broadcast was not active when it began.
        inactive.Activate();
    };
    // The probes were attached before inactive was deactivated, so that call already logged a
    // Deactivate entry. Clearing limits the expected list to what the broadcast itself causes.
    Events().clear();
    BroadcastMessageToActiveGameObjects(kUtilityTestMessage);

    // Confirms that Silenced comes after Actor, so Silenced gets no message because of the
    // deactivation in Actor's callback, not because of the order.
    ASSERT_LT(actor.GetInstanceID(), silenced.GetInstanceID());
    EXPECT_EQ(std::vector<std::string>({"Message Actor", "Deactivate Silenced 0", "Deactivate Destroyed 3", "WillDestroy Destroyed",
                                        "Deleted Destroyed", "Message Quiet"}),
              Events());
    EXPECT_FALSE(Alive(destroyedID));
    // Late was created, yet no "Message Late" appears above, so an object created inside the
    // broadcast gets no message.
    EXPECT_NE(0, createdID);
}
