/*
 * Manages the kit shape behind a collider: which actor holds it, where it sits, and when it is
 * built, updated or released. A subclass's CreateShape fills a shape description and calls
 * FinishShape. FinishShape either hangs the shape on the nearest active Rigidbody found up the
 * transform chain, with a pose relative to that body, or creates a static actor of its own at the
 * world pose. m_Shape and m_StaticActor are the shared state. ReleaseShape uses m_StaticActor to
 * choose between dropping the whole actor and detaching the shape and refreshing the body's mass.
 * AwakeAfterLoad, SetEnabled and Deactivate build or drop the shape as the active and enabled
 * state changes.
 */
#include "Runtime/Dynamics/Collider.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Dynamics/KitConversions.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(Collider)

Collider::Collider(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_Shape(nullptr), m_StaticActor(nullptr), m_IsTrigger(false), m_Enabled(true)
{
}

Collider::~Collider()
{
    ReleaseShape();
}

void Collider::InitializeClass()
{
    // Messages for layer changes, forced rebuilds and transform changes reach the handlers below.
    REGISTER_MESSAGE_VOID(Collider, kOnLayersChanged, LayersChanged);
    REGISTER_MESSAGE_VOID(Collider, kForceRecreateCollider, ForceRecreate);
    REGISTER_MESSAGE(Collider, kOnTransformChanged, TransformChangedMessage, 0);
}

void Collider::TransformChangedMessage(MessagePayload& payload)
{
    // The payload's integer is the flag bitmask, handed to the virtual so subclasses such as the
    // character controller can react in their own way.
    OnTransformChanged(payload.GetInt());
}

void Collider::LayersChanged()
{
    // The layer changes on the live shape without a rebuild.
    if (m_Shape)
        m_Shape->SetLayer((int)GetGameObject().GetLayer());
}

void Collider::ForceRecreate()
{
    // Does nothing for colliders that are inactive or disabled.
    if (IsActive() && m_Enabled)
        CreateShape(nullptr);
}

Rigidbody* Collider::GetAttachedRigidbody() const
{
    if (!m_Shape)
        return nullptr;
    // The body is whatever the actor holding the shape carries as user data.
    return static_cast<Rigidbody*>(m_Shape->GetActor().GetUserData());
}

Rigidbody* Collider::FindAttachedRigidbody(Rigidbody* skip) const
{
    // Walks from the collider's own transform up through its parents. The first active body other
    // than skip wins, so a body on the collider's own game object beats one on a parent.
    for (Transform* t = QueryComponent<Transform>(); t; t = t->GetParent())
    {
        GameObject* go = t->GetGameObjectPtr();
        if (!go)
            continue;
        Rigidbody* body = go->QueryComponent<Rigidbody>();
        if (body && body != skip && body->IsActive())
            return body;
    }
    return nullptr;
}

Vector3f Collider::GetWorldCenter() const
{
    Transform* t = QueryComponent<Transform>();
    // The base centre is the transform position; subclasses override it to add their own offset.
    return t ? t->GetPosition() : Vector3f::zero;
}

Quaternionf Collider::GetWorldShapeRotation() const
{
    Transform* t = QueryComponent<Transform>();
    return t ? t->GetRotation() : Quaternionf::identity();
}

bool Collider::ComputeLocalPose(PhysicsKit::Pose& pose) const
{
    // With a shape, the pose is relative to the body holding it; without one, it is relative to
    // the body it would attach to.
    Rigidbody* body = m_Shape ? GetAttachedRigidbody() : FindAttachedRigidbody(nullptr);
    Transform* bodyTransform = body ? body->QueryComponent<Transform>() : nullptr;
    const Vector3f center = GetWorldCenter();
    const Quaternionf rotation = GetWorldShapeRotation();
    Vector3f localPosition = center;
    Quaternionf localRotation = rotation;
    if (bodyTransform)
    {
        // The conjugate serves as the inverse of the body's unit rotation. With the body at (0, 0,
        // 5) and no rotation, a centre at (1, 0, 5) becomes local (1, 0, 0).
        const Quaternionf inverse = Conjugate(bodyTransform->GetRotation());
        localPosition = RotateVectorByQuat(inverse, center - bodyTransform->GetPosition());
        localRotation = inverse * rotation;
    }
    // A non-finite result logs an error, returns false and leaves pose untouched.
    if (!IsFiniteVector(localPosition) || !IsFiniteQuaternion(localRotation))
    {
        ErrorStringObject("Invalid parameter because it was infinity or nan.", GetInstanceID());
        return false;
    }
    pose = ToKit(localPosition, localRotation);
    return true;
}

void Collider::SetStaticPoseFromTransform()
{
    // Only the shape's global pose moves; OnTransformChanged uses this when no body holds the
    // shape.
    if (m_Shape)
        m_Shape->SetGlobalPose(ToKit(GetWorldCenter(), GetWorldShapeRotation()));
}

void Collider::FinishShape(PhysicsKit::ShapeDesc& desc, Rigidbody* skip)
{
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    PhysicsKit::Scene* scene = GetMainKitScene();
    if (!scene)
        return;
    desc.trigger = m_IsTrigger;
    // A trigger is hidden from raycasts only when a physics manager exists and says raycasts do
    // not hit triggers.
    desc.noRaycast = m_IsTrigger && manager && !manager->GetRaycastsHitTriggers();
    Rigidbody* body = FindAttachedRigidbody(skip);
    desc.userData = this;
    PhysicMaterial* material = m_Material;
    desc.materialIndex = material ? material->GetMaterialIndex() : 0;
    desc.layer = (int)GetGameObject().GetLayer();
    if (!body)
    {
        // In the static case the shape sits at the actor's origin, and the actor carries the world
        // pose.
        desc.localPose = PhysicsKit::Pose();
        if (!desc.IsValid())
        {
            ErrorStringObject("This collider has some illegal parameters. Choose 'Reset' in the component popup menu to fix it.", GetInstanceID());
            return;
        }
        m_StaticActor = scene->CreateActor(nullptr, ToKit(GetWorldCenter(), GetWorldShapeRotation()), nullptr);
        m_Shape = m_StaticActor ? m_StaticActor->CreateShape(desc) : nullptr;
        // If the shape fails, the new actor is released, so both pointers end up null together.
        if (!m_Shape)
        {
            if (m_StaticActor)
                scene->ReleaseActor(m_StaticActor);
            m_StaticActor = nullptr;
            ErrorStringObject("Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?", GetInstanceID());
            return;
        }
        SetStaticPoseFromTransform();
        // The static actor's notify class starts from the game object's current message interest.
        OnMessageInterestChanged(GetGameObject().GetMessageInterest());
        return;
    }
    if (body->GetCollisionDetectionMode() != 0)
    {
        // Any non-zero detection mode sets a sweep radius from the subclass, which is 0 in this
        // base. Only mode 2 also enables continuous collision against dynamic bodies.
        desc.ccdAgainstDynamic = body->GetCollisionDetectionMode() == 2;
        desc.ccdRadius = CreateCCDSkeletonRadius(0.5f);
    }
    if (!desc.IsValid())
    {
        ErrorStringObject("This collider has some illegal parameters. Choose 'Reset' in the component popup menu to fix it.", GetInstanceID());
        return;
    }
    // The body is asked for its actor before the shape is attached; a body that still has none
    // gets an error and no shape.
    body->CreateActor(true);
    if (!body->GetActor())
    {
        ErrorStringObject("Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?", GetInstanceID());
        return;
    }
    // The local pose is relative to this body (FindAttachedRigidbody with the same skip).
    Transform* bodyTransform = body->QueryComponent<Transform>();
    // Computed here rather than through ComputeLocalPose. With no shape yet, that method looks up
    // the body with a null skip and could pick a different body.
    const Vector3f center = GetWorldCenter();
    const Quaternionf rotation = GetWorldShapeRotation();
    const Quaternionf inverse = Conjugate(bodyTransform ? bodyTransform->GetRotation() : Quaternionf::identity());
    const Vector3f localPosition = RotateVectorByQuat(inverse, center - (bodyTransform ? bodyTransform->GetPosition() : Vector3f::zero));
    const Quaternionf localRotation = inverse * rotation;
    if (!IsFiniteVector(localPosition) || !IsFiniteQuaternion(localRotation))
    {
        ErrorStringObject("Invalid parameter because it was infinity or nan.", GetInstanceID());
        return;
    }
    desc.localPose = ToKit(localPosition, localRotation);
    m_Shape = body->GetActor()->CreateShape(desc);
    // Trigger shapes do not change the body's mass; ReleaseShape follows the same rule.
    if (m_Shape && !m_IsTrigger)
        body->UpdateMassFromShapes();
}

void Collider::ReleaseShape()
{
    if (!m_Shape)
        return;
    // A shape on its own static actor goes away with the whole actor.
    if (m_StaticActor)
    {
        m_StaticActor->GetScene().ReleaseActor(m_StaticActor);
        m_StaticActor = nullptr;
    }
    else
    {
        // The body is read before the shape is removed, because it is found through the shape's
        // actor.
        Rigidbody* body = GetAttachedRigidbody();
        m_Shape->GetActor().ReleaseShape(m_Shape);
        if (body && !m_IsTrigger)
            body->UpdateMassFromShapes();
    }
    m_Shape = nullptr;
}

void Collider::RecreateShape()
{
    // Only an existing shape is rebuilt; a collider without one stays without one.
    if (!m_Shape)
        return;
    ReleaseShape();
    CreateShape(nullptr);
}

void Collider::EnsureShape()
{
    if (!m_Shape && IsActive() && m_Enabled)
        CreateShape(nullptr);
}

void Collider::SetEnabled(bool enabled)
{
    // A repeat of the current value does nothing. Otherwise the shape is always dropped, and
    // EnsureShape rebuilds it only when the collider is now enabled and active.
    if (m_Enabled == enabled)
        return;
    m_Enabled = enabled;
    ReleaseShape();
    EnsureShape();
}

void Collider::SetMaterial(PPtr<PhysicMaterial> material)
{
    m_Material = material;
    if (m_Shape)
    {
        PhysicMaterial* m = material;
        // No material maps to index 0, as in FinishShape.
        m_Shape->SetMaterialIndex(m ? m->GetMaterialIndex() : 0);
    }
}

void Collider::SetIsTrigger(bool trigger)
{
    m_IsTrigger = trigger;
    if (!m_Shape)
        return;
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    m_Shape->SetTrigger(trigger);
    m_Shape->SetNoRaycast(trigger && manager && !manager->GetRaycastsHitTriggers());
    // The mass is refreshed because the body's mass depends on which of its shapes are triggers.
    UpdateAttachedBodyMass();
}

void Collider::UpdateAttachedBodyMass()
{
    if (Rigidbody* body = GetAttachedRigidbody())
        body->UpdateMassFromShapes();
}

void Collider::OnMessageInterestChanged(uint32_t mask)
{
    // Bit 1 of the mask selects notify class 2, otherwise bit 2 selects class 1, otherwise 0; a
    // mask of 3 gives 2. Shapes on a body are left unchanged.
    if (m_StaticActor)
        m_StaticActor->SetNotifyClass((mask & 1u) ? 2 : (mask & 2u) ? 1 : 0);
}

void Collider::OnTransformChanged(int flags)
{
    // With bit 32 set, if the body found now differs from the one holding the shape, the shape is
    // rebuilt on the new holder or on a static actor.
    if ((flags & 32) && m_Shape)
    {
        if (FindAttachedRigidbody(nullptr) != GetAttachedRigidbody())
            RecreateShape();
    }
    // A failed rebuild can leave no shape, so the pose update stops here.
    if (!m_Shape)
        return;
    if (Rigidbody* body = GetAttachedRigidbody())
    {
        PhysicsKit::Pose pose;
        if (ComputeLocalPose(pose))
            m_Shape->SetLocalPose(pose);
        // The mass is refreshed when the body sits on another game object, or when bit 8 or the
        // top bit is set.
        if (body->GetGameObjectPtr() != GetGameObjectPtr() || (flags & 8) || (flags & 0x80000000))
            body->UpdateMassFromShapes();
    }
    else
    {
        SetStaticPoseFromTransform();
    }
    // Scale is applied after the pose, through the subclass's resize.
    if (flags & 8)
        UpdateShapeScale();
}

void Collider::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Inactive or disabled after load: any shape built earlier is dropped.
    if (!IsActive() || !m_Enabled)
    {
        ReleaseShape();
        return;
    }
    if (m_Shape)
    {
        // An existing shape gets the loaded material and trigger state pushed onto it before
        // EnsureShape runs.
        SetMaterial(m_Material);
        SetIsTrigger(m_IsTrigger);
    }
    EnsureShape();
}

void Collider::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    ReleaseShape();
}

template<class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The fields are written in a fixed order, and the boolean pair is padded by Align.
    transfer.Transfer(m_Material, "m_Material", 0x800);
    transfer.Transfer(m_IsTrigger, "m_IsTrigger", 0x800);
    transfer.Transfer(m_Enabled, "m_Enabled", 0x101);
    transfer.Align();
}
template void Collider::Transfer(TypeDescriptionTransfer&);
template void Collider::Transfer(BinaryWriteTransfer&);
template void Collider::Transfer(BinaryReadTransfer&);
template void Collider::Transfer(ReferenceRemapTransfer&);
IMPLEMENT_OBJECT_SERIALIZE(Collider)
