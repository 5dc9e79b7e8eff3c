using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

// The GUI probes of the script tests reach the GUI internals directly.
[assembly: InternalsVisibleTo("ScriptProbes")]

namespace QuarnEngine
{
    public enum GUIFocusKind { Native = 0, Keyboard = 1, Passive = 2 }

    // A state object that wants to know when its control gains or loses keyboard focus.
    public interface IGUIKeyboardFocusHandler
    {
        void OnKeyboardControlGained();
        void OnKeyboardControlLost();
    }

    internal sealed class GUIFocusRecord
    {
        public int windowID;
        public int controlID;
        public int instanceID;
        public GUIFocusRecord(int windowID, int controlID, int instanceID)
        {
            this.windowID = windowID;
            this.controlID = controlID;
            this.instanceID = instanceID;
        }
    }

    // Managed view of a native control-ID list (one per script, one for the in-game windows) and
    // the keyboard-focusable controls it handed out during the current pass.
    [StructLayout(LayoutKind.Sequential)]
    internal sealed class IDList
    {
        internal IntPtr m_Ptr;
        internal List<int> m_KeyboardControls;

        static Dictionary<int, object> s_StateObjects = new Dictionary<int, object>();
        internal static Dictionary<string, GUIFocusRecord> s_NamedControls = new Dictionary<string, GUIFocusRecord>();
        internal static string s_NextControlName;

        public IDList(IntPtr ptr)
        {
            m_Ptr = ptr;
            m_KeyboardControls = new List<int>();
        }

        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void ResetIdx();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern int CalculateNextFromHintList(int hint);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void Internal_SkipToControlID(int id);

        internal void BeginOnGUI(bool isLayout)
        {
            if (m_KeyboardControls == null)
                Debug.LogError("GUI ID list without its keyboard controls");
            ResetIdx();
            if (isLayout && m_KeyboardControls != null)
                m_KeyboardControls.Clear();
        }

        internal void SkipToControlID(int id) { Internal_SkipToControlID(id); }

        internal int GetNext(int hint, GUIFocusKind focus, Rect rect)
        {
            Event e = Event.current;
            if (e.rawType == EventType.Used)
                return -1;
            int id = CalculateNextFromHintList(hint);
            if (s_NextControlName != null)
            {
                s_NamedControls[s_NextControlName] =
                    new GUIFocusRecord(GUI.s_CurrentWindow != null ? GUI.s_CurrentWindow.id : -1, id, GUIUtility.s_ScriptInstanceID);
                s_NextControlName = null;
            }
            if (e.rawType == EventType.KeyDown && GUI.enabled)
            {
                if (GUIUtility.IsKeyboardFocusable(focus))
                {
                    if (m_KeyboardControls != null)
                        m_KeyboardControls.Add(id);
                    GUIUtility.TabSearchStep(id);
                }
                if (rect != GUIUtility.s_NoRect)
                {
                    if (id == GUIUtility.keyboardControl)
                        GUIUtility.s_KeyboardScrollView = GUI.TopScrollView;
                    GUIUtility.s_KeyboardControlRects[id] = rect;
                }
            }
            return id;
        }

        internal object GetStateObject(Type t, int controlID)
        {
            object o;
            if (s_StateObjects.TryGetValue(controlID, out o) && o.GetType() == t)
                return o;
            o = Activator.CreateInstance(t);
            s_StateObjects[controlID] = o;
            return o;
        }

        internal object QueryStateObject(Type t, int controlID)
        {
            object o;
            if (s_StateObjects.TryGetValue(controlID, out o) && t.IsInstanceOfType(o))
                return o;
            return null;
        }
    }

    // The state every piece of immediate-mode GUI code shares: the pass that is running, the ID
    // list that hands out control IDs, the hot and keyboard controls and keyboard navigation.
    public sealed partial class GUIUtility
    {
        internal static bool s_GUIActive;
        internal static int s_SkinMode;
        internal static int s_ScriptInstanceID;
        internal static IDList s_CurrentIDList;
        static int s_HotControl;
        internal static readonly Rect s_NoRect = new Rect(0, 0, 1, 1);
        internal static Dictionary<int, Rect> s_KeyboardControlRects = new Dictionary<int, Rect>();
        internal static ScrollViewState s_KeyboardScrollView;
        internal static int s_TabSearchState;
        internal static int s_First, s_Previous, s_Next, s_Last;

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int Internal_GetKeyboardControl();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_SetKeyboardControl(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ExitGUI();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern IDList GetInGameWindowsIDList();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Object Internal_LoadSkin(int skinNo, Type type);

        public static extern string systemCopyBuffer
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool textFieldInput
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static int hotControl { get { return s_HotControl; } set { s_HotControl = value; } }

        public static int keyboardControl
        {
            get { return Internal_GetKeyboardControl(); }
            set
            {
                IGUIKeyboardFocusHandler old = QueryStateObject(typeof(IGUIKeyboardFocusHandler), Internal_GetKeyboardControl()) as IGUIKeyboardFocusHandler;
                if (old != null)
                    old.OnKeyboardControlLost();
                Internal_SetKeyboardControl(value);
                SetKeyboardScriptInstanceID(s_ScriptInstanceID);
                IGUIKeyboardFocusHandler gained = QueryStateObject(typeof(IGUIKeyboardFocusHandler), value) as IGUIKeyboardFocusHandler;
                if (gained != null)
                    gained.OnKeyboardControlGained();
            }
        }

        public static bool mouseUsed { get { return GetMouseUsed(); } set { SetMouseUsed(value); } }

        public static int GetScriptInstanceID() { return s_ScriptInstanceID; }

        // --- Control IDs.
        public static int GetControlID(GUIFocusKind focus) { return GetControlID(0, focus, s_NoRect); }
        public static int GetControlID(int hint, GUIFocusKind focus) { return GetControlID(hint, focus, s_NoRect); }
        public static int GetControlID(GUIControlContent contents, GUIFocusKind focus) { return GetControlID(contents.hash, focus, s_NoRect); }
        public static int GetControlID(GUIFocusKind focus, Rect position) { return GetControlID(0, focus, position); }
        public static int GetControlID(int hint, GUIFocusKind focus, Rect position) { return s_CurrentIDList.GetNext(hint, focus, position); }
        public static int GetControlID(GUIControlContent contents, GUIFocusKind focus, Rect position) { return GetControlID(contents.hash, focus, position); }

        internal static void SkipToControlID(int id) { s_CurrentIDList.SkipToControlID(id); }

        public static object GetStateObject(Type t, int controlID) { return s_CurrentIDList.GetStateObject(t, controlID); }
        public static object QueryStateObject(Type t, int controlID)
        {
            return s_CurrentIDList != null ? s_CurrentIDList.QueryStateObject(t, controlID) : null;
        }

        // --- Named controls.
        public static void SetNextControlName(string name) { IDList.s_NextControlName = name; }

        public static string GetNameOfFocusedControl()
        {
            int focused = keyboardControl;
            if (focused < 0)
                return "";
            foreach (KeyValuePair<string, GUIFocusRecord> entry in IDList.s_NamedControls)
                if (entry.Value.controlID == focused)
                    return entry.Key;
            return "";
        }

        public static void FocusNamedControl(string name)
        {
            GUIFocusRecord record;
            if (name == null || !IDList.s_NamedControls.TryGetValue(name, out record) || record.controlID == keyboardControl)
                return;
            keyboardControl = record.controlID;
            GUI.FocusWindow(record.windowID);
            SetKeyboardScriptInstanceID(record.instanceID);
        }

        // --- The pass, as the script host calls it.
        internal static void BeginGUI(Event evt, int skinMode, int instanceID, int useGUILayout, IDList ids)
        {
            s_GUIActive = true;
            s_SkinMode = skinMode;
            s_ScriptInstanceID = instanceID;
            GUI.skin = null;
            Event.current = evt;
            GUI.s_LastTooltip = "";
            GUI.ResetState();
            GUIClip.Begin(Event.current, (int)Event.current.type);
            SetupIDList(ids, instanceID, false, Event.current.type == EventType.Layout, true);
            if (useGUILayout != 0)
                GUIAutoLayout.Begin(instanceID);
            GUI.changed = false;
        }

        internal static void EndGUI(int useGUILayout, int windowsFlag, IDList ids)
        {
            s_CurrentIDList = ids;
            if (useGUILayout != 0 && Event.current.type == EventType.Layout)
                GUIAutoLayout.Layout();
            if (windowsFlag != 0)
                GUI.EndWindowsCore(GetInGameWindowsIDList());
            SetupIDList(ids, s_ScriptInstanceID, false, false, true);
            GUIClip.End((int)Event.current.type);
            Event.current = null;
            Internal_ExitGUI();
            s_GUIActive = false;
            s_CurrentIDList = null;
        }

        internal static bool EndGUIFromException(Exception exception)
        {
            if (exception == null)
                return false;
            if (exception.GetType() != typeof(GUIExitException) &&
                (exception.InnerException == null || exception.InnerException.GetType() != typeof(GUIExitException)))
                return false;
            try
            {
                GUIClip.EndThroughException();
            }
            finally
            {
                Internal_ExitGUI();
                s_GUIActive = false;
                s_CurrentIDList = null;
            }
            return true;
        }

        internal static void SetupIDList(IDList ids, int instanceID, bool isWindow, bool isLayout, bool reset)
        {
            s_CurrentIDList = ids;
            GUIAutoLayout.SelectIDList(instanceID, isWindow);
            if (reset && ids != null)
                ids.BeginOnGUI(isLayout);
        }

        public static void ExitGUI() { throw new GUIExitException(); }

        internal static void CheckOnGUI()
        {
            if (!s_GUIActive)
                throw new ArgumentException("You can only call GUI functions from inside OnGUI.");
        }

        // --- Skins.
        internal static GUISkin GetDefaultSkin() { return LoadSkin(s_SkinMode); }

        static GUISkin s_FallbackSkin;

        internal static GUISkin LoadSkin(int skinNo)
        {
            return Internal_LoadSkin(skinNo, typeof(GUISkin)) as GUISkin;
        }

        // Without the built-in skin (a bundle built without it, already reported by the loader)
        // controls still work, with plain styles.
        internal static GUISkin GetDefaultSkinOrPlain()
        {
            GUISkin skin = GetDefaultSkin();
            if (skin)
                return skin;
            if (!s_FallbackSkin)
            {
                s_FallbackSkin = new GUISkin();
                s_FallbackSkin.FindStyle(GUINames.SkinBox);  // fills every slot with a plain style
            }
            return s_FallbackSkin;
        }

        // --- Keyboard navigation.
        public static bool IsKeyboardFocusable(GUIFocusKind focus) { return focus == GUIFocusKind.Keyboard; }

        internal static void TabSearchStep(int id)
        {
            switch (s_TabSearchState)
            {
            case 1:
                if (s_First == 0)
                    s_First = id;
                if (id == keyboardControl)
                    s_TabSearchState = 2;
                else
                    s_Previous = id;
                break;
            case 2:
                s_Next = id;
                s_TabSearchState = 3;
                break;
            case 3:
                s_Last = id;
                break;
            }
        }

        internal static void BeginTabControlSearch()
        {
            s_First = s_Previous = s_Next = s_Last = 0;
            s_TabSearchState = 1;
        }

        internal static void EndTabControlSearch(int direction)
        {
            if (s_TabSearchState == 0)
            {
                Debug.LogError("Tab search ended in direction " + direction + " without a search");
                return;
            }
            if (direction == 1)
            {
                if (s_TabSearchState == 1 || s_TabSearchState == 2)
                    Internal_SetKeyboardControl(s_First);
                else if (s_TabSearchState == 3)
                    Internal_SetKeyboardControl(s_Next);
                else
                    Debug.Log("Tab search in state " + s_TabSearchState);
            }
            else if (direction == -1)
            {
                // A backward search that never met the focused control wraps to the last
                // focusable control it saw, as a forward one wraps to the first.
                if (s_TabSearchState == 1)
                    Internal_SetKeyboardControl(s_Previous);
                else if (s_TabSearchState == 2 || s_TabSearchState == 3)
                    Internal_SetKeyboardControl(s_Previous != 0 ? s_Previous : s_Last);
                else
                    Debug.Log("Tab search in state " + s_TabSearchState);
            }
        }

        internal static void StepKeyboardControl(int id, bool forward, bool toOtherScripts)
        {
            List<int> list = s_CurrentIDList.m_KeyboardControls;
            int n = list.Count;
            int i = id == -1 ? (forward ? -1 : n) : list.IndexOf(id);
            if (id != -1 && i < 0)
                i = n;
            i += forward ? 1 : -1;
            if (i < 0)
            {
                if (toOtherScripts)
                    SetKeyboardDirection(-1);
                else if (n >= 1)
                    keyboardControl = list[n - 1];
            }
            else if (i < n)
                keyboardControl = list[i];
            else
            {
                if (toOtherScripts)
                    SetKeyboardDirection(1);
                else if (n >= 1)
                    keyboardControl = list[0];
            }
        }

        internal static int HandleTabKey()
        {
            Event e = Event.current;
            if (e.type != EventType.KeyDown || e.keyCode != KeyCode.Tab)
                return 0;
            int focused = keyboardControl;
            if (s_CurrentIDList.m_KeyboardControls.IndexOf(focused) < 0)
                return -1;
            StepKeyboardControl(focused, (e.modifiers & EventModifiers.Shift) == 0, false);
            return 0;
        }

        internal static void MoveKeyboardFocus(bool forward)
        {
            int old = keyboardControl;
            StepKeyboardControl(old, forward, true);
            int now = keyboardControl;
            Rect rect;
            if (now != old && s_KeyboardScrollView != null && s_KeyboardControlRects.TryGetValue(now, out rect))
                s_KeyboardScrollView.ScrollTo(rect);
        }

        internal static void ResetKeyboardControlRects()
        {
            s_KeyboardControlRects.Clear();
            s_KeyboardScrollView = null;
        }

        // --- Coordinates.
        public static Vector2 GUIToScreenPoint(Vector2 guiPoint) { return GUIClip.Unclip(guiPoint); }
        public static Vector2 ScreenToGUIPoint(Vector2 screenPoint) { return GUIClip.Clip(screenPoint); }

        public static void RotateAroundPivot(float angle, Vector2 pivotPoint)
        {
            Matrix4x4 m = GUI.matrix;
            GUI.matrix = Matrix4x4.identity;
            Vector2 p = GUIClip.Unclip(pivotPoint);
            Vector3 p3 = new Vector3(p.x, p.y, 0);
            Matrix4x4 t = Matrix4x4.TRS(p3, Quaternion.Euler(0, 0, angle), Vector3.one) *
                          Matrix4x4.TRS(-p3, Quaternion.identity, Vector3.one);
            GUI.matrix = t * m;
        }

        public static void ScaleAroundPivot(Vector2 scale, Vector2 pivotPoint)
        {
            Matrix4x4 m = GUI.matrix;
            GUI.matrix = Matrix4x4.identity;
            Vector2 p = GUIClip.Unclip(pivotPoint);
            Vector3 p3 = new Vector3(p.x, p.y, 0);
            Matrix4x4 t = Matrix4x4.TRS(p3, Quaternion.identity, new Vector3(scale.x, scale.y, 1)) *
                          Matrix4x4.TRS(-p3, Quaternion.identity, Vector3.one);
            GUI.matrix = t * m;
        }
    }
}
