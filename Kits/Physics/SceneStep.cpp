// The step: substeps, forces and kinematic moves driven into the library, the bodies it moved.
#include "Kits/Physics/SceneImpl.h"

namespace PhysicsKit
{
int Scene::GetLastSubstepCount() const { return m_Impl->lastSubsteps; }

void Scene::Impl::RefreshAllFilters()
{
    for (auto& a : actors)
        if (a->m_Impl->inWorld)
            a->m_Impl->Rebuild();
}

void Actor::Impl::MarkForcesPending()
{
    if (forcesPending)
        return;
    forcesPending = true;
    scene->GetImpl().pendingActors.push_back(this);
}

void Scene::Impl::SummarizeActors(bool ccd)
{
    thinnest = 0.0f;
    iterations = 1;
    kinematicActors.clear();
    for (Actor::Impl* dynamicActor : dynamicActors)
    {
        Actor::Impl& a = *dynamicActor;
        const float r = ccd && !a.kinematic ? a.ccdRadius : 0.0f;
        if (r != a.appliedCcdRadius)
        {
            a.body->setCcdMotionThreshold(r);
            a.body->setCcdSweptSphereRadius(r);
            a.appliedCcdRadius = r;
        }
        if (a.kinematic)
        {
            kinematicActors.push_back(&a);
            continue;
        }
        if (a.shapes.empty())
            continue;
        const float t = a.thickness;
        if (t > 0.0f && (thinnest == 0.0f || t < thinnest))
            thinnest = t;
        iterations = std::max(iterations, a.solverIterations);
    }
    summaryCcd = ccd;
    actorSummaryStale = false;
}

// A body's top turning speed holds for the move the substep makes, not only after it: limited
// only afterwards, a flipper kicked from rest by its full torque swept several times its allowed
// angle in one substep, through a ball lying against it, and a light flap struck by a fast ball
// turned by up to the library's own limit (an eighth of a turn) through the ball it was solved
// against. Nothing sweeps a turn, so the cap is what keeps a turning edge from jumping past a ball.
// A jointed body's whole motion is scaled, so that what the joint solved for stays together (the
// pivot of a turning flipper keeps still); a free body keeps its travel.
void SteppedWorld::integrateTransforms(btScalar dt)
{
    for (size_t i = 0; i < owner->dynamicBodies.size(); ++i)
    {
        btRigidBody& b = *owner->dynamicBodies[i];
        const Actor::Impl& a = *owner->dynamicActors[i];
        if (a.kinematic || !b.isActive())
            continue;
        const btScalar speed = b.getAngularVelocity().length();
        if (speed > a.maxAngularVelocity && speed > 0)
        {
            const btScalar scale = a.maxAngularVelocity / speed;
            b.setAngularVelocity(b.getAngularVelocity() * scale);
            if (b.getNumConstraintRefs() > 0)
                b.setLinearVelocity(b.getLinearVelocity() * scale);
        }
    }
    btDiscreteDynamicsWorld::integrateTransforms(dt);
}

// The solver moves a light body struck by a heavy one as fast as the blow asks: a flap hit by a
// fast ball turns away at many times its top turning speed, and the ball, solved against a flap
// that gets out of its way, keeps nearly all its speed. Held to its top speed afterwards, the flap
// stays in the ball's path and the ball sinks through it step by step. A body the solve turned
// past its limit is therefore solved again as an immovable body turning at its limit: the bodies
// against it take what it cannot give way to, as they would against a stop. A sphere's spin moves
// none of its surface towards anything, so a ball's own limit never asks for this.
void SteppedWorld::solveConstraints(btContactSolverInfo& info)
{
    solveStarts.clear();
    for (size_t i = 0; i < owner->dynamicBodies.size(); ++i)
    {
        btRigidBody& b = *owner->dynamicBodies[i];
        if (!owner->dynamicActors[i]->kinematic && b.isActive())
            solveStarts.push_back({&b, b.getWorldTransform(), b.getLinearVelocity(), b.getAngularVelocity()});
    }
    btDiscreteDynamicsWorld::solveConstraints(info);

    // Every body starts the second solve where it started the first; the held ones keep the
    // motion the first solve gave them, at their limit.
    heldAtCap.clear();
    for (size_t i = 0; i < owner->dynamicBodies.size(); ++i)
    {
        btRigidBody& b = *owner->dynamicBodies[i];
        Actor::Impl& a = *owner->dynamicActors[i];
        if (a.kinematic || !b.isActive() || b.getCollisionShape()->getShapeType() == SPHERE_SHAPE_PROXYTYPE)
            continue;
        const btScalar speed = b.getAngularVelocity().length();
        if (!(speed > a.maxAngularVelocity && speed > 0))
            continue;
        const btScalar scale = a.maxAngularVelocity / speed;
        heldAtCap.push_back({&a, b.getNumConstraintRefs() > 0 ? b.getLinearVelocity() * scale : b.getLinearVelocity(),
                             b.getAngularVelocity() * scale});
    }
    if (heldAtCap.empty())
        return;
    for (const SolveStart& start : solveStarts)
    {
        start.body->setWorldTransform(start.transform);
        start.body->setLinearVelocity(start.linear);
        start.body->setAngularVelocity(start.angular);
    }
    for (const Held& h : heldAtCap)
    {
        btRigidBody& b = *h.actor->body;
        b.setCollisionFlags(b.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        b.setMassProps(0, btVector3(0, 0, 0));
        b.updateInertiaTensor();
        b.setLinearVelocity(h.linear);
        b.setAngularVelocity(h.angular);
    }
    btDiscreteDynamicsWorld::solveConstraints(info);
    for (const Held& h : heldAtCap)
    {
        h.actor->ApplyMassProperties();
        h.actor->body->setLinearVelocity(h.linear);
        h.actor->body->setAngularVelocity(h.angular);
    }
}

void Scene::Simulate(float dt)
{
    Impl& s = *m_Impl;
    if (!(dt > 0.0f) || !Finite(dt))
    {
        // A zero step refreshes contacts without moving anything.
        s.world.performDiscreteCollisionDetection();
        s.lastSubsteps = 0;
        s.BeginEventStep();
        s.CollectContacts(false);
        s.CollectTriggers();
        s.ReportEvents(0.0f);
        s.movedActors.clear();
        for (Actor::Impl* a : s.dynamicActors)
            if (a->kinematic || a->body->isActive())
                s.movedActors.push_back(a->self);
        return;
    }

    // Substeps: every awake body without a swept sphere moves less than its own radius per
    // substep, and every kinematic move less than its own half thickness and the radius of the
    // thinnest dynamic body. A swept body needs none for its own travel: the sweep over the whole
    // step stops it at what it meets. Cutting its step would even defeat the sweep, which ignores
    // hits along less than the library's allowed penetration per step, and would multiply the
    // speed at which penetration is pushed out (a ball at a wall coming back ten times faster).
    const bool ccd = s.sdk.GetContinuousCollision();
    if (s.actorSummaryStale || ccd != s.summaryCcd)
        s.SummarizeActors(ccd);
    const float thinnest = s.thinnest;
    const int iterations = s.iterations;
    // The actors the step's per-body work touches at all: kinematic ones, awake ones and those with
    // forces pending. A sleeping body costs one look at its activation state and nothing else.
    float bodyTravel = 0.0f;
    s.stepActors.clear();
    s.movingKinematics.clear();
    for (Actor::Impl* kinematicActor : s.kinematicActors)
    {
        Actor::Impl& a = *kinematicActor;
        if (a.hasTarget)
        {
            a.moveStart = a.ActorTransform();
            s.movingKinematics.push_back(&a);
        }
        s.stepActors.push_back(&a);
    }
    for (size_t i = 0; i < s.dynamicBodies.size(); ++i)
    {
        const btRigidBody& b = *s.dynamicBodies[i];
        if (!b.isActive())
            continue;
        Actor::Impl& a = *s.dynamicActors[i];
        if (a.kinematic)
            continue;
        if (a.thickness > 0.0f && a.appliedCcdRadius == 0.0f)
            bodyTravel = std::max(bodyTravel, float(b.getLinearVelocity().length()) * dt / (a.thickness * 0.5f));
        s.stepActors.push_back(&a);
    }
    for (Actor::Impl* pending : s.pendingActors)
        if (!pending->kinematic && !pending->body->isActive())
            s.stepActors.push_back(pending);
    // With nothing awake, nothing moving and no joint to wake anything, the step moves nothing:
    // no body can be awake after it.
    const bool still = s.stepActors.empty() && s.joints.empty();
    int substeps = 1;
    if (thinnest > 0.0f)
    {
        if (bodyTravel > 1.0f)
            substeps = (int)std::ceil(bodyTravel);
        for (Actor::Impl* kinematicActor : s.movingKinematics)
        {
            Actor::Impl& a = *kinematicActor;
            const btTransform& start = a.moveStart;
            float travel = (a.moveTarget.getOrigin() - start.getOrigin()).length();
            btVector3 mn, mx;
            a.body->getCollisionShape()->getAabb(btTransform::getIdentity(), mn, mx);
            const btScalar reach = (mx - mn).length() * btScalar(0.5);
            const btScalar angle = btFabs(start.getRotation().angleShortestPath(a.moveTarget.getRotation()));
            travel += float(angle * reach);
            const float ownRadius = a.thickness * 0.5f;
            travel /= ownRadius > 0.0f ? std::min(thinnest * 0.5f, ownRadius) : thinnest * 0.5f;
            if (travel > 1.0f)
                substeps = std::max(substeps, (int)std::ceil(travel));
        }
    }
    substeps = std::clamp(substeps, 1, s.sdk.GetMaxSubsteps());
    s.lastSubsteps = substeps;

    btContactSolverInfo& info = s.world.getSolverInfo();
    info.m_numIterations = iterations;
    info.m_restitutionVelocityThreshold = s.sdk.GetBounceThreshold();
    // Penetration up to a tenth of the skin width is left alone, so that resting contacts keep
    // touching from step to step; the rest is pushed out. A larger slop sinks a small ball visibly
    // into what it rests on.
    info.m_linearSlop = s.sdk.GetSkinWidth() * 0.1f;

    const btScalar sub = dt / btScalar(substeps);
    s.BeginEventStep();
    for (int k = 0; k < substeps; ++k)
    {
        // The first substep drives only the actors picked above: a sleeping body has no forces to
        // clear (they are cleared after every step) and none to take. Later substeps drive every
        // actor, since the substep before may have woken any of them.
        const std::vector<Actor::Impl*>& driven = k == 0 ? s.stepActors : s.dynamicActors;
        const uint32_t serial = ++s.substepSerial;
        for (Actor::Impl* dynamicActor : driven)
        {
            Actor::Impl& a = *dynamicActor;
            btRigidBody& b = *a.body;
            if (a.kinematic)
            {
                if (!a.hasTarget)
                {
                    a.SetVelocityBeforeSubstep(serial);
                    continue;
                }
                const btScalar f = btScalar(k + 1) / btScalar(substeps);
                btTransform t;
                t.setOrigin(a.moveStart.getOrigin().lerp(a.moveTarget.getOrigin(), f));
                t.setRotation(a.moveStart.getRotation().slerp(a.moveTarget.getRotation(), f));
                const btTransform previous = a.ActorTransform();
                btVector3 linear, angular;
                btTransformUtil::calculateVelocity(previous * a.comOffset, t * a.comOffset, sub, linear, angular);
                a.SetActorTransform(t);
                b.setInterpolationWorldTransform(previous * a.comOffset);
                b.setLinearVelocity(linear);
                b.setAngularVelocity(angular);
                b.setInterpolationLinearVelocity(linear);
                b.setInterpolationAngularVelocity(angular);
                a.SetVelocityBeforeSubstep(serial);
                continue;
            }
            b.clearForces();
            if (!b.isActive())
            {
                a.SetVelocityBeforeSubstep(serial);
                continue;
            }
            btVector3 total = a.force;
            if (a.gravity)
                total += s.gravity * a.mass;
            b.applyCentralForce(total);
            b.applyTorque(a.torque);
            if (!a.linearAcceleration.isZero())
                b.setLinearVelocity(b.getLinearVelocity() + a.linearAcceleration * b.getLinearFactor() * sub);
            if (!a.angularAcceleration.isZero())
                b.setAngularVelocity(b.getAngularVelocity() + a.angularAcceleration * b.getAngularFactor() * sub);
            a.SetVelocityBeforeSubstep(serial);
        }
        s.PrepareJoints(sub);
        s.world.SingleStep(sub);
        s.CheckJointBreaks(sub);
        s.ProjectJoints();
        s.CollectContacts(true);
        s.CollectTriggers();
        // Only a body the substep solved can be turning too fast: one asleep now either slept
        // through it or fell asleep below the sleeping speeds. The same pass lists what moved;
        // in a still world there is nothing to look at.
        const bool last = k + 1 == substeps;
        if (last)
            s.movedActors.clear();
        // Kinematic bodies never sleep: every one is listed.
        for (size_t i = 0; i < (still ? 0 : s.dynamicBodies.size()); ++i)
        {
            btRigidBody& b = *s.dynamicBodies[i];
            if (!b.isActive())
                continue;
            Actor::Impl& a = *s.dynamicActors[i];
            if (last)
                s.movedActors.push_back(a.self);
            if (a.kinematic)
                continue;
            const btVector3 w = b.getAngularVelocity();
            const btScalar speed = w.length();
            if (speed > a.maxAngularVelocity && speed > 0)
                b.setAngularVelocity(w * (a.maxAngularVelocity / speed));
        }
    }

    s.ReportEvents(dt);

    // What a step leaves behind: forces were applied only to the actors driven above and, by
    // soft joint limits, to the bodies of joints.
    if (substeps == 1)
        s.ClearJointBodyForces();
    for (Actor::Impl* dynamicActor : substeps == 1 ? s.stepActors : s.dynamicActors)
    {
        Actor::Impl& a = *dynamicActor;
        a.body->clearForces();
        a.force = a.torque = a.linearAcceleration = a.angularAcceleration = btVector3(0, 0, 0);
        a.forcesPending = false;
        if (a.kinematic)
        {
            // A kinematic body moves only while it has somewhere to go.
            a.hasTarget = false;
            a.body->setLinearVelocity(btVector3(0, 0, 0));
            a.body->setAngularVelocity(btVector3(0, 0, 0));
        }
    }
    s.pendingActors.clear();
}

const std::vector<Actor*>& Scene::GetMovedActors() const { return m_Impl->movedActors; }

} // namespace PhysicsKit
