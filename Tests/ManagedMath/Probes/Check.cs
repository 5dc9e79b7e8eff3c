using System;
using System.Collections.Generic;
using System.Text;

namespace MathProbes
{
    // Collects the failures of one probe; the native test expects an empty report.
    public static class Check
    {
        static StringBuilder s_Failures = new StringBuilder();

        public static string Take()
        {
            string text = s_Failures.ToString();
            s_Failures.Length = 0;
            return text;
        }

        static void Fail(string what, string detail)
        {
            s_Failures.Append(what).Append(": ").Append(detail).Append('\n');
        }

        static string Show(float f) { return f.ToString("R", System.Globalization.CultureInfo.InvariantCulture); }

        // Bit-exact: tells -0 from +0; any NaN matches any NaN.
        public static void Same(string what, float expected, float actual)
        {
            bool bothNaN = float.IsNaN(expected) && float.IsNaN(actual);
            if (!bothNaN && BitConverter.DoubleToInt64Bits(expected) != BitConverter.DoubleToInt64Bits(actual))
                Fail(what, "expected " + Show(expected) + ", got " + Show(actual));
        }

        public static void Near(string what, float expected, float actual, float tolerance)
        {
            if (!(Math.Abs(expected - actual) <= tolerance))
                Fail(what, "expected " + Show(expected) + " within " + Show(tolerance) + ", got " + Show(actual));
        }

        public static void Same(string what, int expected, int actual)
        {
            if (expected != actual)
                Fail(what, "expected " + expected + ", got " + actual);
        }

        public static void Same(string what, string expected, string actual)
        {
            if (expected != actual)
                Fail(what, "expected \"" + expected + "\", got \"" + actual + "\"");
        }

        public static void True(string what, bool condition)
        {
            if (!condition)
                Fail(what, "is false");
        }

        public static void Throws<T>(string what, Action action) where T : Exception
        {
            try
            {
                action();
                Fail(what, "did not throw " + typeof(T).Name);
            }
            catch (T)
            {
            }
            catch (Exception e)
            {
                Fail(what, "threw " + e.GetType().Name + " instead of " + typeof(T).Name);
            }
        }
    }
}
