using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // Base of what a coroutine may yield to be resumed later than the next frame.
    [StructLayout(LayoutKind.Sequential)]
    public class ScriptYieldInstruction {}

    [StructLayout(LayoutKind.Sequential)]
    public sealed class WaitForSeconds : ScriptYieldInstruction
    {
        internal float m_Seconds;
        public WaitForSeconds(float seconds) { m_Seconds = seconds; }
    }

    public sealed class WaitForFixedUpdate : ScriptYieldInstruction {}
    public sealed class WaitForEndOfFrame : ScriptYieldInstruction {}

    // Handle of a running coroutine; its first field is the native record.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Coroutine : ScriptYieldInstruction
    {
        internal IntPtr m_Ptr;
        private Coroutine() {}

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void ReleaseCoroutine();

        ~Coroutine()
        {
            if (m_Ptr != IntPtr.Zero)
                ReleaseCoroutine();
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public class AsyncOperation : ScriptYieldInstruction
    {
        internal IntPtr m_Ptr;

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void InternalDestroy();

        // The engine created the operation with one reference for this object.
        ~AsyncOperation()
        {
            if (m_Ptr != IntPtr.Zero)
                InternalDestroy();
        }
    }

    public sealed class AssetBundleRequest : AsyncOperation {}

    // Reflection fallbacks for calls whose argument does not match the parameter type.
    public static class SetupCoroutine
    {
        const System.Reflection.BindingFlags kInstance =
            System.Reflection.BindingFlags.InvokeMethod | System.Reflection.BindingFlags.Public |
            System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance;
        const System.Reflection.BindingFlags kStatic =
            System.Reflection.BindingFlags.InvokeMethod | System.Reflection.BindingFlags.Public |
            System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static;

        public static object InvokeMember(object behaviour, string name, object variable)
        {
            object[] args = null;
            if (variable != null)
                args = new object[] { variable };
            return behaviour.GetType().InvokeMember(name, kInstance, null, behaviour, args, null, null, null);
        }

        public static object InvokeStatic(Type klass, string name, object variable)
        {
            object[] args = null;
            if (variable != null)
                args = new object[] { variable };
            return klass.InvokeMember(name, kStatic, null, null, args, null, null, null);
        }
    }
}
