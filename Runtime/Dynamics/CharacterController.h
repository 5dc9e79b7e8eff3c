#pragma once
// A capsule the character-controller logic keeps in place instead of forces: the kit holds its
// position (an upright kinematic capsule that bodies meet and rays hit), moves it by sweeping and
// sliding when asked to, and the manager copies that position into the transform once a frame.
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
    float GetStepOffset() const { return m_StepOffset; }
    void SetStepOffset(float offset) { m_StepOffset = offset; }
    float GetSkinWidth() const { return m_SkinWidth; }
    void SetSkinWidth(float width) { m_SkinWidth = width; }
    float GetMinMoveDistance() const { return m_MinMoveDistance; }
    void SetMinMoveDistance(float distance) { m_MinMoveDistance = distance; }
    // Off: the capsule neither stops moves nor meets bodies or triggers.
    bool GetDetectCollisions() const { return m_CollisionEnabled; }
    void SetDetectCollisions(bool detect);
    // The kit's descriptor of this controller, from the fields at the transform's world scale.
    PhysicsKit::ControllerDesc GetKitDesc() const;

    // Side, above and below bits of what the last move touched.
    enum { kCollidedSides = 1, kCollidedAbove = 2, kCollidedBelow = 4 };
    int GetCollisionFlags() const { return m_CollisionFlags; }
    bool IsGrounded() const { return (m_CollisionFlags & kCollidedBelow) != 0; }
    // How fast the last move actually went (zero without a frame time).
    const Vector3f& GetVelocity() const { return m_Velocity; }

    // Moves by `motion`, sliding along walls and climbing steps and walkable slopes; the transform
    // follows at once. Answers the collision flags.
    int Move(const Vector3f& motion);
    // Moves at `speed` over the frame's time, ignoring its upward part, and falls under gravity
    // while not on the ground. Answers whether it stands on something.
    bool SimpleMove(const Vector3f& speed);
    bool SimpleMove(const Vector3f& speed, float deltaTime);

    // Copies every controller's kit position into its transform (once a frame).
    static void WriteBackAll();

protected:
    Vector3f GetWorldCenter() const override;
    Quaternionf GetWorldShapeRotation() const override;

private:
    void Unlink();
    void WriteBack();
    int MoveOver(const Vector3f& motion, float deltaTime);

    float m_MinMoveDistance;
    float m_SkinWidth;
    float m_SlopeLimit;
    float m_StepOffset;
    float m_Height;
    float m_Radius;
    Vector3f m_Center;
    bool m_CollisionEnabled;
    int m_CollisionFlags;
    Vector3f m_Velocity;
    float m_FallSpeed;
    ListNode<CharacterController> m_ListNode;
};
