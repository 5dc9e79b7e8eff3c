/*
 * Declares the three primitive colliders. Each keeps local dimensions and a centre and overrides
 * Collider's shape hooks, which build the kit shape, resize it after a scale change, size its CCD
 * skeleton and place it in the world. Plain getters return the stored values, and the Kit getters
 * return sizes after world scale.
 */
#pragma once
// Box, sphere and capsule colliders: a collider with dimensions and a centre, scaled by the
// transform's world scale.
#include "Runtime/Dynamics/Collider.h"

class BoxCollider : public Collider
{
    REGISTER_DERIVED_CLASS(BoxCollider, Collider)
    DECLARE_OBJECT_SERIALIZE(BoxCollider)
public:
    BoxCollider(BaseAllocator* allocator, ObjectCreationMode mode);
    ~BoxCollider() override;
    void Reset() override;
    void AwakeAfterLoad(int awakeMode) override;

    const Vector3f& GetSize() const { return m_Size; }
    // Ignores a non-finite size or one equal to the current size.
    void SetSize(const Vector3f& size);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    // Half extents as the kit gets them.
    Vector3f GetKitHalfExtents() const;

    void CreateShape(Rigidbody* skip) override;
    void UpdateShapeScale() override;
    // s times the smallest kit half extent, never below s times kMinimumSize.
    float CreateCCDSkeletonRadius(float s) const override;

protected:
    Vector3f GetWorldCenter() const override;

private:
    // Full edge lengths in local units; the kit gets half of each, times the world scale.
    Vector3f m_Size;
    Vector3f m_Center;
};

class SphereCollider : public Collider
{
    REGISTER_DERIVED_CLASS(SphereCollider, Collider)
    DECLARE_OBJECT_SERIALIZE(SphereCollider)
public:
    SphereCollider(BaseAllocator* allocator, ObjectCreationMode mode);
    ~SphereCollider() override;
    void Reset() override;
    void AwakeAfterLoad(int awakeMode) override;

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetKitRadius() const;

    void CreateShape(Rigidbody* skip) override;
    void UpdateShapeScale() override;
    float CreateCCDSkeletonRadius(float s) const override;

protected:
    Vector3f GetWorldCenter() const override;

private:
    // Local radius, default 0.5, before world scale.
    float m_Radius;
    Vector3f m_Center;
};

class CapsuleCollider : public Collider
{
    REGISTER_DERIVED_CLASS(CapsuleCollider, Collider)
    DECLARE_OBJECT_SERIALIZE(CapsuleCollider)
public:
    CapsuleCollider(BaseAllocator* allocator, ObjectCreationMode mode);
    ~CapsuleCollider() override;
    void Reset() override;
    void AwakeAfterLoad(int awakeMode) override;

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    int GetDirection() const { return m_Direction; }
    void SetDirection(int direction);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetKitRadius() const;
    // The straight part between the end caps, after scale.
    float GetKitHeight() const;
    // The turn that lays the kit's Y-axis capsule along the chosen axis.
    Quaternionf GetAxisRotation() const;

    void CreateShape(Rigidbody* skip) override;
    void UpdateShapeScale() override;
    float CreateCCDSkeletonRadius(float s) const override;

protected:
    Vector3f GetWorldCenter() const override;
    // The collider's world rotation with the axis turn added.
    Quaternionf GetWorldShapeRotation() const override;

private:
    float m_Radius;
    // Full local height, end caps included.
    float m_Height;
    // 0 lays the capsule along X, 2 along Z, and anything else along Y (the default is 1).
    int m_Direction;
    Vector3f m_Center;
};
