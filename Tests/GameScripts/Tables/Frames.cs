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

        // A touch as the host reports it (pixels from the top left; phase 0 began to 4 cancelled).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Touch(int finger, int phase, float x, float y);

        // An accelerometer sample, in g.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Accelerate(float x, float y, float z);

        // A key by the host's name ("W", "Left Shift").
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Key(string name, bool down);

        // The level Application.loadedLevelName answers until the table ends ("" for none).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EnterLevel(string name);
    }
}
