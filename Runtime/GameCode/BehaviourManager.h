#pragma once
// The per-frame update lists: behaviours bucketed by execution order, called bucket by bucket.
#include <map>

#include "Runtime/BaseClasses/IntrusiveList.h"

class Behaviour;
typedef ListNode<Behaviour> BehaviourListNode;

class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;
    // Leaves every listed node unlinked (each list does on destruction), so behaviours outliving the
    // manager stay consistent.
    virtual ~BaseBehaviourManager() = default;

    // One pass over every listed behaviour.
    virtual void Update() = 0;

    // The node joins the back of its bucket's pending list (leaving any list it was in) and is
    // called from the next pass on.
    void AddBehaviour(BehaviourListNode& node, int executionOrder);
    // Unlinking is all it takes; an unlinked node is left alone.
    static void RemoveBehaviour(BehaviourListNode& node) { node.RemoveFromList(); }

protected:
    typedef List<BehaviourListNode> BehaviourList;
    struct Bucket
    {
        BehaviourList active;
        BehaviourList pending;
    };

    // Calls one operation on every listed behaviour. Behaviours may join or leave any list (or be
    // destroyed) from inside the calls: a node that leaves before its turn is not called, one that
    // joins is called from the next pass on, and no node is called twice in a pass.
    template<void (Behaviour::*Operation)()>
    void CommonUpdate();

private:
    // Ascending execution order. Buckets stay once created, so the map is touched only when a
    // behaviour joins, never during a pass.
    std::map<int, Bucket> m_Buckets;
};

// Scripts' Update.
class BehaviourManager final : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Once per fixed step.
class FixedBehaviourManager final : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Scripts' LateUpdate.
class LateBehaviourManager final : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Once per frame just before rendering.
class UpdateManager final : public BaseBehaviourManager
{
public:
    void Update() override;
};

void CreateBehaviourManagers();
void DestroyBehaviourManagers();

BehaviourManager& GetBehaviourManager();
FixedBehaviourManager& GetFixedBehaviourManager();
LateBehaviourManager& GetLateBehaviourManager();
UpdateManager& GetUpdateManager();
