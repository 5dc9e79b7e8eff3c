// Capsule sweeps and the character controller's sweep-and-slide move built on them.
#include "Kits/Physics/SceneImpl.h"

namespace PhysicsKit
{
namespace
{
// Each sweep stops this far short of what it hit, so that the next one starts clear of it.
const btScalar kControllerBackOff = btScalar(0.001);
// Slides along what the side pass meets at most this often per move.
const int kControllerSlides = 4;

bool LayerInMask(uint32_t mask, int layer) { return InLayerRange(layer) && ((mask >> layer) & 1u) != 0; }

struct SweepCandidates : public btBroadphaseAabbCallback
{
    explicit SweepCandidates(std::vector<const Actor*>& out) : out(out) {}
    bool process(const btBroadphaseProxy* proxy) override
    {
        if (const Actor* a = ActorOf(static_cast<const btCollisionObject*>(proxy->m_clientObject)))
            out.push_back(a);
        return true;
    }
    std::vector<const Actor*>& out;
};

// The closest hit of a sweep against one shape. A shape the capsule touches at its start and
// moves away from is no obstacle: otherwise a controller resting on the ground could never lift.
struct SweepResult : public btCollisionWorld::ConvexResultCallback
{
    explicit SweepResult(const btVector3& motion) : motion(motion) {}
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override
    {
        if (r.m_hitNormalLocal.dot(motion) >= btScalar(0))
            return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        normal = r.m_hitNormalLocal;
        point = r.m_hitPointLocal;
        found = true;
        return r.m_hitFraction;
    }
    btVector3 motion;
    btVector3 normal {0, 1, 0};
    btVector3 point {0, 0, 0};
    bool found = false;
};

struct ControllerState
{
    btVector3 position;
    int flags = 0;
};
} // namespace

bool ControllerDesc::IsValid() const
{
    return Finite(radius) && Finite(height) && Finite(slopeLimit) && Finite(skinWidth) && Finite(stepOffset) &&
           radius > 0.0f && height > 0.0f && slopeLimit >= 0.0f && skinWidth >= 0.0f && stepOffset >= 0.0f;
}

bool Scene::SweepCapsule(const Vec3& center, float radius, float height, const Vec3& motion, uint32_t layerMask,
                         const Actor* ignore, SweepHit& hit) const
{
    Impl& s = *m_Impl;
    if (!Finite(center) || !Finite(motion) || !(radius > 0.0f) || !(height > 0.0f) || !Finite(radius) ||
        !Finite(height) || layerMask == 0)
        return false;
    const btVector3 from = ToBt(center);
    const btVector3 delta = ToBt(motion);
    const btScalar length = delta.length();
    if (!(length > btScalar(0)))
        return false;
    const btCapsuleShape capsule(radius, height);
    const btTransform fromT(btQuaternion::getIdentity(), from), toT(btQuaternion::getIdentity(), from + delta);
    btVector3 mn, mx, mn2, mx2;
    capsule.getAabb(fromT, mn, mx);
    capsule.getAabb(toT, mn2, mx2);
    mn.setMin(mn2);
    mx.setMax(mx2);

    thread_local std::vector<const Actor*> candidates;
    candidates.clear();
    SweepCandidates collect(candidates);
    s.broadphase.aabbTest(mn, mx, collect);
    // Creation order: of two equally close hits the same one wins in every run.
    std::sort(candidates.begin(), candidates.end(), [](const Actor* a, const Actor* b) {
        return const_cast<Actor*>(a)->GetImpl().id < const_cast<Actor*>(b)->GetImpl().id;
    });

    btScalar best = btScalar(1);
    bool found = false;
    for (const Actor* actor : candidates)
    {
        if (actor == ignore)
            continue;
        const Actor::Impl& a = const_cast<Actor*>(actor)->GetImpl();
        if (!a.inWorld || !a.collisionEnabled)
            continue;
        for (const auto& shape : a.shapes)
        {
            const ShapeDesc& d = shape->GetDesc();
            if (d.trigger || !LayerInMask(layerMask, d.layer))
                continue;
            SweepResult result(delta);
            result.m_closestHitFraction = best;
            btCollisionWorld::objectQuerySingle(&capsule, fromT, toT, a.body.get(), shape->GetImpl().shape.get(),
                                                ToBt(shape->GetGlobalPose()), result, btScalar(0));
            if (!result.found)
                continue;
            best = result.m_closestHitFraction;
            found = true;
            hit.point = FromBt(result.point);
            hit.normal = FromBt(result.normal.safeNormalize());
            hit.distance = float(best * length);
            hit.shape = shape.get();
        }
    }
    return found;
}

int Scene::MoveController(Actor& actor, const ControllerDesc& desc, const Vec3& displacement, float minDistance,
                          std::vector<ControllerHit>* hits)
{
    if (!desc.IsValid() || !Finite(displacement) || actor.GetShapeCount() < 1)
        return 0;
    const btVector3 move = ToBt(displacement);
    if (move.length() < btScalar(minDistance))
        return 0;
    const Pose pose = actor.GetGlobalPose();
    const btVector3 start = ToBt(pose.position);
    if (!desc.collide)
    {
        actor.SetGlobalPosition(FromBt(start + move));
        return 0;
    }

    const int layer = actor.GetShape(0)->GetLayer();
    const uint32_t mask = InLayerRange(layer) ? m_Impl->layerMatrix[layer] : 0u;
    // The skin is part of the swept capsule, so every stop keeps that much room.
    const float sweepRadius = desc.radius + desc.skinWidth;
    const btVector3 up(0, 1, 0);

    auto walkable = [&](const btVector3& n) { return n.dot(up) >= btScalar(desc.slopeLimit) && n.dot(up) > btScalar(0); };
    // Moves the capsule by `motion` or up to what it meets first; answers whether it met something.
    auto sweep = [&](btVector3& position, const btVector3& motion, SweepHit& hit) {
        const btScalar length = motion.length();
        if (length < btScalar(1e-6))
            return false;
        if (!SweepCapsule(FromBt(position), sweepRadius, desc.height, FromBt(motion), mask, &actor, hit))
        {
            position += motion;
            return false;
        }
        const btScalar travel = std::max(btScalar(0), btScalar(hit.distance) - kControllerBackOff);
        position += motion * (travel / length);
        if (hits)
            hits->push_back(ControllerHit {hit.shape, hit.point, hit.normal, FromBt(motion / length), float(length)});
        return true;
    };

    const btVector3 vertical = up * move.dot(up);
    const btVector3 side = move - vertical;
    const btScalar rise = std::max(btScalar(0), vertical.y());
    const btScalar fall = std::max(btScalar(0), -vertical.y());
    const size_t firstHit = hits ? hits->size() : 0;

    // Up (the rise and the step offset), sideways with slides, then down by the fall and whatever
    // of the step offset was taken. When that ends on ground too steep to stand on, the step
    // offset carried the capsule onto it: the move is made again without one.
    auto attempt = [&](btScalar stepOffset) {
        ControllerState st {start, 0};
        SweepHit hit;
        const btScalar step = side.length2() > btScalar(0) ? stepOffset : btScalar(0);
        const btScalar before = st.position.y();
        if (sweep(st.position, up * (rise + step), hit) && rise > btScalar(0))
            st.flags |= kControllerAbove;
        const btScalar stepTaken = std::max(btScalar(0), st.position.y() - before - rise);

        btVector3 remaining = side;
        for (int i = 0; i < kControllerSlides && remaining.length2() > btScalar(1e-12); ++i)
        {
            if (!sweep(st.position, remaining, hit))
                break;
            btVector3 n = ToBt(hit.normal);
            if (!walkable(n))
            {
                st.flags |= kControllerSides;
                // Too steep to climb: it stops the capsule like an upright wall would.
                if (n.y() > btScalar(0))
                {
                    n.setY(0);
                    if (n.length2() < btScalar(1e-12))
                        break;
                    n.normalize();
                }
            }
            const btScalar travelled = std::max(btScalar(0), btScalar(hit.distance) - kControllerBackOff);
            const btVector3 left = remaining * (btScalar(1) - travelled / remaining.length());
            remaining = left - n * left.dot(n);
            if (remaining.dot(side) <= btScalar(0))
                break;
        }

        const btScalar down = fall + stepTaken;
        bool steepGround = false;
        if (down > btScalar(0) && sweep(st.position, -up * down, hit))
        {
            st.flags |= kControllerBelow;
            steepGround = !walkable(ToBt(hit.normal));
        }
        return std::make_pair(st, steepGround);
    };

    auto [state, steep] = attempt(btScalar(desc.stepOffset));
    if (steep && desc.stepOffset > 0.0f && side.length2() > btScalar(0))
    {
        if (hits)
            hits->resize(firstHit);
        state = attempt(btScalar(0)).first;
    }
    actor.SetGlobalPosition(FromBt(state.position));
    return state.flags;
}
} // namespace PhysicsKit
