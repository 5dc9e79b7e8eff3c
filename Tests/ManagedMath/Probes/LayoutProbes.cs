using System.Runtime.InteropServices;

// Records laid out unlike their native twins, for the start-up layout check. They sit in the
// engine's namespace because the check looks its classes up there.
namespace QuarnEngine
{
    // A ray-cast hit with its barycentric coordinates swapped.
    [StructLayout(LayoutKind.Sequential)]
    public struct SwappedBarycentricHitProbe
    {
        private Vector3 m_Point;
        private Vector3 m_Normal;
        private uint m_FaceID;
        private float m_Distance;
        private float m_V;
        private float m_U;
        private Collider m_Collider;
    }

    // A ray-cast hit whose collider slot is 32 bits wide.
    [StructLayout(LayoutKind.Sequential)]
    public struct NarrowColliderHitProbe
    {
        private Vector3 m_Point;
        private Vector3 m_Normal;
        private uint m_FaceID;
        private float m_Distance;
        private float m_U;
        private float m_V;
        private int m_Collider;
    }
}
