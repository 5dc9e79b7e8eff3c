/*
 * Converts between the centre-and-extent box and the corner box, maps boxes through matrices, and
 * runs the overlap tests used for culling. Growing a centre box goes through a corner box and
 * back. Transforms and plane tests find how far a box reaches along a direction by summing
 * absolute components times half sizes.
 */
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include <cmath>

void MinMaxAABB::EncapsulateAABB(const AABB& box)
{
    // The two opposite corners are enough, since their per-axis min and max are the box's corners.
    Encapsulate(box.m_Center + box.m_Extent);
    Encapsulate(box.m_Center - box.m_Extent);
}

void AABB::Encapsulate(const Vector3f& p)
{
    MinMaxAABB box(*this);
    box.Encapsulate(p);
    FromMinMaxAABB(box);
}

bool AABB::IsInside(const Vector3f& p) const
{
    const Vector3f lo = GetMin(), hi = GetMax();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

namespace
{
template <class Matrix>
Vector3f AbsExtent(const Matrix& m, const Vector3f& e)
{
    Vector3f out;
    // Row i of |m| dotted with e; a 90° turn about z maps extent (2,1,0) to (1,2,0).
    for (int i = 0; i < 3; ++i)
        out[i] = std::fabs(m.Get(i, 0)) * e.x + std::fabs(m.Get(i, 1)) * e.y + std::fabs(m.Get(i, 2)) * e.z;
    return out;
}
}

void TransformAABB(const AABB& in, const Matrix4x4f& m, AABB& out)
{
    // The extent is read into a local before out is written, which is what lets in and out be one
    // object.
    const Vector3f extent = AbsExtent(m, in.m_Extent);
    out.m_Center = m.MultiplyPoint3(in.m_Center);
    out.m_Extent = extent;
}

void TransformAABBByMatrix3x3(const AABB& in, const Matrix3x3& m, AABB& out)
{
    const Vector3f extent = AbsExtent(m, in.m_Extent);
    out.m_Center = m.MultiplyPoint3(in.m_Center);
    out.m_Extent = extent;
}

bool IntersectAABBPlanes(const AABB& box, const BoundsPlane* planes, int planeCount)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    for (int i = 0; i < planeCount; ++i)
    {
        const BoundsPlane& p = planes[i];
        const float distance = p.a * c.x + p.b * c.y + p.c * c.z + p.d;
        const float reach = std::fabs(p.a) * e.x + std::fabs(p.b) * e.y + std::fabs(p.c) * e.z;
        // distance is the plane value at the centre, reach the most the box can add toward the
        // positive side; plane (1,0,0,0), centre x -3, extent 2 gives -1, so the box is culled.
        if (distance + reach < 0.0f)
            return false;
    }
    return true;
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(b.m_Center[i] - a.m_Center[i]) < a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool IntersectAABBSphere(const AABB& box, const Vector3f& center, float radius)
{
    float excess = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float offset = center[i] - box.m_Center[i];
        const float clamped = offset < -box.m_Extent[i] ? -box.m_Extent[i] : offset > box.m_Extent[i] ? box.m_Extent[i] : offset;
        // The sphere centre's distance past the box on this axis; extent 1 and offset 3 give 2.
        const float outside = offset - clamped;
        excess += outside * outside;
    }
    return excess < radius * radius;
}
