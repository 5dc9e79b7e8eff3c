using System.Collections.Generic;

namespace ScriptProbes
{
    // What the probes did, in order; the native test takes it after each pass.
    public static class Trace
    {
        static List<string> s_Lines = new List<string>();

        public static void Log(string line) { s_Lines.Add(line); }

        public static string Take()
        {
            string text = string.Join("|", s_Lines.ToArray());
            s_Lines.Clear();
            return text;
        }

        public static void Collect()
        {
            System.GC.Collect();
            System.GC.WaitForPendingFinalizers();
        }
    }
}
