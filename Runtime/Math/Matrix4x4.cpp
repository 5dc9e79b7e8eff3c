/*
 * Implements the column-major 4x4 matrix: identity, translation, scale and rotation builders,
 * orthographic and perspective projections, products, transpose, point transforms and two
 * inverses. Rotation builders start from QuaternionToMatrix4x4, which writes all 16 elements, and
 * then write translation or scale over that result, so each builder fully defines the matrix
 * whatever it held before. Translate, Scale and operator*= multiply on the right, so their effect
 * applies to a point before the existing matrix does. Invert runs Gauss-Jordan elimination on a
 * 4x8 augmented table whose rows are swapped by pointer. InvertAffine inverts only the upper 3x3
 * by cofactors and derives the translation from it.
 */
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/GfxDevice/VectorUnit.h"
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
// Works because the default constructor calls SetIdentity.
Matrix4x4f MakeIdentity()
{
    Matrix4x4f m;
    return m;
}
}

const Matrix4x4f Matrix4x4f::identity = MakeIdentity();

// Copies in storage order, so data must hold 16 floats already laid out column by column.
Matrix4x4f::Matrix4x4f(const float data[16])
{
    std::memcpy(m_Data, data, sizeof(m_Data));
}

// Exact comparison: 0 and -0 compare equal, and a NaN element makes the matrices unequal even to
// themselves.
bool Matrix4x4f::operator==(const Matrix4x4f& o) const
{
    for (int i = 0; i < 16; ++i)
        if (m_Data[i] != o.m_Data[i])
            return false;
    return true;
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    // Every default-constructed matrix comes here: one block copy rather than a loop of divisions.
    static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(m_Data, kIdentity, sizeof kIdentity);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetZero()
{
    for (float& f : m_Data)
        f = 0.0f;
    return *this;
}

// SetIdentity first, so the fourth row and column become (0, 0, 0, 1) around the copied 3x3 block.
Matrix4x4f& Matrix4x4f::SetFromMatrix3x3(const Matrix3x3& m)
{
    SetIdentity();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& v)
{
    SetIdentity();
    SetPosition(v);
    return *this;
}

// Elements 0, 5 and 10 are the diagonal entries (0,0), (1,1) and (2,2).
Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& v)
{
    SetIdentity();
    m_Data[0] = v.x;
    m_Data[5] = v.y;
    m_Data[10] = v.z;
    return *this;
}

// No SetIdentity is needed because the rotation call writes every element; SetPosition must come
// after it, since that call zeroes elements 12 to 14.
Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& pos, const Quaternionf& q)
{
    QuaternionToMatrix4x4(q, *this);
    SetPosition(pos);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& pos, const Quaternionf& q, const Vector3f& s)
{
    QuaternionToMatrix4x4(q, *this);
    // Scaling columns 0 to 2 gives R * S, so scale acts before rotation; for example, s = (2, 1,
    // 1) with the identity rotation leaves 2 in element 0.
    for (int r = 0; r < 3; ++r)
    {
        m_Data[r] *= s.x;
        m_Data[4 + r] *= s.y;
        m_Data[8 + r] *= s.z;
    }
    SetPosition(pos);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& pos, const Quaternionf& q)
{
    // The inverse of T(pos) * R is R^-1 * T(-pos); Translate multiplies on the right, which gives
    // exactly that order. The conjugate is the inverse only for a unit q.
    QuaternionToMatrix4x4(Conjugate(q), *this);
    Translate(-pos);
    return *this;
}

// With these terms, view-space z = -zNear maps to -1 and z = -zFar to 1; equal bounds on any axis
// divide by zero.
Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetIdentity();
    const float dx = right - left, dy = top - bottom, dz = zFar - zNear;
    m_Data[0] = 2.0f / dx;
    m_Data[12] = -(left + right) / dx;
    m_Data[5] = 2.0f / dy;
    m_Data[13] = -(bottom + top) / dy;
    m_Data[10] = -2.0f / dz;
    m_Data[14] = -(zNear + zFar) / dz;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovY, float aspect, float zNear, float zFar)
{
    // Converts half of fovY from degrees to radians: fovY = 90 gives h = pi/4 and a cotangent of
    // 1.
    const float h = fovY * 0.5f / 360.0f * 2.0f * kPI;
    const float cotangent = std::cos(h) / std::sin(h);
    SetPerspectiveCotan(cotangent, zNear, zFar);
    // Overwrites the x scale that SetPerspectiveCotan set, dividing by aspect: fovY 90 and aspect
    // 2 give 0.5.
    m_Data[0] = cotangent / aspect;
    return *this;
}

// After SetZero, element 11 = -1 puts -z into w, and elements 10 and 14 map z = -zNear to -1 and z
// = -zFar to 1 once divided by w.
Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotan, float zNear, float zFar)
{
    SetZero();
    const float deltaZ = zNear - zFar;
    m_Data[0] = cotan;
    m_Data[5] = cotan;
    m_Data[10] = (zNear + zFar) / deltaZ;
    m_Data[14] = 2.0f * zNear * zFar / deltaZ;
    m_Data[11] = -1.0f;
    return *this;
}

// The new column 3 is this * (v, 1). All four rows are updated, so this also holds for projective
// matrices.
Matrix4x4f& Matrix4x4f::Translate(const Vector3f& v)
{
    for (int r = 0; r < 4; ++r)
        m_Data[12 + r] += m_Data[r] * v.x + m_Data[4 + r] * v.y + m_Data[8 + r] * v.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& v)
{
    for (int r = 0; r < 4; ++r)
    {
        m_Data[r] *= v.x;
        m_Data[4 + r] *= v.y;
        m_Data[8 + r] *= v.z;
    }
    return *this;
}

// The product goes to a temporary first, so MultiplyMatrices4x4 never writes into a buffer it is
// reading.
Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& other)
{
    float tmp[16];
    MultiplyMatrices4x4(m_Data, other.m_Data, tmp);
    std::memcpy(m_Data, tmp, sizeof(tmp));
    return *this;
}

// out is default-constructed as identity and then fully overwritten.
Matrix4x4f operator*(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(a.m_Data, b.m_Data, out.m_Data);
    return out;
}

// Only pairs above the diagonal are visited; visiting every pair would swap each twice and undo
// the transpose.
Matrix4x4f& Matrix4x4f::Transpose()
{
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(Get(r, c), Get(c, r));
    return *this;
}

bool Matrix4x4f::PerspectiveMultiplyPoint3(const Vector3f& v, Vector3f& out) const
{
    Vector3f res = MultiplyPoint3(v);
    // w is the fourth row of M * (v, 1); below 1e-7 in magnitude the division is skipped.
    const float w = m_Data[3] * v.x + m_Data[7] * v.y + m_Data[11] * v.z + m_Data[15];
    if (std::fabs(w) > 1.0e-7f)
    {
        const float invW = 1.0f / w;
        out = res * invW;
        return true;
    }
    out = Vector3f::zero;
    return false;
}

// in and out may be the same array, because each output depends only on the input at the same
// index.
void Matrix4x4f::MultiplyPoints(const Vector3f* in, Vector3f* out, size_t count) const
{
    for (size_t i = 0; i < count; ++i)
        out[i] = MultiplyPoint3(in[i]);
}

void Matrix4x4f::MultiplyVectors(const Vector3f* in, Vector3f* out, size_t count) const
{
    for (size_t i = 0; i < count; ++i)
        out[i] = MultiplyVector3(in[i]);
}

bool ApproximatelyEqual(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon)
{
    // Written as !(x < epsilon) so a NaN difference fails the test.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) < epsilon))
            return false;
    return true;
}

bool Matrix4x4f::Invert(const Matrix4x4f& in, Matrix4x4f& out)
{
    // Rows of [in | identity]; rows are swapped by pointer.
    float wtmp[4][8];
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            wtmp[r][c] = in.Get(r, c);
            wtmp[r][4 + c] = (r == c) ? 1.0f : 0.0f;
        }
    }
    // Pivoting swaps these pointers rather than copying the eight floats of each row.
    float* r0 = wtmp[0];
    float* r1 = wtmp[1];
    float* r2 = wtmp[2];
    float* r3 = wtmp[3];

    auto fail = [&out]() {
        out.SetZero();
        return false;
    };
    // Subtract multiples of the pivot row from the rows below; zero pivot-row entries change nothing.
    auto eliminate = [](const float* pivot, float* rows[], const float* m, int count, int firstColumn) {
        for (int c = firstColumn; c < 8; ++c)
        {
            const float s = pivot[c];
            if (c >= 4 && s == 0.0f)
                continue;
            for (int i = 0; i < count; ++i)
                rows[i][c] -= m[i] * s;
        }
    };

    // First column: bubble the largest magnitude to the top; strict comparison keeps ties in order.
    if (std::fabs(r3[0]) > std::fabs(r2[0])) std::swap(r3, r2);
    if (std::fabs(r2[0]) > std::fabs(r1[0])) std::swap(r2, r1);
    if (std::fabs(r1[0]) > std::fabs(r0[0])) std::swap(r1, r0);
    // After the swaps r0 holds the largest magnitude in column 0, so zero here means the whole
    // column is zero and the matrix is singular.
    if (r0[0] == 0.0f)
        return fail();
    {
        float m[3] = {r1[0] / r0[0], r2[0] / r0[0], r3[0] / r0[0]};
        float* rows[3] = {r1, r2, r3};
        // Starting at column 1 leaves stale values in column 0 of r1 to r3; no later step reads
        // them.
        eliminate(r0, rows, m, 3, 1);
    }

    // Same partial pivoting for column 1, among the three rows below the first pivot.
    if (std::fabs(r3[1]) > std::fabs(r2[1])) std::swap(r3, r2);
    if (std::fabs(r2[1]) > std::fabs(r1[1])) std::swap(r2, r1);
    if (r1[1] == 0.0f)
        return fail();
    {
        float m[2] = {r2[1] / r1[1], r3[1] / r1[1]};
        float* rows[2] = {r2, r3};
        eliminate(r1, rows, m, 2, 2);
    }

    if (std::fabs(r3[2]) > std::fabs(r2[2])) std::swap(r3, r2);
    if (r2[2] == 0.0f)
        return fail();
    {
        float m[1] = {r3[2] / r2[2]};
        float* rows[1] = {r3};
        eliminate(r2, rows, m, 1, 3);
    }

    // The left half is now upper triangular, so a zero last pivot means the matrix is singular.
    if (r3[3] == 0.0f)
        return fail();

    // Back substitution, last row first.
    float s = 1.0f / r3[3];
    // Only the right half is normalized; the left half is never read again, apart from the pivots
    // and the entries above them.
    for (int c = 4; c < 8; ++c)
        r3[c] *= s;

    // Removes column 3 from r2 and divides by its pivot, so r2's right half becomes a finished row
    // of the inverse.
    float m2 = r2[3];
    s = 1.0f / r2[2];
    for (int c = 4; c < 8; ++c)
        r2[c] = s * (r2[c] - r3[c] * m2);
    // r1 and r0 lose their column-3 terms now and are divided by their own pivots in later steps.
    float m1 = r1[3];
    for (int c = 4; c < 8; ++c)
        r1[c] -= r3[c] * m1;
    float m0 = r0[3];
    for (int c = 4; c < 8; ++c)
        r0[c] -= r3[c] * m0;

    m1 = r1[2];
    s = 1.0f / r1[1];
    for (int c = 4; c < 8; ++c)
        r1[c] = s * (r1[c] - r2[c] * m1);
    m0 = r0[2];
    for (int c = 4; c < 8; ++c)
        r0[c] -= r2[c] * m0;

    m0 = r0[1];
    s = 1.0f / r0[0];
    for (int c = 4; c < 8; ++c)
        r0[c] = s * (r0[c] - r1[c] * m0);

    // Row operations on [A | I] turn the right half into the inverse, and the pivot order r0 to r3
    // is its row order.
    const float* rows[4] = {r0, r1, r2, r3};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.Get(r, c) = rows[r][4 + c];
    return true;
}

bool Matrix4x4f::InvertAffine(const Matrix4x4f& inRef, Matrix4x4f& out)
{
    const Matrix4x4f in = inRef; // in and out may be the same matrix
    auto m = [&in](int r, int c) { return in.Get(r, c); };

    // Determinant of the upper 3x3, positive and negative terms summed apart to limit cancellation.
    float pos = 0.0f, neg = 0.0f, t;
    // The six terms of the 3x3 determinant by the rule of Sarrus.
    t = m(0, 0) * m(1, 1) * m(2, 2);
    if (t >= 0.0f) pos += t; else neg += t;
    t = m(1, 0) * m(2, 1) * m(0, 2);
    if (t >= 0.0f) pos += t; else neg += t;
    t = m(2, 0) * m(0, 1) * m(1, 2);
    if (t >= 0.0f) pos += t; else neg += t;
    t = -m(2, 0) * m(1, 1) * m(0, 2);
    if (t >= 0.0f) pos += t; else neg += t;
    t = -m(1, 0) * m(0, 1) * m(2, 2);
    if (t >= 0.0f) pos += t; else neg += t;
    t = -m(0, 0) * m(2, 1) * m(1, 2);
    if (t >= 0.0f) pos += t; else neg += t;
    float det = pos + neg;

    // |det| below about 3.2e-13 counts as degenerate.
    if ((double)det * (double)det < 1e-25)
    {
        out.SetZero();
        return false;
    }

    det = 1.0f / det;
    // Each element is a cofactor of the transposed 3x3 divided by det, that is, the adjugate over
    // the determinant.
    out.Get(0, 0) = (m(1, 1) * m(2, 2) - m(2, 1) * m(1, 2)) * det;
    out.Get(0, 1) = -(m(0, 1) * m(2, 2) - m(2, 1) * m(0, 2)) * det;
    out.Get(0, 2) = (m(0, 1) * m(1, 2) - m(1, 1) * m(0, 2)) * det;
    out.Get(1, 0) = -(m(1, 0) * m(2, 2) - m(2, 0) * m(1, 2)) * det;
    out.Get(1, 1) = (m(0, 0) * m(2, 2) - m(2, 0) * m(0, 2)) * det;
    out.Get(1, 2) = -(m(0, 0) * m(1, 2) - m(1, 0) * m(0, 2)) * det;
    out.Get(2, 0) = (m(1, 0) * m(2, 1) - m(2, 0) * m(1, 1)) * det;
    out.Get(2, 1) = -(m(0, 0) * m(2, 1) - m(2, 0) * m(0, 1)) * det;
    out.Get(2, 2) = (m(0, 0) * m(1, 1) - m(1, 0) * m(0, 1)) * det;

    // The new translation is -R^-1 * t, built from the inverse rows just written.
    out.Get(0, 3) = -(m(0, 3) * out.Get(0, 0) + m(1, 3) * out.Get(0, 1) + m(2, 3) * out.Get(0, 2));
    out.Get(1, 3) = -(m(0, 3) * out.Get(1, 0) + m(1, 3) * out.Get(1, 1) + m(2, 3) * out.Get(1, 2));
    out.Get(2, 3) = -(m(0, 3) * out.Get(2, 0) + m(1, 3) * out.Get(2, 1) + m(2, 3) * out.Get(2, 2));

    // The last row is forced to (0, 0, 0, 1), so whatever the input held there is ignored.
    out.Get(3, 0) = 0.0f;
    out.Get(3, 1) = 0.0f;
    out.Get(3, 2) = 0.0f;
    out.Get(3, 3) = 1.0f;
    return true;
}
