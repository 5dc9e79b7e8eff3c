// The after-load order of objects that arrive together.
#include "LoadingTestSupport.h"

#include "Runtime/Serialize/LoadedObjectQueue.h"

namespace
{
class LoadedObjectQueueTest : public LoadingTest
{
};
} // namespace

TEST_F(LoadedObjectQueueTest, QueuesAreCalledAssetsRigidbodiesComponentsThenScripts)
{
    // Added in the order texture, rigid body, box collider, game object, script component, and once
    // more in reverse: within a queue the order of adding is kept when not sorting.
    const ClassID classes[] = {CLASS_Texture2D, CLASS_Rigidbody, CLASS_BoxCollider, CLASS_GameObject, CLASS_MonoBehaviour};
    std::vector<ClassIDProbe*> first, second;
    LoadedObjectQueue queue;
    for (ClassID classID : classes)
    {
        first.push_back(NewClassIDProbe(classID));
        queue.Add(*first.back());
    }
    for (int i = 4; i >= 0; --i)
    {
        second.push_back(NewClassIDProbe(classes[i]));
        queue.Add(*second.back());
    }
    queue.CallAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);

    const std::vector<InstanceID> expected = {
        first[0]->GetInstanceID(), second[4]->GetInstanceID(),   // textures
        first[1]->GetInstanceID(), second[3]->GetInstanceID(),   // rigid bodies
        first[2]->GetInstanceID(), first[3]->GetInstanceID(),    // box collider, game object
        second[1]->GetInstanceID(), second[2]->GetInstanceID(),  // game object, box collider
        first[4]->GetInstanceID(), second[0]->GetInstanceID(),   // script components
    };
    EXPECT_EQ(AwakeOrder(), expected);
    for (const AwakeRecord& r : AwakeLog())
        EXPECT_EQ(r.mode, kInstantiateOrCreateFromCodeAwakeFromLoad);
}

TEST_F(LoadedObjectQueueTest, ClassesGoToTheirQueues)
{
    struct Case { ClassID classID; LoadedObjectQueue::Kind kind; };
    const Case cases[] = {
        {CLASS_Transform, LoadedObjectQueue::kGameObjectsAndComponents},
        {CLASS_GameObject, LoadedObjectQueue::kGameObjectsAndComponents},
        {CLASS_BoxCollider, LoadedObjectQueue::kGameObjectsAndComponents},
        {CLASS_Material, LoadedObjectQueue::kAssets},
        {CLASS_Texture2D, LoadedObjectQueue::kAssets},
        {CLASS_TimeManager, LoadedObjectQueue::kAssets},
        {kLoadingProbeClassID, LoadedObjectQueue::kAssets},
        {CLASS_Rigidbody, LoadedObjectQueue::kRigidbodies},
        {CLASS_MonoBehaviour, LoadedObjectQueue::kScriptComponents},
        // Only the exact class: a behaviour that is not a script component is an ordinary component.
        {CLASS_Behaviour, LoadedObjectQueue::kGameObjectsAndComponents},
        {156, LoadedObjectQueue::kClass156},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadedObjectQueue::KindForClassID(c.classID), c.kind) << c.classID;
}

TEST_F(LoadedObjectQueueTest, SortingOrdersEachQueueByInstanceID)
{
    for (bool sorted : {true, false})
    {
        AwakeLog().clear();
        LoadedObjectQueue queue;
        for (InstanceID id : {30, 12, 20})
            queue.Add(*NewClassIDProbe(CLASS_Material, id));
        if (sorted)
            queue.SortAndCallAfterLoad(kDidLoadThreaded);
        else
            queue.CallAfterLoad(kDidLoadThreaded);
        EXPECT_EQ(AwakeOrder(), sorted ? std::vector<InstanceID>({12, 20, 30}) : std::vector<InstanceID>({30, 12, 20}));
        DeleteTestObjects();
    }
}

TEST_F(LoadedObjectQueueTest, AnObjectDestroyedByAnEarlierCallIsSkipped)
{
    // The asset wakes first and destroys the game object queued after it.
    ClassIDProbe* asset = NewClassIDProbe(CLASS_Material);
    ClassIDProbe* victim = NewClassIDProbe(CLASS_GameObject);
    ClassIDProbe* survivor = NewClassIDProbe(CLASS_GameObject);
    asset->m_DestroyOnAwake = victim->GetInstanceID();
    LoadedObjectQueue queue;
    queue.Add(*victim);
    queue.Add(*survivor);
    queue.Add(*asset);
    queue.SortAndCallAfterLoad(kDidLoadThreaded);
    EXPECT_EQ(AwakeOrder(), std::vector<InstanceID>({asset->GetInstanceID(), survivor->GetInstanceID()}));
}
