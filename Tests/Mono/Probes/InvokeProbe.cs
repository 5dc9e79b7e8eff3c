using System;
using QuarnEngine;

namespace QuarnProbes
{
    // Records how the host called it.
    public class InvokeProbe
    {
        public static string lastCall = "";

        public static void NoArguments() { lastCall = "none"; }
        public static void TakesInt(int value) { lastCall = "int " + value; }
        public static void TakesFloat(float value) { lastCall = "float " + value.ToString(System.Globalization.CultureInfo.InvariantCulture); }
        public static void TakesString(string value) { lastCall = "string " + value; }
        public static void TakesObject(object value) { lastCall = "object " + value; }
        public static void TakesVector3(Vector3 value) { lastCall = "vector " + value.x + "," + value.y + "," + value.z; }
        public static void TakesTwo(int a, int b) { lastCall = "two"; }
        public static int Sum(int value) { return value + 1; }
        public static void Empty() {}

        public string tag = "";
        public void InstanceTakesInt(int value) { tag = "int " + value; }
        public void InstanceTakesFloat(float value) { tag = "float " + value.ToString(System.Globalization.CultureInfo.InvariantCulture); }
        public void InstanceEmpty() {}

        public static string FormatNumber(double value) { return value.ToString(); }
        public static string RoundTrip(string value) { return value; }
        public static void LogNumber() { Debug.Log(1.5.ToString() + " " + 0.25f.ToString()); }
        // Texts with U+0000 and unpaired surrogates cross into native code whole.
        public static void PrefsKeepWholeTexts()
        {
            PlayerPrefs.SetString("k\uD800", "a\0b\uDC00");
            string back = PlayerPrefs.GetString("k\uD800", "missing");
            Debug.Log("MARKER:whole=" + (back == "a\0b\uFFFD") + " empty-key=" + PlayerPrefs.GetString("", "none"));
        }

        public static void LogNullAtEveryLevel()
        {
            Debug.Log(null);
            Debug.LogWarning(null);
            Debug.LogError(null);
            Debug.Log("MARKER:after");
        }

        // Rounded to float only when stored: (a + 1) - a is 1 in double precision, 0 in single.
        public static float FloatIntermediate(float a) { return (a + 1f) - a; }
    }

    // Calls into the engine the way generated bindings do.
    public static class WrapperProbe
    {
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern string Internal_Describe(GameObject self);

        public static string Describe(GameObject go)
        {
            try
            {
                return Internal_Describe(go);
            }
            catch (NullReferenceException e)
            {
                return "NullReferenceException:" + e.Message;
            }
        }

        public static string RaiseQuarn()
        {
            try
            {
                Internal_RaiseQuarn();
                return "no exception";
            }
            catch (QuarnException e)
            {
                return "QuarnException:" + e.Message;
            }
        }

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern void Internal_RaiseQuarn();

        public static bool SameWrapper(GameObject a, GameObject b) { return object.ReferenceEquals(a, b); }
        public static bool EqualsNull(GameObject a) { return a == null; }
        public static int InstanceID(GameObject a) { return a.GetInstanceID(); }
    }
}

namespace QuarnProbes
{
    // A script that listens to the engine's log.
    public static class LogListener
    {
        public static string last = "";
        public static void Register() { Application.RegisterLogCallback(OnLog); }
        public static void Unregister() { Application.RegisterLogCallback(null); }
        static void OnLog(string condition, string stackTrace, LogType type) { last = condition + "|" + type; }
    }
}
