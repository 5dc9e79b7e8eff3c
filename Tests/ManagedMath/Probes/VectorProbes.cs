using System;
using QuarnEngine;

namespace MathProbes
{
    public static class VectorProbes
    {
        static readonly float NaN = float.NaN;

        // Only the float rounding at stores makes this 1: evaluated in single precision it is 0.
        public static string DoubleEvaluation()
        {
            float a = 16777216f;
            Check.Same("(a + 1) - a", 1f, (a + 1f) - a);
            float stored = a + 1f;
            Check.Same("stored a + 1 rounds", 16777216f, stored);

            // The same holds across the inlined vector members: an argument rounds when passed
            // and a result when returned. 1 + b is just under 1 + 2^-24, so it rounds to 1 as an
            // argument; unrounded it would move 1.5 by more than half a step.
            float b = 1f / 16777216f - 1f / 1099511627776f;
            Check.Same("vector times an expression", 1.5f, (new Vector3(1.5f, 0f, 0f) * (1f + b)).x);
            Check.Same("vector over an expression", 1.5f, (new Vector3(1.5f, 0f, 0f) / (1f + b)).x);
            Check.Same("Dot rounds its result", 0f, Vector3.Dot(new Vector3(a, 1f, 0f), Vector3.one) - a);
            return Check.Take();
        }

        public static string Normalize()
        {
            // Length 1e-05 exactly as a float: (1e-05, 0, 0) has magnitude 1e-05f.
            var cases = new[] {
                new { name = "zero", v = new Vector3(0f, 0f, 0f), expect = new Vector3(0f, 0f, 0f) },
                new { name = "length 1e-05", v = new Vector3(1E-05f, 0f, 0f), expect = new Vector3(0f, 0f, 0f) },
                new { name = "length 2e-05", v = new Vector3(0f, 2E-05f, 0f), expect = new Vector3(0f, 1f, 0f) },
                new { name = "NaN component", v = new Vector3(NaN, 1f, 0f), expect = new Vector3(0f, 0f, 0f) },
                new { name = "3-4-0", v = new Vector3(3f, 4f, 0f), expect = new Vector3(0.6f, 0.8f, 0f) },
            };
            foreach (var c in cases)
            {
                Vector3 n = Vector3.Normalize(c.v);
                Check.Same(c.name + " x", c.expect.x, n.x);
                Check.Same(c.name + " y", c.expect.y, n.y);
                Check.Same(c.name + " z", c.expect.z, n.z);
                Vector3 copy = c.v;
                Check.True(c.name + " normalized equals Normalize", copy.normalized.Equals(n));
                Check.True(c.name + " receiver unchanged", FloatEq(copy.x, c.v.x));
            }
            return Check.Take();
        }

        static bool FloatEq(float a, float b) { return a.Equals(b); }

        public static string Vector2Equality()
        {
            var cases = new[] {
                new { name = "9e-06 apart", a = new Vector2(0f, 0f), b = new Vector2(9E-06f, 0f), equal = true },
                new { name = "2e-05 apart", a = new Vector2(0f, 0f), b = new Vector2(2E-05f, 0f), equal = false },
                new { name = "NaN", a = new Vector2(NaN, 0f), b = new Vector2(NaN, 0f), equal = false },
                new { name = "huge equal", a = new Vector2(3e30f, -3e30f), b = new Vector2(3e30f, -3e30f), equal = true },
            };
            foreach (var c in cases)
                Check.True(c.name, (c.a == c.b) == c.equal);
            return Check.Take();
        }

        public static string HashesAndEquals()
        {
            Check.Same("hash of (0,0,0)", 0, new Vector3(0f, 0f, 0f).GetHashCode());
            Check.Same("hash of (1,0,0)", 1065353216, new Vector3(1f, 0f, 0f).GetHashCode());
            // Right shifts carry the sign: -0 in z is int.MinValue >> 2.
            Check.Same("hash of (0,0,-0)", int.MinValue >> 2, new Vector3(0f, 0f, -0f).GetHashCode());
            Check.Same("Vector2 hash", 1065353216 ^ (1073741824 << 2), new Vector2(1f, 2f).GetHashCode());
            Check.Same("Vector4 hash of w = 1", 1065353216 >> 1, new Vector4(0f, 0f, 0f, 1f).GetHashCode());
            Check.Same("Color black hash", new Vector4(0f, 0f, 0f, 1f).GetHashCode(), Color.black.GetHashCode());

            Vector3 nan = new Vector3(NaN, 0f, 0f);
            Check.True("NaN vector equals itself", nan.Equals(nan));
            Check.True("+0 equals -0", new Vector3(0f, 0f, 0f).Equals(new Vector3(-0f, 0f, 0f)));
            Check.True("Vector3 vs boxed Vector2", !new Vector3(1f, 2f, 0f).Equals(new Vector2(1f, 2f)));
            Check.True("Vector3 vs null", !new Vector3(1f, 2f, 0f).Equals(null));
            Check.True("Color vs Vector4", !new Color(1f, 0f, 0f, 1f).Equals(new Vector4(1f, 0f, 0f, 1f)));
            return Check.Take();
        }

        public static string Operations()
        {
            Vector3 a = new Vector3(1f, 2f, 3f);
            Vector3 b = new Vector3(3f, 6f, -1f);
            var lerps = new[] {
                new { t = -1f, expect = a },
                new { t = 2f, expect = b },
                new { t = 0.5f, expect = new Vector3(2f, 4f, 1f) },
            };
            foreach (var c in lerps)
                Check.True("Lerp t=" + c.t, Vector3.Lerp(a, b, c.t).Equals(c.expect));

            Check.Same("Dot", 1f * 3f + 2f * 6f + 3f * -1f, Vector3.Dot(a, b));
            Check.Same("Distance", 5f, Vector3.Distance(new Vector3(3f, 0f, 4f), Vector3.zero));
            Check.Same("magnitude", 5f, new Vector3(0f, 3f, 4f).magnitude);
            Check.Same("Vector2 magnitude", 5f, new Vector2(3f, 4f).magnitude);
            Check.True("Vector2 to Vector3 gets z = 0", ((Vector3)new Vector2(1f, 2f)).Equals(new Vector3(1f, 2f, 0f)));
            Check.True("Vector3 to Vector2 drops z", ((Vector2)new Vector3(1f, 2f, 9f)).Equals(new Vector2(1f, 2f)));

            Vector4 v = new Vector4(1f, 2f, 3f, 4f);
            Check.Same("Vector4[3]", 4f, v[3]);
            Check.Throws<IndexOutOfRangeException>("Vector4[-1]", () => { float f = v[-1]; });
            Check.Throws<IndexOutOfRangeException>("Vector4[4]", () => { float f = v[4]; });

            // Number text never depends on the thread's culture.
            System.Threading.Thread.CurrentThread.CurrentCulture = new System.Globalization.CultureInfo("de-DE");
            try
            {
                Check.Same("Vector3 text", "(1.5, 2.0, -3.0)", new Vector3(1.5f, 2f, -3f).ToString());
                Check.Same("Quaternion text", "(0.0, 0.0, 0.0, 1.0)", Quaternion.identity.ToString());
            }
            finally
            {
                System.Threading.Thread.CurrentThread.CurrentCulture = System.Globalization.CultureInfo.InvariantCulture;
            }
            return Check.Take();
        }
    }
}
