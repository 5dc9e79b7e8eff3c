using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    public enum EventType
    {
        MouseDown = 0, MouseUp = 1, MouseMove = 2, MouseDrag = 3, KeyDown = 4, KeyUp = 5, ScrollWheel = 6,
        Repaint = 7, Layout = 8, DragUpdated = 9, DragPerform = 10, Ignore = 11, Used = 12, DragExited = 15,
    }

    [Flags]
    public enum EventModifiers
    {
        None = 0, Shift = 1, Control = 2, Alt = 4, Command = 8, FunctionKey = 64,
    }

    // One GUI event as GUI code sees it. Its fields are the native input event record, in place
    // after the object header: the host copies that record in and the native GUI reads and writes
    // it (the clip stack keeps the mouse values in the innermost clip's space).
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Event
    {
        internal int m_Type;
        internal Vector2 m_MousePosition;
        internal Vector2 m_Delta;
        internal int m_Button;
        internal int m_Modifiers;
        internal float m_Pressure;
        internal int m_ClickCount;
        internal char m_Character;
        internal short m_KeyCode;
        // Never a live native pointer: copies made for scripts carry null.
        internal IntPtr m_CommandName;

        static Event s_Current;
        static Dictionary<string, int> s_KeyNames;

        public Event() {}

        public static Event current { get { return s_Current; } set { s_Current = value; } }

        // The type as GUI code may act on it: disabled GUI and pointers outside the innermost clip
        // hide events from the current event's readers.
        public EventType type
        {
            get
            {
                if (!ReferenceEquals(this, s_Current))
                    return (EventType)m_Type;
                if (!GUI.enabled)
                    return (m_Type == 7 || m_Type == 8 || m_Type == 12) ? (EventType)m_Type : EventType.Ignore;
                if (!GUIClip.enabled && (m_Type == 0 || m_Type == 1 || m_Type == 9 || m_Type == 10))
                    return EventType.Ignore;
                return (EventType)m_Type;
            }
            set { m_Type = (int)value; }
        }

        public EventType rawType { get { return (EventType)m_Type; } }

        public EventType TypeForControl(int controlID)
        {
            if (GUIUtility.hotControl == 0)
                return type;
            if (m_Type >= 0 && m_Type <= 3)
            {
                if (!GUI.enabled)
                    return EventType.Ignore;
                return (GUIClip.enabled || GUIUtility.hotControl == controlID) ? (EventType)m_Type : EventType.Ignore;
            }
            if (m_Type >= 4 && m_Type <= 6)
            {
                if (!GUI.enabled)
                    return EventType.Ignore;
                return (GUIClip.enabled || GUIUtility.hotControl == controlID || GUIUtility.keyboardControl == controlID)
                    ? (EventType)m_Type : EventType.Ignore;
            }
            return (EventType)m_Type;
        }

        public void Use() { m_Type = 12; }

        public Vector2 mousePosition { get { return m_MousePosition; } set { m_MousePosition = value; } }
        public Vector2 delta { get { return m_Delta; } set { m_Delta = value; } }
        public int button { get { return m_Button; } }
        public EventModifiers modifiers { get { return (EventModifiers)m_Modifiers; } set { m_Modifiers = (int)value; } }
        public float pressure { get { return m_Pressure; } }
        public int clickCount { get { return m_ClickCount; } }
        public char character { get { return m_Character; } set { m_Character = value; } }
        public KeyCode keyCode { get { return (KeyCode)m_KeyCode; } set { m_KeyCode = (short)value; } }
        public bool shiftHeld { get { return (m_Modifiers & 1) != 0; } }

        public bool isKey { get { EventType t = type; return t == EventType.KeyDown || t == EventType.KeyUp; } }
        public bool isMouse { get { int t = (int)type; return t >= 0 && t <= 3; } }
        public bool IsKeyEvent() { return isKey; }
        public bool IsMouseEvent() { return isMouse; }

        // The parser's key names, each naming one row of its table (pairs of names share a row's keys).
        static readonly string[] s_KeyNameTexts = {
            "[0]", "[1]", "[2]", "[3]", "[4]", "[5]", "[6]", "[7]", "[8]", "[9]",
            "[.]", "[/]", "[-]", "[+]", "[=]", "equals", "[enter]",
            "up", "down", "left", "right", "insert", "home", "end", "page down",
            "page up", "pgup", "pgdown", "backspace", "delete", "tab",
            "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12", "f13", "f14", "f15",
            "escape", "return", "space",
        };

        static Dictionary<string, int> KeyNames()
        {
            if (s_KeyNames == null)
            {
                Dictionary<string, int> names = new Dictionary<string, int>(49);
                for (int i = 0; i < s_KeyNameTexts.Length; ++i)
                    names[s_KeyNameTexts[i]] = i;
                s_KeyNames = names;
            }
            return s_KeyNames;
        }

        static void SetKey(Event e, char character, int keyCode)
        {
            e.m_Character = character;
            e.m_KeyCode = (short)keyCode;
        }

        public static Event FromKeyString(string key)
        {
            Event e = new Event();
            e.m_Type = 4;
            if (string.IsNullOrEmpty(key))
                return e;
            int start = 0;
            for (; start < key.Length; ++start)
            {
                char c = key[start];
                if (c == '#') e.m_Modifiers |= 1;
                else if (c == '^') e.m_Modifiers |= 2;
                else if (c == '&') e.m_Modifiers |= 4;
                else if (c == '%') e.m_Modifiers |= 8;
                else break;
            }
            string name = key.Substring(start).ToLower();
            int index;
            if (KeyNames().TryGetValue(name, out index))
            {
                if (index <= 9) SetKey(e, (char)('0' + index), 256 + index);
                else if (index == 10) SetKey(e, '.', 266);
                else if (index == 11) SetKey(e, '/', 267);
                else if (index == 12) SetKey(e, '-', 269);
                else if (index == 13) SetKey(e, '+', 270);
                else if (index == 14 || index == 15) SetKey(e, '=', 272);
                else if (index == 16) SetKey(e, '\n', 271);
                else if (index == 30) SetKey(e, (char)0, 9);
                else if (index == 46) SetKey(e, (char)0, 27);
                else if (index == 47) { SetKey(e, '\n', 13); e.m_Modifiers &= ~64; }
                else if (index == 48) { SetKey(e, ' ', 32); e.m_Modifiers &= ~64; }
                else
                {
                    int code;
                    if (index <= 20) code = new int[] { 273, 274, 276, 275 }[index - 17];
                    else if (index <= 23) code = 277 + (index - 21);
                    else if (index == 24 || index == 27) code = 281;
                    else if (index == 25 || index == 26) code = 280;
                    else if (index == 28) code = 8;
                    else if (index == 29) code = 127;
                    else code = 282 + (index - 31);
                    SetKey(e, (char)0, code);
                    e.m_Modifiers |= 64;
                }
                return e;
            }
            if (name.Length == 1)
            {
                e.m_Character = name[0];
                e.m_KeyCode = (short)name[0];
                if (e.m_Modifiers != 0)
                    e.m_Character = (char)0;
                return e;
            }
            try
            {
                e.m_KeyCode = (short)(int)(KeyCode)Enum.Parse(typeof(KeyCode), name, true);
            }
            catch (ArgumentException)
            {
                Debug.LogError("Unable to find key name that matches '" + key + "'");
            }
            return e;
        }

        public override int GetHashCode()
        {
            int hash = 1;
            if (isKey)
                hash = m_KeyCode;
            else if (isMouse)
                hash = m_MousePosition.GetHashCode();
            return hash * 37 | m_Modifiers;
        }

        public override bool Equals(object obj)
        {
            if (obj == null)
                return false;
            if (ReferenceEquals(this, obj))
                return true;
            if (obj.GetType() != GetType())
                return false;
            Event other = (Event)obj;
            if (type != other.type || m_Modifiers != other.m_Modifiers)
                return false;
            if (isKey)
                return m_KeyCode == other.m_KeyCode;
            if (isMouse)
                return m_MousePosition == other.m_MousePosition;
            return false;
        }

        public override string ToString()
        {
            if (isKey)
            {
                if (m_Character == 0)
                    return string.Format("Event:{0}   Modifiers: {1}   keyCode: {2}", type, modifiers, keyCode);
                return string.Format("Event:{0}   Character:{1}   Modifiers:{2}   KeyCode:{3}", type, (int)m_Character,
                                     modifiers, keyCode);
            }
            if (isMouse)
                return string.Format("Event: {0}   Position: {1} Modifiers: {2}", type, m_MousePosition, modifiers);
            return "Event: " + type;
        }
    }

    // Ends GUI code early; the GUI pass catches it.
    public class GUIExitException : Exception
    {
        public GUIExitException() {}
    }

    public partial class GUI
    {
        static bool s_Enabled = true;

        // The GUI depth of the script being run: lower depths get input first and draw last.
        public static extern int depth
        {
            [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)] get;
            [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)] set;
        }

        public static bool enabled
        {
            get { return s_Enabled; }
            set { s_Enabled = value; Internal_SetEnabled(value); }
        }

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern void Internal_SetEnabled(bool enabled);
    }

    // The native clip stack: local and absolute GUI coordinates, and the current event's mouse
    // values kept in the innermost clip's space.
    public sealed partial class GUIClip
    {
        public static extern bool enabled
        {
            [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
            get;
        }

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        internal static extern void Begin(Event current, int type);
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        internal static extern void End(int type);
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        internal static extern void EndThroughException();
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        internal static extern void Pop(Event current, int type);

        internal static void Push(Event current, int type, Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset,
                                  bool resetOffset)
        {
            INTERNAL_CALL_Push(current, type, ref screenRect, ref scrollOffset, ref renderOffset, resetOffset);
        }
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Push(Event current, int type, ref Rect screenRect, ref Vector2 scrollOffset,
                                              ref Vector2 renderOffset, bool resetOffset);

        internal static void SetMatrix(Event current, int type, Matrix4x4 m) { INTERNAL_CALL_SetMatrix(current, type, ref m); }
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetMatrix(Event current, int type, ref Matrix4x4 m);

        internal static Matrix4x4 GetMatrix() { Matrix4x4 m; INTERNAL_CALL_GetMatrix(out m); return m; }
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetMatrix(out Matrix4x4 m);

        public static Vector2 Clip(Vector2 absolutePos) { return INTERNAL_CALL_Clip_Vector2(ref absolutePos); }
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern Vector2 INTERNAL_CALL_Clip_Vector2(ref Vector2 absolutePos);

        public static Vector2 Unclip(Vector2 pos) { return INTERNAL_CALL_Unclip_Vector2(ref pos); }
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern Vector2 INTERNAL_CALL_Unclip_Vector2(ref Vector2 pos);

        public static Rect Unclip(Rect rect) { return INTERNAL_CALL_Unclip_Rect(ref rect); }
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern Rect INTERNAL_CALL_Unclip_Rect(ref Rect rect);

        internal static Vector2 GetAbsoluteMousePosition() { Vector2 v; INTERNAL_GetAbsoluteMousePosition(out v); return v; }
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern void INTERNAL_GetAbsoluteMousePosition(out Vector2 output);
    }

    public sealed partial class GUIUtility
    {
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)] internal static extern void SetMouseUsed(bool used);
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)] internal static extern bool GetMouseUsed();
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)] internal static extern void SetKeyboardScriptInstanceID(int id);
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)] internal static extern bool CurrentScriptHasKeyboardFocus();
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)] internal static extern int GetKeyboardDirection();
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)] internal static extern void SetKeyboardDirection(int direction);
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)] internal static extern void SetHasKeyboardControl();
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)] internal static extern void SetDidGUIWindowsEatLastEvent(bool ate);
    }
}
