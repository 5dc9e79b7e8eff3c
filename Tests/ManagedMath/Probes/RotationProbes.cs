using System;
using QuarnEngine;

namespace MathProbes
{
    public static class RotationProbes
    {
        const float Tol = 1e-5f;

        static void Near(string what, Quaternion expected, Quaternion actual, float tolerance)
        {
            Check.Near(what + " x", expected.x, actual.x, tolerance);
            Check.Near(what + " y", expected.y, actual.y, tolerance);
            Check.Near(what + " z", expected.z, actual.z, tolerance);
            Check.Near(what + " w", expected.w, actual.w, tolerance);
        }

        static void Near(string what, Vector3 expected, Vector3 actual, float tolerance)
        {
            Check.Near(what + " x", expected.x, actual.x, tolerance);
            Check.Near(what + " y", expected.y, actual.y, tolerance);
            Check.Near(what + " z", expected.z, actual.z, tolerance);
        }

        static void Same(string what, Quaternion expected, Quaternion actual)
        {
            Check.Same(what + " x", expected.x, actual.x);
            Check.Same(what + " y", expected.y, actual.y);
            Check.Same(what + " z", expected.z, actual.z);
            Check.Same(what + " w", expected.w, actual.w);
        }

        public static string AngleAxisAndFromTo()
        {
            Quaternion quarterY = new Quaternion(0f, 0.7071068f, 0f, 0.7071068f);
            Near("AngleAxis 90 about unit y", quarterY, Quaternion.AngleAxis(90f, new Vector3(0f, 1f, 0f)), 1e-7f);
            Near("AngleAxis 90 about (0, 2, 0)", quarterY, Quaternion.AngleAxis(90f, new Vector3(0f, 2f, 0f)), 1e-7f);
            Same("AngleAxis about zero", Quaternion.identity, Quaternion.AngleAxis(90f, Vector3.zero));

            Near("rotating x by a quarter turn about y", new Vector3(0f, 0f, -1f), quarterY * new Vector3(1f, 0f, 0f), Tol);
            Near("FromTo x to y", Quaternion.AngleAxis(90f, new Vector3(0f, 0f, 1f)),
                 Quaternion.FromToRotation(new Vector3(2f, 0f, 0f), new Vector3(0f, 3f, 0f)), Tol);
            Same("FromTo from zero", Quaternion.identity, Quaternion.FromToRotation(Vector3.zero, Vector3.up));
            Vector3 turned = Quaternion.FromToRotation(Vector3.right, -Vector3.right) * Vector3.right;
            Near("FromTo opposite directions is a half turn", -Vector3.right, turned, Tol);

            // A default quaternion is not the identity, yet it leaves vectors alone.
            Quaternion zero = new Quaternion();
            Check.True("zero quaternion times a vector", (zero * new Vector3(1f, 2f, 3f)).Equals(new Vector3(1f, 2f, 3f)));
            Check.True("zero quaternion Euler angles", zero.eulerAngles.Equals(Vector3.zero));
            return Check.Take();
        }

        public static string EulerRoundTrips()
        {
            var cases = new[] {
                new { euler = new Vector3(0f, 90f, 0f), expect = new Vector3(0f, 90f, 0f) },
                new { euler = new Vector3(0f, -90f, 0f), expect = new Vector3(0f, 270f, 0f) },
                new { euler = new Vector3(30f, 45f, 60f), expect = new Vector3(30f, 45f, 60f) },
                new { euler = new Vector3(-20f, 0f, 0f), expect = new Vector3(340f, 0f, 0f) },
                // Straight down: x is clamped to 90 and all the turn goes into y.
                new { euler = new Vector3(90f, 0f, 0f), expect = new Vector3(90f, 0f, 0f) },
            };
            foreach (var c in cases)
            {
                Vector3 back = Quaternion.Euler(c.euler).eulerAngles;
                Near("Euler " + c.euler, c.expect, back, 2e-3f);
                Check.True("Euler " + c.euler + " stays in [0, 360)", back.x < 360f && back.y < 360f && back.z < 360f);
            }
            // In the clamped branch y and z turn about the same axis: z folds into y, and the
            // angles still give the same rotation.
            Vector3 locked = Quaternion.Euler(90f, 30f, 20f).eulerAngles;
            Check.Near("locked x", 90f, locked.x, 2e-3f);
            Check.Same("locked z", 0f, locked.z);
            Vector3 probe = new Vector3(0.3f, -0.5f, 0.8f);
            Vector3 diff = Quaternion.Euler(locked) * probe - Quaternion.Euler(90f, 30f, 20f) * probe;
            Check.True("locked angles give the same rotation", diff.magnitude < 1e-3f);
            Quaternion q = Quaternion.identity;
            q.eulerAngles = new Vector3(0f, 90f, 0f);
            Near("eulerAngles setter", Quaternion.Euler(0f, 90f, 0f), q, 0f);

            // z first, then x, then y.
            Quaternion composed = Quaternion.AngleAxis(30f, Vector3.up) * Quaternion.AngleAxis(20f, Vector3.right)
                                * Quaternion.AngleAxis(10f, Vector3.forward);
            Near("Euler order", composed, Quaternion.Euler(20f, 30f, 10f), 1e-6f);
            return Check.Take();
        }

        // Logs once per call with a zero forward; the native test counts the notices.
        public static string LookRotation()
        {
            Near("forward parallel to up", Quaternion.FromToRotation(Vector3.forward, Vector3.up),
                 Quaternion.LookRotation(Vector3.up, Vector3.up), Tol);
            Check.True("parallel forward still looks along it",
                       (Quaternion.LookRotation(new Vector3(0f, 5f, 0f)) * Vector3.forward - Vector3.up).magnitude < Tol);
            Near("look right", Quaternion.AngleAxis(90f, Vector3.up), Quaternion.LookRotation(Vector3.right), Tol);
            Same("zero forward, first call", Quaternion.identity, Quaternion.LookRotation(Vector3.zero, Vector3.up));
            Same("zero forward, second call", Quaternion.identity, Quaternion.LookRotation(Vector3.zero));
            return Check.Take();
        }

        public static string LerpAndInverse()
        {
            Quaternion a = Quaternion.identity;
            Quaternion b = new Quaternion(0f, 2f, 0f, 0f);
            Near("Lerp t = 2 gives b normalised", new Quaternion(0f, 1f, 0f, 0f), Quaternion.Lerp(a, b, 2f), 1e-7f);
            Near("Lerp t = -1 gives a", a, Quaternion.Lerp(a, b, -1f), 1e-7f);
            Quaternion c = new Quaternion(0f, 0f, 0f, -3f);
            Near("Lerp t = 2 towards the other side gives -b normalised", new Quaternion(0f, 0f, 0f, 1f),
                 Quaternion.Lerp(a, c, 2f), 1e-7f);
            Quaternion d = new Quaternion(1f, 2f, 3f, 4f);
            Quaternion minusD = new Quaternion(-1f, -2f, -3f, -4f);
            float len = Mathf.Sqrt(30f);
            Near("Lerp of a and -a", new Quaternion(1f / len, 2f / len, 3f / len, 4f / len), Quaternion.Lerp(d, minusD, 0.5f), 1e-6f);
            Quaternion nan = Quaternion.Lerp(new Quaternion(), new Quaternion(), 0.5f);
            Check.True("Lerp of zeros is NaN", float.IsNaN(nan.w));

            Same("Inverse of (0, 0, 0, 2)", new Quaternion(-0f, -0f, -0f, 2f), Quaternion.Inverse(new Quaternion(0f, 0f, 0f, 2f)));
            Same("Inverse flips the vector part", new Quaternion(-1f, 2f, -3f, 4f), Quaternion.Inverse(new Quaternion(1f, -2f, 3f, 4f)));
            return Check.Take();
        }

        public static string HashAndEquals()
        {
            Quaternion q = new Quaternion(1f, 0f, 0f, 1f);
            Check.Same("hash", 1065353216 ^ (1065353216 >> 1), q.GetHashCode());
            Check.True("equals copy", q.Equals(new Quaternion(1f, 0f, 0f, 1f)));
            Check.True("not equal to a Vector4", !q.Equals(new Vector4(1f, 0f, 0f, 1f)));
            return Check.Take();
        }
    }
}
