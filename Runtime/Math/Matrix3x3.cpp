/*
 * Builds and combines 3x3 matrices. Each setter fills the matrix in place and returns it for
 * chaining. Inversion goes through the 4x4 inverse. The rotation helpers build a turn that takes
 * one direction to another and an orthonormal basis from forward and up. They also convert between
 * the matrix and Euler angles in radians, the latter through a quaternion.
 */
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include <cmath>
#include <utility>

Matrix3x3& Matrix3x3::SetIdentity()
{
    // Indices 0, 4 and 8 are the diagonal of nine floats, whether they are stored by rows or by
    // columns.
    for (int i = 0; i < 9; ++i)
        m_Data[i] = (i % 4 == 0) ? 1.0f : 0.0f;
    return *this;
}

Matrix3x3& Matrix3x3::SetZero()
{
    for (float& f : m_Data)
        f = 0.0f;
    return *this;
}

Matrix3x3& Matrix3x3::SetScale(const Vector3f& v)
{
    SetZero();
    m_Data[0] = v.x;
    m_Data[4] = v.y;
    m_Data[8] = v.z;
    return *this;
}

Matrix3x3& Matrix3x3::SetFromMatrix4x4(const Matrix4x4f& m)
{
    // Only the upper-left 3x3 is copied; the fourth row and column are dropped.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
    return *this;
}

Matrix3x3& Matrix3x3::SetAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    for (int r = 0; r < 3; ++r)
    {
        Get(r, 0) = x[r];
        Get(r, 1) = y[r];
        Get(r, 2) = z[r];
    }
    return *this;
}

Matrix3x3& Matrix3x3::Transpose()
{
    std::swap(Get(0, 1), Get(1, 0));
    std::swap(Get(0, 2), Get(2, 0));
    std::swap(Get(1, 2), Get(2, 1));
    return *this;
}

Matrix3x3 operator*(const Matrix3x3& a, const Matrix3x3& b)
{
    Matrix3x3 out;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out.Get(r, c) = a.Get(r, 0) * b.Get(0, c) + a.Get(r, 1) * b.Get(1, c) + a.Get(r, 2) * b.Get(2, c);
    return out;
}

Matrix3x3& Matrix3x3::operator*=(const Matrix3x3& other)
{
    *this = *this * other;
    return *this;
}

Matrix3x3& Matrix3x3::operator*=(float f)
{
    for (float& v : m_Data)
        v *= f;
    return *this;
}

bool Matrix3x3::Invert()
{
    Matrix4x4f m(*this);
    const bool ok = Matrix4x4f::Invert(m, m);
    // A failed inversion leaves the matrix all zeros and returns false.
    if (ok)
        SetFromMatrix4x4(m);
    else
        SetZero();
    return ok;
}

bool Matrix3x3::InvertTranspose()
{
    const bool ok = Invert();
    // The matrix is transposed even after a failure; the zero matrix stays zero.
    Transpose();
    return ok;
}

Matrix3x3& Matrix3x3::SetFromToRotation(const Vector3f& from, const Vector3f& to)
{
    const float e = Dot(from, to);
    // from and to already point the same way (a cosine above 0.999999 for unit vectors).
    if ((double)e > 0.999999)
        return SetIdentity();

    if ((double)e < -0.999999)
    {
        // Nearly opposite: any axis at right angles to from serves; take from x the x or the y axis.
        Vector3f left(0.0f, from.z, -from.y);
        if (Dot(left, left) < 0.000001f)
            left = Vector3f(-from.z, 0.0f, from.x);
        left = Normalize(left);
        const Vector3f up = Cross(left, from);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                Get(r, c) = -from[r] * from[c] + up[r] * up[c] - left[r] * left[c];
        return *this;
    }

    const Vector3f v = Cross(from, to);
    // A turn about v = from × to with cosine e. For unit vectors h is 1/(1+e). From x to y: v is
    // (0,0,1), e is 0 and h is 1, so Get(0,1) is -1, Get(1,0) is 1, and x maps to y.
    const float h = (1.0f - e) / Dot(v, v);
    const float hvx = h * v.x, hvz = h * v.z, hvxy = hvx * v.y, hvxz = hvx * v.z, hvyz = hvz * v.y;
    Get(0, 0) = e + hvx * v.x;
    Get(0, 1) = hvxy - v.z;
    Get(0, 2) = hvxz + v.y;
    Get(1, 0) = hvxy + v.z;
    Get(1, 1) = e + h * v.y * v.y;
    Get(1, 2) = hvyz - v.x;
    Get(2, 0) = hvxz - v.y;
    Get(2, 1) = hvyz + v.x;
    Get(2, 2) = e + hvz * v.z;
    return *this;
}

bool Matrix3x3::SetBasisFromForwardAndUp(const Vector3f& view, const Vector3f& up)
{
    Vector3f z = view;
    float mag = Magnitude(z);
    // Returns false, leaving the matrix untouched, when view is near zero or up is parallel to it.
    if (mag < Vector3f::epsilon)
        return false;
    z /= mag;

    Vector3f x = Cross(up, z);
    mag = Magnitude(x);
    if (mag < Vector3f::epsilon)
        return false;
    x /= mag;

    const Vector3f y = Cross(z, x);
    if (!(std::fabs(Dot(y, y) - 1.0f) < 0.000001f))
        return false;

    SetAxes(x, y, z);
    return true;
}

namespace
{
void MakePositive(Vector3f& euler)
{
    const float negativeFlip = -0.0001f;
    // Angles below -0.0001 get 2π added, and those above 2π - 0.0001 lose 2π; -π/2 becomes 3π/2.
    const float positiveFlip = kPI * 2.0f - 0.0001f;
    for (int i = 0; i < 3; ++i)
    {
        if (euler[i] < negativeFlip)
            euler[i] += 2.0f * kPI;
        else if (euler[i] > positiveFlip)
            euler[i] -= 2.0f * kPI;
    }
}
}

bool MatrixToEuler(const Matrix3x3& m, Vector3f& v)
{
    const float m12 = m.Get(1, 2);
    // m12 near ±1 puts x at ∓90°, where y and z cannot be told apart; those cases return false. A
    // NaN m12 fails this test and takes the last branch.
    if (m12 < 0.999f)
    {
        if (m12 > -0.999f)
        {
            v.x = std::asin(-m12);
            v.y = std::atan2(m.Get(0, 2), m.Get(2, 2));
            v.z = std::atan2(m.Get(1, 0), m.Get(1, 1));
            MakePositive(v);
            return true;
        }
        // Looking straight down: only y + z is determined; put it all in y.
        v.x = kPI * 0.5f;
        v.y = std::atan2(m.Get(0, 1), m.Get(0, 0));
        v.z = 0.0f;
        MakePositive(v);
        return false;
    }
    // At x = -90° z is likewise set to 0 and y carries the whole remaining turn.
    v.x = -kPI * 0.5f;
    v.y = std::atan2(-m.Get(0, 1), m.Get(0, 0));
    v.z = 0.0f;
    MakePositive(v);
    return false;
}

void EulerToMatrix(const Vector3f& euler, Matrix3x3& m)
{
    QuaternionToMatrix3x3(EulerToQuaternion(euler), m);
}
