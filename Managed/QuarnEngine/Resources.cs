using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    public sealed class Resources
    {
        // Unloads the assets that nothing (scene, managers, scripts) references any more. A coroutine may
        // yield the operation to continue once the assets are gone.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AsyncOperation UnloadUnusedAssets();
    }
}
