using System;
using QuarnEngine;

namespace MathProbes
{
    public static class MatrixProbes
    {
        static Matrix4x4 FromRows(float[] rows)
        {
            Matrix4x4 m = new Matrix4x4();
            for (int r = 0; r < 4; r++)
                for (int c = 0; c < 4; c++)
                    m[r + 4 * c] = rows[r * 4 + c];
            return m;
        }

        static void Same(string what, Matrix4x4 expected, Matrix4x4 actual)
        {
            for (int i = 0; i < 16; i++)
                Check.Same(what + " [" + i + "]", expected[i], actual[i]);
        }

        public static string IndexersAndTRS()
        {
            Matrix4x4 trs = Matrix4x4.TRS(new Vector3(1f, 2f, 3f), Quaternion.Euler(10f, 20f, 30f), new Vector3(2f, 3f, 4f));
            Check.Same("[12]", 1f, trs[12]);
            Check.Same("[13]", 2f, trs[13]);
            Check.Same("[14]", 3f, trs[14]);
            Check.Same("[15]", 1f, trs[15]);
            Check.Same("bottom row stays 0", 0f, trs[3]);

            Matrix4x4 m = new Matrix4x4();
            for (int i = 0; i < 16; i++)
                m[i] = i;
            Check.Same("(4, 0) reads m01", m[0, 1], m[4, 0]);
            Check.Same("(1, 2) is linear 9", 9f, m[1, 2]);
            Check.Same("m23 field", 14f, m.m23);
            Check.True("GetColumn(3)", m.GetColumn(3).Equals(new Vector4(12f, 13f, 14f, 15f)));
            Check.Throws<IndexOutOfRangeException>("(0, 4)", () => { float f = m[0, 4]; });
            Check.Throws<IndexOutOfRangeException>("(1, 4)", () => { float f = m[1, 4]; });
            Check.Throws<IndexOutOfRangeException>("[16]", () => { float f = m[16]; });
            Check.Throws<IndexOutOfRangeException>("[-1]", () => { float f = m[-1]; });
            Check.Throws<IndexOutOfRangeException>("set [16]", () => { m[16] = 1f; });
            Check.Throws<IndexOutOfRangeException>("GetColumn(4)", () => { m.GetColumn(4); });

            // TRS applies scale, then rotation, then translation.
            Vector3 p = new Vector3(1f, 2f, 3f);
            Quaternion q = Quaternion.Euler(10f, 20f, 30f);
            Vector3 v = new Vector3(-1f, 0.5f, 2f);
            Vector3 expected = p + q * new Vector3(2f * v.x, 3f * v.y, 4f * v.z);
            Vector3 got = trs.MultiplyPoint(v);
            Check.True("TRS point " + got + " vs " + expected, (got - expected).magnitude < 1e-5f);
            return Check.Take();
        }

        public static string Inverses()
        {
            Same("zero", Matrix4x4.zero, Matrix4x4.Inverse(Matrix4x4.zero));
            Matrix4x4 twoEqualRows = FromRows(new float[] { 1f, 2f, 3f, 4f, 5f, 6f, 7f, 8f, 1f, 2f, 3f, 4f, 0f, 0f, 0f, 1f });
            Same("two equal rows", Matrix4x4.zero, twoEqualRows.inverse);
            Same("identity", Matrix4x4.identity, Matrix4x4.Inverse(Matrix4x4.identity));
            Same("scale", Matrix4x4.Scale(new Vector3(0.5f, 0.25f, 0.125f)), Matrix4x4.Inverse(Matrix4x4.Scale(new Vector3(2f, 4f, 8f))));

            Matrix4x4 trs = Matrix4x4.TRS(new Vector3(5f, -2f, 1f), Quaternion.Euler(30f, 60f, 90f), new Vector3(1f, 2f, 0.5f));
            Matrix4x4 product = trs * trs.inverse;
            for (int i = 0; i < 16; i++)
                Check.Near("M * inverse(M) [" + i + "]", Matrix4x4.identity[i], product[i], 1e-5f);
            return Check.Take();
        }

        public static string Products()
        {
            Matrix4x4 a = FromRows(new float[] { 1f, 2f, 3f, 4f, 5f, 6f, 7f, 8f, 9f, 10f, 11f, 12f, 13f, 14f, 15f, 16f });
            Matrix4x4 b = FromRows(new float[] { 2f, 0f, 0f, 1f, 0f, 3f, 0f, 0f, 1f, 0f, 1f, 0f, 0f, 0f, 0f, 1f });
            Matrix4x4 expected = FromRows(new float[] { 5f, 6f, 3f, 5f, 17f, 18f, 7f, 13f, 29f, 30f, 11f, 21f, 41f, 42f, 15f, 29f });
            Same("product", expected, a * b);
            Check.True("matrix times Vector4", (a * new Vector4(1f, 0f, 0f, 1f)).Equals(new Vector4(5f, 13f, 21f, 29f)));

            Matrix4x4 halving = Matrix4x4.identity;
            halving[15] = 2f;
            halving[12] = 4f;
            Check.True("MultiplyPoint divides by w", halving.MultiplyPoint(new Vector3(2f, 4f, 6f)).Equals(new Vector3(3f, 2f, 3f)));
            Matrix4x4 translation = Matrix4x4.TRS(new Vector3(7f, 8f, 9f), Quaternion.identity, Vector3.one);
            Check.True("MultiplyVector ignores translation", translation.MultiplyVector(new Vector3(1f, 2f, 3f)).Equals(new Vector3(1f, 2f, 3f)));

            Matrix4x4 other = a;
            Check.True("Equals copy", a.Equals(other));
            other[15] = 17f;
            Check.True("differs only in m33", !a.Equals(other));
            Check.True("not a Vector4", !a.Equals(new Vector4()));
            Check.Same("hash from columns", a.GetColumn(0).GetHashCode() ^ (a.GetColumn(1).GetHashCode() << 2)
                       ^ (a.GetColumn(2).GetHashCode() >> 2) ^ (a.GetColumn(3).GetHashCode() >> 1), a.GetHashCode());
            return Check.Take();
        }
    }
}
