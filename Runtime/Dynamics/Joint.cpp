/*
 * Builds and updates the kit joint behind a joint component. Each subclass's CreateKitJoint starts
 * from the live joint's descriptor, or a fresh one, and fills the joint-type fields.
 * FillCommonDesc then sets break limits and actors, and the anchor and axis frames the first time
 * or after a rebuild. LoadOrCreate loads the descriptor into the existing joint or replaces it.
 * Frames are computed in world space from the transform and the anchor and axis fields, then
 * expressed in each body's frame, or kept in world space when there is no connected body. Axis and
 * anchor setters recompute only the frame parts they touch.
 */
#include "Runtime/Dynamics/Joint.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Dynamics/KitConversions.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
// The kit's largest finite float stands for an unbreakable joint.
float KitBreakValue(float v) { return v == std::numeric_limits<float>::infinity() ? FLT_MAX : v; }

// Angular limits go through JointRadians, while linear limits pass through unchanged.
PhysicsKit::JointLimit ToKit(const SoftJointLimit& l, bool angular)
{
    return PhysicsKit::JointLimit {angular ? JointRadians(l.limit) : l.limit, l.bounciness, l.spring, l.damper};
}

PhysicsKit::JointDrive ToKit(const JointDrive& d) { return PhysicsKit::JointDrive {d.mode, d.positionSpring, d.positionDamper, d.maximumForce}; }

// Where an anchor, axis and normal given in world space sit in a body's unscaled frame.
void LocalFrame(const Transform& t, const Vector3f& anchor, const Vector3f& axis, const Vector3f& normal, PhysicsKit::JointDesc& d,
                int side, int flags)
{
    // Bit 2 sets the anchor and bit 1 the axis and normal for one side; other fields of d keep
    // their values.
    if (flags & 2)
        d.localAnchor[side] = ToKit(t.InverseTransformDirection(anchor - t.GetPosition()));
    if (flags & 1)
    {
        d.localAxis[side] = ToKit(t.InverseTransformDirection(axis));
        d.localNormal[side] = ToKit(t.InverseTransformDirection(normal));
    }
}
} // namespace

namespace Quarn
{
IMPLEMENT_CLASS(Joint)
IMPLEMENT_CLASS(HingeJoint)
IMPLEMENT_CLASS(ConfigurableJoint)

Joint::Joint(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode),
      m_KitJoint(nullptr),
      m_Anchor(0, 0, 0),
      m_Axis(1, 0, 0),
      m_FramesSet(false),
      m_BreakForce(std::numeric_limits<float>::infinity()),
      m_BreakTorque(std::numeric_limits<float>::infinity())
{
}

// A destroyed joint hands its kit joint back to the scene.
Joint::~Joint() { ReleaseKitJoint(); }

void Joint::Reset()
{
    Super::Reset();
    m_Anchor = Vector3f(0, 0, 0);
    m_Axis = Vector3f(1, 0, 0);
}

void Joint::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // On load an active component builds or updates its kit joint, and an inactive one drops it.
    if (IsActive())
        CreateKitJoint();
    else
        ReleaseKitJoint();
}

void Joint::Deactivate(int deactivateMode)
{
    // The kit joint goes before the base class deactivates.
    ReleaseKitJoint();
    Super::Deactivate(deactivateMode);
}

void Joint::CheckConsistency()
{
    Super::CheckConsistency();
    Rigidbody* connected = GetConnectedBody();
    // A joint connected to its own body is reset to no connected body.
    if (connected && connected == QueryComponent<Rigidbody>())
        m_ConnectedBody = PPtr<Rigidbody>();
}

Rigidbody* Joint::GetConnectedBody() const { return m_ConnectedBody; }
void Joint::SetConnectedBody(Rigidbody* body) { m_ConnectedBody = PPtr<Rigidbody>(body); }

void Joint::ReleaseKitJoint()
{
    if (!m_KitJoint)
        return;
    // Without a scene the pointer is still cleared, so the component never keeps a joint it cannot
    // release.
    if (PhysicsKit::Scene* scene = GetMainKitScene())
        scene->ReleaseJoint(m_KitJoint);
    m_KitJoint = nullptr;
}

void Joint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    ReapplyFrames(kFrameAxes);
}

void Joint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    ReapplyFrames(kFrameAnchors);
}

void Joint::ReapplyFrames(int flags)
{
    // Only a live joint on an active component is touched; otherwise the new field waits for the
    // next CreateKitJoint.
    if (!IsActive() || !m_KitJoint)
        return;
    // The descriptor is read back from the kit joint, so limits, drives and the untouched frame
    // parts keep their values.
    PhysicsKit::JointDesc d = m_KitJoint->GetDesc();
    ComputeLocalFrames(d, flags);
    m_KitJoint->LoadDesc(d);
}

void Joint::ComputeWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    const Transform& t = *QueryComponent<Transform>();
    // A near-zero axis falls back to X: (0.001, 0, 0) has a squared length of 0.000001, below the
    // 0.00001 cutoff.
    axis = SqrMagnitude(m_Axis) < 0.00001f ? Vector3f(1, 0, 0) : m_Axis;
    anchor = t.TransformPoint(m_Anchor);
    // The normal starts from the negated anchor crossed with the axis. OrthoNormalize then makes
    // the pair perpendicular before both are turned into world directions.
    normal = Cross(-m_Anchor, axis);
    OrthoNormalize(&axis, &normal);
    axis = t.TransformDirection(axis);
    normal = t.TransformDirection(normal);
}

void Joint::ComputeLocalFrames(PhysicsKit::JointDesc& d, int flags) const
{
    Vector3f anchor, axis, normal;
    ComputeWorldFrame(anchor, axis, normal);
    LocalFrame(*QueryComponent<Transform>(), anchor, axis, normal, d, 0, flags);
    Rigidbody* connected = GetConnectedBody();
    // With a connected body the second frame is in that body's space; otherwise the world values
    // are stored as they are.
    if (connected && connected->GetGameObjectPtr())
        LocalFrame(*connected->QueryComponent<Transform>(), anchor, axis, normal, d, 1, flags);
    else
    {
        if (flags & kFrameAnchors)
            d.localAnchor[1] = ToKit(anchor);
        if (flags & kFrameAxes)
        {
            d.localAxis[1] = ToKit(axis);
            d.localNormal[1] = ToKit(normal);
        }
    }
}

PhysicsKit::JointDesc Joint::StartDesc() const
{
    // Starting from the live descriptor keeps fields the fill steps do not set, such as earlier
    // frames.
    return m_KitJoint ? m_KitJoint->GetDesc() : PhysicsKit::JointDesc();
}

bool Joint::FillCommonDesc(PhysicsKit::JointDesc& d)
{
    // Written before any early return, so the descriptor carries the break limits even when no
    // joint gets built.
    d.maxForce = KitBreakValue(m_BreakForce);
    d.maxTorque = KitBreakValue(m_BreakTorque);
    d.userData = this;
    Rigidbody* own = QueryComponent<Rigidbody>();
    // Without its own body or a main scene there is nothing to join, and CreateKitJoint stops.
    if (!own || !GetMainKitScene())
        return false;
    own->CreateActor(true);
    own->SetActorPoseFromTransform();
    // A body's actor is used only when the body is in the main scene.
    PhysicsKit::Actor* actor0 = own->IsInMainScene() ? own->GetActor() : nullptr;
    if (!actor0)
        return false;
    PhysicsKit::Actor* actor1 = nullptr;
    Rigidbody* connected = GetConnectedBody();
    // The connected body counts only when it is active and not the joint's own body; otherwise
    // side 1 has no actor.
    if (connected && connected != own && connected->IsActive())
    {
        connected->CreateActor(true);
        connected->SetActorPoseFromTransform();
        actor1 = connected->IsInMainScene() ? connected->GetActor() : nullptr;
    }
    // Other actors: a new kit joint with frames computed afresh.
    if (m_KitJoint && (m_KitJoint->GetDesc().actor[0] != actor0 || m_KitJoint->GetDesc().actor[1] != actor1))
        ReleaseKitJoint();
    d.actor[0] = actor0;
    d.actor[1] = actor1;
    // Frames are recomputed when never set or when no kit joint exists, which includes right after
    // the actor check released one.
    if (!m_FramesSet || !m_KitJoint)
    {
        ComputeLocalFrames(d, kFrameAxes | kFrameAnchors);
        m_FramesSet = true;
    }
    return true;
}

void Joint::LoadOrCreate(const PhysicsKit::JointDesc& d)
{
    // If the live joint refuses the descriptor, it is released and a new joint is created from the
    // same descriptor.
    if (m_KitJoint && m_KitJoint->LoadDesc(d))
        return;
    ReleaseKitJoint();
    if (PhysicsKit::Scene* scene = GetMainKitScene())
        m_KitJoint = scene->CreateJoint(d);
}

template<class TransferFunction>
void Joint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody", 0x800);
    transfer.Transfer(m_Anchor, "m_Anchor", 0x800);
    transfer.Transfer(m_Axis, "m_Axis", 0x800);
}
IMPLEMENT_OBJECT_SERIALIZE(Joint)

// --- Hinge

HingeJoint::HingeJoint(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_UseLimits(false), m_UseMotor(false), m_UseSpring(false)
{
}

HingeJoint::~HingeJoint() = default;

void HingeJoint::FillHingeDesc(PhysicsKit::JointDesc& d) const
{
    // A hinge locks every linear and swing motion and keeps only twist, which is limited or free.
    d.xMotion = d.yMotion = d.zMotion = PhysicsKit::kMotionLocked;
    d.swing1Motion = d.swing2Motion = PhysicsKit::kMotionLocked;
    d.twistMotion = m_UseLimits ? PhysicsKit::kMotionLimited : PhysicsKit::kMotionFree;
    PhysicsKit::JointLimit low {JointRadians(m_Limits.min), m_Limits.minBounce, 0.0f, 0.0f};
    PhysicsKit::JointLimit high {JointRadians(m_Limits.max), m_Limits.maxBounce, 0.0f, 0.0f};
    // The limits are ordered so the low one is smaller: min 30 and max -10 give low -10 and high
    // 30.
    if (low.value > high.value)
        std::swap(low, high);
    d.twistLimitLow = low;
    d.twistLimitHigh = high;
    d.twistDrive = PhysicsKit::JointDrive();
    // Bit 2 is the motor and bit 1 the spring, so using both gives drive type 3.
    d.twistDrive.type = (m_UseMotor ? 2 : 0) | (m_UseSpring ? 1 : 0);
    if (m_UseMotor)
    {
        d.twistDrive.forceLimit = m_Motor.force;
        d.twistDrive.freeSpin = m_Motor.freeSpin != 0;
        // The motor's target speed is converted with JointRadians and set around the twist (X)
        // axis only.
        d.driveAngularVelocity = PhysicsKit::Vec3 {JointRadians(m_Motor.targetVelocity), 0, 0};
    }
    if (m_UseSpring)
    {
        d.twistDrive.spring = m_Spring.spring;
        d.twistDrive.damping = m_Spring.damper;
        // The spring's target angle becomes a rotation about X, the twist axis.
        d.driveOrientation = ToKit(AxisAngleToQuaternion(Vector3f(1, 0, 0), JointRadians(m_Spring.targetPosition)));
    }
}

void HingeJoint::CreateKitJoint()
{
    PhysicsKit::JointDesc d = StartDesc();
    FillHingeDesc(d);
    if (!FillCommonDesc(d))
        return;
    LoadOrCreate(d);
}

template<class TransferFunction>
void HingeJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Each flag is followed by Align before its settings struct, and the break values come last.
    transfer.Transfer(m_UseSpring, "m_UseSpring", 0);
    transfer.Align();
    transfer.Transfer(m_Spring, "m_Spring", 0);
    transfer.Transfer(m_UseMotor, "m_UseMotor", 0);
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor", 0);
    transfer.Transfer(m_UseLimits, "m_UseLimits", 0);
    transfer.Align();
    transfer.Transfer(m_Limits, "m_Limits", 0);
    transfer.Transfer(m_BreakForce, "m_BreakForce", 0);
    transfer.Transfer(m_BreakTorque, "m_BreakTorque", 0);
}
IMPLEMENT_OBJECT_SERIALIZE(HingeJoint)

// --- Configurable

ConfigurableJoint::ConfigurableJoint(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode),
      m_XMotion(2), m_YMotion(2), m_ZMotion(2),
      m_AngularXMotion(2), m_AngularYMotion(2), m_AngularZMotion(2),
      m_ProjectionMode(0),
      m_ProjectionDistance(0.1f),
      m_ProjectionAngle(5.0f),
      m_RotationDriveMode(0),
      m_ConfiguredInWorldSpace(false),
      m_TargetPosition(0, 0, 0),
      m_TargetRotation(0, 0, 0, 1),
      m_TargetVelocity(0, 0, 0),
      m_TargetAngularVelocity(0, 0, 0),
      m_SecondaryAxis(0, 1, 0)
{
}

ConfigurableJoint::~ConfigurableJoint() = default;

void ConfigurableJoint::Reset()
{
    Super::Reset();
    m_XMotion = m_YMotion = m_ZMotion = 2;
    m_AngularXMotion = m_AngularYMotion = m_AngularZMotion = 2;
    m_LinearLimit = m_LowAngularXLimit = m_HighAngularXLimit = m_AngularYLimit = m_AngularZLimit = SoftJointLimit();
    m_XDrive = m_YDrive = m_ZDrive = m_AngularYZDrive = m_AngularXDrive = m_SlerpDrive = JointDrive();
    m_ProjectionMode = 0;
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 5.0f;
    m_RotationDriveMode = 0;
    m_ConfiguredInWorldSpace = false;
    m_TargetPosition = m_TargetVelocity = m_TargetAngularVelocity = Vector3f(0, 0, 0);
    m_TargetRotation = Quaternionf(0, 0, 0, 1);
    m_SecondaryAxis = Vector3f(0, 1, 0);
}

void ConfigurableJoint::ComputeWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    const Transform& t = *QueryComponent<Transform>();
    axis = SqrMagnitude(m_Axis) < 0.00001f ? Vector3f(1, 0, 0) : m_Axis;
    normal = m_SecondaryAxis;
    // Unlike the base class, the normal comes from the secondary axis rather than the anchor, made
    // perpendicular to the primary axis.
    OrthoNormalize(&axis, &normal);
    anchor = t.TransformPoint(m_Anchor);
    // Axes configured in world space skip the transform, while the anchor is still transformed.
    if (!m_ConfiguredInWorldSpace)
    {
        axis = t.TransformDirection(axis);
        normal = t.TransformDirection(normal);
    }
}

void ConfigurableJoint::SetSecondaryAxis(const Vector3f& axis)
{
    m_SecondaryAxis = axis;
    ReapplyFrames(kFrameAxes);
}

void ConfigurableJoint::FillD6Desc(PhysicsKit::JointDesc& d) const
{
    d.xMotion = m_XMotion;
    d.yMotion = m_YMotion;
    d.zMotion = m_ZMotion;
    // Y and Z angular motions drive the two swings, and X drives the twist.
    d.swing1Motion = m_AngularYMotion;
    d.swing2Motion = m_AngularZMotion;
    d.twistMotion = m_AngularXMotion;
    d.linearLimit = ToKit(m_LinearLimit, false);
    d.swing1Limit = ToKit(m_AngularYLimit, true);
    d.swing2Limit = ToKit(m_AngularZLimit, true);
    d.twistLimitLow = ToKit(m_LowAngularXLimit, true);
    d.twistLimitHigh = ToKit(m_HighAngularXLimit, true);
    // The twist limits are ordered after conversion, as in the hinge.
    if (d.twistLimitLow.value > d.twistLimitHigh.value)
        std::swap(d.twistLimitLow, d.twistLimitHigh);
    d.xDrive = ToKit(m_XDrive);
    d.yDrive = ToKit(m_YDrive);
    d.zDrive = ToKit(m_ZDrive);
    d.swingDrive = ToKit(m_AngularYZDrive);
    d.twistDrive = ToKit(m_AngularXDrive);
    // The slerp drive is applied only in a non-zero rotation drive mode; otherwise the kit gets a
    // default drive.
    d.slerpDrive = m_RotationDriveMode != 0 ? ToKit(m_SlerpDrive) : PhysicsKit::JointDrive();
    d.projectionMode = m_ProjectionMode;
    d.projectionDistance = m_ProjectionDistance;
    // The projection angle is converted with JointRadians, while the distance is passed unchanged.
    d.projectionAngle = JointRadians(m_ProjectionAngle);
    d.drivePosition = ToKit(m_TargetPosition);
    d.driveOrientation = ToKit(m_TargetRotation);
    d.driveLinearVelocity = ToKit(m_TargetVelocity);
    d.driveAngularVelocity = ToKit(m_TargetAngularVelocity);
}

void ConfigurableJoint::CreateKitJoint()
{
    PhysicsKit::JointDesc d = StartDesc();
    FillD6Desc(d);
    if (!FillCommonDesc(d))
        return;
    LoadOrCreate(d);
}

void ConfigurableJoint::ApplyToKitJoint()
{
    // Without a live joint the setters only store the field; CreateKitJoint uses it later.
    if (!m_KitJoint)
        return;
    // Reading the live descriptor keeps actors, frames and break values, so only the joint-type
    // fields change.
    PhysicsKit::JointDesc d = m_KitJoint->GetDesc();
    FillD6Desc(d);
    m_KitJoint->LoadDesc(d);
}

void ConfigurableJoint::SetLinearLimit(const SoftJointLimit& limit)
{
    m_LinearLimit = limit;
    ApplyToKitJoint();
}

void ConfigurableJoint::SetXMotion(int motion)
{
    m_XMotion = motion;
    ApplyToKitJoint();
}

template<class TransferFunction>
void ConfigurableJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Every field is transferred in a fixed order, with Align before the break values that follow
    // the last boolean.
    TRANSFER(m_SecondaryAxis);
    TRANSFER(m_XMotion);
    TRANSFER(m_YMotion);
    TRANSFER(m_ZMotion);
    TRANSFER(m_AngularXMotion);
    TRANSFER(m_AngularYMotion);
    TRANSFER(m_AngularZMotion);
    TRANSFER(m_LinearLimit);
    TRANSFER(m_LowAngularXLimit);
    TRANSFER(m_HighAngularXLimit);
    TRANSFER(m_AngularYLimit);
    TRANSFER(m_AngularZLimit);
    TRANSFER(m_TargetPosition);
    TRANSFER(m_TargetVelocity);
    TRANSFER(m_XDrive);
    TRANSFER(m_YDrive);
    TRANSFER(m_ZDrive);
    TRANSFER(m_TargetRotation);
    TRANSFER(m_TargetAngularVelocity);
    TRANSFER(m_RotationDriveMode);
    TRANSFER(m_AngularXDrive);
    TRANSFER(m_AngularYZDrive);
    TRANSFER(m_SlerpDrive);
    TRANSFER(m_ProjectionMode);
    TRANSFER(m_ProjectionDistance);
    TRANSFER(m_ProjectionAngle);
    TRANSFER(m_ConfiguredInWorldSpace);
    transfer.Align();
    transfer.Transfer(m_BreakForce, "m_BreakForce", 0);
    transfer.Transfer(m_BreakTorque, "m_BreakTorque", 0);
}
IMPLEMENT_OBJECT_SERIALIZE(ConfigurableJoint)
} // namespace Quarn
