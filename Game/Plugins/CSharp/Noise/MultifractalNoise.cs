using System;

// Octave sums of two-dimensional gradient noise: fractional Brownian motion, hybrid and ridged
// multifractals. Each octave's frequency grows by `lacunarity` and its weight falls by the
// exponent h.
public class MultifractalNoise
{
    public GradientNoise noise;
    public float lacunarity;
    public float octaves;
    public int intOctaves;
    public float[] exponents;

    public MultifractalNoise(float h, float lacunarity, float octaves) : this(h, lacunarity, octaves, null) { }

    public MultifractalNoise(float h, float lacunarity, float octaves, GradientNoise noise)
    {
        this.lacunarity = lacunarity;
        this.octaves = octaves;
        intOctaves = (int)octaves;
        exponents = new float[intOctaves + 1];
        for (int i = 0; i <= intOctaves; i++)
            exponents[i] = (float)Math.Pow(Math.Pow(lacunarity, i), -h);
        this.noise = noise ?? new GradientNoise();
    }

    public float Brownian(float x, float y)
    {
        float value = 0.0f;
        for (int i = 0; i < intOctaves; i++)
        {
            value += noise.Noise2(x, y) * exponents[i];
            x *= lacunarity;
            y *= lacunarity;
        }
        float remainder = octaves - intOctaves;
        value += remainder * noise.Noise2(x, y) * exponents[intOctaves];
        return value;
    }

    public float Hybrid(float x, float y, float offset)
    {
        float result = (noise.Noise2(x, y) + offset) * exponents[0];
        float weight = result;
        x *= lacunarity;
        y *= lacunarity;
        for (int i = 1; i < intOctaves; i++)
        {
            if (weight > 1.0f)
                weight = 1.0f;
            float signal = (noise.Noise2(x, y) + offset) * exponents[i];
            result += weight * signal;
            weight *= signal;
            x *= lacunarity;
            y *= lacunarity;
        }
        result += (octaves - intOctaves) * noise.Noise2(x, y) * exponents[intOctaves];
        return result;
    }

    public float Ridged(float x, float y, float offset, float gain)
    {
        float signal = offset - Math.Abs(noise.Noise2(x, y));
        signal *= signal;
        float result = signal;
        for (int i = 1; i < intOctaves; i++)
        {
            x *= lacunarity;
            y *= lacunarity;
            float weight = signal * gain;
            weight = weight < 0.0f ? 0.0f : (weight > 1.0f ? 1.0f : weight);
            signal = offset - Math.Abs(noise.Noise2(x, y));
            signal = signal * signal * weight;
            result += signal * exponents[i];
        }
        return result;
    }
}
