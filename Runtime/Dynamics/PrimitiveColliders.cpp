/*
 * Builds and resizes the kit shapes of box, sphere and capsule colliders from their stored
 * dimensions and the transform's lossy world scale. The Kit getters turn local dimensions into
 * positive kit sizes, and CreateShape releases any old shape, fills a ShapeDesc from those getters
 * and hands it to FinishShape. Setters drop non-finite or unchanged values. When a shape exists,
 * they push the new size to it and refresh the attached body's mass, or report a centre or axis
 * change through OnTransformChanged. AwakeAfterLoad refreshes an existing shape's size before the
 * base class runs.
 */
#include "Runtime/Dynamics/PrimitiveColliders.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Dynamics/KitConversions.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

IMPLEMENT_CLASS(BoxCollider)
IMPLEMENT_CLASS(SphereCollider)
IMPLEMENT_CLASS(CapsuleCollider)

namespace
{
const float kMinimumSize = 0.00001f;
// The top bit, kept apart from the low bits 1 and 2 that the centre setters pass alongside it to
// OnTransformChanged.
const int kParameterChanged = (int)0x80000000u;

// World scale behind every kit size; a component without a Transform counts as unscaled.
Vector3f WorldScale(const Component& c)
{
    Transform* t = c.QueryComponent<Transform>();
    return t ? t->GetLossyScale() : Vector3f::one;
}

Vector3f WorldPoint(const Component& c, const Vector3f& local)
{
    Transform* t = c.QueryComponent<Transform>();
    return t ? t->TransformPoint(local) : local;
}
} // namespace

// --- Box
BoxCollider::BoxCollider(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_Size(1.0f, 1.0f, 1.0f), m_Center(0.0f, 0.0f, 0.0f)
{
}
BoxCollider::~BoxCollider() = default;

void BoxCollider::Reset()
{
    Super::Reset();
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    m_Center = Vector3f::zero;
}

Vector3f BoxCollider::GetKitHalfExtents() const
{
    const Vector3f s = WorldScale(*this);
    // Half of size times scale on each axis, made positive so a mirrored scale still gives a valid
    // box: size (1,1,4) with scale (2,-1,1) gives (1,0.5,2). No floor is applied here.
    return Vector3f(std::fabs(s.x * m_Size.x * 0.5f), std::fabs(s.y * m_Size.y * 0.5f), std::fabs(s.z * m_Size.z * 0.5f));
}

Vector3f BoxCollider::GetWorldCenter() const { return WorldPoint(*this, m_Center); }

void BoxCollider::SetSize(const Vector3f& size)
{
    // Without a shape only the field changes, and the kit sees the new size at the next
    // CreateShape.
    if (!CheckFiniteParameter(IsFiniteVector(size)) || size == m_Size)
        return;
    m_Size = size;
    // The body's mass is refreshed only when SetHalfExtents returns true.
    if (m_Shape && m_Shape->SetHalfExtents(ToKit(GetKitHalfExtents())))
        UpdateAttachedBodyMass();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    if (!CheckFiniteParameter(IsFiniteVector(center)) || center == m_Center)
        return;
    m_Center = center;
    // The centre is not part of the shape's size, so it goes out as a transform change with
    // kParameterChanged set.
    if (m_Shape)
        OnTransformChanged(1 | 2 | kParameterChanged);
}

void BoxCollider::CreateShape(Rigidbody* skip)
{
    ReleaseShape();
    PhysicsKit::ShapeDesc desc;
    desc.type = PhysicsKit::kShapeBox;
    desc.halfExtents = ToKit(GetKitHalfExtents());
    // skip is passed through to FinishShape untouched; Rigidbody::ReleaseActor passes itself here
    // when it rebuilds its colliders.
    FinishShape(desc, skip);
}

void BoxCollider::UpdateShapeScale()
{
    if (m_Shape)
        m_Shape->SetHalfExtents(ToKit(GetKitHalfExtents()));
}

float BoxCollider::CreateCCDSkeletonRadius(float s) const
{
    const Vector3f h = GetKitHalfExtents();
    // The smallest half extent, floored at kMinimumSize, times s: half extents (1,0.5,2) with s
    // 0.5 give 0.25.
    return s * std::max(kMinimumSize, std::min({h.x, h.y, h.z}));
}

void BoxCollider::AwakeAfterLoad(int awakeMode)
{
    // A loaded size may differ from the one the shape was built with, so it is pushed before the
    // base class awakes.
    if (m_Shape)
        UpdateShapeScale();
    Super::AwakeAfterLoad(awakeMode);
}

template<class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Size, "m_Size", 0x800);
    transfer.Transfer(m_Center, "m_Center", 0);
}
IMPLEMENT_OBJECT_SERIALIZE(BoxCollider)

// --- Sphere
SphereCollider::SphereCollider(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_Radius(0.5f), m_Center(0.0f, 0.0f, 0.0f)
{
}
SphereCollider::~SphereCollider() = default;

void SphereCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Center = Vector3f::zero;
}

float SphereCollider::GetKitRadius() const
{
    const Vector3f s = WorldScale(*this);
    // Radius times the largest absolute scale axis, so the sphere covers a stretched transform:
    // radius 0.5 with scale (1,3,2) gives 1.5, and a zero radius gives kMinimumSize.
    return std::max(kMinimumSize, std::fabs(m_Radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)})));
}

Vector3f SphereCollider::GetWorldCenter() const { return WorldPoint(*this, m_Center); }

void SphereCollider::SetRadius(float radius)
{
    if (!CheckFiniteParameter(std::isfinite(radius)) || radius == m_Radius)
        return;
    m_Radius = radius;
    if (m_Shape && m_Shape->SetRadius(GetKitRadius()))
        UpdateAttachedBodyMass();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    if (!CheckFiniteParameter(IsFiniteVector(center)) || center == m_Center)
        return;
    m_Center = center;
    if (m_Shape)
        OnTransformChanged(1 | 2 | kParameterChanged);
}

void SphereCollider::CreateShape(Rigidbody* skip)
{
    ReleaseShape();
    PhysicsKit::ShapeDesc desc;
    desc.type = PhysicsKit::kShapeSphere;
    desc.radius = GetKitRadius();
    FinishShape(desc, skip);
}

void SphereCollider::UpdateShapeScale()
{
    if (m_Shape)
        m_Shape->SetRadius(GetKitRadius());
}

float SphereCollider::CreateCCDSkeletonRadius(float s) const { return s * GetKitRadius(); }

void SphereCollider::AwakeAfterLoad(int awakeMode)
{
    if (m_Shape)
        UpdateShapeScale();
    Super::AwakeAfterLoad(awakeMode);
}

template<class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Radius, "m_Radius", 0x800);
    transfer.Transfer(m_Center, "m_Center", 0);
}
IMPLEMENT_OBJECT_SERIALIZE(SphereCollider)

// --- Capsule
CapsuleCollider::CapsuleCollider(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_Radius(0.5f), m_Height(1.0f), m_Direction(1), m_Center(0.0f, 0.0f, 0.0f)
{
}
CapsuleCollider::~CapsuleCollider() = default;

void CapsuleCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Height = 1.0f;
    m_Direction = 1;
    m_Center = Vector3f::zero;
}

float CapsuleCollider::GetKitRadius() const
{
    const Vector3f s = WorldScale(*this);
    // Only X and Z scale widen the radius; Y scale goes to the height. Radius 0.5 with scale
    // (2,1,1) gives 1, and a zero or negative result becomes kMinimumSize.
    return std::max(kMinimumSize, m_Radius * std::max(std::fabs(s.x), std::fabs(s.z)));
}

float CapsuleCollider::GetKitHeight() const
{
    const Vector3f s = WorldScale(*this);
    const float r = m_Radius * std::max(std::fabs(s.x), std::fabs(s.z));
    // The kit height leaves out both end caps: the absolute scaled height less two scaled radii,
    // floored at kMinimumSize. Height 2 and radius 0.5 with scale (1,3,1) give 6 - 1 = 5; with
    // scale (2,1,1) they give 2 - 2 = 0, so the result is kMinimumSize.
    return std::max(kMinimumSize, std::max(kMinimumSize, std::fabs(m_Height * s.y)) - 2.0f * r);
}

Quaternionf CapsuleCollider::GetAxisRotation() const
{
    const float half = 0.70710678f;
    // m_Direction 0 is X, 2 is Z, and any other value keeps the Y axis.
    switch (m_Direction)
    {
    case 0: return Quaternionf(0.0f, 0.0f, half, half);   // 90 degrees about Z: Y onto X
    case 2: return Quaternionf(half, 0.0f, 0.0f, half);   // 90 degrees about X: Y onto Z
    default: return Quaternionf(1.0f, 0.0f, 0.0f, 0.0f);  // 180 degrees about X: stays along Y
    }
}

Vector3f CapsuleCollider::GetWorldCenter() const { return WorldPoint(*this, m_Center); }

Quaternionf CapsuleCollider::GetWorldShapeRotation() const
{
    // The axis turn is applied after the collider's world rotation, in the collider's own frame.
    return Collider::GetWorldShapeRotation() * GetAxisRotation();
}

void CapsuleCollider::SetRadius(float radius)
{
    if (!CheckFiniteParameter(std::isfinite(radius)) || radius == m_Radius)
        return;
    m_Radius = radius;
    if (m_Shape)
    {
        // Height is pushed as well because the kit height subtracts the radius; mass is refreshed
        // whatever these calls return.
        m_Shape->SetRadius(GetKitRadius());
        m_Shape->SetHeight(GetKitHeight());
        UpdateAttachedBodyMass();
    }
}

void CapsuleCollider::SetHeight(float height)
{
    if (!CheckFiniteParameter(std::isfinite(height)) || height == m_Height)
        return;
    m_Height = height;
    if (m_Shape && m_Shape->SetHeight(GetKitHeight()))
        UpdateAttachedBodyMass();
}

void CapsuleCollider::SetDirection(int direction)
{
    if (direction == m_Direction)
        return;
    m_Direction = direction;
    // Of all the shape's values, only its rotation depends on the direction, so no size is pushed.
    // Any int is stored unchecked.
    if (m_Shape)
        OnTransformChanged(kParameterChanged);
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    if (!CheckFiniteParameter(IsFiniteVector(center)) || center == m_Center)
        return;
    m_Center = center;
    if (m_Shape)
        OnTransformChanged(1 | 2 | kParameterChanged);
}

void CapsuleCollider::CreateShape(Rigidbody* skip)
{
    ReleaseShape();
    PhysicsKit::ShapeDesc desc;
    desc.type = PhysicsKit::kShapeCapsule;
    desc.radius = GetKitRadius();
    desc.height = GetKitHeight();
    FinishShape(desc, skip);
}

void CapsuleCollider::UpdateShapeScale()
{
    if (!m_Shape)
        return;
    m_Shape->SetRadius(GetKitRadius());
    m_Shape->SetHeight(GetKitHeight());
}

float CapsuleCollider::CreateCCDSkeletonRadius(float s) const { return s * GetKitRadius(); }

void CapsuleCollider::AwakeAfterLoad(int awakeMode)
{
    if (m_Shape)
    {
        UpdateShapeScale();
        // Unlike box and sphere, a loaded capsule also resends its pose, since a loaded direction
        // or centre may differ from what the shape was built with.
        OnTransformChanged(1 | 2 | kParameterChanged);
    }
    Super::AwakeAfterLoad(awakeMode);
}

template<class TransferFunction>
void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_Radius, "m_Radius", 0x800);
    transfer.Transfer(m_Height, "m_Height", 0x800);
    transfer.Transfer(m_Direction, "m_Direction", 0);
    transfer.Transfer(m_Center, "m_Center", 0);
}
IMPLEMENT_OBJECT_SERIALIZE(CapsuleCollider)
