using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // Base of every wrapper of an engine object. The two fields are the link the engine
    // reads and writes by address: instance ID first, then the native object pointer.
    // Sequential layout keeps them first and in this order.
    [StructLayout(LayoutKind.Sequential)]
    public class Object
    {
        private int m_InstanceID;
        private IntPtr m_CachedPtr;

        public int GetInstanceID() { return m_InstanceID; }

        public override int GetHashCode() { return m_InstanceID; }

        public override bool Equals(object other)
        {
            Object o = other as Object;
            if ((object)o == null && other != null)
                return false;
            return CompareBaseObjects(this, o);
        }

        // A destroyed object (its native pointer cleared) compares equal to null.
        static bool CompareBaseObjects(Object lhs, Object rhs)
        {
            bool lhsNull = (object)lhs == null || lhs.m_CachedPtr == IntPtr.Zero;
            bool rhsNull = (object)rhs == null || rhs.m_CachedPtr == IntPtr.Zero;
            if (lhsNull || rhsNull)
                return lhsNull && rhsNull;
            return lhs.m_InstanceID == rhs.m_InstanceID;
        }

        public static bool operator ==(Object x, Object y) { return CompareBaseObjects(x, y); }
        public static bool operator !=(Object x, Object y) { return !CompareBaseObjects(x, y); }
        public static implicit operator bool(Object exists) { return !CompareBaseObjects(exists, null); }

        // Keeps the object (a game object with its hierarchy) when another level loads.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DontDestroyOnLoad(Object target);
    }

    public class Component : Object {}
    public class Behaviour : Component
    {
        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
    public class GameObject : Object {}
    public class Transform : Component {}
    public class Camera : Behaviour {}
    public class Texture : Object {}
    public class RenderTexture : Texture {}
    public class Mesh : Object {}
    public class Collider : Component {}
    public class TextAsset : Object
    {
        public extern string text { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern byte[] bytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    public class ScriptableObject : Object
    {
        // Ties an object made with `new` to an engine object; one the engine creates is already tied.
        public ScriptableObject() { Internal_CreateScriptableObject(this); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateScriptableObject(ScriptableObject self);
    }

    public class MonoBehaviour : Behaviour
    {
        // The script host ties the instance to its component; the constructor does nothing native.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern MonoBehaviour();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Coroutine StartCoroutine_Auto(System.Collections.IEnumerator routine);

        public Coroutine StartCoroutine(System.Collections.IEnumerator routine) { return StartCoroutine_Auto(routine); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StopAllCoroutines();

        public static void print(object message) { Debug.Log(message); }
    }
}
