using QuarnEngine;

// Slowly wandering values driven by the frame time, from one generator shared by all callers.
public static class TimedNoise
{
    public static MultifractalNoise shared;

    public static MultifractalNoise Shared()
    {
        if (shared == null)
            shared = new MultifractalNoise(1.27f, 2.04f, 8.36f, new GradientNoise());
        return shared;
    }

    public static float Value(float speed)
    {
        float t = Time.time * 0.01f * speed;
        return Shared().Hybrid(t * 0.01f, 15.7f, 0.65f);
    }

    public static Vector3 Vector(float speed)
    {
        float t = Time.time * 0.01f * speed;
        MultifractalNoise n = Shared();
        return new Vector3(n.Hybrid(t, 15.73f, 0.58f), n.Hybrid(t, 63.94f, 0.58f), n.Hybrid(t, 0.2f, 0.58f));
    }
}
