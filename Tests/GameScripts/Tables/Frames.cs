using System.Runtime.CompilerServices;

namespace GameTables
{
    // The fixture's side of the tables: its player frames and the console lines it keeps.
    public static class Frames
    {
        // Runs `count` player frames of 1/30 s each.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Step(int count);

        // The console lines logged since the last take, one a line.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string TakeLog();
    }
}
