#pragma once
// The library's collision dispatcher with three changes: objects that forces do not move make no
// contacts with each other, the list of manifolds whose object pair asks for contact reports is
// kept as manifolds come and go, so that the contact pass reads only those, and manifolds and
// algorithms live in the slots of the Sdk's collision setup.
#include "Kits/Physics/CollisionSetup.h"

#include <vector>

namespace PhysicsKit
{
// Beside all its manifolds, the dispatcher keeps those of pairs where either object asks for
// contact reports (its notification class is kept in the object's user index), so that collecting
// contacts never walks the pairs nobody listens to. A change of notification class makes the
// list stale; it is gathered again from every manifold when next asked for.
class ReportingDispatcher : public btCollisionDispatcher
{
public:
    explicit ReportingDispatcher(CollisionSetup& setup) : btCollisionDispatcher(&setup), m_Setup(setup) {}

    // Two objects that forces do not move (static actors, kinematic bodies) never touch: neither
    // can push the other, and no collision is reported for them. Their pair stays in the
    // broadphase, but gets no contact points, so a flap moved by its script through the
    // playfield is neither solved nor reported every step.
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override
    {
        if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject())
            return false;
        return btCollisionDispatcher::needsCollision(a, b);
    }

    // As the library's own, with the manifold's memory from the setup's slots.
    btPersistentManifold* getNewManifold(const btCollisionObject* b0, const btCollisionObject* b1) override
    {
        const btScalar breaking = (getDispatcherFlags() & CD_USE_RELATIVE_CONTACT_BREAKING_THRESHOLD)
                                      ? btMin(b0->getCollisionShape()->getContactBreakingThreshold(gContactBreakingThreshold),
                                              b1->getCollisionShape()->getContactBreakingThreshold(gContactBreakingThreshold))
                                      : gContactBreakingThreshold;
        const btScalar processing = btMin(b0->getContactProcessingThreshold(), b1->getContactProcessingThreshold());
        btPersistentManifold* m = ::new (m_Setup.manifolds.Take()) btPersistentManifold(b0, b1, 0, breaking, processing);
        m->m_index1a = m_manifoldsPtr.size();
        m_manifoldsPtr.push_back(m);
        if (!m_Stale && Asks(b0, b1))
            m_Reporting.push_back(m);
        return m;
    }
    void releaseManifold(btPersistentManifold* m) override
    {
        if (!m_Stale)
        {
            auto it = std::find(m_Reporting.begin(), m_Reporting.end(), m);
            if (it != m_Reporting.end())
            {
                *it = m_Reporting.back();
                m_Reporting.pop_back();
            }
        }
        clearManifold(m);
        const int index = m->m_index1a;
        m_manifoldsPtr.swap(index, m_manifoldsPtr.size() - 1);
        m_manifoldsPtr[index]->m_index1a = index;
        m_manifoldsPtr.pop_back();
        m->~btPersistentManifold();
        m_Setup.manifolds.Give(m);
    }
    void* allocateCollisionAlgorithm(int size) override
    {
        if (size_t(size) <= m_Setup.algorithms.SlotSize())
            return m_Setup.algorithms.Take();
        return btAlignedAlloc(size_t(size), 16);
    }
    void freeCollisionAlgorithm(void* p) override
    {
        if (m_Setup.algorithms.Owns(p))
            m_Setup.algorithms.Give(p);
        else
            btAlignedFree(p);
    }

    void MarkReportingStale()
    {
        m_Stale = true;
        m_Reporting.clear();
    }
    // In the dispatcher's own order, the order a walk over all its manifolds would meet them in.
    const std::vector<btPersistentManifold*>& ReportingManifolds()
    {
        const auto byIndex = [](const btPersistentManifold* a, const btPersistentManifold* b) { return a->m_index1a < b->m_index1a; };
        if (m_Stale)
        {
            m_Reporting.clear();
            for (int i = 0; i < getNumManifolds(); ++i)
            {
                btPersistentManifold* m = getManifoldByIndexInternal(i);
                if (Asks(m->getBody0(), m->getBody1()))
                    m_Reporting.push_back(m);
            }
            m_Stale = false;
        }
        else if (!std::is_sorted(m_Reporting.begin(), m_Reporting.end(), byIndex))
            std::sort(m_Reporting.begin(), m_Reporting.end(), byIndex);
        return m_Reporting;
    }

private:
    static bool Asks(const btCollisionObject* a, const btCollisionObject* b)
    {
        return Scene::PairNotifyFlags(a->getUserIndex(), b->getUserIndex()) != 0;
    }
    CollisionSetup& m_Setup;
    std::vector<btPersistentManifold*> m_Reporting;
    bool m_Stale = true;
};
} // namespace PhysicsKit
