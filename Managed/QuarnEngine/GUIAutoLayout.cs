using System;
using System.Collections.Generic;

namespace QuarnEngine
{
    // A size limit or stretch setting given to a layout entry or group.
    public sealed class GUIAutoLayoutOption
    {
        internal enum Type
        {
            fixedWidth = 0, fixedHeight = 1, minWidth = 2, maxWidth = 3, minHeight = 4, maxHeight = 5,
            stretchWidth = 6, stretchHeight = 7, alignStart = 8, alignMiddle = 9, alignEnd = 10,
            alignJustify = 11, equalSize = 12, spacing = 13,
        }

        internal object value;
        internal Type type;

        internal GUIAutoLayoutOption(Type type, object value)
        {
            this.type = type;
            this.value = value;
        }
    }

    // One element of a layout tree: its limits, stretch weights and solved rectangle.
    internal class GUIAutoLayoutEntry
    {
        public GUIStyle style;
        public float minWidth, maxWidth, minHeight, maxHeight;
        public Rect rect = new Rect(0, 0, 0, 0);
        public int stretchWidth, stretchHeight;

        public GUIAutoLayoutEntry(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style)
        {
            this.minWidth = minWidth;
            this.maxWidth = maxWidth;
            this.minHeight = minHeight;
            this.maxHeight = maxHeight;
            if (style == null)
                style = GUIStyle.none;
            ApplyStyleSettings(style);
        }

        public GUIStyle Style { get { return style; } set { ApplyStyleSettings(value); } }

        internal bool IsSpace { get { return style == GUIAutoLayout.spaceStyle; } }

        public virtual void ApplyOptions(GUIAutoLayoutOption[] options)
        {
            if (options == null)
                return;
            foreach (GUIAutoLayoutOption option in options)
            {
                switch (option.type)
                {
                case GUIAutoLayoutOption.Type.fixedWidth:
                    minWidth = maxWidth = (float)option.value;
                    stretchWidth = 0;
                    break;
                case GUIAutoLayoutOption.Type.fixedHeight:
                    minHeight = maxHeight = (float)option.value;
                    stretchHeight = 0;
                    break;
                case GUIAutoLayoutOption.Type.minWidth:
                    minWidth = (float)option.value;
                    if (maxWidth < minWidth)
                        maxWidth = minWidth;
                    break;
                case GUIAutoLayoutOption.Type.maxWidth:
                    maxWidth = (float)option.value;
                    if (minWidth > maxWidth)
                        minWidth = maxWidth;
                    stretchWidth = 0;
                    break;
                case GUIAutoLayoutOption.Type.minHeight:
                    minHeight = (float)option.value;
                    if (maxHeight < minHeight)
                        maxHeight = minHeight;
                    break;
                case GUIAutoLayoutOption.Type.maxHeight:
                    maxHeight = (float)option.value;
                    if (minHeight > maxHeight)
                        minHeight = maxHeight;
                    stretchHeight = 0;
                    break;
                case GUIAutoLayoutOption.Type.stretchWidth:
                    stretchWidth = (int)option.value;
                    break;
                case GUIAutoLayoutOption.Type.stretchHeight:
                    stretchHeight = (int)option.value;
                    break;
                }
            }
        }

        protected virtual void ApplyStyleSettings(GUIStyle style)
        {
            stretchWidth = (style.fixedWidth == 0 && style.stretchWidth) ? 1 : 0;
            stretchHeight = (style.fixedHeight == 0 && style.stretchHeight) ? 1 : 0;
            this.style = style;
        }

        public virtual void SetVertical(float y, float height) { rect.y = y; rect.height = height; }
        public virtual void SetHorizontal(float x, float width) { rect.x = x; rect.width = width; }
        public virtual void CalcHeight() {}
        public virtual void CalcWidth() {}
        public virtual GUIEdgeOffsets margin { get { return style.margin; } }

        public override string ToString()
        {
            return string.Format("{0}{1} {2} - W: {3}-{4} [{5}], H: {6}-{7} [{8}]", new string(' ', GUIAutoLayout.indent),
                                 style != null ? style.name : "NULL", rect, minWidth, maxWidth, stretchWidth, minHeight, maxHeight,
                                 stretchHeight);
        }
    }

    // Children stacked vertically or horizontally.
    internal class GUIAutoLayoutGroup : GUIAutoLayoutEntry
    {
        public List<GUIAutoLayoutEntry> entries = new List<GUIAutoLayoutEntry>();
        GUIEdgeOffsets m_Margin = new GUIEdgeOffsets();
        public bool isVertical = true;
        public float spacing;
        public bool isWindow;
        public int windowID = -1;
        public int cursor;
        protected int stretchableCountX = 100;
        protected int stretchableCountY = 100;
        protected bool userSpecifiedWidth;
        protected bool userSpecifiedHeight;
        protected float childMinWidth = 100, childMaxWidth = 100, childMinHeight = 100, childMaxHeight = 100;

        public GUIAutoLayoutGroup() : base(0, 0, 0, 0, GUIStyle.none) {}

        // Back to the state of a new group, keeping the entry list's storage: every layout event
        // rebuilds its script's tree, and new groups would be garbage every frame.
        internal void ResetToNew()
        {
            entries.Clear();
            isVertical = true;
            spacing = 0;
            isWindow = false;
            windowID = -1;
            cursor = 0;
            stretchableCountX = stretchableCountY = 100;
            userSpecifiedWidth = userSpecifiedHeight = false;
            childMinWidth = childMaxWidth = childMinHeight = childMaxHeight = 100;
            minWidth = maxWidth = minHeight = maxHeight = 0;
            rect = new Rect(0, 0, 0, 0);
            ApplyStyleSettings(GUIStyle.none);
        }

        public override GUIEdgeOffsets margin { get { return m_Margin; } }

        public override void ApplyOptions(GUIAutoLayoutOption[] options)
        {
            if (options == null)
                return;
            base.ApplyOptions(options);
            foreach (GUIAutoLayoutOption option in options)
            {
                switch (option.type)
                {
                case GUIAutoLayoutOption.Type.fixedWidth:
                case GUIAutoLayoutOption.Type.minWidth:
                case GUIAutoLayoutOption.Type.maxWidth:
                    userSpecifiedHeight = true;
                    break;
                case GUIAutoLayoutOption.Type.fixedHeight:
                case GUIAutoLayoutOption.Type.minHeight:
                case GUIAutoLayoutOption.Type.maxHeight:
                    userSpecifiedWidth = true;
                    break;
                case GUIAutoLayoutOption.Type.spacing:
                    spacing = (int)option.value;
                    break;
                }
            }
        }

        protected override void ApplyStyleSettings(GUIStyle style)
        {
            base.ApplyStyleSettings(style);
            GUIEdgeOffsets m = style.margin;
            m_Margin.left = m.left;
            m_Margin.right = m.right;
            m_Margin.top = m.top;
            m_Margin.bottom = m.bottom;
        }

        // The width pass; CalcHeight mirrors it.
        public override void CalcWidth()
        {
            if (entries.Count == 0)
            {
                maxWidth = minWidth = style.padding.horizontal;
                return;
            }
            int leftMarginMin = 0, rightMarginMin = 0;
            childMinWidth = 0;
            childMaxWidth = 0;
            stretchableCountX = 0;
            bool first = true;
            if (isVertical)
            {
                foreach (GUIAutoLayoutEntry e in entries)
                {
                    e.CalcWidth();
                    GUIEdgeOffsets m = e.margin;
                    if (!e.IsSpace)
                    {
                        if (!first)
                        {
                            leftMarginMin = Math.Min(m.left, leftMarginMin);
                            rightMarginMin = Math.Min(m.right, rightMarginMin);
                        }
                        else
                        {
                            leftMarginMin = m.left;
                            rightMarginMin = m.right;
                            first = false;
                        }
                        childMinWidth = Mathf.Max(e.minWidth + m.horizontal, childMinWidth);
                        childMaxWidth = Mathf.Max(e.maxWidth + m.horizontal, childMaxWidth);
                    }
                    stretchableCountX += e.stretchWidth;
                }
                childMinWidth -= leftMarginMin + rightMarginMin;
                childMaxWidth -= leftMarginMin + rightMarginMin;
            }
            else
            {
                int lastMargin = 0;
                foreach (GUIAutoLayoutEntry e in entries)
                {
                    e.CalcWidth();
                    GUIEdgeOffsets m = e.margin;
                    if (!e.IsSpace)
                    {
                        int between;
                        if (!first)
                            between = lastMargin > m.left ? lastMargin : m.left;
                        else
                        {
                            between = 0;
                            first = false;
                        }
                        childMinWidth += e.minWidth + spacing + between;
                        childMaxWidth += e.maxWidth + spacing + between;
                        lastMargin = m.right;
                    }
                    else
                    {
                        childMinWidth += e.minWidth;
                        childMaxWidth += e.maxWidth;
                    }
                    stretchableCountX += e.stretchWidth;
                }
                childMinWidth -= spacing;
                childMaxWidth -= spacing;
                if (entries.Count != 0)
                {
                    leftMarginMin = entries[0].margin.left;
                    rightMarginMin = lastMargin;
                }
                else
                    leftMarginMin = rightMarginMin = 0;
            }
            float leftPadding, rightPadding;
            if (style != GUIStyle.none || userSpecifiedWidth)
            {
                leftPadding = Mathf.Max(style.padding.left, leftMarginMin);
                rightPadding = Mathf.Max(style.padding.right, rightMarginMin);
            }
            else
            {
                m_Margin.left = leftMarginMin;
                m_Margin.right = rightMarginMin;
                leftPadding = rightPadding = 0;
            }
            minWidth = Mathf.Max(minWidth, childMinWidth + leftPadding + rightPadding);
            if (maxWidth == 0)
            {
                stretchWidth += stretchableCountX + (style.stretchWidth ? 1 : 0);
                maxWidth = childMaxWidth + leftPadding + rightPadding;
            }
            else
                stretchWidth = 0;
            maxWidth = Mathf.Max(maxWidth, minWidth);
            if (style.fixedWidth != 0)
            {
                maxWidth = minWidth = style.fixedWidth;
                stretchWidth = 0;
            }
        }

        public override void SetHorizontal(float x, float width)
        {
            base.SetHorizontal(x, width);
            if (isVertical)
            {
                if (style != GUIStyle.none)
                {
                    foreach (GUIAutoLayoutEntry e in entries)
                    {
                        GUIEdgeOffsets m = e.margin;
                        float left = Mathf.Max(m.left, style.padding.left);
                        float ex = x + left;
                        float ew = width - Mathf.Max(m.right, style.padding.right) - left;
                        e.SetHorizontal(ex, e.stretchWidth != 0 ? ew : Mathf.Clamp(ew, e.minWidth, e.maxWidth));
                    }
                }
                else
                {
                    float x0 = x - margin.left;
                    float w0 = width + margin.horizontal;
                    foreach (GUIAutoLayoutEntry e in entries)
                    {
                        GUIEdgeOffsets m = e.margin;
                        float ex = x0 + m.left;
                        float ew = w0 - m.horizontal;
                        e.SetHorizontal(ex, e.stretchWidth != 0 ? ew : Mathf.Clamp(ew, e.minWidth, e.maxWidth));
                    }
                }
                return;
            }
            if (style != GUIStyle.none)
            {
                float left = style.padding.left, right = style.padding.right;
                if (entries.Count != 0)
                {
                    left = Mathf.Max(left, entries[0].margin.left);
                    right = Mathf.Max(right, entries[entries.Count - 1].margin.right);
                }
                x += left;
                width -= right + left;
            }
            float w = width - spacing * (entries.Count - 1);
            float t = 0;
            if (childMinWidth != childMaxWidth)
                t = Mathf.Clamp((w - childMinWidth) / (childMaxWidth - childMinWidth), 0, 1);
            float extra = 0;
            if (w > childMaxWidth && stretchableCountX > 0)
                extra = (w - childMaxWidth) / stretchableCountX;
            int last = 0;
            bool firstEntry = true;
            foreach (GUIAutoLayoutEntry e in entries)
            {
                float ew = Mathf.Lerp(e.minWidth, e.maxWidth, t) + extra * e.stretchWidth;
                if (!e.IsSpace)
                {
                    int left = e.margin.left;
                    if (firstEntry)
                    {
                        left = 0;
                        firstEntry = false;
                    }
                    x += last > left ? last : left;
                    last = e.margin.right;
                }
                e.SetHorizontal(Mathf.Round(x), Mathf.Round(ew));
                x += ew + spacing;
            }
        }

        public override void CalcHeight()
        {
            if (entries.Count == 0)
            {
                maxHeight = minHeight = style.padding.vertical;
                return;
            }
            int topMarginMin = 0, bottomMarginMin = 0;
            childMinHeight = 0;
            childMaxHeight = 0;
            stretchableCountY = 0;
            bool first = true;
            if (isVertical)
            {
                int lastMargin = 0;
                foreach (GUIAutoLayoutEntry e in entries)
                {
                    e.CalcHeight();
                    GUIEdgeOffsets m = e.margin;
                    if (!e.IsSpace)
                    {
                        int between;
                        if (!first)
                            between = Math.Max(lastMargin, m.top);
                        else
                        {
                            between = 0;
                            first = false;
                        }
                        childMinHeight += e.minHeight + spacing + between;
                        childMaxHeight += e.maxHeight + spacing + between;
                        lastMargin = m.bottom;
                    }
                    else
                    {
                        childMinHeight += e.minHeight;
                        childMaxHeight += e.maxHeight;
                    }
                    stretchableCountY += e.stretchHeight;
                }
                childMinHeight -= spacing;
                childMaxHeight -= spacing;
                if (entries.Count != 0)
                {
                    topMarginMin = entries[0].margin.top;
                    bottomMarginMin = lastMargin;
                }
                else
                    topMarginMin = bottomMarginMin = 0;
            }
            else
            {
                foreach (GUIAutoLayoutEntry e in entries)
                {
                    e.CalcHeight();
                    GUIEdgeOffsets m = e.margin;
                    if (!e.IsSpace)
                    {
                        if (!first)
                        {
                            topMarginMin = Math.Min(m.top, topMarginMin);
                            bottomMarginMin = Math.Min(m.bottom, bottomMarginMin);
                        }
                        else
                        {
                            topMarginMin = m.top;
                            bottomMarginMin = m.bottom;
                            first = false;
                        }
                        childMinHeight = Mathf.Max(e.minHeight, childMinHeight);
                        childMaxHeight = Mathf.Max(e.maxHeight, childMaxHeight);
                    }
                    stretchableCountY += e.stretchHeight;
                }
            }
            float topPadding, bottomPadding;
            if (style != GUIStyle.none || userSpecifiedHeight)
            {
                topPadding = Mathf.Max(style.padding.top, topMarginMin);
                bottomPadding = Mathf.Max(style.padding.bottom, bottomMarginMin);
            }
            else
            {
                m_Margin.top = topMarginMin;
                m_Margin.bottom = bottomMarginMin;
                topPadding = bottomPadding = 0;
            }
            minHeight = Mathf.Max(minHeight, childMinHeight + topPadding + bottomPadding);
            if (maxHeight == 0)
            {
                stretchHeight += stretchableCountY + (style.stretchHeight ? 1 : 0);
                maxHeight = childMaxHeight + topPadding + bottomPadding;
            }
            else
                stretchHeight = 0;
            maxHeight = Mathf.Max(maxHeight, minHeight);
            if (style.fixedHeight != 0)
            {
                maxHeight = minHeight = style.fixedHeight;
                stretchHeight = 0;
            }
        }

        public override void SetVertical(float y, float height)
        {
            base.SetVertical(y, height);
            if (entries.Count == 0)
                return;
            if (!isVertical)
            {
                if (style != GUIStyle.none)
                {
                    foreach (GUIAutoLayoutEntry e in entries)
                    {
                        GUIEdgeOffsets m = e.margin;
                        float top = Mathf.Max(m.top, style.padding.top);
                        float ey = y + top;
                        float eh = height - Mathf.Max(m.bottom, style.padding.bottom) - top;
                        e.SetVertical(ey, e.stretchHeight != 0 ? eh : Mathf.Clamp(eh, e.minHeight, e.maxHeight));
                    }
                }
                else
                {
                    float y0 = y - margin.top;
                    float h0 = height + margin.vertical;
                    foreach (GUIAutoLayoutEntry e in entries)
                    {
                        GUIEdgeOffsets m = e.margin;
                        float ey = y0 + m.top;
                        float eh = h0 - m.vertical;
                        e.SetVertical(ey, e.stretchHeight != 0 ? eh : Mathf.Clamp(eh, e.minHeight, e.maxHeight));
                    }
                }
                return;
            }
            if (style != GUIStyle.none)
            {
                float top = style.padding.top, bottom = style.padding.bottom;
                if (entries.Count != 0)
                {
                    top = Mathf.Max(top, entries[0].margin.top);
                    bottom = Mathf.Max(bottom, entries[entries.Count - 1].margin.bottom);
                }
                y += top;
                height -= bottom + top;
            }
            float h = height - spacing * (entries.Count - 1);
            float t = 0;
            if (childMinHeight != childMaxHeight)
                t = Mathf.Clamp((h - childMinHeight) / (childMaxHeight - childMinHeight), 0, 1);
            float extra = 0;
            if (h > childMaxHeight && stretchableCountY > 0)
                extra = (h - childMaxHeight) / stretchableCountY;
            int last = 0;
            bool firstEntry = true;
            foreach (GUIAutoLayoutEntry e in entries)
            {
                float eh = Mathf.Lerp(e.minHeight, e.maxHeight, t) + extra * e.stretchHeight;
                if (!e.IsSpace)
                {
                    int top = e.margin.top;
                    if (firstEntry)
                    {
                        top = 0;
                        firstEntry = false;
                    }
                    y += last > top ? last : top;
                    last = e.margin.bottom;
                }
                e.SetVertical(Mathf.Round(y), Mathf.Round(eh));
                y += eh + spacing;
            }
        }

        public override string ToString()
        {
            string text = base.ToString() + "\n";
            GUIAutoLayout.indent += 4;
            foreach (GUIAutoLayoutEntry e in entries)
                text += e.ToString() + "\n";
            GUIAutoLayout.indent -= 4;
            return text;
        }
    }

    // A group that scrolls: it asks only for a small minimum and reports when its content needs bars.
    internal sealed class GUIAutoLayoutScrollGroup : GUIAutoLayoutGroup
    {
        public GUIStyle horizontalScrollbar, verticalScrollbar;
        public float calcMinWidth, calcMaxWidth, calcMinHeight, calcMaxHeight;
        public float clientWidth, clientHeight;
        public bool allowHorizontalScroll = true;
        public bool needsHorizontalScrollbar, needsVerticalScrollbar;

        public override void CalcWidth()
        {
            float oldMin = minWidth, oldMax = maxWidth;
            if (allowHorizontalScroll)
            {
                minWidth = 0;
                maxWidth = 0;
            }
            base.CalcWidth();
            calcMinWidth = minWidth;
            calcMaxWidth = maxWidth;
            if (minWidth > 32)
                minWidth = 32;
            if (allowHorizontalScroll)
            {
                if (oldMin != 0)
                    minWidth = oldMin;
                if (oldMax != 0)
                {
                    maxWidth = oldMax;
                    stretchWidth = 0;
                }
            }
        }

        public override void SetHorizontal(float x, float width)
        {
            float cw = needsVerticalScrollbar ? width - verticalScrollbar.fixedWidth - verticalScrollbar.margin.left : width;
            if (allowHorizontalScroll && cw < calcMinWidth)
            {
                needsHorizontalScrollbar = true;
                minWidth = calcMinWidth;
                maxWidth = calcMaxWidth;
                base.SetHorizontal(x, calcMinWidth);
                rect.width = width;
                clientWidth = calcMinWidth;
            }
            else
            {
                needsHorizontalScrollbar = false;
                if (allowHorizontalScroll)
                {
                    minWidth = calcMinWidth;
                    maxWidth = calcMaxWidth;
                }
                base.SetHorizontal(x, cw);
                rect.width = width;
                clientWidth = cw;
            }
        }

        public override void CalcHeight()
        {
            float oldMin = minHeight, oldMax = maxHeight;
            minHeight = 0;
            maxHeight = 0;
            base.CalcHeight();
            calcMinHeight = minHeight;
            calcMaxHeight = maxHeight;
            if (needsHorizontalScrollbar)
            {
                float bar = horizontalScrollbar.fixedHeight + horizontalScrollbar.margin.top;
                minHeight += bar;
                maxHeight += bar;
            }
            if (minHeight > 32)
                minHeight = 32;
            if (oldMin != 0)
                minHeight = oldMin;
            if (oldMax != 0)
            {
                maxHeight = oldMax;
                stretchHeight = 0;
            }
        }

        public override void SetVertical(float y, float height)
        {
            float ch = needsHorizontalScrollbar ? height - horizontalScrollbar.fixedHeight - horizontalScrollbar.margin.top : height;
            if (ch >= calcMinHeight)
            {
                minHeight = calcMinHeight;
                maxHeight = calcMaxHeight;
                base.SetVertical(y, ch);
                rect.height = height;
                clientHeight = ch;
                return;
            }
            if (!needsHorizontalScrollbar && !needsVerticalScrollbar)
            {
                // The content does not fit: lay the width out again beside a vertical bar.
                needsVerticalScrollbar = true;
                clientWidth = Mathf.Max(rect.width - verticalScrollbar.fixedWidth - verticalScrollbar.margin.left, calcMinWidth);
                float keptWidth = rect.width;
                SetHorizontal(rect.x, clientWidth);
                CalcHeight();
                rect.width = keptWidth;
            }
            float oldMin = minHeight, oldMax = maxHeight;
            minHeight = calcMinHeight;
            maxHeight = calcMaxHeight;
            base.SetVertical(y, calcMinHeight);
            minHeight = oldMin;
            maxHeight = oldMax;
            rect.height = height;
            clientHeight = calcMinHeight;
        }
    }

    // The three pointers of the tree being built or read.
    internal sealed class GUIAutoLayoutCache
    {
        internal GUIAutoLayoutGroup topLevel = new GUIAutoLayoutGroup();
        internal Stack<GUIAutoLayoutGroup> layoutGroups = new Stack<GUIAutoLayoutGroup>();
        internal GUIAutoLayoutGroup windows = new GUIAutoLayoutGroup();

        internal GUIAutoLayoutCache() { layoutGroups.Push(topLevel); }

    }

    // The three pointers of the current cache, saved by code that nests passes; no allocation.
    internal struct GUIAutoLayoutSaved
    {
        internal GUIAutoLayoutGroup topLevel;
        internal Stack<GUIAutoLayoutGroup> layoutGroups;
        internal GUIAutoLayoutGroup windows;
    }

    // Layout trees per script and per window, built on layout events and solved at their end.
    public sealed class GUIAutoLayout
    {
        static Dictionary<int, GUIAutoLayoutCache> s_StoredLayouts = new Dictionary<int, GUIAutoLayoutCache>();
        static Dictionary<int, GUIAutoLayoutCache> s_StoredWindows = new Dictionary<int, GUIAutoLayoutCache>();
        internal static GUIAutoLayoutCache current = new GUIAutoLayoutCache();
        internal static readonly Rect kDummyRect = new Rect(0, 0, 1, 1);
        internal static int indent;
        static GUIStyle s_SpaceStyle;

        internal static GUIStyle spaceStyle
        {
            get
            {
                if (s_SpaceStyle == null)
                    s_SpaceStyle = new GUIStyle();
                s_SpaceStyle.stretchWidth = false;
                return s_SpaceStyle;
            }
        }

        public static GUIAutoLayoutOption Width(float width) { return new GUIAutoLayoutOption(GUIAutoLayoutOption.Type.fixedWidth, width); }
        public static GUIAutoLayoutOption Height(float height) { return new GUIAutoLayoutOption(GUIAutoLayoutOption.Type.fixedHeight, height); }
        public static GUIAutoLayoutOption MinWidth(float w) { return new GUIAutoLayoutOption(GUIAutoLayoutOption.Type.minWidth, w); }
        public static GUIAutoLayoutOption MaxWidth(float w) { return new GUIAutoLayoutOption(GUIAutoLayoutOption.Type.maxWidth, w); }
        public static GUIAutoLayoutOption MinHeight(float h) { return new GUIAutoLayoutOption(GUIAutoLayoutOption.Type.minHeight, h); }
        public static GUIAutoLayoutOption MaxHeight(float h) { return new GUIAutoLayoutOption(GUIAutoLayoutOption.Type.maxHeight, h); }
        public static GUIAutoLayoutOption ExpandWidth(bool expand) { return new GUIAutoLayoutOption(GUIAutoLayoutOption.Type.stretchWidth, expand ? 1 : 0); }
        public static GUIAutoLayoutOption ExpandHeight(bool expand) { return new GUIAutoLayoutOption(GUIAutoLayoutOption.Type.stretchHeight, expand ? 1 : 0); }

        internal static GUIAutoLayoutCache SelectIDList(int instanceID, bool isWindow)
        {
            Dictionary<int, GUIAutoLayoutCache> store = isWindow ? s_StoredWindows : s_StoredLayouts;
            GUIAutoLayoutCache cache;
            if (!store.TryGetValue(instanceID, out cache))
            {
                cache = new GUIAutoLayoutCache();
                store[instanceID] = cache;
            }
            current.topLevel = cache.topLevel;
            current.layoutGroups = cache.layoutGroups;
            current.windows = cache.windows;
            return cache;
        }

        internal static GUIAutoLayoutSaved SaveCurrent()
        {
            GUIAutoLayoutSaved saved;
            saved.topLevel = current.topLevel;
            saved.layoutGroups = current.layoutGroups;
            saved.windows = current.windows;
            return saved;
        }

        internal static void RestoreCurrent(GUIAutoLayoutSaved saved)
        {
            current.topLevel = saved.topLevel;
            current.layoutGroups = saved.layoutGroups;
            current.windows = saved.windows;
        }

        internal static void Begin(int instanceID)
        {
            GUIAutoLayoutCache cache = SelectIDList(instanceID, false);
            if (Event.current.type == EventType.Layout)
                StartTree(cache, null);
            else
                Reuse(cache);
        }

        internal static void BeginWindow(int windowID, GUIStyle style, GUIAutoLayoutOption[] options)
        {
            GUIAutoLayoutCache cache = SelectIDList(windowID, true);
            if (Event.current.type == EventType.Layout)
            {
                StartTree(cache, null);
                current.topLevel.Style = style;
                current.topLevel.windowID = windowID;
                if (options != null)
                    current.topLevel.ApplyOptions(options);
            }
            else
                Reuse(cache);
        }

        static void StartTree(GUIAutoLayoutCache cache, GUIStyle unused)
        {
            cache.topLevel.ResetToNew();
            cache.windows.ResetToNew();
            current.topLevel = cache.topLevel;
            current.layoutGroups.Clear();
            current.layoutGroups.Push(current.topLevel);
            current.windows = cache.windows;
        }

        static void Reuse(GUIAutoLayoutCache cache)
        {
            current.topLevel = cache.topLevel;
            current.layoutGroups = cache.layoutGroups;
            current.windows = cache.windows;
        }

        internal static void Layout()
        {
            if (Event.current.type == EventType.Layout)
                LayoutCurrent();
        }

        internal static void LayoutCurrent()
        {
            GUIAutoLayoutGroup top = current.topLevel;
            if (top.windowID == -1)
            {
                top.CalcWidth();
                top.SetHorizontal(0, Mathf.Min(Screen.width, top.maxWidth));
                top.CalcHeight();
                top.SetVertical(0, Mathf.Min(Screen.height, top.maxHeight));
            }
            else
                LayoutSingleGroup(top);
            LayoutFreeGroup(current.windows);
        }

        internal static void LayoutFreeGroup(GUIAutoLayoutGroup toplevel)
        {
            foreach (GUIAutoLayoutEntry e in toplevel.entries)
                LayoutSingleGroup((GUIAutoLayoutGroup)e);
            toplevel.cursor = 0;
        }

        // Window groups keep isWindow unset: every window passes its size as options, so the
        // group is laid out at its own corner within the limits those options set.
        internal static void LayoutSingleGroup(GUIAutoLayoutGroup g)
        {
            float minW = g.minWidth, maxW = g.maxWidth;
            g.CalcWidth();
            g.SetHorizontal(g.rect.x, Mathf.Clamp(g.maxWidth, minW, maxW));
            float minH = g.minHeight, maxH = g.maxHeight;
            g.CalcHeight();
            g.SetVertical(g.rect.y, Mathf.Clamp(g.maxHeight, minH, maxH));
        }
    }
}
