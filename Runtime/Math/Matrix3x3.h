#pragma once
#include "Runtime/Math/Vector3.h"

class Matrix4x4f;

// Column-major: row r, column c is at 3c + r.
class Matrix3x3
{
public:
    float m_Data[9];

    Matrix3x3() { SetIdentity(); }
    explicit Matrix3x3(const Matrix4x4f& m) { SetFromMatrix4x4(m); }

    float& Get(int row, int column) { return m_Data[row + column * 3]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 3]; }
    float& operator[](int i) { return m_Data[i]; }
    const float& operator[](int i) const { return m_Data[i]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Matrix3x3& SetIdentity();
    Matrix3x3& SetZero();
    Matrix3x3& SetScale(const Vector3f& v);
    Matrix3x3& SetFromMatrix4x4(const Matrix4x4f& m);
    Matrix3x3& SetAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix3x3& Transpose();
    Matrix3x3& operator*=(const Matrix3x3& other);
    Matrix3x3& operator*=(float f);

    // Becomes all zeros and returns false when singular.
    bool Invert();
    bool InvertTranspose();

    // Rotation turning unit vector from into unit vector to.
    Matrix3x3& SetFromToRotation(const Vector3f& from, const Vector3f& to);
    // Look-rotation basis; false and unchanged when view is zero or parallel to up.
    bool SetBasisFromForwardAndUp(const Vector3f& view, const Vector3f& up);

    Vector3f MultiplyPoint3(const Vector3f& v) const { return MultiplyVector3(v); }
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                        m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }

    Vector3f GetColumn(int c) const { return Vector3f(m_Data[3 * c], m_Data[3 * c + 1], m_Data[3 * c + 2]); }
};

Matrix3x3 operator*(const Matrix3x3& a, const Matrix3x3& b);

// Euler angles (radians, about z then x then y) of a rotation matrix. False at the poles, where
// y and z are not separable and z is set to 0.
bool MatrixToEuler(const Matrix3x3& m, Vector3f& euler);
void EulerToMatrix(const Vector3f& euler, Matrix3x3& m);
