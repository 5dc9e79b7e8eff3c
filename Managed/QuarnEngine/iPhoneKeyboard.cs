using System;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // The on-screen keyboard; its first field is the native keyboard record.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class iPhoneKeyboard
    {
        internal IntPtr m_KeyboardWrapper;
    }
}
