#pragma once
// The component that places a game object in space and links game objects into a hierarchy. Only
// local values are stored; world values are derived through the father chain. The local-to-world
// matrix is cached and rebuilt lazily after a change, and every change tells the hierarchy below
// with "OnTransformChanged".
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeUtility.h"

// Bits of a scale kind (the local scale alone) and of a cached or returned transform type (the chain).
enum TransformType
{
    kNoScaleTransform = 1,         // unit scale
    kUniformScaleTransform = 2,    // uniform positive scale other than 1
    kNonUniformScaleTransform = 4, // non-uniform, or uniform but not positive
    kOddNegativeScaleTransform = 8 // mirroring
};

// The flags "OnTransformChanged" carries.
enum TransformChangedFlags
{
    kPositionChanged = 1,
    kRotationChanged = 2,
    kScaleChanged = 8,
    kParentingChanged = 32,
    kPositionRotationScaleChanged = kPositionChanged | kRotationChanged | kScaleChanged,
    kAllTransformChanged = kPositionRotationScaleChanged | kParentingChanged,
};

// Bit of a game object's message-interest mask: some component wants "OnTransformChanged".
enum { kTransformChangedInterest = 8 };

// Options of Transform::SetParent.
enum SetParentOption
{
    kSetParentNoOptions = 0,
    kWorldPositionStays = 1,
};

class Transform : public Quarn::Component
{
    REGISTER_DERIVED_CLASS(Transform, Component)
    DECLARE_OBJECT_SERIALIZE(Transform)
public:
    typedef std::vector<CachedRef<Transform>> TransformComList;
    typedef TransformComList::iterator iterator;

    Transform(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Transform() override;

    void Reset() override;
    void AwakeAfterLoad(int awakeMode) override;
    void CheckConsistency() override;
    uint32_t GetMessageInterestMask() const override;

    // --- Local values.
    const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetLocalScale() const { return m_LocalScale; }
    void SetLocalPosition(const Vector3f& position);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetLocalEulerAngles(const Vector3f& eulerDegrees);
    Vector3f GetLocalEulerAngles() const;
    void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    void SetLocalPositionAndRotation(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
    {
        SetLocalTRS(position, rotation, scale);
    }
    int GetScaleKind() const { return m_InternalTransformType; }

    // --- World values.
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    // Stores the same local values as SetPositionAndRotation, but sends nothing and leaves the cache.
    void SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionAndRotationWithoutNotice(const Vector3f& position, const Quaternionf& rotation)
    {
        SetPositionAndRotationWithoutNotification(position, rotation);
    }

    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;

    Vector3f GetLossyScale() const;
    Matrix3x3 GetWorldRotationAndScale() const;
    Matrix3x3 GetWorldScale() const;
    // Sets the local scale so that the world rotation-and-scale matches target as far as a scale can.
    void SetWorldRotationAndScale(const Matrix3x3& target);

    // Angles in radians.
    void RotateAround(const Vector3f& worldAxis, float angle);
    void RotateAroundLocal(const Vector3f& localAxis, float angle);

    // --- Matrices. Each returning int returns transform-type bits.
    int GetLocalMatrix(Matrix4x4f& matrix) const;
    int CalculateLocalToWorldMatrix(Matrix4x4f& matrix) const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetPositionAndRotationMatrixTR() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    // World to the transform's unscaled local frame (the same as GetWorldToLocalMatrixNoScale).
    Matrix4x4f GetPositionAndRotationMatrix() const { return GetWorldToLocalMatrixNoScale(); }
    int GetLocalToWorldMatrixAndUniformScale(Matrix4x4f& matrix, float& uniformScale) const;
    int GetWorldMatrixAndScale(Matrix4x4f& matrix, float& uniformScale) const
    {
        return GetLocalToWorldMatrixAndUniformScale(matrix, uniformScale);
    }
    int GetWorldScaleMatrixIfNonUniform(Matrix4x4f& matrix) const;
    int GetWorldScaleMatrixIfScaled(Matrix4x4f& matrix) const;
    // Whether the cached local-to-world matrix is up to date (for tests and diagnostics).
    bool HasValidCachedMatrix() const { return m_HasCachedTransformMatrix; }

    // --- Hierarchy.
    Transform* GetParent() const { return m_Father.Resolve(); }
    // False, changing nothing, when newFather is this transform or below it. Option
    // kWorldPositionStays keeps the world pose.
    bool SetParent(Transform* newFather, int options = kWorldPositionStays);
    Transform& GetRoot();
    int GetDepth() const;
    // True when other is this transform or one of its fathers.
    bool IsChildOf(const Transform& other) const;
    int GetChildrenCount() const { return (int)m_Children.size(); }
    Transform& GetChild(int index) { return *m_Children[index].Resolve(); }
    iterator begin() { return m_Children.begin(); }
    iterator end() { return m_Children.end(); }
    iterator FindChild(const Transform* child);
    TransformComList& GetChildrenInternal() { return m_Children; }
    // Takes this transform out of its father's children; the father link itself is kept.
    void RemoveFromFatherChildren();
    // Only for code that rebuilds links itself (loading, cloning, destruction).
    void SetParentInternal(Transform* father) { m_Father = father; }

    // A descendant by a '/'-separated name path ("..": the father; a leading '/': from the roots).
    Transform* Find(const char* path);

    // Sends to this game object, then to each child's hierarchy, depth first.
    void SendMessageToHierarchy(const MessageIdentifier& message, MessagePayload payload = MessagePayload());
    // Invalidates the cache here and below and notifies each interested game object.
    void MarkChanged(int flags);
    // Invalidates the cache here and below without notifying.
    void ClearChangedFlag();

    // Recomputes the scale kind from the local scale.
    void UpdateScaleKind();

private:
    void CalculateLocalToWorldMatrixRecursive() const;
    int SimplifyTransformType(int type) const;
    void DetachIfFatherChainLoops();

    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    int m_InternalTransformType;
    TransformComList m_Children;
    mutable CachedRef<Transform> m_Father;

    mutable Matrix4x4f m_CachedTransformMatrix;
    mutable int m_CachedTransformType;
    mutable bool m_HasCachedTransformMatrix;
};

// A transform by a path from the active root objects ("/Name/..." only from roots), or null.
Transform* FindGameObjectByPath(const char* path);
