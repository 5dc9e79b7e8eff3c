/*
 * Holds four manager singletons that Behaviour's class registration creates and destroys; each one
 * runs CommonUpdate with its own Behaviour method. AddBehaviour queues a node in its bucket's
 * pending list. A pass first moves every pending list into the active list, then walks the buckets
 * in ascending execution order. The getters dereference without checks, so they work only between
 * CreateBehaviourManagers and DestroyBehaviourManagers.
 */
#include "Runtime/GameCode/BehaviourManager.h"

#include "Runtime/GameCode/Behaviour.h"

namespace
{
BehaviourManager* gBehaviourManager = nullptr;
FixedBehaviourManager* gFixedBehaviourManager = nullptr;
LateBehaviourManager* gLateBehaviourManager = nullptr;
UpdateManager* gUpdateManager = nullptr;
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int executionOrder)
{
    // try_emplace builds a bucket only the first time an order is seen, and an existing bucket
    // keeps its lists.
    Bucket& bucket = m_Buckets.try_emplace(executionOrder).first->second;
    bucket.pending.push_back(node);
}

template<void (Behaviour::*Operation)()>
void BaseBehaviourManager::CommonUpdate()
{
    // Merging before the walk lets nodes queued since the last pass run in this one, while nodes
    // queued during the walk land in pending and wait for the next pass.
    for (auto& entry : m_Buckets)
        entry.second.active.append(entry.second.pending);

    // Map iterators survive insertions, and ++ after a bucket finishes also finds buckets created
    // during this pass.
    for (auto it = m_Buckets.begin(); it != m_Buckets.end(); ++it)
    {
        SafeListIterator<BehaviourListNode> walk(it->second.active);
        while (walk.Next())
        {
            Behaviour* behaviour = walk->GetData();
            (behaviour->*Operation)();
        }
    }
}

void BehaviourManager::Update()
{
    CommonUpdate<&Behaviour::Update>();
}

void FixedBehaviourManager::Update()
{
    CommonUpdate<&Behaviour::FixedUpdate>();
}

void LateBehaviourManager::Update()
{
    CommonUpdate<&Behaviour::LateUpdate>();
}

void UpdateManager::Update()
{
    // Calls the same Behaviour::Update as BehaviourManager; only the behaviours that register with
    // each manager differ.
    CommonUpdate<&Behaviour::Update>();
}

void CreateBehaviourManagers()
{
    // A second engine start in the same process (tests) keeps the managers it already has.
    if (gBehaviourManager != nullptr)
        return;
    gBehaviourManager = new BehaviourManager();
    gFixedBehaviourManager = new FixedBehaviourManager();
    gLateBehaviourManager = new LateBehaviourManager();
    gUpdateManager = new UpdateManager();
}

void DestroyBehaviourManagers()
{
    // Each pointer is nulled after deletion, so a later CreateBehaviourManagers builds fresh
    // managers instead of returning early.
    delete gBehaviourManager;
    gBehaviourManager = nullptr;
    delete gFixedBehaviourManager;
    gFixedBehaviourManager = nullptr;
    delete gLateBehaviourManager;
    gLateBehaviourManager = nullptr;
    delete gUpdateManager;
    gUpdateManager = nullptr;
}

BehaviourManager& GetBehaviourManager()
{
    return *gBehaviourManager;
}

FixedBehaviourManager& GetFixedBehaviourManager()
{
    return *gFixedBehaviourManager;
}

LateBehaviourManager& GetLateBehaviourManager()
{
    return *gLateBehaviourManager;
}

UpdateManager& GetUpdateManager()
{
    return *gUpdateManager;
}
