#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include <cmath>

void MinMaxAABB::EncapsulateAABB(const AABB& box)
{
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
    for (int i = 0; i < 3; ++i)
        out[i] = std::fabs(m.Get(i, 0)) * e.x + std::fabs(m.Get(i, 1)) * e.y + std::fabs(m.Get(i, 2)) * e.z;
    return out;
}
}

void TransformAABB(const AABB& in, const Matrix4x4f& m, AABB& out)
{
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
