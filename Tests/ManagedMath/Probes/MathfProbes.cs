using System;
using QuarnEngine;

namespace MathProbes
{
    public static class MathfProbes
    {
        static readonly float NaN = float.NaN;

        public static string ClampMinMaxLerp()
        {
            var clamps = new[] {
                new { value = 5f, min = 10f, max = 0f, expect = 10f },   // swapped bounds: min wins
                new { value = -1f, min = 10f, max = 0f, expect = 10f },
                new { value = 20f, min = 10f, max = 0f, expect = 0f },
                new { value = 5f, min = 0f, max = 10f, expect = 5f },
                new { value = NaN, min = 0f, max = 10f, expect = NaN },
            };
            foreach (var c in clamps)
                Check.Same("Clamp(" + c.value + ", " + c.min + ", " + c.max + ")", c.expect, Mathf.Clamp(c.value, c.min, c.max));

            Check.Same("Clamp01(-0)", -0f, Mathf.Clamp01(-0f));
            Check.Same("Clamp01(1.0000001)", 1f, Mathf.Clamp01(1.0000001f));
            Check.Same("Clamp01(NaN)", NaN, Mathf.Clamp01(NaN));
            Check.Same("Min(NaN, 1)", 1f, Mathf.Min(NaN, 1f));
            Check.Same("Min(1, NaN)", NaN, Mathf.Min(1f, NaN));
            Check.Same("Max(NaN, 1)", 1f, Mathf.Max(NaN, 1f));
            Check.Same("Min(int)", -3, Mathf.Min(-3, 2));
            Check.Same("Max(int)", 2, Mathf.Max(-3, 2));
            Check.Same("Lerp t=1.5", 20f, Mathf.Lerp(10f, 20f, 1.5f));
            Check.Same("Lerp t=-1", 10f, Mathf.Lerp(10f, 20f, -1f));
            Check.Same("Lerp t=0.25", 12.5f, Mathf.Lerp(10f, 20f, 0.25f));
            return Check.Take();
        }

        public static string RoundingAndConversions()
        {
            var rounds = new[] { new { v = 0.5f, r = 0f }, new { v = 1.5f, r = 2f }, new { v = 2.5f, r = 2f },
                                 new { v = 3.5f, r = 4f }, new { v = -2.5f, r = -2f } };
            foreach (var c in rounds)
                Check.Same("Round(" + c.v + ")", c.r, Mathf.Round(c.v));

            var floors = new[] {
                new { v = -0.5f, i = -1 }, new { v = 3.9f, i = 3 }, new { v = 3e9f, i = int.MaxValue },
                new { v = -3e9f, i = int.MinValue }, new { v = NaN, i = 0 },
                new { v = float.PositiveInfinity, i = int.MaxValue }, new { v = float.NegativeInfinity, i = int.MinValue },
            };
            foreach (var c in floors)
                Check.Same("FloorToInt(" + c.v + ")", c.i, Mathf.FloorToInt(c.v));

            Check.Same("Floor(-0.5)", -1f, Mathf.Floor(-0.5f));
            Check.Same("Sqrt(-1)", NaN, Mathf.Sqrt(-1f));
            Check.Same("Abs(-2)", 2f, Mathf.Abs(-2f));
            Check.Same("Atan2(0, -1)", 3.14159274f, Mathf.Atan2(0f, -1f));
            return Check.Take();
        }

        public static string Colours()
        {
            var cases = new[] {
                new { c = new Color(1.5f, -0.2f, 0.5f, 1f), r = 255, g = 0, b = 127, a = 255 },
                new { c = new Color(0.003f, 0.004f, 0.999f, NaN), r = 0, g = 1, b = 254, a = 0 },
                new { c = new Color(NaN, -0f, 1f, 0f), r = 0, g = 0, b = 255, a = 0 },
            };
            foreach (var c in cases)
            {
                Color32 c32 = c.c;
                string name = "Color32 of " + c.c;
                Check.Same(name + " r", c.r, c32.r);
                Check.Same(name + " g", c.g, c32.g);
                Check.Same(name + " b", c.b, c32.b);
                Check.Same(name + " a", c.a, c32.a);
            }
            Check.Same("rgb constructor alpha", 1f, new Color(0.1f, 0.2f, 0.3f).a);
            Vector4 v = Color.red;
            Check.True("Color to Vector4", v.Equals(new Vector4(1f, 0f, 0f, 1f)));
            return Check.Take();
        }

        public static string Rects()
        {
            Rect r = new Rect(0f, 0f, 10f, 10f);
            var points = new[] {
                new { p = new Vector2(0f, 0f), inside = true },
                new { p = new Vector2(10f, 5f), inside = false },
                new { p = new Vector2(5f, 10f), inside = false },
                new { p = new Vector2(9.999f, 9.999f), inside = true },
                new { p = new Vector2(-0.001f, 5f), inside = false },
                new { p = new Vector2(NaN, 5f), inside = false },
                new { p = new Vector2(5f, NaN), inside = false },
            };
            foreach (var c in points)
                Check.True("Contains " + c.p.x + "," + c.p.y, r.Contains(c.p) == c.inside);
            Check.True("negative width contains nothing", !new Rect(10f, 0f, -10f, 10f).Contains(new Vector2(5f, 5f)));

            r.xMin = 2f;
            Check.True("xMin keeps the right edge", r.Equals(new Rect(2f, 0f, 8f, 10f)));
            r.xMax = 4f;
            Check.True("xMax keeps the left edge", r.Equals(new Rect(2f, 0f, 2f, 10f)));
            r.yMin = 4f;
            Check.True("yMin keeps the bottom edge", r.Equals(new Rect(2f, 4f, 2f, 6f)));
            r.yMax = 5f;
            Check.True("yMax keeps the top edge", r.Equals(new Rect(2f, 4f, 2f, 1f)));

            Rect withNaN = new Rect(NaN, 0f, 1f, 1f);
            Rect copy = withNaN;
            Check.True("NaN rect != its copy", copy != withNaN);
            Check.True("NaN rect Equals its copy", copy.Equals(withNaN));
            Check.Same("Rect hash order x, width, y, height",
                       1065353216 ^ (1073741824 << 2) ^ (1077936128 >> 2) ^ (1082130432 >> 1),
                       new Rect(1f, 3f, 2f, 4f).GetHashCode());

            LayerMask mask = -5;
            Check.Same("LayerMask value", -5, mask.value);
            return Check.Take();
        }
    }
}
