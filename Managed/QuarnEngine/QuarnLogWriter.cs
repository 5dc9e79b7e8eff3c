using System;
using System.IO;
using System.Runtime.CompilerServices;
using System.Text;

namespace QuarnEngine
{
    // The managed console's output: text goes to the engine's console as it is written, so script
    // console text and engine lines share one stream and one order. No line end is added.
    public sealed class QuarnLogWriter : TextWriter
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void WriteStringToQuarnLog(string text);

        public static void Init() { Console.SetOut(new QuarnLogWriter()); }

        public override Encoding Encoding { get { return Encoding.UTF8; } }
        public override void Write(char value) { WriteStringToQuarnLog(value.ToString()); }
        public override void Write(string value) { WriteStringToQuarnLog(value); }
        public override void Write(char[] buffer, int index, int count) { WriteStringToQuarnLog(new string(buffer, index, count)); }
    }

    // Run by the host once the engine assembly is loaded.
    internal sealed class ClassLibraryInitializer
    {
        static void Init() { QuarnLogWriter.Init(); }
    }
}
