#pragma once
#include "Runtime/Math/Vector3.h"

class Matrix4x4f;
class Matrix3x3;
class AABB;

// A box kept as its two corners; the empty box has inverted infinite corners so that the first
// point encapsulated becomes both corners.
class MinMaxAABB
{
public:
    Vector3f m_Min;
    Vector3f m_Max;

    MinMaxAABB() { Init(); }
    MinMaxAABB(const Vector3f& minCorner, const Vector3f& maxCorner) : m_Min(minCorner), m_Max(maxCorner) {}
    explicit MinMaxAABB(const AABB& box);

    void Init()
    {
        m_Min = Vector3f::infinity;
        m_Max = -Vector3f::infinity;
    }

    void Encapsulate(const Vector3f& p)
    {
        m_Min = min(m_Min, p);
        m_Max = max(m_Max, p);
    }
    void Encapsulate(const MinMaxAABB& other)
    {
        m_Min = min(m_Min, other.m_Min);
        m_Max = max(m_Max, other.m_Max);
    }
    void EncapsulateAABB(const AABB& box);

    // False for a box nothing was encapsulated into.
    bool IsValid() const { return !(m_Min == Vector3f::infinity || m_Max == -Vector3f::infinity); }

    Vector3f GetCenter() const { return (m_Min + m_Max) * 0.5f; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }
    const Vector3f& GetMin() const { return m_Min; }
    const Vector3f& GetMax() const { return m_Max; }
};

using MinMaxBox = MinMaxAABB;

// A box as its centre and its half size.
class AABB
{
public:
    Vector3f m_Center;
    Vector3f m_Extent;

    AABB() {}
    AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}
    explicit AABB(const MinMaxAABB& box) { FromMinMaxAABB(box); }

    void FromMinMaxAABB(const MinMaxAABB& box)
    {
        m_Center = (box.m_Min + box.m_Max) * 0.5f;
        m_Extent = (box.m_Max - box.m_Min) * 0.5f;
    }

    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }
    Vector3f& GetCenter() { return m_Center; }
    Vector3f& GetExtent() { return m_Extent; }
    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetExtent() const { return m_Extent; }
    void SetCenterAndExtent(const Vector3f& c, const Vector3f& e) { m_Center = c; m_Extent = e; }

    void Encapsulate(const Vector3f& p);
    bool IsInside(const Vector3f& p) const;

    bool operator==(const AABB& b) const { return m_Center == b.m_Center && m_Extent == b.m_Extent; }
    bool operator!=(const AABB& b) const { return !(*this == b); }

    static const char* GetTypeString() { return "AABB"; }
    static constexpr bool kSerializeMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Center, "m_Center", 0);
        transfer.Transfer(m_Extent, "m_Extent", 0);
    }
};

inline MinMaxAABB::MinMaxAABB(const AABB& box) : m_Min(box.GetMin()), m_Max(box.GetMax()) {}

// The centre goes through m as a point, the extent through the absolute values of its upper 3x3,
// giving the smallest axis-aligned box around the transformed box. in and out may be the same.
void TransformAABB(const AABB& in, const Matrix4x4f& m, AABB& out);
void TransformAABBByMatrix3x3(const AABB& in, const Matrix3x3& m, AABB& out);

// A plane (a, b, c, d): p is on its positive side when a p.x + b p.y + c p.z + d >= 0.
struct BoundsPlane
{
    float a, b, c, d;
};

// Culling tests. A box is outside a plane only when all of it lies strictly on the negative side,
// so a box touching a plane passes; box-box and box-sphere tests need real overlap (touching does
// not intersect).
bool IntersectAABBPlanes(const AABB& box, const BoundsPlane* planes, int planeCount);
inline bool IntersectAABBFrustum(const AABB& box, const BoundsPlane planes[6])
{
    return IntersectAABBPlanes(box, planes, 6);
}
bool IntersectAABBAABB(const AABB& a, const AABB& b);
bool IntersectAABBSphere(const AABB& box, const Vector3f& center, float radius);
