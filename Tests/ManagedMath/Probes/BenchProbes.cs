using QuarnEngine;

namespace MathProbes
{
    // Managed loops for the math benchmark; each returns a value built from every step so the
    // work cannot be dropped. The native benchmark runs the same steps on the engine types.
    public static class BenchProbes
    {
        public static float NormalizeDot(int n)
        {
            Vector3 v = new Vector3(1f, 2f, 3f);
            Vector3 step = new Vector3(0.25f, -0.5f, 0.125f);
            Vector3 w = new Vector3(0.3f, 0.4f, 0.5f);
            float acc = 0f;
            for (int i = 0; i < n; i++)
            {
                v = Vector3.Normalize(v + step);
                acc += Vector3.Dot(v, w);
            }
            return acc;
        }

        public static float RotateVector(int n)
        {
            Quaternion q = new Quaternion(0.1f, 0.2f, 0.3f, 0.9273618f);
            Vector3 v = new Vector3(1f, 2f, 3f);
            for (int i = 0; i < n; i++)
                v = q * v;
            return v.x + v.y + v.z;
        }

        public static float MatrixProduct(int n)
        {
            Matrix4x4 m = Matrix4x4.identity;
            Matrix4x4 r = Matrix4x4.identity;
            r.m00 = 0.8f; r.m01 = -0.6f; r.m10 = 0.6f; r.m11 = 0.8f; r.m03 = 0.5f;
            for (int i = 0; i < n; i++)
                m = m * r;
            return m.m00 + m.m03;
        }

        public static float TRS(int n)
        {
            Quaternion q = new Quaternion(0.1f, 0.2f, 0.3f, 0.9273618f);
            Vector3 s = new Vector3(1f, 2f, 3f);
            Vector3 p = Vector3.zero;
            float acc = 0f;
            for (int i = 0; i < n; i++)
            {
                p.x = i;
                acc += Matrix4x4.TRS(p, q, s).m03;
            }
            return acc;
        }

        public static float MatrixInverse(int n)
        {
            Matrix4x4 m = Matrix4x4.TRS(new Vector3(1f, 2f, 3f), new Quaternion(0.1f, 0.2f, 0.3f, 0.9273618f), new Vector3(1f, 2f, 3f));
            float acc = 0f;
            for (int i = 0; i < n; i++)
            {
                m.m03 = i;
                acc += Matrix4x4.Inverse(m).m03;
            }
            return acc;
        }

        public static float AngleAxis(int n)
        {
            Vector3 axis = new Vector3(0f, 1f, 0.5f);
            float acc = 0f;
            for (int i = 0; i < n; i++)
                acc += Quaternion.AngleAxis(i, axis).w;
            return acc;
        }

        public static float LookRotation(int n)
        {
            Vector3 forward = new Vector3(1f, 0.5f, 2f);
            Vector3 up = Vector3.up;
            float acc = 0f;
            for (int i = 0; i < n; i++)
            {
                forward.x = i & 7;
                acc += Quaternion.LookRotation(forward, up).w;
            }
            return acc;
        }

        public static float Euler(int n)
        {
            float acc = 0f;
            for (int i = 0; i < n; i++)
                acc += Quaternion.Euler(i, 30f, 45f).w;
            return acc;
        }

        public static float EulerAngles(int n)
        {
            Quaternion q = new Quaternion(0.1f, 0.2f, 0.3f, 0.9273618f);
            float acc = 0f;
            for (int i = 0; i < n; i++)
            {
                q.x = (i & 7) * 0.01f;
                acc += q.eulerAngles.y;
            }
            return acc;
        }

        public static float Lerp(int n)
        {
            Quaternion a = Quaternion.identity;
            Quaternion b = new Quaternion(0.1f, 0.2f, 0.3f, 0.9273618f);
            float acc = 0f;
            for (int i = 0; i < n; i++)
                acc += Quaternion.Lerp(a, b, (i & 15) * 0.0625f).w;
            return acc;
        }

        public static float Inverse(int n)
        {
            Quaternion q = new Quaternion(0.1f, 0.2f, 0.3f, 0.9273618f);
            float acc = 0f;
            for (int i = 0; i < n; i++)
            {
                q.x = (i & 7) * 0.01f;
                acc += Quaternion.Inverse(q).x;
            }
            return acc;
        }

        // AngleAxis's call shape (vector in by value, pointer in and out, quaternion returned) with
        // a managed stand-in for the native: what the value-type passing alone costs.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
        static void StandInCall(float angle, ref Vector3 axis, out Quaternion q) { q = new Quaternion(axis.x, axis.y, axis.z, angle); }

        static Quaternion StandInWrapper(float angle, Vector3 axis)
        {
            Quaternion q;
            StandInCall(angle, ref axis, out q);
            return q;
        }

        public static float CallShapeOnly(int n)
        {
            Vector3 axis = new Vector3(0f, 1f, 0.5f);
            float acc = 0f;
            for (int i = 0; i < n; i++)
                acc += StandInWrapper(i, axis).w;
            return acc;
        }

        public static float RandomRange(int n)
        {
            float acc = 0f;
            for (int i = 0; i < n; i++)
                acc += QuarnEngine.Random.Range(0f, 1f);
            return acc;
        }
    }
}
