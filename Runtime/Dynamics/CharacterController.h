#pragma once
// A capsule the character-controller logic keeps in place instead of forces: the kit holds its
// position (an upright kinematic capsule that bodies meet and rays hit) and the manager copies
// that position into the transform once a frame.
#include "Runtime/BaseClasses/IntrusiveList.h"
#include "Runtime/Dynamics/Collider.h"

class CharacterController : public Collider
{
    REGISTER_DERIVED_CLASS(CharacterController, Collider)
    DECLARE_OBJECT_SERIALIZE(CharacterController)
public:
    CharacterController(BaseAllocator* allocator, ObjectCreationMode mode);
    ~CharacterController() override;

    void Reset() override;
    void Deactivate(int deactivateMode) override;

    void CreateShape(Rigidbody* skip) override;
    void UpdateShapeScale() override;
    void OnTransformChanged(int flags) override;

    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    const Vector3f& GetCenter() const { return m_Center; }
    float GetSlopeLimit() const { return m_SlopeLimit; }
    void SetSlopeLimit(float degrees) { m_SlopeLimit = degrees; }

    // What the kit is given: the cosine of the steepest walkable slope (0 when negative), and
    // the capsule's radius and cylinder height at the transform's world scale.
    float GetKitSlopeLimit() const;
    float GetKitRadius() const;
    float GetKitHeight() const;
    int GetCollisionFlags() const { return m_CollisionFlags; }

    // Copies every controller's kit position into its transform (once a frame).
    static void WriteBackAll();

protected:
    Vector3f GetWorldCenter() const override;
    Quaternionf GetWorldShapeRotation() const override;

private:
    void Unlink();

    float m_MinMoveDistance;
    float m_SkinWidth;
    float m_SlopeLimit;
    float m_StepOffset;
    float m_Height;
    float m_Radius;
    Vector3f m_Center;
    bool m_CollisionEnabled;
    int m_CollisionFlags;
    ListNode<CharacterController> m_ListNode;
};
