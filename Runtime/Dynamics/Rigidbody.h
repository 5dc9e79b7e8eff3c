#pragma once
// A body under the simulation's control: one dynamic kit actor, in the main scene while the
// component is active and in the idle scene while it is not. The colliders of its game object and
// of children without a body of their own put their shapes on it.
#include "Kits/Physics/PhysicsKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class Collider;

class Rigidbody : public Quarn::Component
{
    REGISTER_DERIVED_CLASS(Rigidbody, Quarn::Component)
    DECLARE_OBJECT_SERIALIZE(Rigidbody)
public:
    Rigidbody(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Rigidbody() override;

    void Reset() override;
    void AwakeAfterLoad(int awakeMode) override;
    void Deactivate(int deactivateMode) override;
    void OnMessageInterestChanged(uint32_t combinedMask) override;
    static void InitializeClass();

    // Without a kit actor (no kit, or a refused creation) the getters give the stored values or
    // zero, the setters store, and forces are ignored: a script can never crash the player here.
    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    float GetDrag() const { return m_Drag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetUseGravity(bool use);
    bool GetIsKinematic() const;
    void SetIsKinematic(bool kinematic);
    int GetConstraints() const { return m_Constraints; }
    void SetConstraints(int constraints);
    int GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetCollisionDetectionMode(int mode);
    int GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(int mode);

    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& v);
    Vector3f GetAngularVelocity() const;
    void SetAngularVelocity(const Vector3f& w);
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void SetPosition(const Vector3f& p);
    void SetRotation(const Quaternionf& q);

    void AddForce(const Vector3f& force, int mode = 0);
    void AddTorque(const Vector3f& torque, int mode = 0);
    void AddRelativeForce(const Vector3f& force, int mode = 0);
    void AddRelativeTorque(const Vector3f& torque, int mode = 0);

    bool IsSleeping() const;
    void WakeUp();

    // Kit side, for the colliders and the manager.
    PhysicsKit::Actor* GetActor() const { return m_Actor; }
    bool IsInMainScene() const { return m_InMainScene; }
    void CreateActor(bool active);
    void ReleaseActor(bool recreateColliders);
    void UpdateMassFromShapes();
    void SetActorPoseFromTransform();
    bool IsMovedByTransform() const { return m_MovedByTransform; }
    InterpolationNode* GetInterpolationNode() const { return m_InterpolationNode; }
    ListNode<Rigidbody>& GetPoseListNode() { return m_PoseListNode; }
    // Which of the manager's pose lists the node is in: poses are written back list by list.
    int GetPoseListIndex() const { return m_PoseListIndex; }
    void SetPoseListIndex(int index) { m_PoseListIndex = index; }

    void TransformChanged(MessagePayload& payload);

private:
    void UpdateInterpolationNode();
    void UpdatePoseList();
    void ApplyStoredSettings();

    ListNode<Rigidbody> m_PoseListNode;
    int m_PoseListIndex = 0;
    PhysicsKit::Actor* m_Actor;
    float m_Mass;
    float m_Drag;
    float m_AngularDrag;
    bool m_InMainScene;
    bool m_UseGravity;
    bool m_IsKinematic;
    int m_Constraints;
    int m_CollisionDetection;
    int m_AppliedCollisionDetection;
    UInt8 m_Interpolate;
    bool m_MovedByTransform;
    InterpolationNode* m_InterpolationNode;
};
