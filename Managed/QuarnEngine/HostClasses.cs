using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

// Classes the host finds by name. Those that wrap a native record keep its address as
// their first field.
namespace QuarnEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Event
    {
        internal IntPtr m_Ptr;
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIStyle
    {
        internal IntPtr m_Ptr;
    }

    // Managed view of the GUI state's native control-ID list.
    [StructLayout(LayoutKind.Sequential)]
    internal sealed class IDList
    {
        internal IntPtr m_Ptr;
        public IDList(IntPtr ptr) { m_Ptr = ptr; }
    }

    public sealed class GUIUtility
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int Internal_GetKeyboardControl();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_SetKeyboardControl(int value);
    }
}
