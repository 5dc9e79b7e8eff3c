/*
 * Implements the transform component: local position, rotation and scale are stored, and world
 * values are derived by walking the father chain on each query. Each transform also caches its
 * local-to-world matrix and type bits, which are rebuilt lazily. Every setter ends in MarkChanged,
 * which drops the cache here and below and sends the change flags to interested game objects.
 * Loading runs Transfer, then CheckConsistency repairs non-finite values, wrong-class or looping
 * father links and stale child lists, and AwakeAfterLoad clears the caches.
 */
#include "Runtime/Graphics/Transform.h"

#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Utilities/LogAssert.h"

#ifndef QUARN_OBJECT_SERIALIZE_STANDIN
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#endif

IMPLEMENT_CLASS(Transform)

namespace
{
// Fathers collected for one cached-matrix update before falling back to the slower walk.
const int kMaxCachedMatrixStack = 31;
// Nested Find calls (a path can climb with ".." and descend again) stop here.
const int kMaxFindDepth = 2000;
// Shared by every Find call, including those FindGameObjectByPath starts, so the limit counts
// nesting across the whole call chain.
int gFindDepth = 0;

// Consistency-check log lines keep the source position tools match on.
const char* const kTransformLogSource = "Runtime/Graphics/Transform";
const int kChildCantBeLoadedLine = 1260;
const int kChildHasAnotherParentLine = 1282;

// Zero does not count as negative here, unlike the odd-negative test in UpdateScaleKind.
int CountNegative(const Vector3f& v)
{
    return (v.x < 0.0f ? 1 : 0) + (v.y < 0.0f ? 1 : 0) + (v.z < 0.0f ? 1 : 0);
}
}

// Local values are not set here; Reset gives identity rotation, zero position and unit scale.
Transform::Transform(BaseAllocator* allocator, ObjectCreationMode mode)
    : Component(allocator, mode),
      m_InternalTransformType(kNoScaleTransform),
      m_CachedTransformType(kNoScaleTransform),
      m_HasCachedTransformMatrix(false)
{
}

Transform::~Transform()
{
}

void Transform::Reset()
{
    Super::Reset();
    m_LocalRotation = Quaternionf::identity();
    m_LocalPosition = Vector3f::zero;
    m_LocalScale = Vector3f::one;
    UpdateScaleKind();
}

// Examples with eps 0.0001: (1,1,1.00005) is no scale, (2,2,2) is uniform, (-1,-1,-1) is
// non-uniform and odd-negative, (1,2,1) is non-uniform, and (0,1,1) or (1,-2,1) are non-uniform
// and odd-negative.
void Transform::UpdateScaleKind()
{
    const Vector3f& s = m_LocalScale;
    const float eps = 0.0001f;
    if (std::fabs(s.x - s.y) < eps && std::fabs(s.y - s.z) < eps)
    {
        if (std::fabs(s.x - 1.0f) < eps)
            m_InternalTransformType = kNoScaleTransform;
        else if (s.x > 0.0f)
            m_InternalTransformType = kUniformScaleTransform;
        else
            m_InternalTransformType = kNonUniformScaleTransform | kOddNegativeScaleTransform;
        return;
    }
    // NaN lands here too: every comparison above is false for it.
    m_InternalTransformType = kNonUniformScaleTransform;
    // A zero axis also sets the mirror bit here; SimplifyTransformType later clears it when the
    // world scale has an even count of strictly negative axes.
    if (s.x <= 0.0f || s.y <= 0.0f || s.z <= 0.0f)
        m_InternalTransformType |= kOddNegativeScaleTransform;
}

// --- Local values

void Transform::SetLocalPosition(const Vector3f& position)
{
    m_LocalPosition = position;
    MarkChanged(kPositionChanged);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    // Every rotation setter normalizes, so the stored quaternion stays unit length and Conjugate
    // can serve as its inverse.
    m_LocalRotation = NormalizeQuaternionSafe(rotation);
    MarkChanged(kRotationChanged);
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    m_LocalScale = scale;
    UpdateScaleKind();
    // A scale change reports position, rotation and scale together, not kScaleChanged alone.
    MarkChanged(kPositionRotationScaleChanged);
}

void Transform::SetLocalEulerAngles(const Vector3f& eulerDegrees)
{
    Quaternionf q;
    q.SetFromEulerAngles(eulerDegrees * (kPI / 180.0f));
    SetLocalRotation(q);
}

Vector3f Transform::GetLocalEulerAngles() const
{
    return Quaternionf::ToEulerAngles(NormalizeQuaternionSafe(m_LocalRotation)) * (180.0f / kPI);
}

void Transform::SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    m_LocalRotation = NormalizeQuaternionSafe(rotation);
    m_LocalPosition = position;
    m_LocalScale = scale;
    UpdateScaleKind();
    MarkChanged(kPositionRotationScaleChanged);
}

// --- World values

Vector3f Transform::GetPosition() const
{
    // Uncached walk: each father applies its scale, rotation and position in that order, nearest
    // father first. Example: father scale 2, identity rotation, position (1,0,0), local position
    // (1,0,0) gives (3,0,0).
    Vector3f p = m_LocalPosition;
    for (const Transform* f = GetParent(); f != nullptr; f = f->GetParent())
    {
        p = Scale(f->m_LocalScale, p);
        p = RotateVectorByQuat(f->m_LocalRotation, p);
        p = p + f->m_LocalPosition;
    }
    return p;
}

Quaternionf Transform::GetRotation() const
{
    Quaternionf q = m_LocalRotation;
    // Fathers' rotations multiply on the left, and scale plays no part.
    for (const Transform* f = GetParent(); f != nullptr; f = f->GetParent())
        q = f->m_LocalRotation * q;
    return q;
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    Vector3f p = m_LocalPosition;
    Quaternionf q = m_LocalRotation;
    for (const Transform* f = GetParent(); f != nullptr; f = f->GetParent())
    {
        p = RotateVectorByQuat(f->m_LocalRotation, Scale(f->m_LocalScale, p)) + f->m_LocalPosition;
        q = f->m_LocalRotation * q;
    }
    position = p;
    rotation = q;
}

void Transform::SetPosition(const Vector3f& position)
{
    const Transform* father = GetParent();
    // The world point is brought into the father's local space, which is where m_LocalPosition
    // lives.
    SetLocalPosition(father ? father->InverseTransformPoint(position) : position);
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    const Transform* father = GetParent();
    // The father's world rotation is undone on the left, so father * local equals the requested
    // world rotation.
    const Quaternionf local = father ? Conjugate(father->GetRotation()) * rotation : rotation;
    m_LocalRotation = NormalizeQuaternionSafe(local);
    MarkChanged(kRotationChanged);
}

void Transform::SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation)
{
    // Same conversions as SetPosition and SetRotation, but without MarkChanged, so the cached
    // matrix and flags stay as they were.
    const Transform* father = GetParent();
    if (father)
    {
        m_LocalPosition = father->InverseTransformPoint(position);
        m_LocalRotation = NormalizeQuaternionSafe(Conjugate(father->GetRotation()) * rotation);
    }
    else
    {
        m_LocalPosition = position;
        m_LocalRotation = NormalizeQuaternionSafe(rotation);
    }
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    SetPositionAndRotationWithoutNotification(position, rotation);
    MarkChanged(kPositionChanged | kRotationChanged);
}

Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    Vector3f p = point;
    // Unlike GetPosition, the walk starts with this transform's own scale, rotation and position.
    for (const Transform* t = this; t != nullptr; t = t->GetParent())
        p = RotateVectorByQuat(t->m_LocalRotation, Scale(t->m_LocalScale, p)) + t->m_LocalPosition;
    return p;
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    const Transform* father = GetParent();
    // The point first enters the father's space recursively, then this transform's position,
    // rotation and scale are undone in reverse order. Scale division is skipped when the scale
    // kind is no scale.
    Vector3f p = father ? father->InverseTransformPoint(point) : point;
    p = p - m_LocalPosition;
    p = RotateVectorByQuat(Conjugate(m_LocalRotation), p);
    if (m_InternalTransformType != kNoScaleTransform)
        p = Scale(p, InverseSafe(m_LocalScale));
    return p;
}

Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    // Directions ignore scale, so this differs from transforming a point difference under
    // non-uniform scale.
    return RotateVectorByQuat(GetRotation(), direction);
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    return RotateVectorByQuat(Conjugate(GetRotation()), direction);
}

Matrix3x3 Transform::GetWorldRotationAndScale() const
{
    // Recursive: the father's world rotation-and-scale times own rotation times own scale.
    Matrix3x3 r;
    QuaternionToMatrix3x3(m_LocalRotation, r);
    if (const Transform* father = GetParent())
        r = father->GetWorldRotationAndScale() * r;
    Matrix3x3 s;
    s.SetScale(m_LocalScale);
    return r * s;
}

Matrix3x3 Transform::GetWorldScale() const
{
    Matrix3x3 inverseRotation;
    // Removing the world rotation leaves the scale in this transform's frame. Off-diagonal terms
    // remain when a father's non-uniform scale meets a rotation.
    QuaternionToMatrix3x3(Conjugate(GetRotation()), inverseRotation);
    return inverseRotation * GetWorldRotationAndScale();
}

Vector3f Transform::GetLossyScale() const
{
    const Matrix3x3 m = GetWorldScale();
    // Only the diagonal is kept, so any skew is lost.
    return Vector3f(m.m_Data[0], m.m_Data[4], m.m_Data[8]);
}

void Transform::SetWorldRotationAndScale(const Matrix3x3& target)
{
    // With unit local scale, w holds only the chain's rotation and scale. Then w inverse times
    // target is the scale still missing. Example: all rotations identity, father scale 2, target
    // 4I: w is 2I, the inverse is 0.5I, and the local scale becomes 2.
    m_LocalScale = Vector3f::one;
    Matrix3x3 w = GetWorldRotationAndScale();
    w.Invert();
    const Matrix3x3 s = w * target;
    m_LocalScale = Vector3f(s.m_Data[0], s.m_Data[4], s.m_Data[8]);
    UpdateScaleKind();
    MarkChanged(kPositionRotationScaleChanged);
}

void Transform::RotateAround(const Vector3f& worldAxis, float angle)
{
    RotateAroundLocal(InverseTransformDirection(worldAxis), angle);
}

void Transform::RotateAroundLocal(const Vector3f& localAxis, float angle)
{
    // An axis too short to have a direction rotates nothing.
    if (!(Dot(localAxis, localAxis) > Vector3f::epsilon))
        return;
    const Vector3f axis = Normalize(localAxis);
    // Multiplying on the right turns about an axis given in local space.
    m_LocalRotation = NormalizeQuaternion(m_LocalRotation * AxisAngleToQuaternion(axis, angle));
    MarkChanged(kRotationChanged);
}

// --- Matrices

int Transform::GetLocalMatrix(Matrix4x4f& matrix) const
{
    if (m_InternalTransformType == kNoScaleTransform)
        matrix.SetTR(m_LocalPosition, m_LocalRotation);
    else
        matrix.SetTRS(m_LocalPosition, m_LocalRotation, m_LocalScale);
    // The local scale kind, which callers combine with the fathers' bits.
    return m_InternalTransformType;
}

int Transform::SimplifyTransformType(int type) const
{
    // Non-uniform wins over uniform when both bits are present.
    if (type & kNonUniformScaleTransform)
        type &= ~kUniformScaleTransform;
    // Two negative axes are a rotation, not a mirror.
    if ((type & kOddNegativeScaleTransform) && CountNegative(GetLossyScale()) % 2 == 0)
        type &= ~kOddNegativeScaleTransform;
    return type;
}

int Transform::CalculateLocalToWorldMatrix(Matrix4x4f& matrix) const
{
    // Valid until MarkChanged or ClearChangedFlag runs here or on a father.
    if (m_HasCachedTransformMatrix)
    {
        matrix = m_CachedTransformMatrix;
        return m_CachedTransformType;
    }

    // Collect the out-of-date part of the chain, nearest first, on a fixed stack.
    const Transform* stack[kMaxCachedMatrixStack];
    int count = 0;
    stack[count++] = this;
    // Climbs while fathers are uncached and the stack has room. At most 31 transforms are
    // collected, this one included.
    const Transform* above = GetParent();
    while (above != nullptr && !above->m_HasCachedTransformMatrix && count < kMaxCachedMatrixStack)
    {
        stack[count++] = above;
        above = above->GetParent();
    }
    // Only a full stack leaves an uncached father here; filling that father's cache lets the loop
    // below start from a cached matrix.
    if (above != nullptr && !above->m_HasCachedTransformMatrix)
        above->CalculateLocalToWorldMatrixRecursive();

    int accumulated = 0;
    // Farthest first, so each father's cache is filled before its child multiplies by it.
    for (int i = count - 1; i >= 0; --i)
    {
        const Transform* t = stack[i];
        Matrix4x4f local;
        // accumulated holds the unsimplified bits of the transform just above in the stack, so
        // bits the simplification dropped still reach its children.
        int raw = t->GetLocalMatrix(local) | accumulated;
        if (const Transform* father = t->GetParent())
        {
            t->m_CachedTransformMatrix = father->m_CachedTransformMatrix * local;
            raw |= father->m_CachedTransformType;
        }
        else
            t->m_CachedTransformMatrix = local;
        accumulated = raw;
        // SimplifyTransformType calls GetLossyScale, which walks the whole chain again.
        t->m_CachedTransformType = t->SimplifyTransformType(raw);
        t->m_HasCachedTransformMatrix = true;
    }

    matrix = m_CachedTransformMatrix;
    return m_CachedTransformType;
}

void Transform::CalculateLocalToWorldMatrixRecursive() const
{
    Matrix4x4f matrix;
    int type = GetLocalMatrix(matrix);
    // Stops at the first cached father. Only this transform's cache is filled; the fathers passed
    // over stay uncached.
    for (const Transform* f = GetParent(); f != nullptr; f = f->GetParent())
    {
        if (f->m_HasCachedTransformMatrix)
        {
            matrix = f->m_CachedTransformMatrix * matrix;
            type |= f->m_CachedTransformType;
            break;
        }
        Matrix4x4f local;
        type |= f->GetLocalMatrix(local);
        matrix = local * matrix;
    }
    m_CachedTransformMatrix = matrix;
    m_CachedTransformType = SimplifyTransformType(type);
    m_HasCachedTransformMatrix = true;
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    Matrix4x4f m;
    CalculateLocalToWorldMatrix(m);
    return m;
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    Matrix4x4f m;
    // Built as S⁻¹ × (TR)⁻¹ × the father's world-to-local, the inverse of the local-to-world
    // product.
    m.SetTRInverse(m_LocalPosition, m_LocalRotation);
    if (m_InternalTransformType != kNoScaleTransform)
    {
        Matrix4x4f scale;
        scale.SetScale(InverseSafe(m_LocalScale));
        m = scale * m;
    }
    if (const Transform* father = GetParent())
        m *= father->GetWorldToLocalMatrix();
    return m;
}

Matrix4x4f Transform::GetPositionAndRotationMatrixTR() const
{
    Vector3f p;
    Quaternionf q;
    GetPositionAndRotation(p, q);
    Matrix4x4f m;
    m.SetTR(p, q);
    return m;
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    Vector3f p;
    Quaternionf q;
    GetPositionAndRotation(p, q);
    Matrix4x4f m;
    m.SetTRInverse(p, q);
    return m;
}

int Transform::GetLocalToWorldMatrixAndUniformScale(Matrix4x4f& matrix, float& uniformScale) const
{
    // The uniform factor multiplies only the x scales up the chain. Example: local x scale 2 and
    // father x scale 3 give 6. The cache is not used.
    float scale = m_LocalScale.x;
    int type = GetLocalMatrix(matrix);
    for (const Transform* f = GetParent(); f != nullptr; f = f->GetParent())
    {
        Matrix4x4f local;
        type |= f->GetLocalMatrix(local);
        matrix = local * matrix;
        scale *= f->m_LocalScale.x;
    }
    // Type bits are simplified only in this branch; otherwise the raw OR of the chain is returned.
    if (type & kNonUniformScaleTransform)
    {
        type = SimplifyTransformType(type);
        // No single factor describes the scale: hand out rotation and position only.
        matrix = GetPositionAndRotationMatrixTR();
        scale = 1.0f;
    }
    uniformScale = scale;
    return type;
}

int Transform::GetWorldScaleMatrixIfNonUniform(Matrix4x4f& matrix) const
{
    Matrix4x4f localToWorld;
    const int type = CalculateLocalToWorldMatrix(localToWorld);
    if (type & kNonUniformScaleTransform)
    {
        // World-to-unscaled-frame times local-to-world leaves just the world scale, with any skew,
        // in this transform's frame; the translation column is then cleared.
        matrix = GetWorldToLocalMatrixNoScale() * localToWorld;
        matrix.m_Data[12] = matrix.m_Data[13] = matrix.m_Data[14] = 0.0f;
    }
    else
        matrix.SetIdentity();
    return type;
}

int Transform::GetWorldScaleMatrixIfScaled(Matrix4x4f& matrix) const
{
    Matrix4x4f localToWorld;
    const int type = CalculateLocalToWorldMatrix(localToWorld);
    // Same as GetWorldScaleMatrixIfNonUniform, but a uniform scale also yields a scale matrix.
    if (type & (kUniformScaleTransform | kNonUniformScaleTransform))
    {
        matrix = GetWorldToLocalMatrixNoScale() * localToWorld;
        matrix.m_Data[12] = matrix.m_Data[13] = matrix.m_Data[14] = 0.0f;
    }
    else
        matrix.SetIdentity();
    return type;
}

// --- Hierarchy

bool Transform::SetParent(Transform* newFather, int options)
{
    // Also catches newFather == this, because the walk starts at newFather itself.
    for (const Transform* t = newFather; t != nullptr; t = t->GetParent())
        if (t == this)
            return false;

    // The world pose is captured before relinking, because the getters walk the father chain and
    // would read the new one afterwards.
    Vector3f worldPosition;
    Quaternionf worldRotation;
    GetPositionAndRotation(worldPosition, worldRotation);
    const Matrix3x3 worldRotationAndScale = GetWorldRotationAndScale();

    // The old father is found through m_Father, so it is taken out before m_Father is reassigned.
    if (GetParent() != nullptr)
        RemoveFromFatherChildren();
    if (newFather != nullptr)
        newFather->m_Children.push_back(CachedRef<Transform>(this));
    m_Father = newFather;

    if (options & kWorldPositionStays)
    {
        // Rotation comes before the scale, because SetWorldRotationAndScale reads this transform's
        // own local rotation. Each setter also sends its own MarkChanged.
        SetRotation(worldRotation);
        SetPosition(worldPosition);
        SetWorldRotationAndScale(worldRotationAndScale);
        MarkChanged(kParentingChanged);
    }
    else
        MarkChanged(kAllTransformChanged);

    // Invalidates the caches here and below once more, without another notification.
    ClearChangedFlag();
    return true;
}

Transform& Transform::GetRoot()
{
    Transform* t = this;
    while (Transform* father = t->GetParent())
        t = father;
    return *t;
}

int Transform::GetDepth() const
{
    int depth = 0;
    for (const Transform* f = GetParent(); f != nullptr; f = f->GetParent())
        ++depth;
    return depth;
}

bool Transform::IsChildOf(const Transform& other) const
{
    for (const Transform* t = this; t != nullptr; t = t->GetParent())
        if (t == &other)
            return true;
    return false;
}

Transform::iterator Transform::FindChild(const Transform* child)
{
    for (iterator i = m_Children.begin(); i != m_Children.end(); ++i)
        if (i->GetInstanceID() == (child ? child->GetInstanceID() : 0))
            return i;
    return m_Children.end();
}

void Transform::RemoveFromFatherChildren()
{
    Transform* father = GetParent();
    if (father == nullptr)
        return;
    iterator i = father->FindChild(this);
    if (i == father->m_Children.end())
        return;
    // erase keeps the remaining children in order; the last entry is simply popped.
    if (i + 1 == father->m_Children.end())
        father->m_Children.pop_back();
    else
        father->m_Children.erase(i);
}

Transform* Transform::Find(const char* path)
{
    struct DepthGuard
    {
        DepthGuard() { ++gFindDepth; }
        ~DepthGuard() { --gFindDepth; }
    } guard;
    if (gFindDepth > kMaxFindDepth || path == nullptr)
        return nullptr;

    if (path[0] == '/')
        return FindGameObjectByPath(path);

    if (path[0] == '.' && path[1] == '.')
    {
        if (path[2] == '/')
        {
            Transform* father = GetParent();
            // With no father, "../…" and ".." find nothing, or the father itself for "..".
            return father ? father->Find(path + 3) : nullptr;
        }
        if (path[2] == '\0')
            return GetParent();
        // "..name" is an ordinary name.
    }

    const char* slash = std::strchr(path, '/');
    // Length of the first segment. Example: "Arm/Hand" gives 3, matches a child named "Arm", then
    // Find("Hand") runs on it. An empty segment, as in "Arm//Hand" or a trailing '/', matches only
    // a child with an empty name.
    const size_t length = slash ? (size_t)(slash - path) : std::strlen(path);
    for (CachedRef<Transform>& ref : m_Children)
    {
        Transform* child = ref.Resolve();
        if (child == nullptr)
            continue;
        const char* name = child->GetName();
        if (std::strlen(name) != length || std::strncmp(name, path, length) != 0)
            continue;
        // Only the first child of that name is followed.
        return slash ? child->Find(slash + 1) : child;
    }
    return nullptr;
}

void Transform::SendMessageToHierarchy(const MessageIdentifier& message, MessagePayload payload)
{
    // The game object comes first, then the children in list order, depth first; children that
    // don't resolve are skipped.
    if (GameObject* go = GetGameObjectPtr())
        go->SendMessage(message, payload);
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        if (Transform* child = m_Children[i].Resolve())
            child->SendMessageToHierarchy(message, payload);
    }
}

void Transform::MarkChanged(int flags)
{
    // The cache is dropped even when no component listens.
    m_HasCachedTransformMatrix = false;
    GameObject* go = GetGameObjectPtr();
    // Only game objects whose interest mask has the bit get the message; the recursion below still
    // reaches every resolvable child.
    if (go != nullptr && (go->GetMessageInterest() & kTransformChangedInterest))
        go->SendMessage(kOnTransformChanged, MessagePayload::FromInt(flags));
    // Everything below moves in the world whatever changed here.
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        if (Transform* child = m_Children[i].Resolve())
            child->MarkChanged(flags | kPositionChanged);
    }
}

void Transform::ClearChangedFlag()
{
    m_HasCachedTransformMatrix = false;
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        if (Transform* child = m_Children[i].Resolve())
            child->ClearChangedFlag();
    }
}

uint32_t Transform::GetMessageInterestMask() const
{
    GameObject* go = const_cast<Transform*>(this)->GetGameObjectPtr();
    // The interest bit is set only when the game object will handle "OnTransformChanged", and
    // MarkChanged tests it before sending.
    return (go != nullptr && go->WillHandleMessage(kOnTransformChanged)) ? kTransformChangedInterest : 0;
}

// --- Loading

void Transform::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Caches loaded or left from before are dropped unconditionally.
    ClearChangedFlag();
    // Objects not loaded from disk also get a full change notice and a fresh scale kind.
    if ((awakeMode & kDidLoadFromDisk) == 0)
    {
        MarkChanged(kPositionRotationScaleChanged);
        UpdateScaleKind();
    }
}

void Transform::DetachIfFatherChainLoops()
{
    // Fathers of transforms not checked yet may still point at objects of another class.
    auto fatherOf = [](const Transform* t) -> Transform* {
        // The base resolve is used because the father may not be a Transform; such a link counts
        // as no father here.
        Object* o = t->m_Father.CachedObjectRef::Resolve();
        return (o != nullptr && o->IsDerivedFrom(CLASS_Transform)) ? static_cast<Transform*>(o) : nullptr;
    };

    // A file can link fathers into a loop, and every world query would then walk forever. Walk the
    // chain with two pointers (one twice as fast): they meet only inside a loop, and finish otherwise.
    Transform* slow = fatherOf(this);
    // fast starts one step ahead of slow.
    Transform* fast = slow ? fatherOf(slow) : nullptr;
    while (fast != nullptr && slow != fast)
    {
        slow = fatherOf(slow);
        fast = fatherOf(fast);
        if (fast != nullptr)
            fast = fatherOf(fast);
    }
    if (fast == nullptr)
        return;

    // slow is inside the loop. Break it at this transform when it belongs to the loop, else where
    // the loop closes on the walk from here, so the check of each member leaves the rest intact.
    Transform* breakAt = nullptr;
    // One lap of the loop from the meeting point looks for this transform.
    Transform* t = slow;
    do
    {
        if (t == this)
            breakAt = this;
        t = fatherOf(t);
    } while (t != slow && breakAt == nullptr);
    if (breakAt == nullptr)
        breakAt = slow;

    ErrorStringObject("CheckConsistency: Transform father chain loops back on itself. Detaching it from its parent.",
                      breakAt->GetInstanceID());
    // Removal happens before the father link is cleared, because RemoveFromFatherChildren finds
    // the father through m_Father. Only breakAt's own cache flag is reset here.
    breakAt->RemoveFromFatherChildren();
    breakAt->m_Father = nullptr;
    breakAt->m_HasCachedTransformMatrix = false;
}

void Transform::CheckConsistency()
{
    Super::CheckConsistency();

    // Every float of rotation (4), position (3) and scale (3) is checked; each non-finite one
    // becomes 0.
    float* values[3] = {&m_LocalRotation.x, &m_LocalPosition.x, &m_LocalScale.x};
    const int counts[3] = {4, 3, 3};
    for (int v = 0; v < 3; ++v)
        for (int i = 0; i < counts[v]; ++i)
            if (!std::isfinite(values[v][i]))
                values[v][i] = 0.0f;
    m_LocalRotation = NormalizeQuaternionSafe(m_LocalRotation);
    UpdateScaleKind();

    // A damaged file can point the father link at an object of another class.
    Object* fatherObject = m_Father.CachedObjectRef::Resolve();
    // This runs before the loop check, so the loop walk sees this transform without a wrong-class
    // father.
    if (fatherObject != nullptr && !fatherObject->IsDerivedFrom(CLASS_Transform))
    {
        ErrorStringObject("CheckConsistency: Transform parent is not a Transform. Detaching it.", GetInstanceID());
        m_Father = nullptr;
    }

    DetachIfFatherChainLoops();

    // The father's child list gains this transform if it is missing, so both links agree.
    if (Transform* father = GetParent())
    {
        if (father->FindChild(this) == father->m_Children.end())
            father->m_Children.push_back(CachedRef<Transform>(this));
    }

    // i advances only when the entry is kept, because erase shifts the next entry into slot i.
    for (size_t i = 0; i < m_Children.size();)
    {
        Object* childObject = m_Children[i].CachedObjectRef::Resolve();
        Transform* child = (childObject != nullptr && childObject->IsDerivedFrom(CLASS_Transform))
                               ? static_cast<Transform*>(childObject)
                               : nullptr;
        if (child == nullptr)
        {
            m_Children.erase(m_Children.begin() + (long)i);
            LogMessageString("CheckConsistency: Transform child can't be loaded", 0, kTransformLogSource,
                             kChildCantBeLoadedLine, kLogModeError, GetInstanceID());
            continue;
        }
        // An entry whose child names another father is dropped here; that father's own check adds
        // the child to its list.
        if (child->GetParent() != this)
        {
            m_Children.erase(m_Children.begin() + (long)i);
            LogMessageString("CheckConsistency: Transform child has another parent", 0, kTransformLogSource,
                             kChildHasAnotherParentLine, kLogModeError, child->GetInstanceID());
            continue;
        }
        ++i;
    }
}

#ifdef QUARN_OBJECT_SERIALIZE_STANDIN
QUARN_STANDIN_OBJECT_SERIALIZE(Transform)
#else
template<class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_LocalRotation, "m_LocalRotation", 0x800);
    transfer.Transfer(m_LocalPosition, "m_LocalPosition", 0x800);
    transfer.Transfer(m_LocalScale, "m_LocalScale", 0x800);
    transfer.Transfer(m_Children, "m_Children", 0x10061);
    transfer.Transfer(m_Father, "m_Father", 0x10081);
    // The scale kind is derived, not stored, so it is recomputed after every transfer.
    UpdateScaleKind();
}
IMPLEMENT_OBJECT_SERIALIZE(Transform)
#endif

// --- Paths from the roots

Transform* FindGameObjectByPath(const char* path)
{
    if (path == nullptr)
        return nullptr;
    const bool absolute = path[0] == '/';
    // With a leading '/', only objects without a father may start the path; without it, any listed
    // game object may.
    if (absolute)
        ++path;
    // "" and "/" find nothing.
    if (path[0] == '\0')
        return nullptr;

    Quarn::ActiveGameObjectLists& lists = Quarn::GetActiveGameObjectLists();
    // Tagged objects are searched before untagged ones, and the first object whose name and path
    // match wins.
    List<ListNode<GameObject>>* searched[2] = {&lists.tagged, &lists.untagged};
    for (List<ListNode<GameObject>>* list : searched)
    {
        for (ListNode<GameObject>& node : *list)
        {
            GameObject* go = node.GetData();
            const char* name = go->GetName();
            const size_t length = std::strlen(name);
            // The whole name must match: "Ball" is not the first name of "Ballast/x".
            if (std::strncmp(path, name, length) != 0 || (path[length] != '/' && path[length] != '\0'))
                continue;
            const char* rest = path + length;
            // Example: path "Ball/x" and name "Ball": length 4, path[4] is '/', so rest is "x".
            if (*rest == '/')
                ++rest;

            Transform* transform = go->QueryComponent<Transform>();
            if (transform == nullptr || (absolute && transform->GetParent() != nullptr))
                continue;
            if (*rest == '\0')
            {
                // An inactive match is passed over and the search goes on with later objects of
                // the same name.
                if (go->IsActive())
                    return transform;
                continue;
            }
            Transform* found = transform->Find(rest);
            // A descendant counts only if it has a game object and that game object is active.
            if (found != nullptr && found->GetGameObjectPtr() != nullptr && found->GetGameObject().IsActive())
                return found;
        }
    }
    return nullptr;
}
