using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // Base of every wrapper of an engine object. The two fields are the link the engine
    // reads and writes by address: instance ID first, then the native object pointer.
    // Sequential layout keeps them first and in this order. Wrappers of existing objects are
    // made by the engine without running a constructor.
    [StructLayout(LayoutKind.Sequential)]
    public class Object
    {
        private int m_InstanceID;
        // Set while the engine object lives and is linked; the hot readers of the engine classes
        // pass it to their raw calls instead of the wrapper.
        internal IntPtr m_CachedPtr;

        // Read without a native call, so they stay available after the object is destroyed.
        public int GetInstanceID() { return m_InstanceID; }
        public override int GetHashCode() { return m_InstanceID; }

        // An argument of another class is never equal, even to a destroyed object.
        public override bool Equals(object other)
        {
            Object o = other as Object;
            if ((object)o == null && other != null)
                return false;
            return CompareBaseObjects(this, o);
        }

        // Liveness is decided by the engine: a persistent object whose pointer was cleared may
        // still be loaded again by its instance ID.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool CompareBaseObjects(Object lhs, Object rhs);

        public static bool operator ==(Object x, Object y) { return CompareBaseObjects(x, y); }
        public static bool operator !=(Object x, Object y) { return !CompareBaseObjects(x, y); }
        public static implicit operator bool(Object exists) { return !CompareBaseObjects(exists, null); }

        public extern string name
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern int hideFlags
        {
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public override extern string ToString();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Object Internal_CloneSingle(Object data);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Object INTERNAL_CALL_Internal_InstantiateSingle(Object data, ref Vector3 pos, ref Quaternion rot);

        // A null source is refused here; a destroyed one raises in the engine.
        static void CheckNullArgument(object arg, string message)
        {
            if (arg == null)
                throw new ArgumentException(message);
        }

        public static Object Instantiate(Object original, Vector3 position, Quaternion rotation)
        {
            CheckNullArgument(original, "The thing you want to instantiate is null.");
            return INTERNAL_CALL_Internal_InstantiateSingle(original, ref position, ref rotation);
        }

        public static Object Instantiate(Object original)
        {
            CheckNullArgument(original, "The thing you want to instantiate is null.");
            return Internal_CloneSingle(original);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Destroy(Object obj, float t);

        public static void Destroy(Object obj) { Destroy(obj, 0.0f); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyImmediate(Object obj, bool allowDestroyingAssets);

        public static void DestroyImmediate(Object obj) { DestroyImmediate(obj, false); }

        // Keeps the object (a game object with its hierarchy) when another level loads.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DontDestroyOnLoad(Object target);
    }

    public class TextAsset : Object
    {
        public extern string text { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern byte[] bytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // A text asset reads as its text, not as its name.
        public override string ToString() { return text; }
    }

    public class ScriptableObject : Object
    {
        // Ties an object made with `new` to an engine object; one the engine creates is already tied.
        public ScriptableObject() { Internal_CreateScriptableObject(this); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateScriptableObject(ScriptableObject self);
    }
}
