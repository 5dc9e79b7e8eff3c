#include "Runtime/Dynamics/CharacterController.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Dynamics/KitConversions.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

IMPLEMENT_CLASS(CharacterController)

namespace
{
const float kMinimumSize = 0.00001f;

List<ListNode<CharacterController>>& Controllers()
{
    static List<ListNode<CharacterController>> controllers;
    return controllers;
}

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
      m_ListNode(this)
{
}

CharacterController::~CharacterController()
{
    ReleaseShape();
    Unlink();
}

void CharacterController::Reset()
{
    Super::Reset();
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
    Unlink();
}

void CharacterController::Unlink() { m_ListNode.RemoveFromList(); }

float CharacterController::GetKitSlopeLimit() const
{
    return std::max(0.0f, std::cos(m_SlopeLimit / 360.0f * 2.0f * 3.1415927f));
}

float CharacterController::GetKitRadius() const
{
    const Vector3f s = WorldScaleOf(*this);
    return std::max(kMinimumSize, m_Radius * std::max(std::fabs(s.x), std::fabs(s.z)));
}

float CharacterController::GetKitHeight() const
{
    const Vector3f s = WorldScaleOf(*this);
    const float r = m_Radius * std::max(std::fabs(s.x), std::fabs(s.z));
    return std::max(kMinimumSize, std::max(kMinimumSize, std::fabs(m_Height * s.y)) - 2.0f * r);
}

Vector3f CharacterController::GetWorldCenter() const
{
    Transform* t = QueryComponent<Transform>();
    return t ? t->TransformPoint(m_Center) : m_Center;
}

// Always upright along world Y, whatever the transform's rotation.
Quaternionf CharacterController::GetWorldShapeRotation() const { return Quaternionf::identity(); }

void CharacterController::CreateShape(Rigidbody*)
{
    ReleaseShape();
    PhysicsKit::Scene* scene = GetMainKitScene();
    if (!scene || !GetGameObjectPtr())
        return;
    const Vector3f center = GetWorldCenter();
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
    desc.userData = this;
    desc.trigger = !m_CollisionEnabled;
    m_Shape = m_StaticActor->CreateShape(desc);
    if (!m_Shape)
    {
        scene->ReleaseActor(m_StaticActor);
        m_StaticActor = nullptr;
        return;
    }
    Unlink();
    Controllers().push_back(m_ListNode);
}

void CharacterController::UpdateShapeScale()
{
    if (!m_Shape)
        return;
    m_Shape->SetRadius(GetKitRadius());
    m_Shape->SetHeight(GetKitHeight());
}

void CharacterController::OnTransformChanged(int flags)
{
    if (!m_Shape || !m_StaticActor)
        return;
    if (flags & 8)
        UpdateShapeScale();
    if (flags & 1)
    {
        const Vector3f center = GetWorldCenter();
        if (IsFiniteVector(center))
            m_StaticActor->SetGlobalPose(PhysicsKit::Pose {ToKit(center), PhysicsKit::Quat()});
        m_CollisionFlags = 0;
    }
}

void CharacterController::SetHeight(float height)
{
    m_Height = height;
    UpdateShapeScale();
}

void CharacterController::SetRadius(float radius)
{
    m_Radius = radius;
    UpdateShapeScale();
}

void CharacterController::WriteBackAll()
{
    MessageHandler& handler = GetMessageHandler();
    handler.SetMessageEnabled(ClassID(CharacterController), kOnTransformChanged.messageID, false);
    for (ListNode<CharacterController>& node : Controllers())
    {
        CharacterController& c = *node.GetData();
        Transform* t = c.QueryComponent<Transform>();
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
