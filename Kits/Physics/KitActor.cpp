// Actors: their shapes, pose, velocities, forces, mass and body settings.
#include "Kits/Physics/KitShapes.h"
#include "Kits/Physics/SceneImpl.h"

namespace PhysicsKit
{
Actor::Actor() : m_Impl(std::make_unique<Impl>()) {}

// Order matters: the body leaves the world first, then the compound's children go back to front,
// and only then are the shapes freed, so the compound never holds a freed child.
Actor::~Actor()
{
    m_Impl->RemoveFromWorld();
    while (m_Impl->compound.getNumChildShapes() > 0)
        m_Impl->compound.removeChildShapeByIndex(m_Impl->compound.getNumChildShapes() - 1);
    m_Impl->shapes.clear();
}

// Each shape on a layer in range adds one bit: layers 2 and 5 give 4 | 32 = 36. With collision
// disabled, the group is 0 and the body pairs with nothing.
int Actor::Impl::FilterGroup() const
{
    int group = 0;
    if (!collisionEnabled)
        return group;
    for (const auto& s : shapes)
        if (InLayerRange(s->GetDesc().layer))
            group |= int(1u << s->GetDesc().layer);
    return group;
}

// The mask is the union of the layer matrix rows of the shapes' layers; only the group reflects
// collisionEnabled.
int Actor::Impl::FilterMask() const
{
    uint32_t mask = 0;
    const Scene::Impl& s = scene->GetImpl();
    for (const auto& sh : shapes)
        if (InLayerRange(sh->GetDesc().layer))
            mask |= s.layerMatrix[sh->GetDesc().layer];
    return int(mask);
}

// Yields the smallest positive thickness among solid shapes, so shapes of 0.3 and 0.1 give 0.1;
// zero thicknesses and triggers are ignored, and no solid shape gives 0.
float Actor::Impl::Thickness() const
{
    float t = 0.0f;
    for (const auto& s : shapes)
    {
        if (s->GetDesc().trigger)
            continue;
        const float v = ShapeThickness(s->GetDesc());
        if (v > 0.0f && (t == 0.0f || v < t))
            t = v;
    }
    return t;
}

// Works the same way as Thickness: the smallest positive ccdRadius of the solid shapes, with
// triggers counting as 0, and 0 when none has one.
float Actor::Impl::CcdRadius() const
{
    float r = 0.0f;
    for (const auto& s : shapes)
    {
        const float v = s->GetDesc().trigger ? 0.0f : s->GetDesc().ccdRadius;
        if (v > 0.0f && (r == 0.0f || v < r))
            r = v;
    }
    return r;
}

// One shape in the body's own frame is the body's shape itself: the library sweeps only single
// convex shapes for continuous collision, never compounds.
btCollisionShape* Actor::Impl::ChooseCollisionShape()
{
    // An actor with no shapes still needs a collision shape, so it gets the empty member.
    if (compound.getNumChildShapes() == 0)
        return &empty;
    if (compound.getNumChildShapes() == 1)
    {
        const btTransform& t = compound.getChildTransform(0);
        // The offset is compared with a tolerance but the rotation exactly, so a child rotated by
        // any amount keeps the compound.
        if (t.getOrigin().fuzzyZero() && t.getRotation() == btQuaternion::getIdentity())
            return compound.getChildShape(0);
    }
    return &compound;
}

void Actor::Impl::AddToWorld()
{
    if (inWorld)
        return;
    // These values are recomputed on every entry, because shapes may have changed while the body
    // was out of the world.
    thickness = Thickness();
    ccdRadius = CcdRadius();
    const bool anySolid = std::any_of(shapes.begin(), shapes.end(), [](const std::unique_ptr<Shape>& s) { return !s->GetDesc().trigger; });
    const bool anyTrigger = std::any_of(shapes.begin(), shapes.end(), [](const std::unique_ptr<Shape>& s) { return s->GetDesc().trigger; });
    // The contact and trigger passes read these flags from the library object instead of reaching
    // the actor.
    body->setUserIndex3((dynamic ? kObjectDynamic : 0) | (anyTrigger ? kObjectHasTrigger : 0));
    int flags = body->getCollisionFlags();
    // A body of triggers only still meets others in the broadphase but pushes on nothing.
    flags = anySolid ? (flags & ~btCollisionObject::CF_NO_CONTACT_RESPONSE) : (flags | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    body->setCollisionFlags(flags);
    body->setCollisionShape(ChooseCollisionShape());
    scene->GetImpl().actorSummaryStale = true;
    scene->GetImpl().world.addRigidBody(body.get(), FilterGroup(), FilterMask());
    // A kinematic dynamic body never sleeps, so its moves always reach the bodies it touches.
    if (dynamic && kinematic)
        body->setActivationState(DISABLE_DEACTIVATION);
    inWorld = true;
}

void Actor::Impl::RemoveFromWorld()
{
    if (!inWorld)
        return;
    scene->GetImpl().world.removeRigidBody(body.get());
    inWorld = false;
}

// Shape, layer or kinematic changes: the object leaves and re-enters the world so that its
// broadphase filter and cached pair algorithms follow.
void Actor::Impl::Rebuild()
{
    // The activation state is read before the body leaves and restored after it re-enters: a
    // sleeping body stays asleep, and any other non-kinematic body becomes active.
    const int activation = body->getActivationState();
    RemoveFromWorld();
    AddToWorld();
    if (dynamic && !kinematic && activation != DISABLE_DEACTIVATION)
        body->forceActivationState(activation == ISLAND_SLEEPING ? ISLAND_SLEEPING : ACTIVE_TAG);
}

void Actor::Impl::ApplyMassProperties()
{
    // Static actors have no mass to set.
    if (!dynamic)
        return;
    if (kinematic)
    {
        // A kinematic body takes zero mass, which the library treats as infinite, and its stored
        // mass and inertia are kept for when it turns dynamic again.
        body->setMassProps(0, btVector3(0, 0, 0));
        body->setCollisionFlags((body->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) | btCollisionObject::CF_KINEMATIC_OBJECT);
    }
    else
    {
        body->setCollisionFlags(body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setMassProps(mass, inertia);
    }
    // The axis factors are set before the world inertia tensor is refreshed.
    ApplyFreeze();
    body->updateInertiaTensor();
}

void Actor::Impl::ApplyFreeze()
{
    // A frozen axis gets factor 0, so forces and impulses on it do nothing; every other axis gets
    // 1.
    body->setLinearFactor(btVector3((freeze & kFreezePositionX) ? 0 : 1, (freeze & kFreezePositionY) ? 0 : 1, (freeze & kFreezePositionZ) ? 0 : 1));
    body->setAngularFactor(btVector3((freeze & kFreezeRotationX) ? 0 : 1, (freeze & kFreezeRotationY) ? 0 : 1, (freeze & kFreezeRotationZ) ? 0 : 1));
}

bool Actor::IsDynamic() const { return m_Impl->dynamic; }
Scene& Actor::GetScene() const { return *m_Impl->scene; }

Shape* Actor::CreateShape(const ShapeDesc& desc)
{
    if (!desc.IsValid())
        return nullptr;
    std::unique_ptr<Shape> shape(new Shape());
    shape->m_Impl->actor = this;
    shape->m_Impl->desc = desc;
    shape->m_UserData = desc.userData;
    // Ids come from a per-scene counter and key the trigger records together with the other
    // shape's id.
    shape->m_Impl->id = m_Impl->scene->GetImpl().nextShapeId++;
    shape->m_Impl->shape = MakeShape(desc);
    shape->m_Impl->shape->setUserPointer(shape.get());
    Impl& a = *m_Impl;
    // The actor's pose is read before the change and written back after it, so adding a shape
    // leaves the actor where it was.
    const btTransform actorPose = a.ActorTransform();
    // The child is placed in the body's frame, which is offset by the centre of mass: with
    // comOffset at (0,1,0) and a shape at the actor's origin, the child sits at (0,-1,0).
    a.compound.addChildShape(a.comOffset.inverse() * ToBt(desc.localPose), shape->m_Impl->shape.get());
    Shape* raw = shape.get();
    a.shapes.push_back(std::move(shape));
    // The scene's trigger list is rebuilt on the next trigger pass.
    a.scene->GetImpl().triggerShapesStale = true;
    a.SetActorTransform(actorPose);
    a.Rebuild();
    return raw;
}

void Actor::ReleaseShape(Shape* shape)
{
    Impl& a = *m_Impl;
    auto it = std::find_if(a.shapes.begin(), a.shapes.end(), [shape](const std::unique_ptr<Shape>& s) { return s.get() == shape; });
    if (it == a.shapes.end())
        return;
    // The scene forgets the shape's trigger and contact records before the shape is destroyed, so
    // no report names it afterwards.
    a.compound.removeChildShape((*it)->m_Impl->shape.get());
    a.scene->GetImpl().ForgetShape(it->get());
    a.scene->GetImpl().triggerShapesStale = true;
    a.shapes.erase(it);
    a.Rebuild();
}

int Actor::GetShapeCount() const { return (int)m_Impl->shapes.size(); }
// An out-of-range index, including the -1 stored for an unknown shape, yields null.
Shape* Actor::GetShape(int index) const
{
    return index >= 0 && index < (int)m_Impl->shapes.size() ? m_Impl->shapes[(size_t)index].get() : nullptr;
}

Pose Actor::GetGlobalPose() const { return FromBt(m_Impl->ActorTransform()); }

void Actor::SetGlobalPose(const Pose& pose)
{
    // A non-finite pose is ignored.
    if (!Finite(pose.position) || !Finite(pose.rotation))
        return;
    m_Impl->SetActorTransform(ToBt(pose));
    // Only a non-kinematic dynamic body is woken, so it responds to its new place.
    if (m_Impl->dynamic && !m_Impl->kinematic)
        m_Impl->body->activate(true);
}

void Actor::SetGlobalPosition(const Vec3& position)
{
    Pose p = GetGlobalPose();
    p.position = position;
    SetGlobalPose(p);
}

void Actor::SetGlobalRotation(const Quat& rotation)
{
    Pose p = GetGlobalPose();
    p.rotation = rotation;
    SetGlobalPose(p);
}

void Actor::MoveGlobalPose(const Pose& target)
{
    // Only a kinematic dynamic actor takes a target, and here the target is just stored.
    if (!m_Impl->dynamic || !m_Impl->kinematic || !Finite(target.position) || !Finite(target.rotation))
        return;
    m_Impl->moveTarget = ToBt(target);
    m_Impl->hasTarget = true;
}

void Actor::MoveGlobalPosition(const Vec3& target)
{
    // A pending target is the base, so a position move and a rotation move made in one step
    // combine instead of undoing each other.
    Pose p = m_Impl->hasTarget ? FromBt(m_Impl->moveTarget) : GetGlobalPose();
    p.position = target;
    MoveGlobalPose(p);
}

void Actor::MoveGlobalRotation(const Quat& target)
{
    Pose p = m_Impl->hasTarget ? FromBt(m_Impl->moveTarget) : GetGlobalPose();
    p.rotation = target;
    MoveGlobalPose(p);
}

Vec3 Actor::GetLinearVelocity() const
{
    // The velocity of the actor's origin, not of the centre of mass.
    const btRigidBody& b = *m_Impl->body;
    // This is the offset from the centre of mass to the actor's origin: a body spinning about its
    // centre moves its origin by the angular velocity crossed with this offset.
    const btVector3 originOffset = m_Impl->ActorTransform().getOrigin() - b.getWorldTransform().getOrigin();
    return FromBt(b.getVelocityInLocalPoint(originOffset));
}

void Actor::SetLinearVelocity(const Vec3& v)
{
    if (!m_Impl->dynamic || !Finite(v))
        return;
    m_Impl->body->setLinearVelocity(ToBt(v));
    // Setting zero does not wake the body, so a sleeping actor put at rest stays asleep.
    if (!v.x && !v.y && !v.z)
        return;
    m_Impl->body->activate(true);
}

Vec3 Actor::GetAngularVelocity() const { return FromBt(m_Impl->body->getAngularVelocity()); }

void Actor::SetAngularVelocity(const Vec3& w)
{
    if (!m_Impl->dynamic || !Finite(w))
        return;
    m_Impl->body->setAngularVelocity(ToBt(w));
    if (w.x || w.y || w.z)
        m_Impl->body->activate(true);
}

void Actor::AddForce(const Vec3& f, int mode)
{
    Impl& a = *m_Impl;
    if (!a.dynamic || a.kinematic || !Finite(f))
        return;
    const btVector3 v = ToBt(f);
    switch (mode)
    {
    // Forces and accelerations collect until the step, an impulse acts at once, and a velocity
    // change is scaled by the linear factor so frozen axes keep their speed.
    case kForce: a.force += v; a.MarkForcesPending(); break;
    case kImpulse: a.body->applyCentralImpulse(v); break;
    case kVelocityChange: a.body->setLinearVelocity(a.body->getLinearVelocity() + v * a.body->getLinearFactor()); break;
    case kAcceleration: a.linearAcceleration += v; a.MarkForcesPending(); break;
    // An unknown mode returns without waking the body.
    default: return;
    }
    a.body->activate(true);
}

void Actor::AddTorque(const Vec3& t, int mode)
{
    Impl& a = *m_Impl;
    if (!a.dynamic || a.kinematic || !Finite(t))
        return;
    const btVector3 v = ToBt(t);
    switch (mode)
    {
    case kForce: a.torque += v; a.MarkForcesPending(); break;
    case kImpulse: a.body->applyTorqueImpulse(v); break;
    case kVelocityChange: a.body->setAngularVelocity(a.body->getAngularVelocity() + v * a.body->getAngularFactor()); break;
    case kAcceleration: a.angularAcceleration += v; a.MarkForcesPending(); break;
    default: return;
    }
    a.body->activate(true);
}

void Actor::AddLocalForce(const Vec3& f, int mode)
{
    if (!Finite(f))
        return;
    // A local direction is turned by the actor's rotation and then applied at the centre of mass.
    AddForce(FromBt(quatRotate(m_Impl->ActorTransform().getRotation(), ToBt(f))), mode);
}

void Actor::AddLocalTorque(const Vec3& t, int mode)
{
    if (!Finite(t))
        return;
    AddTorque(FromBt(quatRotate(m_Impl->ActorTransform().getRotation(), ToBt(t))), mode);
}

float Actor::GetMass() const { return m_Impl->mass; }

void Actor::SetMass(float mass)
{
    if (!m_Impl->dynamic || !Finite(mass) || !(mass > 0.0f))
        return;
    // Inertia scales with the mass it was computed for.
    const float ratio = mass / m_Impl->mass;
    m_Impl->inertia *= ratio;
    m_Impl->mass = mass;
    m_Impl->ApplyMassProperties();
}

Vec3 Actor::GetMassSpaceInertia() const { return FromBt(m_Impl->inertia); }
Vec3 Actor::GetCenterOfMassLocal() const { return FromBt(m_Impl->comOffset.getOrigin()); }

void Actor::UpdateMassFromShapes(float totalMass)
{
    Impl& a = *m_Impl;
    if (!a.dynamic || !Finite(totalMass) || !(totalMass > 0.0f))
        return;
    const btTransform actorPose = a.ActorTransform();
    // This temporary compound holds only the solid shapes, at their local poses in the actor's
    // frame, so triggers add neither mass nor inertia.
    btCompoundShape solid(false, 0);
    std::vector<btScalar> masses;
    float volume = 0.0f;
    for (const auto& s : a.shapes)
    {
        if (s->GetDesc().trigger)
            continue;
        solid.addChildShape(ToBt(s->GetDesc().localPose), s->m_Impl->shape.get());
        // The list holds volumes first and mass shares after the loop below.
        masses.push_back(ShapeVolume(s->GetDesc()));
        volume += masses.back();
    }
    btTransform principal = btTransform::getIdentity();
    // With no solid volume, the body falls back to unit inertia and a centre of mass at the
    // actor's origin.
    btVector3 inertia(1, 1, 1);
    if (volume > 0.0f && masses.size() == 1)
    {
        // One solid shape: its own frame is the principal frame, exactly.
        principal = solid.getChildTransform(0);
        solid.getChildShape(0)->calculateLocalInertia(totalMass, inertia);
    }
    else if (volume > 0.0f)
    {
        // Mass is shared by volume: volumes 1 and 3 with a total of 8 give masses 2 and 6.
        for (btScalar& m : masses)
            m = m / volume * totalMass;
        solid.calculatePrincipalAxisTransform(masses.data(), principal, inertia);
    }
    a.comOffset = principal;
    a.inertia = inertia;
    a.mass = totalMass;
    // Every child is placed again relative to the new principal frame, and the compound's bounds
    // are recomputed only with the last child.
    for (int i = 0; i < a.compound.getNumChildShapes(); ++i)
    {
        const Shape* s = ShapeOf(a.compound.getChildShape(i));
        if (s)
            a.compound.updateChildTransform(i, principal.inverse() * ToBt(s->GetDesc().localPose), i + 1 == a.compound.getNumChildShapes());
    }
    // Writing the old pose back keeps the actor's origin in place while the centre of mass moves
    // under it.
    a.SetActorTransform(actorPose);
    a.ApplyMassProperties();
    // The new frame may turn a single child into, or out of, the body's own shape, which needs a
    // re-entry.
    if (a.inWorld && a.body->getCollisionShape() != a.ChooseCollisionShape())
        a.Rebuild();
}

void Actor::SetLinearDamping(float d)
{
    if (!Finite(d) || d < 0.0f)
        return;
    m_Impl->linearDamping = d;
    // Both dampings are passed on each change because the library sets them together.
    m_Impl->body->setDamping(DampingShare(d), DampingShare(m_Impl->angularDamping));
}

float Actor::GetLinearDamping() const { return m_Impl->linearDamping; }

void Actor::SetAngularDamping(float d)
{
    if (!Finite(d) || d < 0.0f)
        return;
    m_Impl->angularDamping = d;
    m_Impl->body->setDamping(DampingShare(m_Impl->linearDamping), DampingShare(d));
}

float Actor::GetAngularDamping() const { return m_Impl->angularDamping; }

void Actor::SetGravityEnabled(bool enabled) { m_Impl->gravity = enabled; }
bool Actor::GetGravityEnabled() const { return m_Impl->gravity; }

void Actor::SetCollisionEnabled(bool enabled)
{
    Impl& a = *m_Impl;
    if (a.collisionEnabled == enabled)
        return;
    a.collisionEnabled = enabled;
    a.Rebuild();
}

bool Actor::GetCollisionEnabled() const { return m_Impl->collisionEnabled; }

void Actor::SetKinematic(bool kinematic)
{
    Impl& a = *m_Impl;
    // A static actor or an unchanged setting is ignored, and any pending move target is dropped.
    if (!a.dynamic || a.kinematic == kinematic)
        return;
    a.kinematic = kinematic;
    a.hasTarget = false;
    a.ApplyMassProperties();
    a.Rebuild();
    // Turning kinematic clears the velocities, and the body never sleeps; turning dynamic wakes
    // the body with its sleep timer at zero.
    if (kinematic)
    {
        a.body->setLinearVelocity(btVector3(0, 0, 0));
        a.body->setAngularVelocity(btVector3(0, 0, 0));
        a.body->forceActivationState(DISABLE_DEACTIVATION);
    }
    else
    {
        a.body->forceActivationState(ACTIVE_TAG);
        a.body->setDeactivationTime(0);
    }
}

bool Actor::IsKinematic() const { return m_Impl->kinematic; }

void Actor::SetFreezeFlags(int flags)
{
    // Bits outside kFreezeMask are dropped.
    m_Impl->freeze = flags & kFreezeMask;
    if (m_Impl->dynamic)
        m_Impl->ApplyMassProperties();
}

int Actor::GetFreezeFlags() const { return m_Impl->freeze; }
void Actor::SetSolverIterations(int n)
{
    // Values are clamped to 1..255: 0 gives 1 and 300 gives 255.
    m_Impl->solverIterations = std::clamp(n, 1, 255);
    m_Impl->scene->GetImpl().actorSummaryStale = true;
}
int Actor::GetSolverIterations() const { return m_Impl->solverIterations; }

bool Actor::IsSleeping() const
{
    // Static and kinematic actors never report sleeping.
    return m_Impl->dynamic && !m_Impl->kinematic && !m_Impl->body->isActive();
}

void Actor::WakeUp(float seconds)
{
    if (!m_Impl->dynamic || m_Impl->kinematic)
        return;
    m_Impl->body->forceActivationState(ACTIVE_TAG);
    // The library sleeps a body after its deactivation time passes the sleep delay.
    m_Impl->body->setDeactivationTime(std::max(0.0f, btScalar(2.0) - seconds));
}

void Actor::SetNotifyClass(int notifyClass)
{
    // The value is clamped to 0..2, and an unchanged class returns early so the dispatcher's
    // reporting set is not rebuilt for nothing.
    const int value = std::clamp(notifyClass, 0, 2);
    if (value == m_Impl->notifyClass)
        return;
    m_Impl->notifyClass = value;
    // Also on the library's object, where the dispatcher reads it when a pair starts.
    m_Impl->body->setUserIndex(value);
    m_Impl->scene->GetImpl().dispatcher.MarkReportingStale();
}
int Actor::GetNotifyClass() const { return m_Impl->notifyClass; }

BodyDesc Actor::ReadBodyDesc() const
{
    const Impl& a = *m_Impl;
    BodyDesc d;
    d.mass = a.mass;
    d.massSpaceInertia = FromBt(a.inertia);
    d.linearDamping = a.linearDamping;
    d.angularDamping = a.angularDamping;
    // These are the body's centre-of-mass velocities, unlike GetLinearVelocity, which reports the
    // velocity at the actor's origin.
    d.linearVelocity = FromBt(a.body->getLinearVelocity());
    d.angularVelocity = FromBt(a.body->getAngularVelocity());
    d.disableGravity = !a.gravity;
    d.kinematic = a.kinematic;
    d.freezeFlags = a.freeze;
    d.solverIterations = a.solverIterations;
    d.sleepLinearVelocity = a.body->getLinearSleepingThreshold();
    d.sleepAngularVelocity = a.body->getAngularSleepingThreshold();
    d.maxAngularVelocity = a.maxAngularVelocity;
    return d;
}

} // namespace PhysicsKit
