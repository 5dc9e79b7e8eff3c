using System;
using System.Runtime.InteropServices;

namespace QuarnProbes
{
    // Record handles laid out wrongly, for the start-up layout check.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class MisplacedHandle
    {
        internal long before;
        internal IntPtr m_Ptr;
    }

    public sealed class HandleWithoutPointer
    {
        internal IntPtr m_Record;
    }
}
