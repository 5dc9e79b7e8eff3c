using System;

namespace QuarnEngine
{
    // Float math over the class library's double functions: the argument is widened, the result
    // rounded back to float.
    public static class Mathf
    {
        public static float Sin(float f) { return (float)Math.Sin(f); }
        public static float Cos(float f) { return (float)Math.Cos(f); }
        public static float Exp(float power) { return (float)Math.Exp(power); }
        public static float Sqrt(float f) { return (float)Math.Sqrt(f); }
        public static float Atan2(float y, float x) { return (float)Math.Atan2(y, x); }
        public static float Abs(float f) { return Math.Abs(f); }
        public static float Floor(float f) { return (float)Math.Floor(f); }

        // Halves go to the even neighbour.
        public static float Round(float f) { return (float)Math.Round(f, MidpointRounding.ToEven); }

        // The language leaves out-of-range and NaN conversions open: saturate, and NaN gives 0.
        public static int FloorToInt(float f)
        {
            double d = Math.Floor(f);
            if (double.IsNaN(d))
                return 0;
            if (d >= 2147483647.0)
                return int.MaxValue;
            if (d <= -2147483648.0)
                return int.MinValue;
            return (int)d;
        }

        // A NaN in either position gives b.
        public static float Min(float a, float b) { return a < b ? a : b; }
        public static float Max(float a, float b) { return a > b ? a : b; }
        public static int Min(int a, int b) { return a < b ? a : b; }
        public static int Max(int a, int b) { return a > b ? a : b; }

        // min is tested first, so with min > max every value at or above min gives max.
        public static float Clamp(float value, float min, float max)
        {
            if (value < min)
                value = min;
            else if (max < value)
                value = max;
            return value;
        }

        public static float Clamp01(float value)
        {
            if (value < 0f)
                return 0f;
            if (value > 1f)
                return 1f;
            return value;
        }

        public static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
    }
}
