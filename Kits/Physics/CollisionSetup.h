#pragma once
// The collision configuration that every scene of an Sdk shares, with the memory its dispatchers
// take contact manifolds and collision algorithms from.
#include "Kits/Physics/LibraryBridge.h"
#include "Kits/Physics/SlotPool.h"

#include <algorithm>

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btConvexConcaveCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>

namespace PhysicsKit
{
// The library's own pools are written through in full as they are made (4096 slots of each by
// default: megabytes), and a dispatcher past their end takes each pair's memory from the heap. The
// dispatchers take it from these slots instead, carved only as pairs come and kept for the next
// ones: a launch writes only what its first scene's pairs use, and a level load, which makes a new
// main scene, reuses the slots of the old one. Scenes run on their caller's thread, one at a time,
// and where a manifold or an algorithm lives changes no result.
struct CollisionSetup : btDefaultCollisionConfiguration
{
    CollisionSetup() : btDefaultCollisionConfiguration(LibraryPools()) {}

    RawSlotPool manifolds {sizeof(btPersistentManifold), 64};
    // Every algorithm the configuration makes fits a slot; anything larger comes from the heap.
    RawSlotPool algorithms {std::max({sizeof(btConvexConvexAlgorithm), sizeof(btConvexConcaveCollisionAlgorithm),
                                      sizeof(btCompoundCollisionAlgorithm), sizeof(btCompoundCompoundCollisionAlgorithm)}),
                            64};

private:
    // The dispatchers never take from the library's pools; one slot each is the least it makes.
    static btDefaultCollisionConstructionInfo LibraryPools()
    {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 1;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 1;
        return info;
    }
};
} // namespace PhysicsKit
