/*
 * Converts between unit quaternions and rotation matrices, Euler angles and axis-angle pairs, and
 * interpolates between rotations. One template, WriteRotation, produces the nine rotation entries
 * for both matrix sizes through a setter lambda. The reverse conversion picks its formula from the
 * matrix trace and normalizes the result. FromToRotation and LookRotation build a Matrix3x3 with
 * its own methods and then convert it, while ToEulerAngles goes from quaternion to matrix to
 * MatrixToEuler. Slerp falls back to the normalized linear blend when the two rotations are close.
 */
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include <cmath>

namespace
{
// Writes each element of the rotation matrix of q through set(row, column, value).
template <class Setter>
void WriteRotation(const Quaternionf& q, Setter set)
{
    // These entries form a rotation only when |q| is 1; the identity q yields 1 on the diagonal
    // and 0 elsewhere.
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    set(0, 0, 1.0f - 2.0f * (y * y + z * z));
    set(1, 0, 2.0f * (x * y + z * w));
    set(2, 0, 2.0f * (x * z - y * w));
    set(0, 1, 2.0f * (x * y - z * w));
    set(1, 1, 1.0f - 2.0f * (x * x + z * z));
    set(2, 1, 2.0f * (y * z + x * w));
    set(0, 2, 2.0f * (x * z + y * w));
    set(1, 2, 2.0f * (y * z - x * w));
    set(2, 2, 1.0f - 2.0f * (x * x + y * y));
}
}

void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3& m)
{
    WriteRotation(q, [&m](int r, int c, float v) { m.Get(r, c) = v; });
}

void QuaternionToMatrix4x4(const Quaternionf& q, Matrix4x4f& m)
{
    WriteRotation(q, [&m](int r, int c, float v) { m.Get(r, c) = v; });
    // Clears the fourth row and the translation so the whole matrix is set whatever it held
    // before.
    m.m_Data[3] = m.m_Data[7] = m.m_Data[11] = 0.0f;
    m.m_Data[12] = m.m_Data[13] = m.m_Data[14] = 0.0f;
    m.m_Data[15] = 1.0f;
}

Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    Matrix3x3 m;
    QuaternionToMatrix3x3(q, m);
    return m.MultiplyVector3(v);
}

void Matrix3x3ToQuaternion(const Matrix3x3& m, Quaternionf& q)
{
    // For a rotation, trace = 4w^2 - 1, so w = sqrt(trace + 1) / 2. The identity gives trace 3, s
    // = 2 and w = 1.
    const float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    if (trace > 0.0f)
    {
        float s = std::sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        s = 0.5f / s;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * s;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * s;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * s;
    }
    else
    {
        // Build from the largest diagonal element so the square root stays well away from zero.
        int i = 0;
        if (m.Get(1, 1) > m.Get(0, 0))
            i = 1;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        // Cyclic order of the other two axes: i = 2 gives j = 0 and k = 1.
        const int j = (i + 1) % 3;
        const int k = (j + 1) % 3;
        float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        // Indexes x, y and z as an array; this relies on the three being laid out next to each
        // other.
        float* xyz = &q.x;
        xyz[i] = s * 0.5f;
        s = 0.5f / s;
        q.w = (m.Get(k, j) - m.Get(j, k)) * s;
        xyz[j] = (m.Get(j, i) + m.Get(i, j)) * s;
        xyz[k] = (m.Get(k, i) + m.Get(i, k)) * s;
    }
    // Normalizing absorbs rounding and any input that is not quite orthonormal.
    q = NormalizeQuaternion(q);
}

void Quaternionf::SetFromMatrix3x3(const Matrix3x3& m)
{
    Matrix3x3ToQuaternion(m, *this);
}

Quaternionf EulerToQuaternion(const Vector3f& euler)
{
    const float cx = std::cos(euler.x * 0.5f), sx = std::sin(euler.x * 0.5f);
    const float cy = std::cos(euler.y * 0.5f), sy = std::sin(euler.y * 0.5f);
    const float cz = std::cos(euler.z * 0.5f), sz = std::sin(euler.z * 0.5f);
    const Quaternionf qx(sx, 0.0f, 0.0f, cx);
    const Quaternionf qy(0.0f, sy, 0.0f, cy);
    const Quaternionf qz(0.0f, 0.0f, sz, cz);
    // qz acts first, then qx, then qy, matching the documented z, x, y order.
    return (qy * qx) * qz;
}

void Quaternionf::SetFromEulerAngles(const Vector3f& euler)
{
    *this = EulerToQuaternion(euler);
}

Vector3f Quaternionf::ToEulerAngles(const Quaternionf& q)
{
    Matrix3x3 m;
    QuaternionToMatrix3x3(q, m);
    Vector3f euler;
    // The return value is dropped, so at the poles the result silently carries z = 0.
    MatrixToEuler(m, euler);
    return euler;
}

Quaternionf Quaternionf::FromToRotation(const Vector3f& from, const Vector3f& to)
{
    const float fromMag = Magnitude(from), toMag = Magnitude(to);
    // Near-zero vectors have no direction, so the identity is returned rather than dividing by a
    // tiny magnitude.
    if (fromMag < Vector3f::epsilon || toMag < Vector3f::epsilon)
        return identity();
    Matrix3x3 m;
    m.SetFromToRotation(from / fromMag, to / toMag);
    Quaternionf q;
    q.SetFromMatrix3x3(m);
    return q;
}

bool Quaternionf::LookRotation(const Vector3f& view, const Vector3f& up, Quaternionf* out)
{
    Matrix3x3 m;
    if (!m.SetBasisFromForwardAndUp(view, up))
        return false;
    out->SetFromMatrix3x3(m);
    return true;
}

Quaternionf LerpQuaternion(const Quaternionf& from, const Quaternionf& to, float t)
{
    // q and -q are the same rotation: blend towards the one on from's side.
    const Quaternionf target = Dot(from, to) < 0.0f ? -to : to;
    return NormalizeQuaternion(from + (target - from) * t);
}

Quaternionf Quaternionf::Slerp(const Quaternionf& from, const Quaternionf& toIn, float t)
{
    Quaternionf to = toIn;
    float d = Dot(from, to);
    // Flipping to the same hemisphere makes the interpolation take the shorter path.
    if (d < 0.0f)
    {
        to = -to;
        d = -d;
    }
    // Close rotations: the linear blend is accurate and avoids dividing by a tiny sine.
    if (d >= 0.95f)
        return LerpQuaternion(from, to, t);

    // theta is the angle between the quaternions, half the rotation angle between them. The blend
    // weights sum to a unit result for unit inputs, so no normalization follows.
    const float theta = std::acos(d);
    const float sinTheta = std::sin(theta);
    return (from * std::sin((1.0f - t) * theta) + to * std::sin(t * theta)) / sinTheta;
}

Quaternionf AxisAngleToQuaternion(const Vector3f& axis, float angle)
{
    // Angle in radians; the result is a unit quaternion only when axis has length 1. For example,
    // pi about z gives about (0, 0, 1, 0).
    const float half = angle * 0.5f;
    const float s = std::sin(half);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}
