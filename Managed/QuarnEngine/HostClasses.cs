using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

// Classes the host finds by name. Those that wrap a native record keep its address as
// their first field.
namespace QuarnEngine
{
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

        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void ResetIdx();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern int CalculateNextFromHintList(int hint);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void Internal_SkipToControlID(int id);
    }

    public sealed partial class GUIUtility
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int Internal_GetKeyboardControl();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_SetKeyboardControl(int value);
    }
}
