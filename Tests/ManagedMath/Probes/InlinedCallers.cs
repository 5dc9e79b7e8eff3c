using QuarnEngine;

namespace MathProbes
{
    // Managed callers of the members that must match native code bit for bit: the runtime
    // inlines those members here, so the tables check the inlined code as well as the call.
    public static class InlinedCallers
    {
        public static Quaternion Inverse(Quaternion rotation) { return Quaternion.Inverse(rotation); }

        public static Matrix4x4 TRS(Vector3 pos, Quaternion q, Vector3 s) { return Matrix4x4.TRS(pos, q, s); }
    }
}
