// Contact, trigger and joint-break bookkeeping between steps, and the reports made from it.
#include "Kits/Physics/ContactCallbacks.h"
#include "Kits/Physics/SceneImpl.h"

namespace PhysicsKit
{
// Events
namespace
{
uint64_t PairKey(uint32_t a, uint32_t b) { return (uint64_t(a) << 32) | uint64_t(b); }

Shape* ShapeAt(Actor& actor, int index) { return actor.GetShape(index); }

// The shape a contact point names. A body of one shape collides as that shape itself, whose user
// pointer names it; only a compound goes through the actor's list.
Shape* ShapeAtPoint(Actor& actor, const btCollisionObject& object, int index)
{
    if (index == 0)
        if (const Shape* s = ShapeOf(object.getCollisionShape()))
            return const_cast<Shape*>(s);
    return ShapeAt(actor, index);
}

btVector3 VelocityForReports(const Actor::Impl& a)
{
    return a.dynamic ? a.body->getLinearVelocity() : btVector3(0, 0, 0);
}

bool PairWithAMovingActor(const Actor::Impl& a, const Actor::Impl& b) { return a.dynamic || b.dynamic; }
} // namespace

void Scene::SetContactReport(ContactReport* report) { m_Impl->contactReport = report; }
void Scene::SetTriggerReport(TriggerReport* report) { m_Impl->triggerReport = report; }

void Scene::Impl::BeginEventStep()
{
    for (auto& [key, t] : triggers)
    {
        t.insideAtStart = t.inside;
        t.entered = t.left = false;
    }
}

Scene::Impl::PairState& Scene::Impl::PairFor(uint64_t key, Actor* actor0, Actor* actor1)
{
    auto it = std::lower_bound(pairKeys.begin(), pairKeys.end(), key);
    if (it != pairKeys.end() && *it == key)
        return pairs[size_t(it - pairKeys.begin())];
    for (PairState& p : newPairs)
        if (p.key == key)
            return p;
    PairState& p = newPairs.emplace_back();
    p.key = key;
    p.actor0 = actor0;
    p.actor1 = actor1;
    return p;
}

void Scene::Impl::CollectContacts(bool stepped)
{
    for (PairState& p : pairs)
        p.seen = false;
    const btScalar touchDistance = sdk.GetSkinWidth();
    for (btPersistentManifold* m : dispatcher.ReportingManifolds())
    {
        if (m->getNumContacts() == 0)
            continue;
        // Everything this pass needs of the two actors is on their library objects: it never
        // reaches the actors themselves.
        const btCollisionObject* oa = m->getBody0();
        const btCollisionObject* ob = m->getBody1();
        Actor* a = ActorOf(oa);
        Actor* b = ActorOf(ob);
        if (!a || !b || a == b)
            continue;
        const uint32_t idA = uint32_t(oa->getUserIndex2()), idB = uint32_t(ob->getUserIndex2());
        const bool swap = idA > idB;
        Actor* actor0 = swap ? b : a;
        Actor* actor1 = swap ? a : b;
        const btScalar sign = swap ? btScalar(-1) : btScalar(1);
        PairState* pair = nullptr;
        for (int j = 0; j < m->getNumContacts(); ++j)
        {
            const btManifoldPoint& cp = m->getContactPoint(j);
            // A point still apart from the other body touches too when the solver pushed on it:
            // a fast body's speculative point, found a little before the surfaces meet, is the
            // only point its hit ever has when the solve sends it back before it arrives (the
            // ball stopped by a thin post or rail). Its impulse is only this substep's after a
            // step; a zero step solves nothing.
            if (cp.getDistance() > touchDistance && !(stepped && cp.m_appliedImpulse > btScalar(0)))
                continue;
            Shape* sa = ShapeAtPoint(*a, *oa, cp.m_partId0);
            Shape* sb = ShapeAtPoint(*b, *ob, cp.m_partId1);
            // A trigger on its own as a body's shape meets others in the broadphase: it only
            // overlaps, it never touches.
            if ((sa && (oa->getUserIndex3() & kObjectHasTrigger) && sa->GetDesc().trigger) ||
                (sb && (ob->getUserIndex3() & kObjectHasTrigger) && sb->GetDesc().trigger))
                continue;
            if (!pair)
            {
                const btCollisionObject* o0 = swap ? ob : oa;
                const btCollisionObject* o1 = swap ? oa : ob;
                pair = &PairFor(PairKey(std::min(idA, idB), std::max(idA, idB)), actor0, actor1);
                pair->actor0 = actor0;
                pair->actor1 = actor1;
                pair->body0 = static_cast<const btRigidBody*>(o0);
                pair->body1 = static_cast<const btRigidBody*>(o1);
                pair->dynamic0 = (o0->getUserIndex3() & kObjectDynamic) != 0;
                pair->dynamic1 = (o1->getUserIndex3() & kObjectDynamic) != 0;
                pair->touchFlags = Scene::PairNotifyFlags(oa->getUserIndex(), ob->getUserIndex());
                if (!pair->seen)
                {
                    pair->seen = true;
                    pair->points.clear();
                }
            }
            // The library's normal points from body 1 to body 0.
            const btVector3 normal = cp.m_normalWorldOnB * sign;
            ContactPointReport r;
            r.shape0 = swap ? sb : sa;
            r.shape1 = swap ? sa : sb;
            r.point = FromBt((cp.getPositionWorldOnA() + cp.getPositionWorldOnB()) * btScalar(0.5));
            r.normal = FromBt(normal);
            pair->points.push_back(r);
            if (stepped)
            {
                pair->normalImpulse += normal * cp.m_appliedImpulse;
                pair->frictionImpulse += (cp.m_lateralFrictionDir1 * cp.m_appliedImpulseLateral1 +
                                          cp.m_lateralFrictionDir2 * cp.m_appliedImpulseLateral2) * sign;
            }
        }
    }
    if (!newPairs.empty())
    {
        const auto byKey = [](const PairState& x, const PairState& y) { return x.key < y.key; };
        std::sort(newPairs.begin(), newPairs.end(), byKey);
        const size_t old = pairs.size();
        std::move(newPairs.begin(), newPairs.end(), std::back_inserter(pairs));
        newPairs.clear();
        std::inplace_merge(pairs.begin(), pairs.begin() + std::ptrdiff_t(old), pairs.end(), byKey);
        IndexPairs();
    }
    for (PairState& p : pairs)
    {
        if (p.seen && !p.touching)
        {
            p.events |= kNotifyStartTouch;
            if (!p.velocityTaken)
            {
                // The speed of the impact, not what is left of it once the contact was solved.
                const Actor::Impl& a0 = p.actor0->GetImpl();
                const Actor::Impl& a1 = p.actor1->GetImpl();
                const btVector3 v0 = stepped && a0.dynamic ? a0.VelocityBeforeSubstep(substepSerial) : VelocityForReports(a0);
                const btVector3 v1 = stepped && a1.dynamic ? a1.VelocityBeforeSubstep(substepSerial) : VelocityForReports(a1);
                p.relativeVelocity = v0 - v1;
                p.velocityTaken = true;
            }
        }
        else if (!p.seen && p.touching)
            p.events |= kNotifyEndTouch;
        p.touching = p.seen;
    }
}

namespace
{
// Gathers the solid shapes that truly overlap one trigger shape, into a list the scene keeps so
// that the step allocates nothing once it has grown.
struct TriggerOverlapCollector : public btCollisionWorld::ContactResultCallback
{
    TriggerOverlapCollector(const btCollisionObject& probe, const Shape& trigger, std::vector<const Shape*>& found)
        : probe(probe), trigger(trigger), triggerMoves(trigger.GetActor().GetImpl().dynamic), found(found)
    {
        found.clear();
    }

    // A trigger that does not move reports only actors that do: the narrow phase against the
    // still ones (the playfield, tracks and walls it lies on, triangle by triangle) would be
    // thrown away after it, and on a table full of parts it costs more than the rest of the step.
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const btCollisionObject* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const Actor* actor = ActorOf(other);
        if (!actor || actor == &trigger.GetActor())
            return false;
        return triggerMoves || const_cast<Actor*>(actor)->GetImpl().dynamic;
    }

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int, const btCollisionObjectWrapper* w1, int, int) override
    {
        if (cp.getDistance() > 0)
            return 0;
        const btCollisionObjectWrapper* otherWrapper = w0->getCollisionObject() == &probe ? w1 : w0;
        const Shape* other = ShapeOfWrapper(otherWrapper);
        if (!other || other->GetDesc().trigger)
            return 0;
        if (std::find(found.begin(), found.end(), other) == found.end())
            found.push_back(other);
        return 0;
    }

    const btCollisionObject& probe;
    const Shape& trigger;
    const bool triggerMoves;
    std::vector<const Shape*>& found;
};
} // namespace

void Scene::Impl::CollectTriggers()
{
    for (auto& [key, t] : triggers)
        t.seen = false;
    if (triggerShapesStale)
    {
        triggerShapes.clear();
        for (auto& actor : actors)
            for (auto& shape : actor->m_Impl->shapes)
                if (shape->GetDesc().trigger)
                    triggerShapes.push_back(shape.get());
        triggerShapesStale = false;
    }
    for (Shape* const shape : triggerShapes)
    {
        Actor::Impl& a = shape->GetActor().GetImpl();
        if (!a.inWorld)
            continue;
        {
            const ShapeDesc& d = shape->GetDesc();
            if (!d.trigger || !InLayerRange(d.layer))
                continue;
            btCollisionObject probe;
            probe.setCollisionShape(shape->GetImpl().shape.get());
            probe.setWorldTransform(ToBt(shape->GetGlobalPose()));
            TriggerOverlapCollector collector(probe, *shape, triggerOverlaps);
            collector.m_collisionFilterGroup = int(1u << d.layer);
            collector.m_collisionFilterMask = int(layerMatrix[d.layer]);
            gTriggerQueryActive = true;
            world.contactTest(&probe, collector);
            gTriggerQueryActive = false;
            for (const Shape* other : collector.found)
            {
                const Actor::Impl& o = other->GetActor().GetImpl();
                if (!PairWithAMovingActor(a, o) || !LayersCollide(d.layer, other->GetDesc().layer))
                    continue;
                TriggerState& t = triggers[PairKey(shape->GetImpl().id, const_cast<Shape*>(other)->GetImpl().id)];
                t.trigger = shape;
                t.other = const_cast<Shape*>(other);
                t.seen = true;
            }
        }
    }
    for (auto& [key, t] : triggers)
    {
        if (t.seen && !t.inside)
            t.entered = true;
        else if (!t.seen && t.inside)
            t.left = true;
        t.inside = t.seen;
    }
}

void Scene::Impl::ReportEvents(float dt)
{
    for (auto it = triggers.begin(); it != triggers.end();)
    {
        TriggerState& t = it->second;
        auto report = [&](int status) {
            if (triggerReport)
                triggerReport->OnTrigger(*t.trigger, *t.other, status);
        };
        if (!t.insideAtStart)
        {
            if (t.entered)
                report(kTriggerEnter);
            if (t.entered && !t.inside)
                report(kTriggerLeave);
        }
        else if (t.inside)
        {
            if (t.left)
            {
                report(kTriggerLeave);
                report(kTriggerEnter);
            }
            else
                report(kTriggerStay);
        }
        else
            report(kTriggerLeave);
        it = t.inside ? std::next(it) : triggers.erase(it);
    }

    const btScalar perSecond = dt > 0.0f ? btScalar(1) / dt : btScalar(0);
    for (PairState& p : pairs)
    {
        const int flags = p.touching ? p.touchFlags : Scene::PairNotifyFlags(p.actor0->GetImpl().notifyClass, p.actor1->GetImpl().notifyClass);
        if (p.touching)
            p.events |= kNotifyTouch;
        const uint32_t events = p.events & uint32_t(flags);
        if (events != 0 && contactReport)
        {
            ContactPairReport r;
            r.actor0 = p.actor0;
            r.actor1 = p.actor1;
            r.events = events;
            r.normalForce = FromBt(p.normalImpulse * perSecond);
            r.frictionForce = FromBt(p.frictionImpulse * perSecond);
            const btVector3 v0 = p.dynamic0 ? p.body0->getLinearVelocity() : btVector3(0, 0, 0);
            const btVector3 v1 = p.dynamic1 ? p.body1->getLinearVelocity() : btVector3(0, 0, 0);
            r.relativeVelocity = FromBt(p.velocityTaken ? p.relativeVelocity : v0 - v1);
            r.points = p.points.data();
            r.pointCount = (int)p.points.size();
            contactReport->OnContactNotify(r);
        }
        p.events = 0;
        p.velocityTaken = false;
        p.normalImpulse = p.frictionImpulse = btVector3(0, 0, 0);
    }
    if (std::erase_if(pairs, [](const PairState& p) { return !p.touching; }) > 0)
        IndexPairs();
}

void Scene::Impl::ForgetActor(const Actor* actor)
{
    if (std::erase_if(pairs, [actor](const PairState& p) { return p.actor0 == actor || p.actor1 == actor; }) > 0)
        IndexPairs();
    for (const auto& shape : const_cast<Actor*>(actor)->GetImpl().shapes)
        ForgetShape(shape.get());
}

void Scene::Impl::ForgetShape(const Shape* shape)
{
    for (auto it = triggers.begin(); it != triggers.end();)
        it = it->second.trigger == shape || it->second.other == shape ? triggers.erase(it) : std::next(it);
    // Points of the step being reported name shapes; a shape goes only between steps, when no
    // points are kept, but make sure none is left behind.
    for (PairState& p : pairs)
        p.points.erase(std::remove_if(p.points.begin(), p.points.end(),
                                      [shape](const ContactPointReport& r) { return r.shape0 == shape || r.shape1 == shape; }),
                       p.points.end());
}

} // namespace PhysicsKit
