#pragma once
// The common part of every component that gives its game object a shape in the kit. The shape sits
// on the nearest active body (its own game object's or a father's) or on a static actor of its own.
#include "Kits/Physics/PhysicsKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class PhysicMaterial;
class Rigidbody;
class Transform;

class Collider : public Quarn::Component
{
    REGISTER_DERIVED_ABSTRACT_CLASS(Collider, Quarn::Component)
    DECLARE_OBJECT_SERIALIZE(Collider)
public:
    Collider(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Collider() override;

    void AwakeAfterLoad(int awakeMode) override;
    void Deactivate(int deactivateMode) override;
    void OnMessageInterestChanged(uint32_t combinedMask) override;
    static void InitializeClass();

    bool GetEnabled() const { return m_Enabled; }
    virtual void SetEnabled(bool enabled);
    PPtr<PhysicMaterial> GetMaterial() const { return m_Material; }
    void SetMaterial(PPtr<PhysicMaterial> material);
    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetIsTrigger(bool trigger);

    PhysicsKit::Shape* GetShape() const { return m_Shape; }
    Rigidbody* GetAttachedRigidbody() const;
    Rigidbody* FindAttachedRigidbody(Rigidbody* skip) const;

    virtual void CreateShape(Rigidbody* skip) = 0;
    virtual void UpdateShapeScale() = 0;
    void ReleaseShape();
    void RecreateShape();
    void EnsureShape();
    virtual void OnTransformChanged(int flags);
    // The shape's pose relative to the body: false (after logging) when it is not finite.
    bool ComputeLocalPose(PhysicsKit::Pose& pose) const;
    virtual void SetStaticPoseFromTransform();
    // Radius of the swept sphere of continuous collision, from the unscaled skeleton at scale s.
    virtual float CreateCCDSkeletonRadius(float s) const { return 0.0f; }
    void UpdateAttachedBodyMass();

    void LayersChanged();
    void ForceRecreate();
    void TransformChangedMessage(MessagePayload& payload);

protected:
    // Where the shape's centre is and how it turns, in world space.
    virtual Vector3f GetWorldCenter() const;
    virtual Quaternionf GetWorldShapeRotation() const;
    // Shared tail of every CreateShape: flags, layer, material, placement.
    void FinishShape(PhysicsKit::ShapeDesc& desc, Rigidbody* skip);

    PPtr<PhysicMaterial> m_Material;
    PhysicsKit::Shape* m_Shape;
    // The static actor holding the shape when no body does.
    PhysicsKit::Actor* m_StaticActor;
    bool m_IsTrigger;
    bool m_Enabled;
};
