// Joints: six-axis joints with limits, drives, soft limits and breaking.
#include "Kits/Physics/SceneImpl.h"

namespace PhysicsKit
{
// Joints
struct Joint::Impl
{
    Scene* scene = nullptr;
    JointDesc desc;
    // The joint owns its constraint, and the world holds only a pointer to it. Every path that
    // destroys a joint (ReleaseJoint, or a break the report chooses to release) first takes the
    // constraint out of the world, or finds it already out.
    std::unique_ptr<btGeneric6DofSpring2Constraint> constraint;
    // Filled by the solver because feedback is enabled in CreateJoint; CheckJointBreaks reads only
    // the body A force and torque from it.
    btJointFeedback feedback;
    // Set when the constraint is added to the world and cleared when it breaks, so a broken joint
    // kept alive is skipped by projection and never removed twice.
    bool inWorld = false;
};

namespace
{
using PhysicsKit::Finite;
bool Finite(const JointLimit& l) { return Finite(l.value) && Finite(l.restitution) && Finite(l.spring) && Finite(l.damping); }
bool Finite(const JointDrive& d) { return Finite(d.spring) && Finite(d.damping) && Finite(d.forceLimit); }

// X along the axis, Y along the normal made orthogonal to it, at the anchor.
btTransform JointFrame(const Vec3& anchor, const Vec3& axisIn, const Vec3& normalIn)
{
    btVector3 axis = ToBt(axisIn);
    // A zero-length axis falls back to X instead of normalizing to NaN.
    axis = axis.length2() > btScalar(1e-10) ? axis.normalized() : btVector3(1, 0, 0);
    btVector3 normal = ToBt(normalIn);
    // Drops the normal's component along the axis. For example, axis (1,0,0) and normal (1,1,0)
    // leave (0,1,0).
    normal -= axis * axis.dot(normal);
    // A normal that is zero or parallel to the axis has nothing left, so btPlaneSpace1 supplies
    // some vector perpendicular to the axis.
    if (normal.length2() < btScalar(1e-10))
    {
        btVector3 unused;
        btPlaneSpace1(axis, normal, unused);
    }
    normal.normalize();
    const btVector3 third = axis.cross(normal);
    // The constructor takes rows, so axis, normal and their cross product become the columns: a
    // right-handed basis whose X is the axis and Y the normal.
    btMatrix3x3 basis(axis.x(), normal.x(), third.x(), axis.y(), normal.y(), third.y(), axis.z(), normal.z(), third.z());
    return btTransform(basis, ToBt(anchor));
}

btTransform BodyFrame(const Actor* actor, const JointDesc& d, int side)
{
    const btTransform frame = JointFrame(d.localAnchor[side], d.localAxis[side], d.localNormal[side]);
    // A non-null actor's frame is premultiplied by the inverse of its comOffset, which puts it
    // relative to the rigid body's centre of mass. With no actor the other side is the fixed body,
    // and the anchor is used as given.
    return actor ? const_cast<Actor*>(actor)->GetImpl().comOffset.inverse() * frame : frame;
}

// The angle about X of the quaternion's twist part. A quarter turn about X, q = (0.707, 0, 0,
// 0.707), gives 2·atan2(0.707, 0.707) = π/2.
float TwistOf(const Quat& q) { return 2.0f * std::atan2(q.x, q.w); }

// Declared ahead because ApplyDesc needs it before its definition below.
bool SoftLinear(int motion, const JointLimit& limit);

void ApplyAxis(btGeneric6DofSpring2Constraint& c, int axis, int motion, float low, float high, const JointLimit& limit)
{
    // Bullet's six-axis joint reads equal bounds as locked and a low bound above the high bound as
    // free.
    switch (motion)
    {
    case kMotionLocked: c.setLimit(axis, 0, 0); break;
    case kMotionLimited: c.setLimit(axis, low, high); break;
    default: c.setLimit(axis, 1, -1); break;
    }
    // The restitution is clamped to [0, 1] before it becomes the limit bounce.
    c.setBounce(axis, std::clamp(limit.restitution, 0.0f, 1.0f));
}

void ApplyDrive(btGeneric6DofSpring2Constraint& c, int axis, const JointDrive& drive, float targetPosition, float targetVelocity)
{
    // Bit 1 of the type asks for a position spring, which is only enabled when the stiffness is
    // above 0. Bit 2 asks for a velocity motor, and the two can be on together.
    const bool position = (drive.type & 1) != 0 && drive.spring > 0.0f;
    c.enableSpring(axis, position);
    if (position)
    {
        c.setStiffness(axis, drive.spring);
        c.setDamping(axis, drive.damping);
        c.setEquilibriumPoint(axis, targetPosition);
    }
    const bool velocity = (drive.type & 2) != 0;
    c.enableMotor(axis, velocity);
    if (velocity)
    {
        c.setTargetVelocity(axis, targetVelocity);
        // An infinite force limit is capped to FLT_MAX.
        c.setMaxMotorForce(axis, std::min(drive.forceLimit, FLT_MAX));
    }
}

void ApplyDesc(btGeneric6DofSpring2Constraint& c, const JointDesc& d)
{
    const float pi = 3.14159265f;
    // A negative limit counts as 0, which makes a limited axis behave as locked.
    const float linear = std::max(d.linearLimit.value, 0.0f);
    const int linearMotions[3] = {d.xMotion, d.yMotion, d.zMotion};
    for (int i = 0; i < 3; ++i)
        ApplyAxis(c, i, SoftLinear(linearMotions[i], d.linearLimit) ? kMotionFree : linearMotions[i], -linear, linear, d.linearLimit);
    // The twist range is clamped to [−π, π], and the bounce of both ends comes from the low limit.
    ApplyAxis(c, 3, d.twistMotion, std::clamp(d.twistLimitLow.value, -pi, pi), std::clamp(d.twistLimitHigh.value, -pi, pi), d.twistLimitLow);
    // Swing limits are symmetric and clamped to [0, π/2].
    const float swing1 = std::clamp(d.swing1Limit.value, 0.0f, pi * 0.5f);
    const float swing2 = std::clamp(d.swing2Limit.value, 0.0f, pi * 0.5f);
    ApplyAxis(c, 4, d.swing1Motion, -swing1, swing1, d.swing1Limit);
    ApplyAxis(c, 5, d.swing2Motion, -swing2, swing2, d.swing2Limit);

    ApplyDrive(c, 0, d.xDrive, d.drivePosition.x, d.driveLinearVelocity.x);
    ApplyDrive(c, 1, d.yDrive, d.drivePosition.y, d.driveLinearVelocity.y);
    ApplyDrive(c, 2, d.zDrive, d.drivePosition.z, d.driveLinearVelocity.z);
    // Whenever the slerp drive has any type set, it stands in for both the twist and the swing
    // drives.
    const JointDrive& twist = d.slerpDrive.type != 0 ? d.slerpDrive : d.twistDrive;
    const JointDrive& swing = d.slerpDrive.type != 0 ? d.slerpDrive : d.swingDrive;
    const btQuaternion target = ToBt(d.driveOrientation);
    btScalar ex, ey, ez;
    // getEulerZYX writes the angles about Z, Y and X in that order. The Y and Z angles become the
    // swing targets, while the twist target comes from TwistOf.
    btMatrix3x3(target).getEulerZYX(ez, ey, ex);
    ApplyDrive(c, 3, twist, TwistOf(d.driveOrientation), d.driveAngularVelocity.x);
    ApplyDrive(c, 4, swing, float(ey), d.driveAngularVelocity.y);
    ApplyDrive(c, 5, swing, float(ez), d.driveAngularVelocity.z);
}

// A linear limit whose spring is above 0 is soft: the axis is left free to the library, and past
// the limit a spring-damper force pulls the two sides back, in force units whatever the step.
bool SoftLinear(int motion, const JointLimit& limit) { return motion == kMotionLimited && limit.spring > 0.0f; }

void ApplySoftLimitForces(btGeneric6DofSpring2Constraint& c, const JointDesc& d)
{
    const int motions[3] = {d.xMotion, d.yMotion, d.zMotion};
    if (!SoftLinear(motions[0], d.linearLimit) && !SoftLinear(motions[1], d.linearLimit) && !SoftLinear(motions[2], d.linearLimit))
        return;
    // Refreshes both frames from the bodies' current poses before reading them.
    c.calculateTransforms();
    const btTransform& a = c.getCalculatedTransformA();
    const btTransform& b = c.getCalculatedTransformB();
    btRigidBody& bodyA = c.getRigidBodyA();
    btRigidBody& bodyB = c.getRigidBodyB();
    // The velocity of each body at its own anchor point, so rotation counts too.
    const btVector3 velocityA = bodyA.getVelocityInLocalPoint(a.getOrigin() - bodyA.getCenterOfMassPosition());
    const btVector3 velocityB = bodyB.getVelocityInLocalPoint(b.getOrigin() - bodyB.getCenterOfMassPosition());
    const btVector3 offset = a.getOrigin() - b.getOrigin();
    const btScalar limit = std::max(d.linearLimit.value, 0.0f);
    btVector3 force(0, 0, 0);
    for (int i = 0; i < 3; ++i)
    {
        if (!SoftLinear(motions[i], d.linearLimit))
            continue;
        // Column i of B's basis is that frame's axis i in world space.
        const btVector3 axis = b.getBasis().getColumn(i);
        const btScalar x = axis.dot(offset);
        // Distance past the nearer bound, zero inside. With limit 0.5, x = 0.7 gives 0.2 and x =
        // −0.6 gives −0.1.
        const btScalar beyond = x > limit ? x - limit : x < -limit ? x + limit : btScalar(0);
        if (beyond == btScalar(0))
            continue;
        const btScalar speed = axis.dot(velocityA - velocityB);
        // Spring on the overshoot plus damping on the relative speed, pushing A back towards the
        // range.
        force -= axis * (d.linearLimit.spring * beyond + d.linearLimit.damping * speed);
    }
    // Applied at the anchor, so the force also yields a torque about the centre of mass.
    bodyA.applyForce(force, a.getOrigin() - bodyA.getCenterOfMassPosition());
    // The fixed or kinematic other side takes no reaction.
    if (!bodyB.isStaticOrKinematicObject())
        bodyB.applyForce(-force, b.getOrigin() - bodyB.getCenterOfMassPosition());
    // Wakes body A, since a sleeping body would not respond to the force.
    bodyA.activate(true);
}
// The twist motor of a free-spinning drive pushes only while the axis turns slower than the
// target (in the target's direction); otherwise it is off for the substep and the body coasts.
void ApplyFreeSpin(btGeneric6DofSpring2Constraint& c, const JointDesc& d)
{
    const JointDrive& drive = d.slerpDrive.type != 0 ? d.slerpDrive : d.twistDrive;
    if ((drive.type & 2) == 0 || !drive.freeSpin)
        return;
    c.calculateTransforms();
    const btVector3 axis = c.getCalculatedTransformA().getBasis().getColumn(0);
    const btScalar speed = (c.getRigidBodyA().getAngularVelocity() - c.getRigidBodyB().getAngularVelocity()).dot(axis);
    const btScalar target = d.driveAngularVelocity.x;
    // With target 5, a speed of 3 turns the motor on and a speed of 6 turns it off. For a negative
    // target, the motor stays on while the speed is above the target.
    c.enableMotor(3, target >= 0 ? speed < target : speed > target);
}

// Puts actor 0 back where the joint allows it, to within the projection distance and angle: the
// solver alone lets a joint under a large load drift apart, and it only closes the gap slowly.
bool Project(btGeneric6DofSpring2Constraint& c, const JointDesc& d)
{
    btRigidBody& body = c.getRigidBodyA();
    // Only body A is moved, so a static or kinematic A is left alone.
    if (body.isStaticOrKinematicObject())
        return false;
    c.calculateTransforms();
    // Copied rather than referenced, because frame starts from it and is then changed.
    const btTransform a = c.getCalculatedTransformA();
    const btTransform& b = c.getCalculatedTransformB();
    bool moved = false;
    btTransform frame = a;

    // Linear: the part of the anchors' offset that the motions forbid.
    const btVector3 offset = b.getBasis().transpose() * (a.getOrigin() - b.getOrigin());
    const int motions[3] = {d.xMotion, d.yMotion, d.zMotion};
    const btScalar limit = std::max(d.linearLimit.value, 0.0f);
    btVector3 error(0, 0, 0);
    for (int i = 0; i < 3; ++i)
    {
        // Locked axes count their whole offset as error and hard limited axes only their
        // overshoot; free and soft axes count none.
        if (motions[i] == kMotionLocked)
            error[i] = offset[i];
        else if (motions[i] == kMotionLimited && !SoftLinear(motions[i], d.linearLimit))
            error[i] = offset[i] > limit ? offset[i] - limit : offset[i] < -limit ? offset[i] + limit : btScalar(0);
    }
    const btScalar length = error.length();
    // Errors within projectionDistance are left to the solver.
    if (length > btScalar(d.projectionDistance))
    {
        const btVector3 worldError = b.getBasis() * error;
        const btVector3 direction = worldError / length;
        // Pulls the anchor back until exactly projectionDistance of error remains. An error of 0.3
        // with a distance of 0.1 moves it by 0.3·(1 − 1/3) = 0.2.
        frame.setOrigin(a.getOrigin() - worldError * (btScalar(1) - btScalar(d.projectionDistance) / length));
        // What still carries the body further out goes too, or the next substep reopens the gap.
        const btScalar outward = body.getLinearVelocity().dot(direction);
        // Only the outward component is removed; velocity back towards the joint stays.
        if (outward > 0)
            body.setLinearVelocity(body.getLinearVelocity() - direction * outward);
        moved = true;
    }

    // Angular, with both swings locked: the turn away from the other frame beyond what the twist
    // is free to do.
    if (d.swing1Motion == kMotionLocked && d.swing2Motion == kMotionLocked)
    {
        // A's frame rotation expressed in B's frame.
        const btQuaternion relative = b.getRotation().inverse() * a.getRotation();
        btQuaternion allowed = btQuaternion::getIdentity();
        if (d.twistMotion != kMotionLocked)
        {
            // The part of the turn about the frame's X axis.
            btQuaternion twist(relative.x(), 0, 0, relative.w());
            // A turn whose twist part has zero length, as in a half turn of swing alone, allows no
            // twist.
            allowed = twist.length2() > btScalar(1e-12) ? twist.normalized() : btQuaternion::getIdentity();
        }
        const btQuaternion excess = allowed.inverse() * relative;
        const btScalar angle = excess.getAngleShortestPath();
        if (angle > btScalar(d.projectionAngle))
        {
            // The slerp fraction projectionAngle/angle leaves exactly projectionAngle of excess.
            // An angle of 0.5 with a projection angle of 0.1 keeps 20% of the way from allowed to
            // relative.
            const btQuaternion kept = allowed.slerp(relative, btScalar(d.projectionAngle) / angle);
            frame.setRotation(b.getRotation() * kept);
            moved = true;
        }
    }
    if (!moved)
        return false;
    // The body turns about the anchor: its new pose is the frame's less the frame's offset in it.
    const btTransform inBody = c.getFrameOffsetA();
    // getFrameOffsetA is the joint frame in body A's space, so removing it from the corrected
    // frame gives the body pose.
    const btTransform pose = frame * inBody.inverse();
    // World, interpolation and centre-of-mass transforms all take the pose, so nothing still holds
    // the old one.
    body.setWorldTransform(pose);
    body.setInterpolationWorldTransform(pose);
    body.setCenterOfMassTransform(pose);
    return true;
}
} // namespace

bool JointDesc::IsValid() const
{
    // Actor 0 must be dynamic; actor 1 may be null, meaning the fixed world, but may not be actor
    // 0.
    if (!actor[0] || !actor[0]->IsDynamic() || actor[0] == actor[1])
        return false;
    if (actor[1] && &actor[1]->GetScene() != &actor[0]->GetScene())
        return false;
    for (int i = 0; i < 2; ++i)
        if (!Finite(localAnchor[i]) || !Finite(localAxis[i]) || !Finite(localNormal[i]))
            return false;
    // For maxForce and maxTorque only NaN is rejected: an infinite bound never compares as
    // exceeded, so the joint cannot break.
    return !std::isnan(maxForce) && !std::isnan(maxTorque) && Finite(linearLimit) && Finite(twistLimitLow) &&
           Finite(twistLimitHigh) && Finite(swing1Limit) && Finite(swing2Limit) && Finite(xDrive) && Finite(yDrive) &&
           Finite(zDrive) && Finite(twistDrive) && Finite(swingDrive) && Finite(slerpDrive) && Finite(drivePosition) &&
           Finite(driveOrientation) && Finite(driveLinearVelocity) && Finite(driveAngularVelocity);
}

Joint::Joint() : m_Impl(std::make_unique<Impl>()) {}
Joint::~Joint() = default;
const JointDesc& Joint::GetDesc() const { return m_Impl->desc; }
void* Joint::GetUserData() const { return m_Impl->desc.userData; }

bool Joint::LoadDesc(const JointDesc& incoming)
{
    JointDesc d = incoming;
    // The actors stay as they were; LoadDesc can change everything but the bodies.
    d.actor[0] = m_Impl->desc.actor[0];
    d.actor[1] = m_Impl->desc.actor[1];
    if (!d.IsValid())
        return false;
    m_Impl->desc = d;
    btGeneric6DofSpring2Constraint& c = *m_Impl->constraint;
    // Frames are rebuilt from the new anchors before the limits and drives are applied.
    c.setFrames(BodyFrame(d.actor[0], d, 0), BodyFrame(d.actor[1], d, 1));
    ApplyDesc(c, d);
    d.actor[0]->WakeUp();
    return true;
}

float Joint::GetTwistAngle() const
{
    m_Impl->constraint->calculateTransforms();
    // Angle index 0 is the rotation about the frame's X axis, the twist.
    return float(m_Impl->constraint->getAngle(0));
}

Vec3 Joint::GetLinearOffset() const
{
    btGeneric6DofSpring2Constraint& c = *m_Impl->constraint;
    c.calculateTransforms();
    const btVector3 d = c.getCalculatedTransformA().getOrigin() - c.getCalculatedTransformB().getOrigin();
    // The anchors' offset in B's frame axes, the same quantity the limits and projection use.
    return FromBt(c.getCalculatedTransformB().getBasis().transpose() * d);
}

void Scene::SetJointReport(JointReport* report) { m_Impl->jointReport = report; }
int Scene::GetJointCount() const { return (int)m_Impl->joints.size(); }

Joint* Scene::CreateJoint(const JointDesc& d)
{
    // Actor 0 must belong to this scene; IsValid has already tied actor 1 to the same scene.
    if (!d.IsValid() || &d.actor[0]->GetScene() != this)
        return nullptr;
    std::unique_ptr<Joint> joint(new Joint());
    Joint::Impl& j = *joint->m_Impl;
    j.scene = this;
    j.desc = d;
    btRigidBody& a = *d.actor[0]->GetImpl().body;
    // A missing second actor is attached to Bullet's shared fixed body.
    btRigidBody& b = d.actor[1] ? *d.actor[1]->GetImpl().body : btTypedConstraint::getFixedBody();
    j.constraint = std::make_unique<btGeneric6DofSpring2Constraint>(a, b, BodyFrame(d.actor[0], d, 0), BodyFrame(d.actor[1], d, 1));
    // Lets code holding only the constraint find the Joint.
    j.constraint->setUserConstraintPtr(joint.get());
    j.constraint->setJointFeedback(&j.feedback);
    j.constraint->enableFeedback(true);
    // A flipper's hinge under full torque must not open at the pivot: joints get more solver
    // passes than contacts need.
    j.constraint->setOverrideNumSolverIterations(40);
    ApplyDesc(*j.constraint, d);
    // Passing true disables collisions between the two linked bodies.
    m_Impl->world.addConstraint(j.constraint.get(), true);
    j.inWorld = true;
    d.actor[0]->WakeUp();
    if (d.actor[1])
        d.actor[1]->WakeUp();
    // The scene keeps ownership, and the returned pointer lasts until the joint is released.
    Joint* raw = joint.get();
    m_Impl->joints.push_back(std::move(joint));
    return raw;
}

void Scene::ReleaseJoint(Joint* joint)
{
    auto& joints = m_Impl->joints;
    auto it = std::find_if(joints.begin(), joints.end(), [joint](const std::unique_ptr<Joint>& j) { return j.get() == joint; });
    // A pointer the scene does not hold is ignored.
    if (it == joints.end())
        return;
    // A broken joint is already out of the world and is not removed again.
    if ((*it)->m_Impl->inWorld)
        m_Impl->world.removeConstraint((*it)->m_Impl->constraint.get());
    joints.erase(it);
}

void Scene::Impl::ReleaseJointsOf(const Actor* actor)
{
    // Walks backwards because ReleaseJoint erases from this vector; lower indices stay valid.
    for (size_t i = joints.size(); i-- > 0;)
    {
        Joint* joint = joints[i].get();
        const JointDesc& d = joint->GetDesc();
        if (d.actor[0] != actor && d.actor[1] != actor)
            continue;
        // The report sees the joint before it is destroyed.
        if (jointReport)
            jointReport->OnJointReleased(*joint);
        joint->GetImpl().scene->ReleaseJoint(joint);
    }
}

void Scene::Impl::PrepareJoints(btScalar)
{
    for (auto& joint : joints)
    {
        Joint::Impl& j = joint->GetImpl();
        // The bodies' centres of mass move when their shapes change: frames follow every step.
        j.constraint->setFrames(BodyFrame(j.desc.actor[0], j.desc, 0), BodyFrame(j.desc.actor[1], j.desc, 1));
        // Soft limit forces and the free-spin motor switch both depend on the current poses, so
        // they follow the frame update.
        ApplySoftLimitForces(*j.constraint, j.desc);
        ApplyFreeSpin(*j.constraint, j.desc);
    }
}

void Scene::Impl::ProjectJoints()
{
    for (auto& joint : joints)
    {
        Joint::Impl& j = joint->GetImpl();
        // The AABB is updated because projection moved the body outside the solver.
        if (j.inWorld && j.desc.projectionMode != 0 && Project(*j.constraint, j.desc))
            world.updateSingleAabb(&j.constraint->getRigidBodyA());
    }
}

void Scene::Impl::ClearJointBodyForces()
{
    for (auto& joint : joints)
    {
        // Body B may be the shared fixed body; clearing its forces clears it for every joint.
        joint->GetImpl().constraint->getRigidBodyA().clearForces();
        joint->GetImpl().constraint->getRigidBodyB().clearForces();
    }
}

void Scene::Impl::CheckJointBreaks(btScalar substep)
{
    // i advances only when no joint was erased at it.
    for (size_t i = 0; i < joints.size();)
    {
        Joint* joint = joints[i].get();
        Joint::Impl& j = joint->GetImpl();
        const btScalar force = j.feedback.m_appliedForceBodyA.length();
        const btScalar torque = j.feedback.m_appliedTorqueBodyA.length();
        const bool overForce = force > j.desc.maxForce;
        const bool overTorque = torque > j.desc.maxTorque;
        if (!j.inWorld || (!overForce && !overTorque))
        {
            ++i;
            continue;
        }
        // The constraint leaves the world before the report is called, whatever the report
        // decides.
        world.removeConstraint(j.constraint.get());
        j.inWorld = false;
        // The impulse is the larger offending quantity, force first, times the substep. A force of
        // 2000 over 1/120 s gives about 16.7.
        const float impulse = float((overForce ? force : torque) * substep);
        // Without a report the broken joint is kept, out of the world, until it is released.
        const bool release = jointReport ? jointReport->OnJointBreak(impulse, *joint) : false;
        if (release)
            joints.erase(joints.begin() + (std::ptrdiff_t)i);
        else
            ++i;
    }
}

} // namespace PhysicsKit
