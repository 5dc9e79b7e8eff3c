using System;
using System.Collections;
using System.Globalization;

namespace QuarnScript.Lang
{
    // What compiled scripts call for number parsing and for-in loops. Every parse uses the
    // invariant culture: stored preferences and server replies are culture-free text.
    public static class ScriptRuntime
    {
        // Leading/trailing white space, a leading sign, a decimal point, thousands separators and
        // an exponent.
        const NumberStyles kFloatStyles = (NumberStyles)0xE7;

        static readonly object s_InitializeLock = new object();
        static bool s_Initialized;

        static ScriptRuntime() { StaticConstructor(); }

        public static void StaticConstructor() { Initialize(); }

        // Runs once; later calls return at once.
        public static void Initialize()
        {
            lock (s_InitializeLock)
            {
                if (s_Initialized)
                    return;
                s_Initialized = true;
                Boo.Lang.Runtime.RuntimeServices.RegisterExtensions(typeof(ScriptRuntime));
            }
        }

        public static int ParseInt(string value) { return Int32.Parse(value, NumberStyles.Integer, CultureInfo.InvariantCulture); }

        // Truncates toward zero. The language leaves out-of-range and NaN conversions open: both raise.
        public static int ParseInt(double value)
        {
            if (!(value > -2147483649.0 && value < 2147483648.0))
                throw new OverflowException("Value " + value.ToString("R", CultureInfo.InvariantCulture) + " is outside the range of a 32-bit integer.");
            return (int)value;
        }

        public static float ParseFloat(string value) { return Single.Parse(value, kFloatStyles, CultureInfo.InvariantCulture); }

        public static float ParseFloat(int value) { return (float)value; }

        public static bool IsListType(Type type) { return type != null && typeof(IList).IsAssignableFrom(type); }

        // Lists get an enumerator that can write back; other sequences their own.
        public static IEnumerator GetEnumerator(object value)
        {
            if (value != null && IsListType(value.GetType()))
                return new UpdateableEnumerator((IList)value);
            IEnumerable enumerable = value as IEnumerable;
            if (enumerable != null)
                return enumerable.GetEnumerator();
            return Boo.Lang.Runtime.RuntimeServices.GetEnumerable(value).GetEnumerator();
        }

        public static void Update(IEnumerator enumerator, object newValue)
        {
            UpdateableEnumerator updateable = enumerator as UpdateableEnumerator;
            if (updateable == null)
                throw new NotSupportedException("The loop variable of this sequence cannot be written back.");
            updateable.Update(newValue);
        }
    }
}
