using System;
using System.Collections.Generic;

namespace QuarnEngine
{
    public sealed partial class GUIClip
    {
        internal static void Push(Rect screenRect) { Push(screenRect, Vector2.zero); }
        internal static void Push(Rect screenRect, Vector2 scrollOffset)
        {
            Event e = Event.current;
            Push(e, (int)e.type, screenRect, scrollOffset, Vector2.zero, false);
        }
        internal static void Pop()
        {
            Event e = Event.current;
            Pop(e, (int)e.type);
        }
    }

    // The state of one scroll view, kept under its control ID.
    internal sealed class ScrollViewState
    {
        public Rect position;
        public Rect visibleRect;
        public Vector2 scrollPosition;
        public bool apply;
        public bool hasScrollTo;
        public Rect scrollTo;

        public void ScrollTo(Rect r)
        {
            hasScrollTo = true;
            scrollTo.xMin = r.xMin;
            scrollTo.yMin = r.yMin;
            scrollTo.xMax = r.xMax;
            scrollTo.yMax = r.yMax;
            Rect visible = new Rect(visibleRect.x + scrollPosition.x, visibleRect.y + scrollPosition.y, visibleRect.width, visibleRect.height);
            if (scrollTo.xMax > visible.xMax)
                scrollPosition.x += scrollTo.xMax - visible.xMax;
            if (scrollTo.xMin < visible.xMin)
                scrollPosition.x -= visible.xMin - scrollTo.xMin;
            if (scrollTo.yMax > visible.yMax)
                scrollPosition.y += scrollTo.yMax - visible.yMax;
            if (scrollTo.yMin < visible.yMin)
                scrollPosition.y -= visible.yMin - scrollTo.yMin;
            apply = true;
            hasScrollTo = false;
        }
    }

    // Drag state of a window's drag area.
    internal sealed class GUIDragWindowState
    {
        public Vector2 dragStartPos;
        public Rect dragStartRect;
    }

    // One in-game window: what its last window call declared and where it sits.
    internal sealed class GUIWindowRecord : IComparable
    {
        public GUIStyle style;
        public GUIControlContent title = new GUIControlContent();
        public GUIWindowCallback func;
        public GUISkin skin;
        public Rect rect;
        public int depth;
        public float opacity = 1f;
        public int id;
        public bool used;
        public bool moved;
        public bool forceRect;
        public Color color, backgroundColor, contentColor;
        public Matrix4x4 matrix;
        public int hint;
        public bool enabled;

        public GUIWindowRecord(int id, int depth)
        {
            this.id = id;
            this.depth = depth;
            hint = string.Format(GUINames.HintWindowFormat, id).GetHashCode();
        }

        public int CompareTo(object other) { return depth - ((GUIWindowRecord)other).depth; }

        public void LoadGUIState()
        {
            GUI.color = color;
            GUI.backgroundColor = backgroundColor;
            GUI.contentColor = contentColor;
            GUI.matrix = matrix;
            GUI.skin = skin;
            GUI.enabled = enabled;
        }

        public void Do()
        {
            GUIUtility.GetControlID(hint, GUIFocusKind.Passive);
            GUI.s_CurrentWindow = this;
            GUIClip.Push(rect);
            try
            {
                GUIStyle.showKeyboardFocus = GUI.s_FocusedWindow == id;
                func(id);
            }
            finally
            {
                GUIStyle.showKeyboardFocus = true;
                GUIClip.Pop();
                GUI.s_CurrentWindow = null;
            }
        }
    }

    internal sealed class GUIWindowList
    {
        public Dictionary<int, GUIWindowRecord> windows = new Dictionary<int, GUIWindowRecord>();
    }

    public partial class GUI
    {
        static Stack<ScrollViewState> s_ScrollViewStates = new Stack<ScrollViewState>();
        internal static int s_FocusedWindow = -1;
        internal static bool s_WindowOrderChanged;
        internal static GUIWindowRecord s_CurrentWindow;
        static GUIWindowList s_PlayerWindows;
        static GUIWindowList s_CurrentWindows;
        static readonly List<GUIWindowRecord> s_SortScratch = new List<GUIWindowRecord>();

        // --- Groups.
        public static void BeginGroup(Rect position) { BeginGroup(position, GUIControlContent.none, GUIStyle.none); }
        public static void BeginGroup(Rect position, string text) { BeginGroup(position, GUIControlContent.Temp(text), GUIStyle.none); }
        public static void BeginGroup(Rect position, Texture image) { BeginGroup(position, GUIControlContent.Temp(image), GUIStyle.none); }
        public static void BeginGroup(Rect position, GUIControlContent content) { BeginGroup(position, content, GUIStyle.none); }
        public static void BeginGroup(Rect position, GUIStyle style) { BeginGroup(position, GUIControlContent.none, style); }
        public static void BeginGroup(Rect position, string text, GUIStyle style) { BeginGroup(position, GUIControlContent.Temp(text), style); }
        public static void BeginGroup(Rect position, Texture image, GUIStyle style) { BeginGroup(position, GUIControlContent.Temp(image), style); }

        public static void BeginGroup(Rect position, GUIControlContent content, GUIStyle style)
        {
            GUIUtility.CheckOnGUI();
            int id = GUIUtility.GetControlID(s_BeginGroupHash, GUIFocusKind.Passive);
            if (content != GUIControlContent.none || style != GUIStyle.none)
            {
                if (Event.current.type == EventType.Repaint)
                    style.Draw(position, content, id);
                else if (position.Contains(Event.current.mousePosition))
                    GUIUtility.mouseUsed = true;
            }
            GUIClip.Push(position);
        }

        public static void EndGroup()
        {
            GUIUtility.CheckOnGUI();
            GUIClip.Pop();
        }

        // --- Scroll views.
        internal static ScrollViewState TopScrollView { get { return s_ScrollViewStates.Count != 0 ? s_ScrollViewStates.Peek() : null; } }

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect)
        {
            return BeginScrollView(position, scrollPosition, viewRect, false, false, s_Skin.horizontalScrollbar, s_Skin.verticalScrollbar, s_Skin.scrollView);
        }

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical)
        {
            return BeginScrollView(position, scrollPosition, viewRect, alwaysShowHorizontal, alwaysShowVertical, s_Skin.horizontalScrollbar, s_Skin.verticalScrollbar, s_Skin.scrollView);
        }

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar)
        {
            return BeginScrollView(position, scrollPosition, viewRect, false, false, horizontalScrollbar, verticalScrollbar, s_Skin.scrollView);
        }

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical,
                                              GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar)
        {
            return BeginScrollView(position, scrollPosition, viewRect, alwaysShowHorizontal, alwaysShowVertical, horizontalScrollbar, verticalScrollbar, null);
        }

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical,
                                              GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar, GUIStyle background)
        {
            GUIUtility.CheckOnGUI();
            int id = GUIUtility.GetControlID(s_ScrollviewHash, GUIFocusKind.Passive);
            ScrollViewState state = (ScrollViewState)GUIUtility.GetStateObject(typeof(ScrollViewState), id);
            if (state.apply)
            {
                scrollPosition = state.scrollPosition;
                state.apply = false;
            }
            GUIStyle h = horizontalScrollbar, v = verticalScrollbar;
            state.position = position;
            state.scrollPosition = scrollPosition;
            state.visibleRect = new Rect(viewRect.x, viewRect.y, position.width - v.fixedWidth + v.margin.left,
                                         position.height - h.fixedHeight + h.margin.top);
            s_ScrollViewStates.Push(state);
            Rect clip = position;
            Event e = Event.current;
            EventType type = e.type;
            if (type == EventType.Layout)
            {
                GUIUtility.GetControlID(s_SliderHash, GUIFocusKind.Passive);
                GUIUtility.GetControlID(s_RepeatButtonHash, GUIFocusKind.Passive);
                GUIUtility.GetControlID(s_RepeatButtonHash, GUIFocusKind.Passive);
                GUIUtility.GetControlID(s_SliderHash, GUIFocusKind.Passive);
                GUIUtility.GetControlID(s_RepeatButtonHash, GUIFocusKind.Passive);
                GUIUtility.GetControlID(s_RepeatButtonHash, GUIFocusKind.Passive);
            }
            else if (type != EventType.Used)
            {
                bool needH = alwaysShowHorizontal, needV = alwaysShowVertical;
                if (needH || viewRect.width > clip.width)
                {
                    clip.height -= h.fixedHeight + h.margin.top;
                    needH = true;
                }
                if (needV || viewRect.height > clip.height)
                {
                    clip.width -= v.fixedWidth + v.margin.left;
                    needV = true;
                    if (!needH && viewRect.width > clip.width)
                    {
                        clip.height -= h.fixedHeight + h.margin.top;
                        needH = true;
                    }
                }
                if (type == EventType.Repaint && background != null && background != GUIStyle.none)
                    background.Draw(position, position.Contains(e.mousePosition), false, needH && needV, false);
                if (needH && h != GUIStyle.none)
                    scrollPosition.x = HorizontalScrollbar(new Rect(position.x, position.yMax - h.fixedHeight, clip.width, h.fixedHeight),
                                                           scrollPosition.x, clip.width, 0, viewRect.width, h);
                else
                {
                    GUIUtility.GetControlID(s_SliderHash, GUIFocusKind.Passive);
                    GUIUtility.GetControlID(s_RepeatButtonHash, GUIFocusKind.Passive);
                    GUIUtility.GetControlID(s_RepeatButtonHash, GUIFocusKind.Passive);
                    scrollPosition.x = 0;
                }
                if (needV)
                    scrollPosition.y = VerticalScrollbar(new Rect(clip.xMax + v.margin.left, clip.y, v.fixedWidth, clip.height),
                                                         scrollPosition.y, clip.height, 0, viewRect.height, v);
                else
                {
                    GUIUtility.GetControlID(s_SliderHash, GUIFocusKind.Passive);
                    GUIUtility.GetControlID(s_RepeatButtonHash, GUIFocusKind.Passive);
                    GUIUtility.GetControlID(s_RepeatButtonHash, GUIFocusKind.Passive);
                    scrollPosition.y = 0;
                }
            }
            GUIClip.Push(clip, new Vector2(Mathf.Round(-scrollPosition.x - viewRect.x), Mathf.Round(-scrollPosition.y - viewRect.y)));
            return scrollPosition;
        }

        public static void EndScrollView()
        {
            ScrollViewState state = s_ScrollViewStates.Peek();
            GUIUtility.CheckOnGUI();
            GUIClip.Pop();
            s_ScrollViewStates.Pop();
            Event e = Event.current;
            if (e.type == EventType.ScrollWheel && state.position.Contains(e.mousePosition))
            {
                state.scrollPosition.x += e.delta.x * 20f;
                state.scrollPosition.y += e.delta.y * 20f;
                state.apply = true;
                e.Use();
            }
        }

        public static void ScrollTo(Rect position)
        {
            TopScrollView.ScrollTo(GUIClip.Unclip(position));
        }

        // --- Windows.
        public static Rect Window(int id, Rect clientRect, GUIWindowCallback func, string text) { return DoWindow(id, clientRect, func, GUIControlContent.Temp(text), s_Skin.window); }
        public static Rect Window(int id, Rect clientRect, GUIWindowCallback func, Texture image) { return DoWindow(id, clientRect, func, GUIControlContent.Temp(image), s_Skin.window); }
        public static Rect Window(int id, Rect clientRect, GUIWindowCallback func, GUIControlContent content) { return DoWindow(id, clientRect, func, content, s_Skin.window); }
        public static Rect Window(int id, Rect clientRect, GUIWindowCallback func, string text, GUIStyle style) { return DoWindow(id, clientRect, func, GUIControlContent.Temp(text), style); }
        public static Rect Window(int id, Rect clientRect, GUIWindowCallback func, Texture image, GUIStyle style) { return DoWindow(id, clientRect, func, GUIControlContent.Temp(image), style); }
        public static Rect Window(int id, Rect clientRect, GUIWindowCallback func, GUIControlContent title, GUIStyle style) { return DoWindow(id, clientRect, func, title, style); }

        static Rect DoWindow(int id, Rect clientRect, GUIWindowCallback func, GUIControlContent title, GUIStyle style)
        {
            return WindowCore(id, clientRect, func, title, style, true);
        }

        static GUIWindowList PlayerWindows
        {
            get
            {
                if (s_PlayerWindows == null)
                    s_PlayerWindows = new GUIWindowList();
                return s_PlayerWindows;
            }
        }

        static GUIWindowList CurrentWindows { get { return s_CurrentWindows ?? PlayerWindows; } }

        internal static Rect WindowCore(int id, Rect clientRect, GUIWindowCallback func, GUIControlContent title, GUIStyle style, bool forceRect)
        {
            GUIUtility.CheckOnGUI();
            GUIWindowList list = CurrentWindows;
            GUIWindowRecord win;
            if (!list.windows.TryGetValue(id, out win))
            {
                win = new GUIWindowRecord(id, list.windows.Count);
                list.windows[id] = win;
                s_WindowOrderChanged = true;
            }
            if (!win.moved)
                win.rect = clientRect;
            win.moved = false;
            win.opacity = 1f;
            win.style = style;
            win.title.text = title.text;
            win.title.image = title.image;
            win.title.tooltip = title.tooltip;
            win.func = func;
            win.used = true;
            win.enabled = enabled;
            win.color = s_Color;
            win.backgroundColor = s_BackgroundColor;
            win.contentColor = s_ContentColor;
            win.matrix = matrix;
            win.skin = s_Skin;
            win.forceRect = forceRect;
            return win.rect;
        }

        static GUIWindowRecord FindWindow(int id)
        {
            GUIWindowRecord win;
            if (CurrentWindows.windows.TryGetValue(id, out win))
                return win;
            Debug.LogError("GUI window " + id + " does not exist");
            return null;
        }

        // The current windows by depth, front first, in a list reused by every call.
        static List<GUIWindowRecord> SortedWindows()
        {
            s_SortScratch.Clear();
            foreach (GUIWindowRecord w in CurrentWindows.windows.Values)
                s_SortScratch.Add(w);
            s_SortScratch.Sort();
            return s_SortScratch;
        }

        static GUIWindowRecord WindowUnderPointer()
        {
            Vector2 pointer = Event.current.mousePosition;
            foreach (GUIWindowRecord win in SortedWindows())
            {
                matrix = win.matrix;
                if (win.rect.Contains(pointer))
                    return win;
            }
            return null;
        }

        public static void DragWindow() { DragWindow(new Rect(0, 0, 10000, 10000)); }

        public static void DragWindow(Rect position)
        {
            GUIUtility.CheckOnGUI();
            GUIWindowRecord win = s_CurrentWindow;
            if (win == null)
            {
                Debug.LogError("Dragging a window can only be done within a window function");
                return;
            }
            int id = GUIUtility.GetControlID(GUIFocusKind.Passive);
            GUIDragWindowState state = (GUIDragWindowState)GUIUtility.GetStateObject(typeof(GUIDragWindowState), id + 100);
            Event e = Event.current;
            switch (e.TypeForControl(id))
            {
            case EventType.MouseDown:
                if (position.Contains(e.mousePosition) && GUIUtility.hotControl == 0)
                {
                    GUIUtility.hotControl = id;
                    e.Use();
                    Vector3 corner = win.matrix.MultiplyPoint(new Vector3(win.rect.x, win.rect.y, 0));
                    state.dragStartPos = GUIClip.GetAbsoluteMousePosition() - new Vector2(corner.x, corner.y);
                    state.dragStartRect = win.rect;
                }
                break;
            case EventType.MouseUp:
                if (GUIUtility.hotControl == id)
                {
                    GUIUtility.hotControl = 0;
                    e.Use();
                }
                break;
            case EventType.MouseDrag:
                if (GUIUtility.hotControl == id)
                {
                    Vector2 a = GUIClip.GetAbsoluteMousePosition() - state.dragStartPos;
                    Vector3 p = win.matrix.inverse.MultiplyPoint(new Vector3(a.x, a.y, 0));
                    win.rect = new Rect(p.x, p.y, state.dragStartRect.width, state.dragStartRect.height);
                    win.moved = true;
                    e.Use();
                }
                break;
            }
        }

        public static void FocusWindow(int windowID) { GUIUtility.CheckOnGUI(); s_FocusedWindow = windowID; }
        public static void UnfocusWindow() { GUIUtility.CheckOnGUI(); s_FocusedWindow = -1; }

        public static void BringWindowToFront(int windowID)
        {
            GUIUtility.CheckOnGUI();
            GUIWindowRecord win = FindWindow(windowID);
            if (win == null)
                return;
            int smallest = 0;
            foreach (GUIWindowRecord w in CurrentWindows.windows.Values)
                smallest = Math.Min(smallest, w.depth);
            win.depth = smallest - 1;
            s_WindowOrderChanged = true;
        }

        public static void BringWindowToBack(int windowID)
        {
            GUIUtility.CheckOnGUI();
            GUIWindowRecord win = FindWindow(windowID);
            if (win == null)
                return;
            int largest = 0;
            foreach (GUIWindowRecord w in CurrentWindows.windows.Values)
                largest = Math.Max(largest, w.depth);
            win.depth = largest + 1;
            s_WindowOrderChanged = true;
        }

        // Runs one window with the control-ID bookkeeping switched to the windows' list.
        static void RunWindow(GUIWindowRecord win, IDList windowsIDs, bool isLayout)
        {
            GUIUtility.SetupIDList(windowsIDs, win.id, true, isLayout, true);
            win.Do();
        }

        static void Renumber(List<GUIWindowRecord> sorted)
        {
            for (int i = 0; i < sorted.Count; ++i)
                sorted[i].depth = i;
        }

        internal static void BeginWindows(Event evt, int skinMode, IDList idlist, int editorWindowInstance)
        {
            GUIAutoLayoutSaved saved = GUIAutoLayout.SaveCurrent();
            Matrix4x4 savedMatrix = matrix;
            s_CurrentWindows = PlayerWindows;
            GUIWindowRecord toRun = null;
            switch (Event.current.type)
            {
            case EventType.Layout:
                foreach (GUIWindowRecord w in CurrentWindows.windows.Values)
                    w.used = false;
                break;
            case EventType.MouseDown:
            {
                s_FocusedWindow = -1;
                List<GUIWindowRecord> sorted = SortedWindows();
                Vector2 pointer = Event.current.mousePosition;
                foreach (GUIWindowRecord w in sorted)
                {
                    matrix = w.matrix;
                    if (w.rect.Contains(pointer))
                    {
                        s_FocusedWindow = w.id;
                        w.depth = -1;
                        toRun = w;
                        break;
                    }
                }
                if (toRun != null || s_WindowOrderChanged)
                {
                    sorted.Sort();
                    Renumber(sorted);
                    s_WindowOrderChanged = false;
                }
                break;
            }
            case EventType.MouseUp:
            case EventType.MouseDrag:
                toRun = GUIUtility.hotControl == 0 ? WindowUnderPointer() : FocusedWindowRecord();
                break;
            case EventType.DragUpdated:
            case EventType.DragPerform:
            case EventType.DragExited:
                toRun = WindowUnderPointer();
                break;
            case EventType.Repaint:
                break;
            default:
                toRun = FocusedWindowRecord();
                break;
            }
            if (toRun != null)
            {
                toRun.LoadGUIState();
                IDList remembered = GUIUtility.s_CurrentIDList;
                bool isLayout = Event.current.type == EventType.Layout;
                RunWindow(toRun, GUIUtility.GetInGameWindowsIDList(), isLayout);
                GUIUtility.SetupIDList(remembered, 0, false, isLayout, false);
                GUIUtility.SetDidGUIWindowsEatLastEvent(true);
            }
            matrix = savedMatrix;
            GUIAutoLayout.RestoreCurrent(saved);
        }

        static GUIWindowRecord FocusedWindowRecord()
        {
            GUIWindowRecord win;
            CurrentWindows.windows.TryGetValue(s_FocusedWindow, out win);
            return win;
        }

        internal static void EndWindows(IDList idlist) { EndWindowsCore(idlist); }

        internal static void EndWindowsCore(IDList windowsIDs)
        {
            GUIAutoLayoutSaved saved = GUIAutoLayout.SaveCurrent();
            ResetState();
            GUIWindowList list = CurrentWindows;
            IDList remembered = GUIUtility.s_CurrentIDList;
            EventType type = Event.current.type;
            if (type == EventType.Layout && list.windows.Count != 0)
            {
                Dictionary<int, GUIWindowRecord> table = new Dictionary<int, GUIWindowRecord>();
                foreach (GUIWindowRecord w in list.windows.Values)
                {
                    if (!w.used)
                        continue;
                    GUIAutoLayoutOption[] options = w.forceRect
                        ? new GUIAutoLayoutOption[] { GUIAutoLayout.Width(w.rect.width), GUIAutoLayout.Height(w.rect.height) }
                        : null;
                    GUIAutoLayout.BeginWindow(w.id, w.style, options);
                    w.LoadGUIState();
                    RunWindow(w, windowsIDs, true);
                    GUIAutoLayout.LayoutCurrent();
                    table[w.id] = w;
                }
                GUIUtility.SetupIDList(remembered, 0, false, true, false);
                list.windows = table;
            }
            else if (type == EventType.Repaint)
            {
                List<GUIWindowRecord> sorted = SortedWindows();
                Vector2 pointer = Event.current.mousePosition;
                for (int i = sorted.Count - 1; i >= 0; --i)
                {
                    GUIWindowRecord w = sorted[i];
                    w.LoadGUIState();
                    bool inside = w.rect.Contains(Event.current.mousePosition);
                    if (w.style != GUIStyle.none)
                        w.style.Draw(w.rect, w.title, inside, false, s_FocusedWindow == w.id, false);
                    if (inside)
                        GUIUtility.mouseUsed = true;
                    RunWindow(w, windowsIDs, false);
                }
                GUIUtility.SetupIDList(remembered, 0, false, false, false);
            }
            GUIAutoLayout.RestoreCurrent(saved);
        }
    }
}
