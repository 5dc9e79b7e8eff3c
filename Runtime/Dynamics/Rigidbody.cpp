/*
 * Keeps a body's settings in fields and mirrors them onto a kit actor when one exists. CreateActor
 * puts the actor in the main kit scene when the body is active and in the idle scene otherwise,
 * carrying over the old actor's description when moving it and rebuilding joints that lost their
 * kit joint. ReleaseActor takes the collider shapes down first and can rebuild them. Setters store
 * a value and forward it to the actor, while getters read the actor first and fall back to fields
 * or the Transform. Transform-change messages and the pose and interpolation nodes keep actor and
 * Transform in step.
 */
#include "Runtime/Dynamics/Rigidbody.h"

#include <algorithm>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/KitConversions.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(Rigidbody)

namespace
{
// Passed to every WakeUp call on the actor.
const float kWakeUpSeconds = 0.4f;
}

Rigidbody::Rigidbody(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode),
      m_PoseListNode(this),
      m_Actor(nullptr),
      m_Mass(1.0f),
      m_Drag(0.0f),
      m_AngularDrag(0.05f),
      m_InMainScene(false),
      m_UseGravity(true),
      m_IsKinematic(false),
      m_Constraints(0),
      m_CollisionDetection(0),
      m_AppliedCollisionDetection(0),
      m_Interpolate(0),
      m_MovedByTransform(false),
      m_InterpolationNode(nullptr)
{
}

Rigidbody::~Rigidbody()
{
    // The colliders are not rebuilt because the body is going away; its pose node is then
    // unlinked.
    ReleaseActor(false);
    m_PoseListNode.RemoveFromList();
}

void Rigidbody::InitializeClass()
{
    REGISTER_MESSAGE(Rigidbody, kOnTransformChanged, TransformChanged, 0);
}

void Rigidbody::Reset()
{
    Super::Reset();
    // With an actor the setters run so the actor follows the defaults; without one only the fields
    // change. m_Interpolate is reset in both cases without touching the interpolation node.
    if (m_Actor)
    {
        SetMass(1.0f);
        SetAngularDrag(0.05f);
        SetDrag(0.0f);
        SetConstraints(0);
        SetIsKinematic(false);
        SetUseGravity(true);
        SetCollisionDetectionMode(0);
    }
    else
    {
        m_Mass = 1.0f;
        m_AngularDrag = 0.05f;
        m_Drag = 0.0f;
        m_Constraints = 0;
        m_IsKinematic = false;
        m_UseGravity = true;
        m_CollisionDetection = m_AppliedCollisionDetection = 0;
    }
    m_Interpolate = 0;
}

void Rigidbody::CreateActor(bool active)
{
    PhysicsKit::Scene* scene = active ? GetMainKitScene() : GetIdleKitScene();
    if (!scene)
        return;
    // Already in the wanted scene: nothing to do.
    if (m_Actor && &m_Actor->GetScene() == scene)
        return;
    PhysicsKit::BodyDesc desc;
    if (m_Actor)
    {
        // Moving between scenes keeps the kit's current body description instead of rebuilding it
        // from the fields.
        desc = m_Actor->ReadBodyDesc();
        ReleaseActor(true);
    }
    else
    {
        // A fresh actor gets clamped fields: a zero, negative or non-finite mass becomes 1, a
        // negative or non-finite drag becomes 0, and a bad angular drag becomes 0.05.
        desc.mass = m_Mass > 0.0f && std::isfinite(m_Mass) ? m_Mass : 1.0f;
        desc.linearDamping = std::isfinite(m_Drag) && m_Drag >= 0.0f ? m_Drag : 0.0f;
        desc.angularDamping = std::isfinite(m_AngularDrag) && m_AngularDrag >= 0.0f ? m_AngularDrag : 0.05f;
        desc.disableGravity = !m_UseGravity;
        desc.kinematic = m_IsKinematic;
        desc.freezeFlags = m_Constraints & PhysicsKit::kFreezeMask;
        if (PhysicsManager* manager = GetPhysicsManagerIfExists())
            desc.solverIterations = manager->GetSolverIterationCount();
    }
    m_Actor = scene->CreateActor(&desc, PhysicsKit::Pose(), this);
    // m_InMainScene is true only when the actor exists and was made in the main scene; the pose
    // and interpolation nodes rely on it.
    m_InMainScene = active && m_Actor != nullptr;
    if (m_Actor && active)
    {
        GameObject* go = GetGameObjectPtr();
        OnMessageInterestChanged(go ? go->GetMessageInterest() : 0);
        // Joints released with the body's previous actor hold again.
        for (int i = 0; go && i < go->GetComponentCount(); ++i)
        {
            Component* c = go->GetComponentPtrAtIndex(i);
            if (c && c->IsDerivedFrom(ClassID(Joint)))
            {
                Quarn::Joint* joint = static_cast<Quarn::Joint*>(c);
                if (!joint->GetKitJoint() && joint->IsActive())
                    joint->CreateKitJoint();
            }
        }
        // So do the joints of other objects that name this body: releasing its actor released them.
        std::vector<Object*> joints;
        // Gathers every Joint object loaded, so the cost grows with all joints, not just those
        // near this body.
        Object::CollectDerivedObjects(ClassID(Joint), &joints);
        for (Object* object : joints)
        {
            Quarn::Joint* joint = static_cast<Quarn::Joint*>(object);
            if (joint->GetGameObjectPtr() != go && !joint->GetKitJoint() && joint->IsActive() &&
                joint->GetConnectedBody() == this)
                joint->CreateKitJoint();
        }
    }
    // Called after m_InMainScene is set, so an idle-scene actor loses its interpolation node.
    UpdateInterpolationNode();
}

void Rigidbody::ReleaseActor(bool recreateColliders)
{
    if (m_Actor)
    {
        std::vector<Collider*> colliders;
        // The colliders are gathered before any shape is released, so ReleaseShape does not change
        // the shapes while the index loop runs over them.
        for (int i = 0; i < m_Actor->GetShapeCount(); ++i)
            if (Collider* c = static_cast<Collider*>(m_Actor->GetShape(i)->GetUserData()))
                colliders.push_back(c);
        for (Collider* c : colliders)
            c->ReleaseShape();
        m_Actor->GetScene().ReleaseActor(m_Actor);
        m_Actor = nullptr;
        m_InMainScene = false;
        if (recreateColliders)
            for (Collider* c : colliders)
                if (c->IsActive() && c->GetEnabled())
                    c->CreateShape(this);
        delete m_InterpolationNode;
        m_InterpolationNode = nullptr;
        // The applied mode went away with the actor, so it is reset to the stored mode.
        m_AppliedCollisionDetection = m_CollisionDetection;
    }
    // Runs even without an actor, so the node never stays linked.
    m_PoseListNode.RemoveFromList();
}

void Rigidbody::UpdateInterpolationNode()
{
    // A node exists only while interpolating with an actor in the main scene; otherwise any node
    // is deleted.
    if (m_Interpolate == 0 || !m_Actor || !m_InMainScene)
    {
        delete m_InterpolationNode;
        m_InterpolationNode = nullptr;
        return;
    }
    if (m_InterpolationNode)
        return;
    m_InterpolationNode = new InterpolationNode();
    m_InterpolationNode->body = this;
    // A new node starts with skip set.
    m_InterpolationNode->skip = true;
    if (PhysicsManager* manager = GetPhysicsManagerIfExists())
        manager->AddToInterpolationList(*m_InterpolationNode);
}

void Rigidbody::UpdatePoseList()
{
    m_PoseListNode.RemoveFromList();
    if (!m_Actor || !m_InMainScene)
        return;
    Transform* t = QueryComponent<Transform>();
    if (PhysicsManager* manager = GetPhysicsManagerIfExists())
        manager->AddToPoseList(t ? t->GetDepth() : 0, m_PoseListNode);
}

void Rigidbody::ApplyStoredSettings()
{
    SetIsKinematic(m_IsKinematic);
    SetMass(m_Mass);
    SetDrag(m_Drag);
    SetAngularDrag(m_AngularDrag);
    SetUseGravity(m_UseGravity);
    const int mode = m_CollisionDetection;
    // -1 never equals a stored mode, so SetCollisionDetectionMode passes its equality check and
    // rebuilds the shapes.
    m_AppliedCollisionDetection = -1;
    SetCollisionDetectionMode(mode);
    SetConstraints(m_Constraints);
}

void Rigidbody::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    const bool active = IsActive();
    CreateActor(active);
    // A body loaded from disk relies on the description CreateActor built and only resends its
    // freeze flags; any other awake pushes every stored setting.
    if (!(awakeMode & kDidLoadFromDisk))
        ApplyStoredSettings();
    else if (m_Actor)
        m_Actor->SetFreezeFlags(m_Constraints);
    UpdateInterpolationNode();
    if (active)
        SetActorPoseFromTransform();
    // SetActorPoseFromTransform sets this flag only for kinematic actors; a dynamic body clears
    // it.
    if (!m_IsKinematic)
        m_MovedByTransform = false;
    if (awakeMode & kActivateAwakeFromLoad)
    {
        if (Transform* t = QueryComponent<Transform>())
            t->SendMessageToHierarchy(kForceRecreateCollider);
    }
    UpdatePoseList();
}

void Rigidbody::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    // Every mode except 3 moves the actor to the idle scene; mode 3 keeps it where it is.
    if (deactivateMode != 3)
        CreateActor(false);
    m_PoseListNode.RemoveFromList();
}

void Rigidbody::OnMessageInterestChanged(uint32_t mask)
{
    if (!m_Actor)
        return;
    // Bit 1 of the mask wins: mask 3 gives class 2, mask 2 gives 1, and mask 0 gives 0.
    m_Actor->SetNotifyClass((mask & 1u) ? 2 : (mask & 2u) ? 1 : 0);
}

void Rigidbody::SetActorPoseFromTransform()
{
    Transform* t = QueryComponent<Transform>();
    if (!m_Actor || !t)
        return;
    const PhysicsKit::Pose pose = ToKit(t->GetPosition(), t->GetRotation());
    m_Actor->SetGlobalPose(pose);
    if (m_Actor->IsKinematic())
    {
        // A kinematic actor also gets the pose as its move target.
        m_Actor->MoveGlobalPose(pose);
        m_MovedByTransform = true;
    }
}

void Rigidbody::TransformChanged(MessagePayload& payload)
{
    if (!m_Actor)
        return;
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    const bool kinematic = m_Actor->IsKinematic();
    // When transform messages are off, an awake dynamic body ignores the change; kinematic or
    // sleeping bodies still follow the Transform.
    if (manager && !manager->GetTransformMessagesEnabled() && !kinematic && !m_Actor->IsSleeping())
        return;
    const int flags = payload.GetInt();
    Transform* t = QueryComponent<Transform>();
    if (!t)
        return;
    // Flags 1 and 2 together, or flag 8, mean the whole pose: flags 1 move only the position, 2
    // only the rotation, and 3 or 8 both.
    const bool whole = ((flags & 1) && (flags & 2)) || (flags & 8);
    const bool rotation = whole || (flags & 2);
    const bool position = whole || (flags & 1);
    if (!rotation && !position)
        return;
    PhysicsKit::Pose pose = m_Actor->GetGlobalPose();
    if (position)
        pose.position = ToKit(t->GetPosition());
    if (rotation)
        pose.rotation = ToKit(t->GetRotation());
    if (kinematic)
    {
        // Flag 16 skips the teleport and sets only the move target.
        if (!(flags & 16))
            m_Actor->SetGlobalPose(pose);
        m_Actor->MoveGlobalPose(pose);
        m_MovedByTransform = true;
    }
    else
    {
        m_Actor->SetGlobalPose(pose);
        // After a teleport the next interpolation step is skipped.
        if (m_InterpolationNode)
            m_InterpolationNode->skip = true;
    }
}

void Rigidbody::SetMass(float mass)
{
    if (!CheckFiniteParameter(std::isfinite(mass)))
        return;
    // Any finite mass is stored, but the kit gets it only when positive; a stored zero or negative
    // mass becomes 1 when a fresh actor is built.
    m_Mass = mass;
    if (m_Actor && mass > 0.0f)
        UpdateMassFromShapes();
}

void Rigidbody::SetDrag(float drag)
{
    if (!CheckFiniteParameter(std::isfinite(drag)))
        return;
    m_Drag = drag;
    if (m_Actor)
        m_Actor->SetLinearDamping(drag);
}

void Rigidbody::SetAngularDrag(float drag)
{
    if (!CheckFiniteParameter(std::isfinite(drag)))
        return;
    m_AngularDrag = drag;
    if (m_Actor)
        m_Actor->SetAngularDamping(drag);
}

void Rigidbody::SetUseGravity(bool use)
{
    if (m_Actor)
    {
        m_Actor->SetGravityEnabled(use);
        // Enabling gravity wakes the body so it starts to fall.
        if (use)
            m_Actor->WakeUp(kWakeUpSeconds);
    }
    m_UseGravity = use;
}

bool Rigidbody::GetIsKinematic() const
{
    // Reads the actor when one exists, so its state wins over the field.
    return m_Actor ? m_Actor->IsKinematic() : m_IsKinematic;
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    if (m_Actor)
        m_Actor->SetKinematic(kinematic);
    m_IsKinematic = kinematic;
    UpdateInterpolationNode();
    m_MovedByTransform = false;
}

void Rigidbody::SetConstraints(int constraints)
{
    // Only kit freeze bits survive, and they are stored masked.
    m_Constraints = constraints & PhysicsKit::kFreezeMask;
    if (m_Actor)
        m_Actor->SetFreezeFlags(m_Constraints);
}

void Rigidbody::SetCollisionDetectionMode(int mode)
{
    // The check is against the applied mode, not the stored one.
    if (mode == m_AppliedCollisionDetection)
        return;
    m_CollisionDetection = m_AppliedCollisionDetection = mode;
    if (!m_Actor)
        return;
    std::vector<Collider*> colliders;
    for (int i = 0; i < m_Actor->GetShapeCount(); ++i)
        if (Collider* c = static_cast<Collider*>(m_Actor->GetShape(i)->GetUserData()))
            colliders.push_back(c);
    // The actor itself is given nothing; each collider on it rebuilds its shape instead, with the
    // list gathered first as in ReleaseActor.
    for (Collider* c : colliders)
        c->RecreateShape();
}

void Rigidbody::SetInterpolation(int mode)
{
    // Out-of-range modes are clamped: 5 becomes 2 and -1 becomes 0.
    m_Interpolate = (UInt8)std::clamp(mode, 0, 2);
    UpdateInterpolationNode();
}

void Rigidbody::UpdateMassFromShapes()
{
    // A non-positive mass leaves the actor's mass as it is.
    if (m_Actor && m_Mass > 0.0f)
        m_Actor->UpdateMassFromShapes(m_Mass);
}

// Without an actor both velocities read as zero.
Vector3f Rigidbody::GetVelocity() const { return m_Actor ? FromKit(m_Actor->GetLinearVelocity()) : Vector3f::zero; }
Vector3f Rigidbody::GetAngularVelocity() const { return m_Actor ? FromKit(m_Actor->GetAngularVelocity()) : Vector3f::zero; }

void Rigidbody::SetVelocity(const Vector3f& v)
{
    if (CheckFiniteParameter(IsFiniteVector(v)) && m_Actor)
        m_Actor->SetLinearVelocity(ToKit(v));
}

void Rigidbody::SetAngularVelocity(const Vector3f& w)
{
    if (CheckFiniteParameter(IsFiniteVector(w)) && m_Actor)
        m_Actor->SetAngularVelocity(ToKit(w));
}

Vector3f Rigidbody::GetPosition() const
{
    // The actor's pose comes first, then the Transform, and then zero.
    if (m_Actor)
        return FromKit(m_Actor->GetGlobalPose().position);
    Transform* t = QueryComponent<Transform>();
    return t ? t->GetPosition() : Vector3f::zero;
}

Quaternionf Rigidbody::GetRotation() const
{
    if (m_Actor)
        return FromKit(m_Actor->GetGlobalPose().rotation);
    Transform* t = QueryComponent<Transform>();
    return t ? t->GetRotation() : Quaternionf::identity();
}

void Rigidbody::SetPosition(const Vector3f& p)
{
    if (!CheckFiniteParameter(IsFiniteVector(p)) || !m_Actor)
        return;
    // A kinematic actor is both placed and given the target, and the transform-move flag is
    // cleared.
    if (m_Actor->IsKinematic())
    {
        m_Actor->SetGlobalPosition(ToKit(p));
        m_Actor->MoveGlobalPosition(ToKit(p));
        m_MovedByTransform = false;
        return;
    }
    // A dynamic body's teleport skips the next interpolation step.
    if (m_InterpolationNode)
        m_InterpolationNode->skip = true;
    m_Actor->SetGlobalPosition(ToKit(p));
}

void Rigidbody::SetRotation(const Quaternionf& q)
{
    if (!CheckFiniteParameter(IsFiniteQuaternion(q)) || !m_Actor)
        return;
    if (m_Actor->IsKinematic())
    {
        m_Actor->SetGlobalRotation(ToKit(q));
        m_Actor->MoveGlobalRotation(ToKit(q));
        m_MovedByTransform = false;
        return;
    }
    if (m_InterpolationNode)
        m_InterpolationNode->skip = true;
    m_Actor->SetGlobalRotation(ToKit(q));
}

void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    if (CheckFiniteParameter(IsFiniteVector(force)) && m_Actor)
        m_Actor->AddForce(ToKit(force), mode);
}

void Rigidbody::AddTorque(const Vector3f& torque, int mode)
{
    if (CheckFiniteParameter(IsFiniteVector(torque)) && m_Actor)
        m_Actor->AddTorque(ToKit(torque), mode);
}

void Rigidbody::AddRelativeForce(const Vector3f& force, int mode)
{
    if (CheckFiniteParameter(IsFiniteVector(force)) && m_Actor)
        m_Actor->AddLocalForce(ToKit(force), mode);
}

void Rigidbody::AddRelativeTorque(const Vector3f& torque, int mode)
{
    if (CheckFiniteParameter(IsFiniteVector(torque)) && m_Actor)
        m_Actor->AddLocalTorque(ToKit(torque), mode);
}

// Without an actor the body counts as sleeping.
bool Rigidbody::IsSleeping() const { return m_Actor ? m_Actor->IsSleeping() : true; }

void Rigidbody::WakeUp()
{
    if (m_Actor)
        m_Actor->WakeUp(kWakeUpSeconds);
}

template<class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Mass, "m_Mass", 0x800);
    transfer.Transfer(m_Drag, "m_Drag", 0x800);
    transfer.Transfer(m_AngularDrag, "m_AngularDrag", 0x800);
    transfer.Transfer(m_UseGravity, "m_UseGravity", 0x800);
    transfer.Transfer(m_IsKinematic, "m_IsKinematic", 0);
    transfer.Transfer(m_Interpolate, "m_Interpolate", 0);
    // Aligns the stream after the small fields before the int fields.
    transfer.Align();
    transfer.Transfer(m_Constraints, "m_Constraints", 1);
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection", 0);
}
IMPLEMENT_OBJECT_SERIALIZE(Rigidbody)
