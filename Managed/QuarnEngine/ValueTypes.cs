using System;
using System.Globalization;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

// Value types shared with native code: plain records in the native field order. The host
// checks every one of them against its native twin when the engine assembly loads.
//
// Float arithmetic: the runtime evaluates float expressions in double precision and rounds to
// float only where a value is stored (a field, a local, an argument, a result). The members below
// are written so that each named intermediate is a float local, which fixes where rounding
// happens; do not fold them into one expression or split expressions into more locals.
//
// A few members compute what the engine also computes natively (TRS, the quaternion inverse)
// and must give the same bits: there every single operation is cast to float, in the native
// routine's order, the way single-precision code rounds. A sum, product, quotient or square root
// of floats computed in double and rounded to float is exactly the float operation. Members
// whose native routine needs the float sine or cosine stay internal calls: the runtime's float
// trigonometry is itself a call into the C library, so a managed version would cross twice.
namespace QuarnEngine
{
    // Bit patterns and component equality shared by the hash codes and Equals of the value types.
    internal static class FloatBits
    {
        [StructLayout(LayoutKind.Explicit)]
        struct Overlay
        {
            [FieldOffset(0)] public float f;
            [FieldOffset(0)] public int i;
        }

        // The raw pattern, NaN payloads and negative zero included.
        public static int Of(float f)
        {
            Overlay o = new Overlay();
            o.f = f;
            return o.i;
        }

        // NaN equals NaN; +0 equals -0.
        public static bool Same(float a, float b)
        {
            return a == b || (float.IsNaN(a) && float.IsNaN(b));
        }

        public static string Format(string format, params object[] args)
        {
            return String.Format(CultureInfo.InvariantCulture, format, args);
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Vector2
    {
        public float x, y;

        public Vector2(float x, float y) { this.x = x; this.y = y; }

        public static Vector2 zero { get { return new Vector2(0f, 0f); } }

        public float magnitude
        {
            get
            {
                float sum = x * x + y * y;
                return Mathf.Sqrt(sum);
            }
        }

        public float sqrMagnitude { get { return x * x + y * y; } }

        public static float SqrMagnitude(Vector2 a) { return a.x * a.x + a.y * a.y; }

        public static Vector2 operator +(Vector2 a, Vector2 b) { return new Vector2(a.x + b.x, a.y + b.y); }
        public static Vector2 operator -(Vector2 a, Vector2 b) { return new Vector2(a.x - b.x, a.y - b.y); }
        public static Vector2 operator -(Vector2 a) { return new Vector2(-a.x, -a.y); }
        public static Vector2 operator *(Vector2 a, float d) { return new Vector2(a.x * d, a.y * d); }

        // Approximate: closer than 1e-5 in length. A NaN anywhere gives false.
        public static bool operator ==(Vector2 lhs, Vector2 rhs)
        {
            return SqrMagnitude(lhs - rhs) < 9.99999944e-11f;
        }

        // The language pairs == with !=; scripts are expected to use == only.
        public static bool operator !=(Vector2 lhs, Vector2 rhs) { return !(lhs == rhs); }

        public static implicit operator Vector2(Vector3 v) { return new Vector2(v.x, v.y); }
        public static implicit operator Vector3(Vector2 v) { return new Vector3(v.x, v.y, 0f); }

        public override int GetHashCode() { return FloatBits.Of(x) ^ (FloatBits.Of(y) << 2); }

        public override bool Equals(object other)
        {
            if (!(other is Vector2))
                return false;
            Vector2 v = (Vector2)other;
            return FloatBits.Same(x, v.x) && FloatBits.Same(y, v.y);
        }

        public override string ToString() { return FloatBits.Format("({0:F1}, {1:F1})", x, y); }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Vector3
    {
        const float kEpsilon = 1E-05f;

        public float x, y, z;

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public Vector3(float x, float y, float z) { this.x = x; this.y = y; this.z = z; }
        public Vector3(float x, float y) { this.x = x; this.y = y; this.z = 0f; }

        public static Vector3 zero { get { return new Vector3(0f, 0f, 0f); } }
        public static Vector3 one { get { return new Vector3(1f, 1f, 1f); } }
        public static Vector3 forward { get { return new Vector3(0f, 0f, 1f); } }
        public static Vector3 up { get { return new Vector3(0f, 1f, 0f); } }
        public static Vector3 right { get { return new Vector3(1f, 0f, 0f); } }

        public static Vector3 Lerp(Vector3 from, Vector3 to, float t)
        {
            t = Mathf.Clamp01(t);
            return new Vector3(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t);
        }

        // The hot members below are inlined and fill the result field by field: a call that
        // passes vectors by value, or a constructor call, costs more than their arithmetic. The
        // rounding is unchanged, since every value still rounds where a field or argument is
        // stored. Here the sum rounds to float before the square root, as it does when passed to
        // Mathf.Sqrt.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector3 Normalize(Vector3 value)
        {
            float length = (float)Math.Sqrt((float)(value.x * value.x + value.y * value.y + value.z * value.z));
            Vector3 result;
            if (length > kEpsilon)
            {
                result.x = value.x / length;
                result.y = value.y / length;
                result.z = value.z / length;
            }
            else
            {
                result.x = 0f;
                result.y = 0f;
                result.z = 0f;
            }
            return result;
        }

        public Vector3 normalized { get { return Normalize(this); } }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Dot(Vector3 lhs, Vector3 rhs) { return lhs.x * rhs.x + lhs.y * rhs.y + lhs.z * rhs.z; }

        public static float Distance(Vector3 a, Vector3 b)
        {
            Vector3 d = new Vector3(a.x - b.x, a.y - b.y, a.z - b.z);
            return Mathf.Sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        }

        public static float Magnitude(Vector3 a) { return Mathf.Sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
        public float magnitude { get { return Mathf.Sqrt(x * x + y * y + z * z); } }
        public float sqrMagnitude { get { return x * x + y * y + z * z; } }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector3 operator +(Vector3 a, Vector3 b)
        {
            Vector3 r;
            r.x = a.x + b.x;
            r.y = a.y + b.y;
            r.z = a.z + b.z;
            return r;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector3 operator -(Vector3 a, Vector3 b)
        {
            Vector3 r;
            r.x = a.x - b.x;
            r.y = a.y - b.y;
            r.z = a.z - b.z;
            return r;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector3 operator -(Vector3 a)
        {
            Vector3 r;
            r.x = -a.x;
            r.y = -a.y;
            r.z = -a.z;
            return r;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector3 operator *(Vector3 a, float d)
        {
            Vector3 r;
            r.x = a.x * d;
            r.y = a.y * d;
            r.z = a.z * d;
            return r;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector3 operator /(Vector3 a, float d)
        {
            Vector3 r;
            r.x = a.x / d;
            r.y = a.y / d;
            r.z = a.z / d;
            return r;
        }

        public override int GetHashCode()
        {
            return FloatBits.Of(x) ^ (FloatBits.Of(y) << 2) ^ (FloatBits.Of(z) >> 2);
        }

        public override bool Equals(object other)
        {
            if (!(other is Vector3))
                return false;
            Vector3 v = (Vector3)other;
            return FloatBits.Same(x, v.x) && FloatBits.Same(y, v.y) && FloatBits.Same(z, v.z);
        }

        public override string ToString() { return FloatBits.Format("({0:F1}, {1:F1}, {2:F1})", x, y, z); }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Vector4
    {
        // Shared with Quaternion.ToString.
        internal const string kFourComponentFormat = "({0:F1}, {1:F1}, {2:F1}, {3:F1})";

        public float x, y, z, w;

        public Vector4(float x, float y, float z, float w) { this.x = x; this.y = y; this.z = z; this.w = w; }

        public float this[int index]
        {
            get
            {
                switch (index)
                {
                    case 0: return x;
                    case 1: return y;
                    case 2: return z;
                    case 3: return w;
                    default: throw new IndexOutOfRangeException("Invalid Vector4 index!");
                }
            }
        }

        public static float Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

        public static Vector4 operator *(Vector4 a, float d) { return new Vector4(a.x * d, a.y * d, a.z * d, a.w * d); }

        public override int GetHashCode()
        {
            return FloatBits.Of(x) ^ (FloatBits.Of(y) << 2) ^ (FloatBits.Of(z) >> 2) ^ (FloatBits.Of(w) >> 1);
        }

        public override bool Equals(object other)
        {
            if (!(other is Vector4))
                return false;
            Vector4 v = (Vector4)other;
            return FloatBits.Same(x, v.x) && FloatBits.Same(y, v.y) && FloatBits.Same(z, v.z) && FloatBits.Same(w, v.w);
        }

        public override string ToString()
        {
            return FloatBits.Format(kFourComponentFormat, new object[] { x, y, z, w });
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Quaternion
    {
        const float kRadToDeg = 57.29578f;
        const float kDegToRad = 0.0174532924f;

        public float x, y, z, w;

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public Quaternion(float x, float y, float z, float w) { this.x = x; this.y = y; this.z = z; this.w = w; }

        public static Quaternion identity { get { return new Quaternion(0f, 0f, 0f, 1f); } }

        // The thin wrappers of internal calls are inlined, which saves their own managed call.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Quaternion AngleAxis(float angle, Vector3 axis)
        {
            Quaternion result;
            INTERNAL_CALL_AngleAxis(angle, ref axis, out result);
            return result;
        }

        public static Quaternion FromToRotation(Vector3 fromDirection, Vector3 toDirection)
        {
            Quaternion result;
            INTERNAL_CALL_FromToRotation(ref fromDirection, ref toDirection, out result);
            return result;
        }

        public static Quaternion LookRotation(Vector3 forward, Vector3 upwards)
        {
            Quaternion result;
            INTERNAL_CALL_LookRotation(ref forward, ref upwards, out result);
            return result;
        }

        public static Quaternion LookRotation(Vector3 forward)
        {
            Vector3 upwards = Vector3.up;
            Quaternion result;
            INTERNAL_CALL_LookRotation(ref forward, ref upwards, out result);
            return result;
        }

        // Native: the same float steps written out here (each rounded from double) take about
        // twice as long as the internal call.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Quaternion Lerp(Quaternion from, Quaternion to, float t)
        {
            Quaternion result;
            INTERNAL_CALL_Lerp(ref from, ref to, t, out result);
            return result;
        }

        // The conjugate: the inverse of a unit rotation.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Quaternion Inverse(Quaternion rotation)
        {
            Quaternion result;
            result.x = -rotation.x;
            result.y = -rotation.y;
            result.z = -rotation.z;
            result.w = rotation.w;
            return result;
        }

        public Vector3 eulerAngles
        {
            get { return Internal_ToEulerRad(this) * kRadToDeg; }
            set { this = Internal_FromEulerRad(value * kDegToRad); }
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Quaternion Euler(float x, float y, float z)
        {
            return Internal_FromEulerRad(new Vector3(x, y, z) * kDegToRad);
        }

        public static Quaternion Euler(Vector3 euler) { return Internal_FromEulerRad(euler * kDegToRad); }

        static Vector3 Internal_ToEulerRad(Quaternion rotation)
        {
            Vector3 result;
            INTERNAL_CALL_Internal_ToEulerRad(ref rotation, out result);
            return result;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        static Quaternion Internal_FromEulerRad(Vector3 euler)
        {
            Quaternion result;
            INTERNAL_CALL_Internal_FromEulerRad(ref euler, out result);
            return result;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Quaternion operator *(Quaternion lhs, Quaternion rhs)
        {
            Quaternion r;
            r.x = lhs.w * rhs.x + lhs.x * rhs.w + lhs.y * rhs.z - lhs.z * rhs.y;
            r.y = lhs.w * rhs.y + lhs.y * rhs.w + lhs.z * rhs.x - lhs.x * rhs.z;
            r.z = lhs.w * rhs.z + lhs.z * rhs.w + lhs.x * rhs.y - lhs.y * rhs.x;
            r.w = lhs.w * rhs.w - lhs.x * rhs.x - lhs.y * rhs.y - lhs.z * rhs.z;
            return r;
        }

        // The quaternion's rotation matrix applied to the point; a non-unit quaternion also
        // scales and shears.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector3 operator *(Quaternion rotation, Vector3 point)
        {
            float x2 = rotation.x * 2f;
            float y2 = rotation.y * 2f;
            float z2 = rotation.z * 2f;
            float xx = rotation.x * x2;
            float yy = rotation.y * y2;
            float zz = rotation.z * z2;
            float xy = rotation.x * y2;
            float xz = rotation.x * z2;
            float yz = rotation.y * z2;
            float wx = rotation.w * x2;
            float wy = rotation.w * y2;
            float wz = rotation.w * z2;
            Vector3 result;
            result.x = (1f - (yy + zz)) * point.x + (xy - wz) * point.y + (xz + wy) * point.z;
            result.y = (xy + wz) * point.x + (1f - (xx + zz)) * point.y + (yz - wx) * point.z;
            result.z = (xz - wy) * point.x + (yz + wx) * point.y + (1f - (xx + yy)) * point.z;
            return result;
        }

        public override int GetHashCode()
        {
            return FloatBits.Of(x) ^ (FloatBits.Of(y) << 2) ^ (FloatBits.Of(z) >> 2) ^ (FloatBits.Of(w) >> 1);
        }

        public override bool Equals(object other)
        {
            if (!(other is Quaternion))
                return false;
            Quaternion q = (Quaternion)other;
            return FloatBits.Same(x, q.x) && FloatBits.Same(y, q.y) && FloatBits.Same(z, q.z) && FloatBits.Same(w, q.w);
        }

        public override string ToString()
        {
            return FloatBits.Format(Vector4.kFourComponentFormat, new object[] { x, y, z, w });
        }

        // Value types travel by pointer to the caller's copies; results come back through out.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AngleAxis(float angle, ref Vector3 axis, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_FromToRotation(ref Vector3 fromDirection, ref Vector3 toDirection, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_LookRotation(ref Vector3 forward, ref Vector3 upwards, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Lerp(ref Quaternion from, ref Quaternion to, float t, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_FromEulerRad(ref Vector3 euler, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_ToEulerRad(ref Quaternion rotation, out Vector3 value);
    }

    // Column-major: element (row r, column c) is the (r + 4c)-th field.
    [StructLayout(LayoutKind.Sequential)]
    public struct Matrix4x4
    {
        public float m00, m10, m20, m30;
        public float m01, m11, m21, m31;
        public float m02, m12, m22, m32;
        public float m03, m13, m23, m33;

        public float this[int row, int column]
        {
            get { return this[row + column * 4]; }
        }

        public float this[int index]
        {
            get
            {
                switch (index)
                {
                    case 0: return m00;
                    case 1: return m10;
                    case 2: return m20;
                    case 3: return m30;
                    case 4: return m01;
                    case 5: return m11;
                    case 6: return m21;
                    case 7: return m31;
                    case 8: return m02;
                    case 9: return m12;
                    case 10: return m22;
                    case 11: return m32;
                    case 12: return m03;
                    case 13: return m13;
                    case 14: return m23;
                    case 15: return m33;
                    default: throw new IndexOutOfRangeException("Invalid matrix index!");
                }
            }
            set
            {
                switch (index)
                {
                    case 0: m00 = value; break;
                    case 1: m10 = value; break;
                    case 2: m20 = value; break;
                    case 3: m30 = value; break;
                    case 4: m01 = value; break;
                    case 5: m11 = value; break;
                    case 6: m21 = value; break;
                    case 7: m31 = value; break;
                    case 8: m02 = value; break;
                    case 9: m12 = value; break;
                    case 10: m22 = value; break;
                    case 11: m32 = value; break;
                    case 12: m03 = value; break;
                    case 13: m13 = value; break;
                    case 14: m23 = value; break;
                    case 15: m33 = value; break;
                    default: throw new IndexOutOfRangeException("Invalid matrix index!");
                }
            }
        }

        public Vector4 GetColumn(int i)
        {
            return new Vector4(this[0, i], this[1, i], this[2, i], this[3, i]);
        }

        public static Matrix4x4 zero { get { return new Matrix4x4(); } }

        public static Matrix4x4 identity
        {
            get
            {
                Matrix4x4 m = new Matrix4x4();
                m.m00 = 1f; m.m11 = 1f; m.m22 = 1f; m.m33 = 1f;
                return m;
            }
        }

        public static Matrix4x4 Scale(Vector3 v)
        {
            Matrix4x4 m = new Matrix4x4();
            m.m00 = v.x; m.m11 = v.y; m.m22 = v.z; m.m33 = 1f;
            return m;
        }

        // Scale, then rotation, then translation; the rotation part is the quaternion's rotation
        // matrix whether or not it has unit length. Cast after every operation.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Matrix4x4 TRS(Vector3 pos, Quaternion q, Vector3 s)
        {
            float xx = (float)(q.x * q.x), yy = (float)(q.y * q.y), zz = (float)(q.z * q.z);
            float xy = (float)(q.x * q.y), xz = (float)(q.x * q.z), yz = (float)(q.y * q.z);
            float xw = (float)(q.x * q.w), yw = (float)(q.y * q.w), zw = (float)(q.z * q.w);
            Matrix4x4 m;
            m.m00 = (float)((float)(1f - (float)(2f * (float)(yy + zz))) * s.x);
            m.m10 = (float)((float)(2f * (float)(xy + zw)) * s.x);
            m.m20 = (float)((float)(2f * (float)(xz - yw)) * s.x);
            m.m30 = 0f;
            m.m01 = (float)((float)(2f * (float)(xy - zw)) * s.y);
            m.m11 = (float)((float)(1f - (float)(2f * (float)(xx + zz))) * s.y);
            m.m21 = (float)((float)(2f * (float)(yz + xw)) * s.y);
            m.m31 = 0f;
            m.m02 = (float)((float)(2f * (float)(xz + yw)) * s.z);
            m.m12 = (float)((float)(2f * (float)(yz - xw)) * s.z);
            m.m22 = (float)((float)(1f - (float)(2f * (float)(xx + yy))) * s.z);
            m.m32 = 0f;
            m.m03 = pos.x;
            m.m13 = pos.y;
            m.m23 = pos.z;
            m.m33 = 1f;
            return m;
        }

        public static Matrix4x4 Inverse(Matrix4x4 m)
        {
            Matrix4x4 result;
            INTERNAL_CALL_Inverse(ref m, out result);
            return result;
        }

        public Matrix4x4 inverse { get { return Inverse(this); } }

        public static Matrix4x4 operator *(Matrix4x4 lhs, Matrix4x4 rhs)
        {
            Matrix4x4 res;
            res.m00 = lhs.m00 * rhs.m00 + lhs.m01 * rhs.m10 + lhs.m02 * rhs.m20 + lhs.m03 * rhs.m30;
            res.m01 = lhs.m00 * rhs.m01 + lhs.m01 * rhs.m11 + lhs.m02 * rhs.m21 + lhs.m03 * rhs.m31;
            res.m02 = lhs.m00 * rhs.m02 + lhs.m01 * rhs.m12 + lhs.m02 * rhs.m22 + lhs.m03 * rhs.m32;
            res.m03 = lhs.m00 * rhs.m03 + lhs.m01 * rhs.m13 + lhs.m02 * rhs.m23 + lhs.m03 * rhs.m33;

            res.m10 = lhs.m10 * rhs.m00 + lhs.m11 * rhs.m10 + lhs.m12 * rhs.m20 + lhs.m13 * rhs.m30;
            res.m11 = lhs.m10 * rhs.m01 + lhs.m11 * rhs.m11 + lhs.m12 * rhs.m21 + lhs.m13 * rhs.m31;
            res.m12 = lhs.m10 * rhs.m02 + lhs.m11 * rhs.m12 + lhs.m12 * rhs.m22 + lhs.m13 * rhs.m32;
            res.m13 = lhs.m10 * rhs.m03 + lhs.m11 * rhs.m13 + lhs.m12 * rhs.m23 + lhs.m13 * rhs.m33;

            res.m20 = lhs.m20 * rhs.m00 + lhs.m21 * rhs.m10 + lhs.m22 * rhs.m20 + lhs.m23 * rhs.m30;
            res.m21 = lhs.m20 * rhs.m01 + lhs.m21 * rhs.m11 + lhs.m22 * rhs.m21 + lhs.m23 * rhs.m31;
            res.m22 = lhs.m20 * rhs.m02 + lhs.m21 * rhs.m12 + lhs.m22 * rhs.m22 + lhs.m23 * rhs.m32;
            res.m23 = lhs.m20 * rhs.m03 + lhs.m21 * rhs.m13 + lhs.m22 * rhs.m23 + lhs.m23 * rhs.m33;

            res.m30 = lhs.m30 * rhs.m00 + lhs.m31 * rhs.m10 + lhs.m32 * rhs.m20 + lhs.m33 * rhs.m30;
            res.m31 = lhs.m30 * rhs.m01 + lhs.m31 * rhs.m11 + lhs.m32 * rhs.m21 + lhs.m33 * rhs.m31;
            res.m32 = lhs.m30 * rhs.m02 + lhs.m31 * rhs.m12 + lhs.m32 * rhs.m22 + lhs.m33 * rhs.m32;
            res.m33 = lhs.m30 * rhs.m03 + lhs.m31 * rhs.m13 + lhs.m32 * rhs.m23 + lhs.m33 * rhs.m33;
            return res;
        }

        public static Vector4 operator *(Matrix4x4 lhs, Vector4 v)
        {
            Vector4 res;
            res.x = lhs.m00 * v.x + lhs.m01 * v.y + lhs.m02 * v.z + lhs.m03 * v.w;
            res.y = lhs.m10 * v.x + lhs.m11 * v.y + lhs.m12 * v.z + lhs.m13 * v.w;
            res.z = lhs.m20 * v.x + lhs.m21 * v.y + lhs.m22 * v.z + lhs.m23 * v.w;
            res.w = lhs.m30 * v.x + lhs.m31 * v.y + lhs.m32 * v.z + lhs.m33 * v.w;
            return res;
        }

        public Vector3 MultiplyPoint(Vector3 v)
        {
            Vector3 res;
            res.x = m00 * v.x + m01 * v.y + m02 * v.z + m03;
            res.y = m10 * v.x + m11 * v.y + m12 * v.z + m13;
            res.z = m20 * v.x + m21 * v.y + m22 * v.z + m23;
            float w = m30 * v.x + m31 * v.y + m32 * v.z + m33;
            w = 1f / w;
            res.x *= w;
            res.y *= w;
            res.z *= w;
            return res;
        }

        public Vector3 MultiplyVector(Vector3 v)
        {
            Vector3 res;
            res.x = m00 * v.x + m01 * v.y + m02 * v.z;
            res.y = m10 * v.x + m11 * v.y + m12 * v.z;
            res.z = m20 * v.x + m21 * v.y + m22 * v.z;
            return res;
        }

        public override int GetHashCode()
        {
            return GetColumn(0).GetHashCode() ^ (GetColumn(1).GetHashCode() << 2)
                 ^ (GetColumn(2).GetHashCode() >> 2) ^ (GetColumn(3).GetHashCode() >> 1);
        }

        public override bool Equals(object other)
        {
            if (!(other is Matrix4x4))
                return false;
            Matrix4x4 m = (Matrix4x4)other;
            return GetColumn(0).Equals(m.GetColumn(0)) && GetColumn(1).Equals(m.GetColumn(1))
                && GetColumn(2).Equals(m.GetColumn(2)) && GetColumn(3).Equals(m.GetColumn(3));
        }

        public override string ToString()
        {
            return FloatBits.Format("{0:F5}\t{1:F5}\t{2:F5}\t{3:F5}\n{4:F5}\t{5:F5}\t{6:F5}\t{7:F5}\n"
                                  + "{8:F5}\t{9:F5}\t{10:F5}\t{11:F5}\n{12:F5}\t{13:F5}\t{14:F5}\t{15:F5}\n",
                new object[] { m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33 });
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Inverse(ref Matrix4x4 m, out Matrix4x4 value);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Color
    {
        public float r, g, b, a;

        public Color(float r, float g, float b, float a) { this.r = r; this.g = g; this.b = b; this.a = a; }
        public Color(float r, float g, float b) { this.r = r; this.g = g; this.b = b; this.a = 1f; }

        public static Color red { get { return new Color(1f, 0f, 0f, 1f); } }
        public static Color white { get { return new Color(1f, 1f, 1f, 1f); } }
        public static Color black { get { return new Color(0f, 0f, 0f, 1f); } }

        public static implicit operator Vector4(Color c) { return new Vector4(c.r, c.g, c.b, c.a); }

        public override int GetHashCode() { return ((Vector4)this).GetHashCode(); }

        public override bool Equals(object other)
        {
            if (!(other is Color))
                return false;
            Color c = (Color)other;
            return FloatBits.Same(r, c.r) && FloatBits.Same(g, c.g) && FloatBits.Same(b, c.b) && FloatBits.Same(a, c.a);
        }

        public override string ToString()
        {
            return FloatBits.Format("RGBA({0:F3}, {1:F3}, {2:F3}, {3:F3})", new object[] { r, g, b, a });
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Color32
    {
        public byte r, g, b, a;

        public Color32(byte r, byte g, byte b, byte a) { this.r = r; this.g = g; this.b = b; this.a = a; }

        // Truncates (no rounding), unlike the engine's own colour conversion.
        public static implicit operator Color32(Color c)
        {
            return new Color32(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
        }

        // The cast of NaN to an integer is left open by the language; a NaN channel is 0 here.
        static byte ToByte(float channel)
        {
            float v = Mathf.Clamp01(channel);
            if (float.IsNaN(v))
                return 0;
            return (byte)(int)(v * 255.0);
        }

        public override string ToString()
        {
            return FloatBits.Format("RGBA({0}, {1}, {2}, {3})", new object[] { r, g, b, a });
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Rect
    {
        private float m_XMin, m_YMin, m_Width, m_Height;

        public Rect(float left, float top, float width, float height) { m_XMin = left; m_YMin = top; m_Width = width; m_Height = height; }

        public void Set(float left, float top, float width, float height)
        {
            m_XMin = left; m_YMin = top; m_Width = width; m_Height = height;
        }

        public float x { get { return m_XMin; } set { m_XMin = value; } }
        public float y { get { return m_YMin; } set { m_YMin = value; } }
        public float width { get { return m_Width; } set { m_Width = value; } }
        public float height { get { return m_Height; } set { m_Height = value; } }

        // The min setters keep the opposite edge where it was; the max setters keep the min corner.
        public float xMin
        {
            get { return m_XMin; }
            set { float right = xMax; m_XMin = value; m_Width = right - m_XMin; }
        }
        public float yMin
        {
            get { return m_YMin; }
            set { float bottom = yMax; m_YMin = value; m_Height = bottom - m_YMin; }
        }
        public float xMax
        {
            get { return m_XMin + m_Width; }
            set { m_Width = value - m_XMin; }
        }
        public float yMax
        {
            get { return m_YMin + m_Height; }
            set { m_Height = value - m_YMin; }
        }

        // Half-open: the left and top edges are inside, the right and bottom edges are not.
        public bool Contains(Vector2 point)
        {
            if (!(point.x >= xMin))
                return false;
            float right = xMax;
            if (!(point.x < right))
                return false;
            if (point.y < yMin)
                return false;
            float bottom = yMax;
            return point.y < bottom;
        }

        public static bool operator !=(Rect lhs, Rect rhs)
        {
            return lhs.x != rhs.x || lhs.y != rhs.y || lhs.width != rhs.width || lhs.height != rhs.height;
        }

        // The language pairs != with ==; scripts are expected to use != only.
        public static bool operator ==(Rect lhs, Rect rhs) { return !(lhs != rhs); }

        public override int GetHashCode()
        {
            return FloatBits.Of(x) ^ (FloatBits.Of(width) << 2) ^ (FloatBits.Of(y) >> 2) ^ (FloatBits.Of(height) >> 1);
        }

        public override bool Equals(object other)
        {
            if (!(other is Rect))
                return false;
            Rect r = (Rect)other;
            return FloatBits.Same(x, r.x) && FloatBits.Same(y, r.y) && FloatBits.Same(width, r.width) && FloatBits.Same(height, r.height);
        }

        public override string ToString()
        {
            return FloatBits.Format("(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})", new object[] { x, y, width, height });
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Bounds
    {
        private Vector3 m_Center;
        private Vector3 m_Extents;

        public Vector3 center { get { return m_Center; } }
        public Vector3 extents { get { return m_Extents; } }

        public override int GetHashCode() { return m_Center.GetHashCode() ^ (m_Extents.GetHashCode() << 2); }

        public override bool Equals(object other)
        {
            if (!(other is Bounds))
                return false;
            Bounds b = (Bounds)other;
            return m_Center.Equals(b.m_Center) && m_Extents.Equals(b.m_Extents);
        }

        public override string ToString() { return FloatBits.Format("Center: {0}, Extents: {1}", m_Center, m_Extents); }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Ray
    {
        private Vector3 m_Origin;
        private Vector3 m_Direction;

        public Vector3 origin { get { return m_Origin; } }
        public Vector3 direction { get { return m_Direction; } }

        public override string ToString() { return FloatBits.Format("Origin: {0}, Dir: {1}", m_Origin, m_Direction); }
    }

    // Filled by the ray casts. The collider slot is a managed reference: whoever fills the record
    // stores the collider's wrapper there (or null), never a native pointer.
    [StructLayout(LayoutKind.Sequential)]
    public struct RaycastHit
    {
        private Vector3 m_Point;
        private Vector3 m_Normal;
        private uint m_FaceID;
        private float m_Distance;
        private float m_U;
        private float m_V;
        private Collider m_Collider;

        public Collider collider { get { return m_Collider; } }
        public Vector3 point { get { return m_Point; } }
        public Vector3 normal { get { return m_Normal; } }
        public float distance { get { return m_Distance; } }
        public int triangleIndex { get { return (int)m_FaceID; } }
        public Vector2 barycentricCoordinate { get { return new Vector2(m_U, m_V); } }
        public Rigidbody rigidbody { get { return m_Collider != null ? m_Collider.attachedRigidbody : null; } }
        public Transform transform
        {
            get
            {
                Rigidbody body = rigidbody;
                if (body != null)
                    return body.transform;
                return m_Collider != null ? m_Collider.transform : null;
            }
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Resolution
    {
        private int m_Width, m_Height, m_RefreshRate;
        public int width { get { return m_Width; } }
        public int height { get { return m_Height; } }
        public int refreshRate { get { return m_RefreshRate; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Particle
    {
        private Vector3 m_Position;
        private Vector3 m_Velocity;
        private float m_Size;
        private float m_Rotation;
        private float m_AngularVelocity;
        private float m_Energy;
        private float m_StartEnergy;
        private Color m_Color;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct LayerMask
    {
        private int m_Mask;
        public int value { get { return m_Mask; } }
        public static implicit operator LayerMask(int intVal)
        {
            LayerMask mask;
            mask.m_Mask = intVal;
            return mask;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct BoneWeight
    {
        private float m_Weight0, m_Weight1, m_Weight2, m_Weight3;
        private int m_BoneIndex0, m_BoneIndex1, m_BoneIndex2, m_BoneIndex3;

        public float weight0 { get { return m_Weight0; } set { m_Weight0 = value; } }
        public float weight1 { get { return m_Weight1; } set { m_Weight1 = value; } }
        public float weight2 { get { return m_Weight2; } set { m_Weight2 = value; } }
        public float weight3 { get { return m_Weight3; } set { m_Weight3 = value; } }
        public int boneIndex0 { get { return m_BoneIndex0; } set { m_BoneIndex0 = value; } }
        public int boneIndex1 { get { return m_BoneIndex1; } set { m_BoneIndex1 = value; } }
        public int boneIndex2 { get { return m_BoneIndex2; } set { m_BoneIndex2 = value; } }
        public int boneIndex3 { get { return m_BoneIndex3; } set { m_BoneIndex3 = value; } }

        static int Bits(float value) { return BitConverter.ToInt32(BitConverter.GetBytes(value), 0); }

        public override int GetHashCode()
        {
            return m_BoneIndex0 ^ (m_BoneIndex1 << 2) ^ (m_BoneIndex2 >> 2) ^ (m_BoneIndex3 >> 1)
                ^ (Bits(m_Weight0) << 5) ^ (Bits(m_Weight1) << 4) ^ (Bits(m_Weight2) >> 4) ^ (Bits(m_Weight3) >> 3);
        }

        public override bool Equals(object other)
        {
            if (!(other is BoneWeight))
                return false;
            BoneWeight rhs = (BoneWeight)other;
            return m_BoneIndex0 == rhs.m_BoneIndex0 && m_BoneIndex1 == rhs.m_BoneIndex1
                && m_BoneIndex2 == rhs.m_BoneIndex2 && m_BoneIndex3 == rhs.m_BoneIndex3
                && new Vector4(m_Weight0, m_Weight1, m_Weight2, m_Weight3)
                       .Equals(new Vector4(rhs.m_Weight0, rhs.m_Weight1, rhs.m_Weight2, rhs.m_Weight3));
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Keyframe
    {
        private float m_Time, m_Value, m_InTangent, m_OutTangent;

        public Keyframe(float time, float value, float inTangent, float outTangent)
        {
            m_Time = time; m_Value = value; m_InTangent = inTangent; m_OutTangent = outTangent;
        }

        public Keyframe(float time, float value)
        {
            m_Time = time; m_Value = value; m_InTangent = 0; m_OutTangent = 0;
        }

        public float time { get { return m_Time; } set { m_Time = value; } }
        public float value { get { return m_Value; } set { m_Value = value; } }
        public float inTangent { get { return m_InTangent; } set { m_InTangent = value; } }
        public float outTangent { get { return m_OutTangent; } set { m_OutTangent = value; } }
    }

    public enum TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 }

    // Filled by the input layer as one 32-byte block. The finger ID, time and tap count are
    // carried for the native side only.
    [StructLayout(LayoutKind.Sequential)]
    public struct Touch
    {
        private int m_FingerId;
        private Vector2 m_Position;
        private Vector2 m_PositionDelta;
        private float m_TimeDelta;
        private int m_TapCount;
        private TouchPhase m_Phase;
        public int fingerId { get { return m_FingerId; } }
        public Vector2 position { get { return m_Position; } }
        public Vector2 deltaPosition { get { return m_PositionDelta; } }
        public TouchPhase phase { get { return m_Phase; } }
    }

    public struct CacheIndex
    {
        public string name;
        public int bytesUsed;
        public int expires;
    }
}
