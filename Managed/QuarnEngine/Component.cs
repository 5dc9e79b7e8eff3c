using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    // Base of everything attached to a game object. The accessors answer for the component's
    // own game object; a component without one raises.
    public class Component : Object
    {
        public GameObject gameObject
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get
            {
                GameObject owner;
                IntPtr self = m_CachedPtr;
                if (self != IntPtr.Zero && ComponentLookup.Internal_TryGetHeldOwner(self, out owner))
                    return owner;
                return Internal_GetGameObject();
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern GameObject Internal_GetGameObject();

        public Transform transform
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get
            {
                Component found;
                IntPtr self = m_CachedPtr;
                if (self != IntPtr.Zero && ComponentLookup.Internal_TryGetHeldOnOwner(self, ComponentTypeKey<Transform>.value, out found))
                    return (Transform)found;
                return Internal_GetTransform();
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Transform Internal_GetTransform();

        public extern Rigidbody rigidbody { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Collider collider { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern AudioSource audio { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Renderer renderer { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponent(Type type);

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public T GetComponent<T>() where T : Component
        {
            Component found;
            IntPtr self = m_CachedPtr;
            if (self != IntPtr.Zero && ComponentLookup.Internal_TryGetHeldOnOwner(self, ComponentTypeKey<T>.value, out found))
                return found as T;
            return GetComponent(typeof(T)) as T;
        }

        public Component GetComponentInChildren(Type t) { return gameObject.GetComponentInChildren(t); }
        public T GetComponentInChildren<T>() where T : Component { return GetComponentInChildren(typeof(T)) as T; }

        public Component[] GetComponentsInChildren(Type t) { return GetComponentsInChildren(t, false); }
        public Component[] GetComponentsInChildren(Type t, bool includeInactive)
        {
            return gameObject.GetComponentsInChildren(t, includeInactive);
        }
        public T[] GetComponentsInChildren<T>(bool includeInactive) where T : Component
        {
            return gameObject.GetComponentsInChildren<T>(includeInactive);
        }
        public T[] GetComponentsInChildren<T>() where T : Component { return GetComponentsInChildren<T>(false); }

        public Component[] GetComponents(Type type) { return gameObject.GetComponents(type); }
        public T[] GetComponents<T>() where T : Component { return gameObject.GetComponents<T>(); }

        public string tag
        {
            get { return gameObject.tag; }
            set { gameObject.tag = value; }
        }
        public bool CompareTag(string tag) { return gameObject.CompareTag(tag); }

        public void SendMessage(string methodName, object value, SendMessageOptions options)
        {
            gameObject.SendMessage(methodName, value, options);
        }
        public void SendMessage(string methodName, object value) { SendMessage(methodName, value, SendMessageOptions.RequireReceiver); }
        public void SendMessage(string methodName) { SendMessage(methodName, null, SendMessageOptions.RequireReceiver); }
        public void SendMessage(string methodName, SendMessageOptions options) { SendMessage(methodName, null, options); }

        public void SendMessageUpwards(string methodName, object value, SendMessageOptions options)
        {
            gameObject.SendMessageUpwards(methodName, value, options);
        }
        public void SendMessageUpwards(string methodName, object value) { SendMessageUpwards(methodName, value, SendMessageOptions.RequireReceiver); }
        public void SendMessageUpwards(string methodName) { SendMessageUpwards(methodName, null, SendMessageOptions.RequireReceiver); }
        public void SendMessageUpwards(string methodName, SendMessageOptions options) { SendMessageUpwards(methodName, null, options); }

        public void BroadcastMessage(string methodName, object parameter, SendMessageOptions options)
        {
            gameObject.BroadcastMessage(methodName, parameter, options);
        }
        public void BroadcastMessage(string methodName, object parameter) { BroadcastMessage(methodName, parameter, SendMessageOptions.RequireReceiver); }
        public void BroadcastMessage(string methodName) { BroadcastMessage(methodName, null, SendMessageOptions.RequireReceiver); }
        public void BroadcastMessage(string methodName, SendMessageOptions options) { BroadcastMessage(methodName, null, options); }
    }

    public class Behaviour : Component
    {
        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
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

        // Whether OnGUI runs with automatic layout (a layout pass before every event).
        public extern bool useGUILayout
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    // Accepted by the message calls for compatibility; whether a receiver exists is not checked.
    public enum SendMessageOptions { RequireReceiver = 0, DontRequireReceiver = 1 }
}
