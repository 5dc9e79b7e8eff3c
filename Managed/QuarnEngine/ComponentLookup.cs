using System;
using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    // The fast path of the component accessors scripts call every frame. A linked object whose
    // answer is a wrapper the engine already holds is answered by a raw call with no thread-state
    // switch and no type resolution; anything else (an unlinked or destroyed receiver, a wrapper
    // that must first be made) returns false and the caller takes the ordinary internal call.
    // The accessors are inlined into their callers, where the generic argument is known: its key
    // is then a plain static read instead of a lookup through the shared generic code.
    static class ComponentLookup
    {
        // The engine's key for a component type (0: no key, always take the ordinary call).
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int Internal_GetTypeKey(Type type);

        // gameObject is a linked game object's native pointer.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool Internal_TryGetHeldOnObject(IntPtr gameObject, int key, out Component result);

        // component is a linked component's native pointer; its game object is searched.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool Internal_TryGetHeldOnOwner(IntPtr component, int key, out Component result);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool Internal_TryGetHeldOwner(IntPtr component, out GameObject result);
    }

    // Resolved on the first use per type a script asks for with GetComponent<T>(). Filled lazily
    // rather than by a type initializer: shared generic code checks a type initializer on every read.
    static class ComponentTypeKey<T> where T : Component
    {
        static int s_Key;

        // The key, or -1 when the engine gave none.
        internal static int value
        {
            get
            {
                int key = s_Key;
                if (key == 0)
                {
                    key = ComponentLookup.Internal_GetTypeKey(typeof(T));
                    s_Key = key = key != 0 ? key : -1;
                }
                return key;
            }
        }
    }
}
