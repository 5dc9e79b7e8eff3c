using System;
using QuarnEngine;

namespace MathProbes
{
    // Draw sequences for the native test to compare with its own generator.
    public static class RandomProbes
    {
        public static int[] Ints(int min, int max, int count)
        {
            int[] values = new int[count];
            for (int i = 0; i < count; i++)
                values[i] = QuarnEngine.Random.Range(min, max);
            return values;
        }

        public static float[] Floats(float min, float max, int count)
        {
            float[] values = new float[count];
            for (int i = 0; i < count; i++)
                values[i] = QuarnEngine.Random.Range(min, max);
            return values;
        }

        // x, y pairs.
        public static float[] Circle(int count)
        {
            float[] values = new float[count * 2];
            for (int i = 0; i < count; i++)
            {
                Vector2 p = QuarnEngine.Random.insideUnitCircle;
                values[2 * i] = p.x;
                values[2 * i + 1] = p.y;
            }
            return values;
        }
    }
}
