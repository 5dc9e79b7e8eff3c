using QuarnEngine;

namespace MathProbes
{
    // The value-type members that compute in managed code, callable with raw arguments so the
    // native test can set the same inputs on both sides and compare the bits.
    public static class ParityProbes
    {
        public static Quaternion Inverse(Quaternion rotation) { return Quaternion.Inverse(rotation); }
    }
}
