using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    // Draws from the engine's one global generator, seeded from the clock at start-up.
    public sealed class Random
    {
        // Either end can come back; the bounds may come in either order.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float Range(float min, float max);

        // [min, max); reversed bounds give (max, min]; equal bounds give min.
        public static int Range(int min, int max) { return RandomRangeInt(min, max); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int RandomRangeInt(int min, int max);

        public static Vector2 insideUnitCircle
        {
            get
            {
                Vector2 result;
                GetRandomUnitCircle(out result);
                return result;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetRandomUnitCircle(out Vector2 output);
    }
}
