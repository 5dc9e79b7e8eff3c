#pragma once
// Joints tie the body of their game object to a connected body or to the world through one kit
// joint. The component keeps every setting; the kit joint is made, reloaded and released as the
// component and the bodies come and go.
#include <cfloat>
#include <limits>

#include "Kits/Physics/PhysicsKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeUtility.h"

class Rigidbody;

struct SoftJointLimit
{
    float limit = 0.0f;
    float bounciness = 0.0f;
    float spring = 0.0f;
    float damper = 0.0f;
    DECLARE_SERIALIZE_NO_PPTR(SoftJointLimit)
};

struct JointDrive
{
    int mode = 0;   // bit 0 position, bit 1 velocity
    float positionSpring = 0.0f;
    float positionDamper = 0.0f;
    float maximumForce = FLT_MAX;
    DECLARE_SERIALIZE_NO_PPTR(JointDrive)
};

struct JointSpring
{
    float spring = 0.0f;
    float damper = 0.0f;
    float targetPosition = 0.0f;   // degrees
    DECLARE_SERIALIZE_NO_PPTR(JointSpring)
};

struct JointMotor
{
    float targetVelocity = 0.0f;   // degrees per second
    float force = 0.0f;
    int freeSpin = 0;
    DECLARE_SERIALIZE_NO_PPTR(JointMotor)
};

struct JointLimits
{
    float min = 0.0f, minBounce = 0.0f, minHardness = 0.0f;
    float max = 0.0f, maxBounce = 0.0f, maxHardness = 0.0f;
    DECLARE_SERIALIZE_NO_PPTR(JointLimits)
};

namespace Quarn
{
class Joint : public Component
{
    REGISTER_DERIVED_ABSTRACT_CLASS(Joint, Component)
    DECLARE_OBJECT_SERIALIZE(Joint)
public:
    Joint(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Joint() override;

    void Reset() override;
    void AwakeAfterLoad(int awakeMode) override;
    void Deactivate(int deactivateMode) override;
    void CheckConsistency() override;

    const Vector3f& GetAxis() const { return m_Axis; }
    virtual void SetAxis(const Vector3f& axis);
    const Vector3f& GetAnchor() const { return m_Anchor; }
    virtual void SetAnchor(const Vector3f& anchor);
    float GetBreakForce() const { return m_BreakForce; }
    void SetBreakForce(float force) { m_BreakForce = force; }
    float GetBreakTorque() const { return m_BreakTorque; }
    void SetBreakTorque(float torque) { m_BreakTorque = torque; }
    Rigidbody* GetConnectedBody() const;
    void SetConnectedBody(Rigidbody* body);

    // Anchor, axis and normal in world space.
    virtual void ComputeWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const;
    // Builds the kit descriptor and makes the kit joint, or loads it into the live one.
    virtual void CreateKitJoint() = 0;
    void ReleaseKitJoint();
    // The kit released the joint itself (it broke, or one of its actors went).
    void ForgetKitJoint() { m_KitJoint = nullptr; }
    PhysicsKit::Joint* GetKitJoint() const { return m_KitJoint; }

protected:
    enum { kFrameAxes = 1, kFrameAnchors = 2 };
    void ComputeLocalFrames(PhysicsKit::JointDesc& desc, int flags) const;
    // Break values, user data, actors and frames. False when the joint's object has no body.
    bool FillCommonDesc(PhysicsKit::JointDesc& desc);
    // Loads the descriptor into the live kit joint, else makes one.
    void LoadOrCreate(const PhysicsKit::JointDesc& desc);
    // The descriptor the kit joint holds, or the kit's defaults.
    PhysicsKit::JointDesc StartDesc() const;
    void ReapplyFrames(int flags);

    PhysicsKit::Joint* m_KitJoint;
    Vector3f m_Anchor;
    Vector3f m_Axis;
    bool m_FramesSet;
    float m_BreakForce;
    float m_BreakTorque;
    PPtr<Rigidbody> m_ConnectedBody;
};

class HingeJoint : public Joint
{
    REGISTER_DERIVED_CLASS(HingeJoint, Joint)
    DECLARE_OBJECT_SERIALIZE(HingeJoint)
public:
    HingeJoint(BaseAllocator* allocator, ObjectCreationMode mode);
    ~HingeJoint() override;

    void CreateKitJoint() override;
    // The kit descriptor of the hinge's own settings (no actors, no frames).
    void FillHingeDesc(PhysicsKit::JointDesc& desc) const;

    JointLimits m_Limits;
    JointSpring m_Spring;
    JointMotor m_Motor;
    bool m_UseLimits;
    bool m_UseMotor;
    bool m_UseSpring;
};

class ConfigurableJoint : public Joint
{
    REGISTER_DERIVED_CLASS(ConfigurableJoint, Joint)
    DECLARE_OBJECT_SERIALIZE(ConfigurableJoint)
public:
    ConfigurableJoint(BaseAllocator* allocator, ObjectCreationMode mode);
    ~ConfigurableJoint() override;

    void Reset() override;
    void CreateKitJoint() override;
    void ComputeWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const override;
    void SetSecondaryAxis(const Vector3f& axis);

    const SoftJointLimit& GetLinearLimit() const { return m_LinearLimit; }
    void SetLinearLimit(const SoftJointLimit& limit);
    int GetXMotion() const { return m_XMotion; }
    void SetXMotion(int motion);
    // Pushes the stored settings to the live kit joint, keeping its actors and frames.
    void ApplyToKitJoint();
    void FillD6Desc(PhysicsKit::JointDesc& desc) const;

    int m_XMotion, m_YMotion, m_ZMotion;
    int m_AngularXMotion, m_AngularYMotion, m_AngularZMotion;
    SoftJointLimit m_LinearLimit;
    SoftJointLimit m_LowAngularXLimit, m_HighAngularXLimit, m_AngularYLimit, m_AngularZLimit;
    JointDrive m_XDrive, m_YDrive, m_ZDrive, m_AngularYZDrive, m_AngularXDrive, m_SlerpDrive;
    int m_ProjectionMode;
    float m_ProjectionDistance;
    float m_ProjectionAngle;
    int m_RotationDriveMode;
    bool m_ConfiguredInWorldSpace;
    Vector3f m_TargetPosition;
    Quaternionf m_TargetRotation;
    Vector3f m_TargetVelocity;
    Vector3f m_TargetAngularVelocity;
    Vector3f m_SecondaryAxis;
};
} // namespace Quarn

// Degrees to radians as the joints convert them, in single precision.
inline float JointRadians(float degrees) { return degrees / 360.0f * 2.0f * 3.1415927f; }

template<class TransferFunction>
void SoftJointLimit::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(limit, "limit", 0x800);
    transfer.Transfer(bounciness, "bounciness", 0x800);
    transfer.Transfer(spring, "spring", 0x800);
    transfer.Transfer(damper, "damper", 0x800);
}

template<class TransferFunction>
void JointDrive::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(mode, "mode", 0x800);
    transfer.Transfer(positionSpring, "positionSpring", 0x800);
    transfer.Transfer(positionDamper, "positionDamper", 0x800);
    transfer.Transfer(maximumForce, "maximumForce", 0x800);
}

template<class TransferFunction>
void JointSpring::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(spring, "spring", 0x800);
    transfer.Transfer(damper, "damper", 0x800);
    transfer.Transfer(targetPosition, "targetPosition", 0x800);
}

template<class TransferFunction>
void JointMotor::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(targetVelocity, "targetVelocity", 0x800);
    transfer.Transfer(force, "force", 0);
    transfer.Transfer(freeSpin, "freeSpin", 0x100);
}

template<class TransferFunction>
void JointLimits::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(min, "min", 0x800);
    transfer.Transfer(max, "max", 0x800);
    transfer.Transfer(minBounce, "minBounce", 0x800);
    transfer.Transfer(maxBounce, "maxBounce", 0x800);
}
