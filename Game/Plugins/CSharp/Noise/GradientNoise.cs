using System;

// Gradient noise in one, two and three dimensions over randomly filled lattice tables; every
// generator draws its own tables. Coordinates are meaningful above -4096.
public class GradientNoise
{
    const int B = 256;
    const int Mask = 255;
    const float Offset = 4096.0f;
    const int TableSize = B + B + 2;

    public int[] permutation = new int[TableSize];
    public float[] gradients1 = new float[TableSize];
    public float[][] gradients2 = new float[TableSize][];
    public float[][] gradients3 = new float[TableSize][];

    public GradientNoise()
    {
        Random random = new Random();
        for (int i = 0; i < B; i++)
        {
            permutation[i] = i;
            gradients1[i] = Draw(random);
            gradients2[i] = DrawUnit(random, 2);
            gradients3[i] = DrawUnit(random, 3);
        }
        for (int i = B - 1; i > 0; i--)
        {
            int j = random.Next(B);
            int k = permutation[i];
            permutation[i] = permutation[j];
            permutation[j] = k;
        }
        for (int i = 0; i < B + 2; i++)
        {
            permutation[B + i] = permutation[i];
            gradients1[B + i] = gradients1[i];
            gradients2[B + i] = gradients2[i];
            gradients3[B + i] = gradients3[i];
        }
    }

    static float Draw(Random random)
    {
        return (random.Next(B + B) - B) / (float)B;
    }

    // A zero vector has no direction: it is drawn again.
    static float[] DrawUnit(Random random, int size)
    {
        float[] v = new float[size];
        while (true)
        {
            for (int k = 0; k < size; k++)
                v[k] = Draw(random);
            if (size == 2 ? Normalize2(v) : Normalize3(v))
                return v;
        }
    }

    public static bool Normalize2(float[] v)
    {
        float s = (float)Math.Sqrt(v[0] * v[0] + v[1] * v[1]);
        if (s == 0.0f)
            return false;
        v[0] /= s;
        v[1] /= s;
        return true;
    }

    public static bool Normalize3(float[] v)
    {
        float s = (float)Math.Sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (s == 0.0f)
            return false;
        v[0] /= s;
        v[1] /= s;
        v[2] /= s;
        return true;
    }

    public static float Fade(float t) { return t * t * (3.0f - 2.0f * t); }

    public static float Lerp(float t, float a, float b) { return a + t * (b - a); }

    public static void Setup(float v, out int b0, out int b1, out float r0, out float r1)
    {
        float t = v + Offset;
        int it = (int)t;
        b0 = it & Mask;
        b1 = (b0 + 1) & Mask;
        r0 = t - it;
        r1 = r0 - 1.0f;
    }

    public static float Dot2(float[] g, float rx, float ry) { return rx * g[0] + ry * g[1]; }

    public static float Dot3(float[] g, float rx, float ry, float rz) { return rx * g[0] + ry * g[1] + rz * g[2]; }

    public float Noise1(float x)
    {
        int b0, b1;
        float r0, r1;
        Setup(x, out b0, out b1, out r0, out r1);
        float s = Fade(r0);
        float u = r0 * gradients1[permutation[b0]];
        float v = r1 * gradients1[permutation[b1]];
        return Lerp(s, u, v);
    }

    public float Noise2(float x, float y)
    {
        int bx0, bx1, by0, by1;
        float rx0, rx1, ry0, ry1;
        Setup(x, out bx0, out bx1, out rx0, out rx1);
        Setup(y, out by0, out by1, out ry0, out ry1);
        int[] p = permutation;
        int i = p[bx0];
        int j = p[bx1];
        int b00 = p[i + by0];
        int b10 = p[j + by0];
        int b01 = p[i + by1];
        int b11 = p[j + by1];
        float sx = Fade(rx0);
        float sy = Fade(ry0);
        float a = Lerp(sx, Dot2(gradients2[b00], rx0, ry0), Dot2(gradients2[b10], rx1, ry0));
        float b = Lerp(sx, Dot2(gradients2[b01], rx0, ry1), Dot2(gradients2[b11], rx1, ry1));
        return Lerp(sy, a, b);
    }

    public float Noise3(float x, float y, float z)
    {
        int bx0, bx1, by0, by1, bz0, bz1;
        float rx0, rx1, ry0, ry1, rz0, rz1;
        Setup(x, out bx0, out bx1, out rx0, out rx1);
        Setup(y, out by0, out by1, out ry0, out ry1);
        Setup(z, out bz0, out bz1, out rz0, out rz1);
        int[] p = permutation;
        int i = p[bx0];
        int j = p[bx1];
        int b00 = p[i + by0];
        int b10 = p[j + by0];
        int b01 = p[i + by1];
        int b11 = p[j + by1];
        float sx = Fade(rx0);
        float sy = Fade(ry0);
        float sz = Fade(rz0);
        float c = Layer(b00 + bz0, b10 + bz0, b01 + bz0, b11 + bz0, rx0, rx1, ry0, ry1, rz0, sx, sy);
        float d = Layer(b00 + bz1, b10 + bz1, b01 + bz1, b11 + bz1, rx0, rx1, ry0, ry1, rz1, sx, sy);
        return Lerp(sz, c, d);
    }

    // One z layer of the three-dimensional lattice cell.
    float Layer(int c00, int c10, int c01, int c11, float rx0, float rx1, float ry0, float ry1, float rz,
        float sx, float sy)
    {
        float[][] g = gradients3;
        float u = Lerp(sx, Dot3(g[c00], rx0, ry0, rz), Dot3(g[c10], rx1, ry0, rz));
        float v = Lerp(sx, Dot3(g[c01], rx0, ry1, rz), Dot3(g[c11], rx1, ry1, rz));
        return Lerp(sy, u, v);
    }
}
