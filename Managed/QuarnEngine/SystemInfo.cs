using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    public sealed class SystemInfo
    {
        public static extern int processorCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
