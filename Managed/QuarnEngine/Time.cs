using System;
using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    // Game time as the time manager keeps it: frame values, or the fixed step's while one runs.
    public sealed class Time
    {
        public static extern float time { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float deltaTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Real seconds since the time manager started, whatever the scale.
        public static extern float realtimeSinceStartup { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // 0 freezes game time; the engine refuses (and logs) scales of 100 and above.
        public static extern float timeScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    // The wall clock of the machine, for timing that must not follow the game's time scale.
    public sealed class LocalClock
    {
        public static DateTime now { get { return DateTime.Now; } }
    }
}
