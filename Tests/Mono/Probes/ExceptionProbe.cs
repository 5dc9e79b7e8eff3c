using System;
using System.Runtime.CompilerServices;
using QuarnEngine;

namespace QuarnProbes
{
    // Script code that fails in known places; the markers name the lines the log must report.
    public static class ExceptionProbe
    {
        [MethodImpl(MethodImplOptions.NoInlining)]
        static void Fail()
        {
            throw new InvalidOperationException("probe failure"); // MARKER:fail
        }

        public static void ThrowFromScript()
        {
            Fail();
        }

        // The exception starts inside the engine assembly; the first script frame is this one.
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static void ThrowThroughEngine()
        {
            StackTraceUtility.ExtractStringFromException(null); // MARKER:engine
        }

        public static void ThrowWrapped()
        {
            try
            {
                Fail();
            }
            catch (Exception e)
            {
                throw new ApplicationException("outer", e);
            }
        }

        public static void LogAtLevels()
        {
            Debug.Log("probe log");
            Debug.LogWarning("probe warning");
            Debug.LogError("probe error");
        }

        public static int CheckedOverflow(int value)
        {
            // No checked() here: the assembly is compiled with overflow checks on.
            return value + int.MaxValue;
        }
    }
}
