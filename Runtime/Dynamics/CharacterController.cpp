/*
 * Keeps one kinematic, gravity-free capsule actor in the main kit scene for each character
 * controller, and moves it with the scene's controller sweep rather than with forces. CreateShape
 * builds the actor at the world centre, sizes the capsule from the fields at world scale, and
 * links the controller into a list shared by the whole file. Move and SimpleMove both go through
 * MoveOver. MoveOver asks the scene to move the actor, works out velocity from how far it really
 * went, and writes the new position back into the transform. WriteBackAll walks the same list to
 * copy every linked controller's kit position. Both write-backs switch off this class's
 * transform-changed message while they set the position, so the copy does not come back into
 * OnTransformChanged.
 */
#include "Runtime/Dynamics/CharacterController.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Dynamics/KitConversions.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

IMPLEMENT_CLASS(CharacterController)

namespace
{
// Lower bound for the kit radius and height, so a zero scale still gives the kit a non-zero
// capsule.
const float kMinimumSize = 0.00001f;

// A function-local static, so the list is built on first use. A controller joins it only after
// CreateShape succeeds, and leaves it in Unlink.
List<ListNode<CharacterController>>& Controllers()
{
    static List<ListNode<CharacterController>> controllers;
    return controllers;
}

// With no transform the scale is one, so the fields reach the kit unscaled.
Vector3f WorldScaleOf(const Component& c)
{
    Transform* t = c.QueryComponent<Transform>();
    return t ? t->GetLossyScale() : Vector3f::one;
}
} // namespace

CharacterController::CharacterController(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode),
      m_MinMoveDistance(0.0f),
      m_SkinWidth(0.08f),
      m_SlopeLimit(45.0f),
      m_StepOffset(0.3f),
      m_Height(2.0f),
      m_Radius(0.3f),
      m_Center(0, 0, 0),
      m_CollisionEnabled(true),
      m_CollisionFlags(0),
      m_Velocity(0, 0, 0),
      m_FallSpeed(0.0f),
      m_ListNode(this)
{
}

CharacterController::~CharacterController()
{
    // The shape goes back to the kit and the node leaves the list, so WriteBackAll never reaches a
    // destroyed controller.
    ReleaseShape();
    Unlink();
}

void CharacterController::Reset()
{
    Super::Reset();
    // Restores the constructor's defaults for the editable fields only. Collision enabling, flags,
    // velocity and fall speed keep their current values.
    m_MinMoveDistance = 0.0f;
    m_SkinWidth = 0.08f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_Height = 2.0f;
    m_Radius = 0.3f;
    m_Center = Vector3f(0, 0, 0);
}

void CharacterController::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    // A deactivated controller stays out of WriteBackAll until CreateShape links it again.
    Unlink();
}

void CharacterController::Unlink() { m_ListNode.RemoveFromList(); }

float CharacterController::GetKitSlopeLimit() const
{
    // Degrees become radians before the cosine: 45 gives about 0.707, while 100 has a negative
    // cosine and is clamped to 0.
    return std::max(0.0f, std::cos(m_SlopeLimit / 360.0f * 2.0f * 3.1415927f));
}

float CharacterController::GetKitRadius() const
{
    const Vector3f s = WorldScaleOf(*this);
    // Scaled by the larger horizontal scale magnitude: radius 0.3 at scale (2, 1, -3) gives 0.9.
    return std::max(kMinimumSize, m_Radius * std::max(std::fabs(s.x), std::fabs(s.z)));
}

float CharacterController::GetKitHeight() const
{
    const Vector3f s = WorldScaleOf(*this);
    const float r = m_Radius * std::max(std::fabs(s.x), std::fabs(s.z));
    // The cylinder part is the scaled height minus both scaled end caps. Height 2 and radius 0.3
    // at unit scale give 1.4; radius 1.2 would give -0.4, which is floored to kMinimumSize.
    return std::max(kMinimumSize, std::max(kMinimumSize, std::fabs(m_Height * s.y)) - 2.0f * r);
}

Vector3f CharacterController::GetWorldCenter() const
{
    Transform* t = QueryComponent<Transform>();
    // m_Center is local, so the full transform scales and rotates the offset, even though the
    // capsule itself stays upright.
    return t ? t->TransformPoint(m_Center) : m_Center;
}

// Always upright along world Y, whatever the transform's rotation.
Quaternionf CharacterController::GetWorldShapeRotation() const { return Quaternionf::identity(); }

// The skip body is ignored because the controller never joins a Rigidbody; it always has its own
// actor.
void CharacterController::CreateShape(Rigidbody*)
{
    // Releasing first lets CreateShape run again through ForceRecreate or RecreateShape without
    // leaving the old actor in the scene.
    ReleaseShape();
    PhysicsKit::Scene* scene = GetMainKitScene();
    if (!scene || !GetGameObjectPtr())
        return;
    const Vector3f center = GetWorldCenter();
    // A non-finite centre leaves the controller with no actor, no shape and no place in the list.
    if (!CheckFiniteParameter(IsFiniteVector(center)))
        return;
    PhysicsKit::BodyDesc body;
    body.kinematic = true;
    body.disableGravity = true;
    m_StaticActor = scene->CreateActor(&body, PhysicsKit::Pose {ToKit(center), PhysicsKit::Quat()}, nullptr);
    if (!m_StaticActor)
        return;
    PhysicsKit::ShapeDesc desc;
    desc.type = PhysicsKit::kShapeCapsule;
    desc.radius = GetKitRadius();
    desc.height = GetKitHeight();
    desc.layer = (int)GetGameObject().GetLayer();
    // The capsule carries the controller itself as user data.
    desc.userData = this;
    m_Shape = m_StaticActor->CreateShape(desc);
    if (!m_Shape)
    {
        // If the shape fails, the actor is released too, so m_StaticActor is never left without
        // m_Shape.
        scene->ReleaseActor(m_StaticActor);
        m_StaticActor = nullptr;
        return;
    }
    m_StaticActor->SetCollisionEnabled(m_CollisionEnabled);
    // Unlinking first means a second CreateShape cannot put the same node into the list twice.
    Unlink();
    Controllers().push_back(m_ListNode);
}

void CharacterController::UpdateShapeScale()
{
    // Without a shape there is nothing to resize; CreateShape reads the current fields when it
    // next builds one.
    if (!m_Shape)
        return;
    m_Shape->SetRadius(GetKitRadius());
    m_Shape->SetHeight(GetKitHeight());
}

void CharacterController::OnTransformChanged(int flags)
{
    if (!m_Shape || !m_StaticActor)
        return;
    // Bit 8 resizes the capsule and bit 1 moves the actor to the new world centre.
    if (flags & 8)
        UpdateShapeScale();
    if (flags & 1)
    {
        const Vector3f center = GetWorldCenter();
        if (IsFiniteVector(center))
            m_StaticActor->SetGlobalPose(PhysicsKit::Pose {ToKit(center), PhysicsKit::Quat()});
        // Any change with bit 1 set clears the last move's flags, so IsGrounded reads false until
        // the next move, even when the centre was not finite and the actor stayed put.
        m_CollisionFlags = 0;
    }
}

void CharacterController::SetHeight(float height)
{
    // The height and radius setters resize the live shape at once. Slope, step and skin width only
    // change fields that GetKitDesc reads on the next move.
    m_Height = height;
    UpdateShapeScale();
}

void CharacterController::SetRadius(float radius)
{
    m_Radius = radius;
    UpdateShapeScale();
}

void CharacterController::SetDetectCollisions(bool detect)
{
    m_CollisionEnabled = detect;
    // The value is stored even without an actor; CreateShape applies it when it builds one.
    if (m_StaticActor)
        m_StaticActor->SetCollisionEnabled(detect);
}

PhysicsKit::ControllerDesc CharacterController::GetKitDesc() const
{
    PhysicsKit::ControllerDesc desc;
    desc.radius = GetKitRadius();
    desc.height = GetKitHeight();
    desc.slopeLimit = GetKitSlopeLimit();
    desc.skinWidth = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    desc.collide = m_CollisionEnabled;
    return desc;
}

int CharacterController::Move(const Vector3f& motion)
{
    TimeManager* time = GetTimeManagerPtr();
    // With no time manager the frame time is 0, which leaves the velocity at zero after the move.
    return MoveOver(motion, time ? time->GetDeltaTime() : 0.0f);
}

int CharacterController::MoveOver(const Vector3f& motion, float deltaTime)
{
    if (!m_StaticActor || !IsFiniteVector(motion))
        return m_CollisionFlags = 0;
    PhysicsKit::Scene& scene = m_StaticActor->GetScene();
    // The position is sampled before the move, so velocity reflects where the sweep really ended
    // after sliding or stopping.
    const Vector3f before = FromKit(m_StaticActor->GetGlobalPose().position);
    m_CollisionFlags = scene.MoveController(*m_StaticActor, GetKitDesc(), ToKit(motion), m_MinMoveDistance, nullptr);
    const Vector3f moved = FromKit(m_StaticActor->GetGlobalPose().position) - before;
    // For example, an actual move of (0.1, 0, 0) over 0.02 s gives a velocity of (5, 0, 0).
    m_Velocity = deltaTime > 0.0f ? moved / deltaTime : Vector3f(0, 0, 0);
    WriteBack();
    return m_CollisionFlags;
}

bool CharacterController::SimpleMove(const Vector3f& speed)
{
    TimeManager* time = GetTimeManagerPtr();
    return SimpleMove(speed, time ? time->GetDeltaTime() : 0.0f);
}

bool CharacterController::SimpleMove(const Vector3f& speed, float deltaTime)
{
    // Non-finite input makes no move and returns the previous grounded state.
    if (!IsFiniteVector(speed) || !std::isfinite(deltaTime))
        return IsGrounded();
    // Falling speed builds up from rest each time the controller leaves the ground.
    if (IsGrounded())
        m_FallSpeed = 0.0f;
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    // Only gravity's Y part is used, with -9.81 when no physics manager exists. From the ground
    // with dt 0.02, the fall speed becomes -0.1962 and the vertical step -0.003924.
    m_FallSpeed += (manager ? manager->GetGravity().y : -9.81f) * deltaTime;
    // The upward part of speed is dropped and replaced by the accumulated fall, each part scaled
    // by the frame time.
    MoveOver(Vector3f(speed.x * deltaTime, m_FallSpeed * deltaTime, speed.z * deltaTime), deltaTime);
    return IsGrounded();
}

void CharacterController::WriteBack()
{
    Transform* t = QueryComponent<Transform>();
    if (!t || !m_StaticActor)
        return;
    MessageHandler& handler = GetMessageHandler();
    // With the message off, SetPosition does not run OnTransformChanged, which could move the
    // actor again and clear the flags the move just set.
    handler.SetMessageEnabled(ClassID(CharacterController), kOnTransformChanged.messageID, false);
    const Vector3f kitPosition = FromKit(m_StaticActor->GetGlobalPose().position);
    // Subtracting the centre's offset puts the transform where its centre lands on the kit
    // position. With the centre 1 up at unit scale and the kit at (2, 1, 0), the transform goes to
    // (2, 0, 0).
    const Vector3f offset = GetWorldCenter() - t->GetPosition();
    t->SetPosition(kitPosition - offset);
    handler.SetMessageEnabled(ClassID(CharacterController), kOnTransformChanged.messageID, true);
}

void CharacterController::WriteBackAll()
{
    MessageHandler& handler = GetMessageHandler();
    // Switched off once around the whole loop rather than once per controller.
    handler.SetMessageEnabled(ClassID(CharacterController), kOnTransformChanged.messageID, false);
    for (ListNode<CharacterController>& node : Controllers())
    {
        CharacterController& c = *node.GetData();
        Transform* t = c.QueryComponent<Transform>();
        // Controllers without a transform or actor are skipped; they stay in the list.
        if (!t || !c.m_StaticActor)
            continue;
        const Vector3f kitPosition = FromKit(c.m_StaticActor->GetGlobalPose().position);
        const Vector3f offset = c.GetWorldCenter() - t->GetPosition();
        t->SetPosition(kitPosition - offset);
    }
    handler.SetMessageEnabled(ClassID(CharacterController), kOnTransformChanged.messageID, true);
}

template<class TransferFunction>
void CharacterController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Base fields come first, then this class's fields in a fixed order under version 2.
    transfer.SetVersion(2);
    transfer.Transfer(m_Height, "m_Height", 2048);
    transfer.Transfer(m_Radius, "m_Radius", 2048);
    transfer.Transfer(m_SlopeLimit, "m_SlopeLimit", 2048);
    transfer.Transfer(m_StepOffset, "m_StepOffset", 2048);
    transfer.Transfer(m_SkinWidth, "m_SkinWidth", 2048);
    transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance", 0);
    transfer.Transfer(m_Center, "m_Center", 0);
}
IMPLEMENT_OBJECT_SERIALIZE(CharacterController)
