using System;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // Base of managed objects that hold a native record which is not an engine object. The
    // pointer is the first field after the object header, where the engine reads it; zero means
    // no record, and such a reference equals null.
    [StructLayout(LayoutKind.Sequential)]
    public class TrackedNativeReference
    {
        internal IntPtr m_Ptr;

        public override bool Equals(object other) { return this == (other as TrackedNativeReference); }

        public override int GetHashCode() { return unchecked((int)m_Ptr.ToInt64()); }

        public static bool operator ==(TrackedNativeReference lhs, TrackedNativeReference rhs)
        {
            if ((object)lhs == null && (object)rhs == null)
                return true;
            IntPtr l = (object)lhs == null ? IntPtr.Zero : lhs.m_Ptr;
            IntPtr r = (object)rhs == null ? IntPtr.Zero : rhs.m_Ptr;
            return l == r;
        }

        public static bool operator !=(TrackedNativeReference lhs, TrackedNativeReference rhs) { return !(lhs == rhs); }
    }
}
