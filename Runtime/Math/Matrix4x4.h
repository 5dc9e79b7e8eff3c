#pragma once
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Math/Quaternion.h"

class Matrix3x3;
class Matrix4x4f;
bool ApproximatelyEqual(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon = 0.00001f);

// Column-major: row r, column c is at 4c + r; the translation is in elements 12, 13, 14.
// Points are column vectors: in A * B, B acts first.
class Matrix4x4f
{
public:
    float m_Data[16];

    Matrix4x4f() { SetIdentity(); }
    explicit Matrix4x4f(const float data[16]);
    explicit Matrix4x4f(const Matrix3x3& m) { SetFromMatrix3x3(m); }

    float& Get(int row, int column) { return m_Data[row + column * 4]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 4]; }
    float& operator[](int i) { return m_Data[i]; }
    const float& operator[](int i) const { return m_Data[i]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    bool operator==(const Matrix4x4f& o) const;
    bool operator!=(const Matrix4x4f& o) const { return !(*this == o); }

    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetZero();
    Matrix4x4f& SetFromMatrix3x3(const Matrix3x3& m);
    Matrix4x4f& SetTranslate(const Vector3f& v);
    Matrix4x4f& SetScale(const Vector3f& v);
    Matrix4x4f& SetTR(const Vector3f& pos, const Quaternionf& rot);
    Matrix4x4f& SetTRS(const Vector3f& pos, const Quaternionf& rot, const Vector3f& scale);
    // World-to-local matrix of an unscaled transform at pos with rot.
    Matrix4x4f& SetTRInverse(const Vector3f& pos, const Quaternionf& rot);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    // fovY in degrees.
    Matrix4x4f& SetPerspective(float fovY, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotanHalfFov, float zNear, float zFar);

    // this = this * translation(v) / this * scale(v).
    Matrix4x4f& Translate(const Vector3f& v);
    Matrix4x4f& Scale(const Vector3f& v);
    // this = this * other.
    Matrix4x4f& operator*=(const Matrix4x4f& other);
    Matrix4x4f& Transpose();

    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }
    void SetPosition(const Vector3f& v) { m_Data[12] = v.x; m_Data[13] = v.y; m_Data[14] = v.z; }
    Vector3f GetAxisX() const { return Vector3f(m_Data[0], m_Data[1], m_Data[2]); }
    Vector3f GetAxisY() const { return Vector3f(m_Data[4], m_Data[5], m_Data[6]); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data[8], m_Data[9], m_Data[10]); }

    // x, y, z of M * (p, 1); no division by w.
    Vector3f MultiplyPoint3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z + m_Data[12],
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z + m_Data[13],
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z + m_Data[14]);
    }
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }
    // M * (p, 1) divided by w; false (and out zero) when w is 0.
    bool PerspectiveMultiplyPoint3(const Vector3f& v, Vector3f& out) const;
    void MultiplyPoints(const Vector3f* in, Vector3f* out, size_t count) const;
    void MultiplyVectors(const Vector3f* in, Vector3f* out, size_t count) const;

    // General inverse by Gauss-Jordan with partial pivoting. in and out may be the same.
    // False and out all zeros when singular.
    static bool Invert(const Matrix4x4f& in, Matrix4x4f& out);
    // Inverse of a matrix whose last row is (0, 0, 0, 1). False and out all zeros when degenerate.
    static bool InvertAffine(const Matrix4x4f& in, Matrix4x4f& out);
    bool Invert_Full() { return Invert(*this, *this); }
    // True when every element differs by less than epsilon.
    static bool ApproximatelyEqual(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon = 0.00001f)
    {
        return ::ApproximatelyEqual(a, b, epsilon);
    }

    static const Matrix4x4f identity;

    static const char* GetTypeString() { return "Matrix4x4f"; }
    static constexpr bool kSerializeMightContainPPtr = false;
    // Written row by row ("e00", "e01", ...), which is not the storage order.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(Get(row, column), kNames[row * 4 + column], 0);
    }
};

Matrix4x4f operator*(const Matrix4x4f& a, const Matrix4x4f& b);
inline bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon = 0.00001f)
{
    return ApproximatelyEqual(a, b, epsilon);
}
