using System;

namespace QuarnEngine
{
    // Drag state of one slider, kept across calls under its control ID.
    internal sealed class SliderState
    {
        public float dragStartPos;
        public float dragStartValue;
        public bool isDragging;
    }

    // The work of one slider or scrollbar call.
    internal struct SliderHandler
    {
        readonly Rect position;
        readonly float currentValue;
        readonly float size;
        readonly float start;
        readonly float end;
        readonly GUIStyle slider;
        readonly GUIStyle thumb;
        readonly bool horiz;
        readonly int id;
        Rect cachedThumbRect;
        bool hasCachedThumbRect;

        const int kFirstRepeatDelay = 250;
        const int kRepeatInterval = 30;
        const float kMinimumTarget = 12f;

        public SliderHandler(Rect position, float currentValue, float size, float start, float end, GUIStyle slider,
                             GUIStyle thumb, bool horiz, int id)
        {
            this.position = position;
            this.currentValue = currentValue;
            this.size = size;
            this.start = start;
            this.end = end;
            this.slider = slider;
            this.thumb = thumb;
            this.horiz = horiz;
            this.id = id;
            cachedThumbRect = new Rect();
            hasCachedThumbRect = false;
        }

        public float Handle()
        {
            if (slider == null || thumb == null)
                return currentValue;
            switch (CurrentEventType())
            {
            case EventType.MouseDown: return OnMouseDown();
            case EventType.MouseDrag: return OnMouseDrag();
            case EventType.MouseUp: return OnMouseUp();
            case EventType.Repaint: return OnRepaint();
            }
            return currentValue;
        }

        float OnMouseDown()
        {
            if (!position.Contains(CurrentEvent().mousePosition) || IsEmptySlider())
                return currentValue;
            GUI.s_ScrollTroughSide = 0;
            GUIUtility.hotControl = id;
            CurrentEvent().Use();
            if (ThumbSelectionRect().Contains(CurrentEvent().mousePosition))
            {
                StartDraggingWithValue(ClampedCurrentValue());
                return currentValue;
            }
            GUI.changed = true;
            if (SupportsPageMovements())
            {
                SliderState().isDragging = false;
                GUI.s_NextScrollStepTime = GUI.Now + GUI.Milliseconds(kFirstRepeatDelay);
                GUI.s_ScrollTroughSide = CurrentScrollTroughSide();
                return PageMovementValue();
            }
            float newValue = ValueForCurrentMousePosition();
            StartDraggingWithValue(newValue);
            return Clamp(newValue);
        }

        float OnMouseDrag()
        {
            if (GUIUtility.hotControl != id)
                return currentValue;
            SliderState state = SliderState();
            if (!state.isDragging)
                return currentValue;
            GUI.changed = true;
            CurrentEvent().Use();
            float delta = MousePosition() - state.dragStartPos;
            return Clamp(state.dragStartValue + delta / ValuesPerPixel());
        }

        float OnMouseUp()
        {
            if (GUIUtility.hotControl == id)
            {
                CurrentEvent().Use();
                GUIUtility.hotControl = 0;
            }
            return currentValue;
        }

        float OnRepaint()
        {
            slider.Draw(position, GUIControlContent.none, id);
            thumb.Draw(ThumbRect(), GUIControlContent.none, id);
            if (GUIUtility.hotControl != id || !position.Contains(CurrentEvent().mousePosition) || IsEmptySlider())
                return currentValue;
            if (ThumbRect().Contains(CurrentEvent().mousePosition))
            {
                if (GUI.s_ScrollTroughSide != 0)
                    GUIUtility.hotControl = 0;
                return currentValue;
            }
            GUI.InternalRepaintEditorWindow();
            long now = GUI.Now;
            if (now < GUI.s_NextScrollStepTime)
                return currentValue;
            if (CurrentScrollTroughSide() != GUI.s_ScrollTroughSide)
                return currentValue;
            GUI.s_NextScrollStepTime = now + GUI.Milliseconds(kRepeatInterval);
            if (SupportsPageMovements())
            {
                SliderState().isDragging = false;
                GUI.changed = true;
                return PageMovementValue();
            }
            return ClampedCurrentValue();
        }

        EventType CurrentEventType() { return CurrentEvent().TypeForControl(id); }

        int CurrentScrollTroughSide()
        {
            float mouse = horiz ? CurrentEvent().mousePosition.x : CurrentEvent().mousePosition.y;
            float thumbPos = horiz ? ThumbRect().x : ThumbRect().y;
            return mouse > thumbPos ? 1 : -1;
        }

        bool IsEmptySlider() { return start == end; }

        bool SupportsPageMovements() { return size != 0 && GUI.usePageScrollbars; }

        float PageMovementValue()
        {
            float value = currentValue;
            int sign = start > end ? -1 : 1;
            if (MousePosition() > PageUpMovementBound())
                value += size * sign * 0.9f;
            else
                value -= size * sign * 0.9f;
            return Clamp(value);
        }

        float PageUpMovementBound()
        {
            if (horiz)
                return ThumbRect().xMax - position.x;
            return ThumbRect().yMax - position.y;
        }

        Event CurrentEvent() { return Event.current; }

        float ValueForCurrentMousePosition()
        {
            float extent = horiz ? ThumbRect().width : ThumbRect().height;
            return (MousePosition() - extent * 0.5f) / ValuesPerPixel() + start - size * 0.5f;
        }

        float Clamp(float value) { return Mathf.Clamp(value, MinValue(), MaxValue()); }

        Rect ThumbSelectionRect()
        {
            Rect r = ThumbRect();
            if (r.width < kMinimumTarget)
            {
                r.x -= (kMinimumTarget - r.width) / 2;
                r.width = kMinimumTarget;
            }
            if (r.height < kMinimumTarget)
            {
                r.y -= (kMinimumTarget - r.height) / 2;
                r.height = kMinimumTarget;
            }
            return r;
        }

        void StartDraggingWithValue(float dragStartValue)
        {
            SliderState state = SliderState();
            state.dragStartPos = MousePosition();
            state.dragStartValue = dragStartValue;
            state.isDragging = true;
        }

        SliderState SliderState() { return (SliderState)GUIUtility.GetStateObject(typeof(SliderState), id); }

        internal Rect ThumbRect()
        {
            if (!hasCachedThumbRect)
            {
                cachedThumbRect = horiz ? HorizontalThumbRect() : VerticalThumbRect();
                hasCachedThumbRect = true;
            }
            return cachedThumbRect;
        }

        Rect VerticalThumbRect()
        {
            float p = ValuesPerPixel();
            if (start < end)
                return new Rect(position.x + slider.padding.left, (ClampedCurrentValue() - start) * p + position.y + slider.padding.top,
                                position.width - slider.padding.horizontal, size * p + ThumbSize());
            return new Rect(position.x + slider.padding.left, (ClampedCurrentValue() + size - start) * p + position.y + slider.padding.top,
                            position.width - slider.padding.horizontal, size * -p + ThumbSize());
        }

        Rect HorizontalThumbRect()
        {
            float p = ValuesPerPixel();
            if (start < end)
                return new Rect((ClampedCurrentValue() - start) * p + position.x + slider.padding.left, position.y + slider.padding.top,
                                size * p + ThumbSize(), position.height - slider.padding.vertical);
            return new Rect((ClampedCurrentValue() + size - start) * p + position.x + slider.padding.left, position.y + slider.padding.top,
                            size * -p + ThumbSize(), position.height - slider.padding.vertical);
        }

        float ClampedCurrentValue() { return Clamp(currentValue); }

        float MousePosition()
        {
            if (horiz)
                return CurrentEvent().mousePosition.x - position.x;
            return CurrentEvent().mousePosition.y - position.y;
        }

        // Pixels per value unit. An empty slider has none: its thumb stays at the track start
        // instead of landing at a division by zero.
        internal float ValuesPerPixel()
        {
            if (end == start)
                return 0;
            if (horiz)
                return (position.width - slider.padding.horizontal - ThumbSize()) / (end - start);
            return (position.height - slider.padding.vertical - ThumbSize()) / (end - start);
        }

        float ThumbSize()
        {
            if (horiz)
                return thumb.fixedWidth != 0 ? thumb.fixedWidth : thumb.padding.horizontal;
            return thumb.fixedHeight != 0 ? thumb.fixedHeight : thumb.padding.vertical;
        }

        float MaxValue() { return Mathf.Max(start, end) - size; }
        float MinValue() { return Mathf.Min(start, end); }
    }

    public partial class GUI
    {
        public static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue)
        {
            return Slider(position, value, 0, leftValue, rightValue, s_Skin.horizontalSlider, s_Skin.horizontalSliderThumb, true,
                          GUIUtility.GetControlID(s_SliderHash, GUIFocusKind.Native, position));
        }

        public static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue, GUIStyle slider, GUIStyle thumb)
        {
            return Slider(position, value, 0, leftValue, rightValue, slider, thumb, true,
                          GUIUtility.GetControlID(s_SliderHash, GUIFocusKind.Native, position));
        }

        public static float VerticalSlider(Rect position, float value, float topValue, float bottomValue)
        {
            return Slider(position, value, 0, topValue, bottomValue, s_Skin.verticalSlider, s_Skin.verticalSliderThumb, false,
                          GUIUtility.GetControlID(s_SliderHash, GUIFocusKind.Native, position));
        }

        public static float VerticalSlider(Rect position, float value, float topValue, float bottomValue, GUIStyle slider, GUIStyle thumb)
        {
            return Slider(position, value, 0, topValue, bottomValue, slider, thumb, false,
                          GUIUtility.GetControlID(s_SliderHash, GUIFocusKind.Native, position));
        }

        public static float Slider(Rect position, float value, float size, float start, float end, GUIStyle slider, GUIStyle thumb,
                                   bool horiz, int id)
        {
            GUIUtility.CheckOnGUI();
            return new SliderHandler(position, value, size, start, end, slider, thumb, horiz, id).Handle();
        }

        public static float HorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue)
        {
            return ScrollbarCore(position, value, size, leftValue, rightValue, s_Skin.horizontalScrollbar, s_Skin.horizontalScrollbarThumb,
                                 s_Skin.horizontalScrollbarLeftButton, s_Skin.horizontalScrollbarRightButton, true);
        }

        public static float HorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle style)
        {
            return ScrollbarCore(position, value, size, leftValue, rightValue, style,
                                 s_Skin.GetStyle(style.name + GUINames.ScrollbarThumbSuffix),
                                 s_Skin.GetStyle(style.name + GUINames.ScrollbarLeftSuffix),
                                 s_Skin.GetStyle(style.name + GUINames.ScrollbarRightSuffix), true);
        }

        public static float VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue)
        {
            return ScrollbarCore(position, value, size, topValue, bottomValue, s_Skin.verticalScrollbar, s_Skin.verticalScrollbarThumb,
                                 s_Skin.verticalScrollbarUpButton, s_Skin.verticalScrollbarDownButton, false);
        }

        public static float VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue, GUIStyle style)
        {
            return ScrollbarCore(position, value, size, topValue, bottomValue, style,
                                 s_Skin.GetStyle(style.name + GUINames.ScrollbarThumbSuffix),
                                 s_Skin.GetStyle(style.name + GUINames.ScrollbarUpSuffix),
                                 s_Skin.GetStyle(style.name + GUINames.ScrollbarDownSuffix), false);
        }

        internal static float ScrollbarCore(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle style,
                                            GUIStyle thumbStyle, GUIStyle leftButton, GUIStyle rightButton, bool horiz)
        {
            GUIUtility.CheckOnGUI();
            int id = GUIUtility.GetControlID(s_SliderHash, GUIFocusKind.Passive, position);
            Rect track, left, right;
            if (horiz)
            {
                float l = leftButton.fixedWidth, r = rightButton.fixedWidth;
                track = new Rect(position.x + l, position.y, position.width - l - r, position.height);
                left = new Rect(position.x, position.y, l, position.height);
                right = new Rect(position.xMax - r, position.y, r, position.height);
            }
            else
            {
                float u = leftButton.fixedHeight, d = rightButton.fixedHeight;
                track = new Rect(position.x, position.y + u, position.width, position.height - u - d);
                left = new Rect(position.x, position.y, position.width, u);
                right = new Rect(position.x, position.yMax - d, position.width, d);
            }
            value = Slider(track, value, size, leftValue, rightValue, style, thumbStyle, horiz, id);
            bool wasMouseUp = Event.current.type == EventType.MouseUp;
            float step = s_ScrollStepSize * (leftValue < rightValue ? 1f : -1f);
            if (ScrollerButton(id, left, leftButton))
                value -= step;
            if (ScrollerButton(id, right, rightButton))
                value += step;
            if (wasMouseUp && Event.current.type == EventType.Used)
                s_ScrollControlID = 0;
            if (leftValue < rightValue)
                return Mathf.Clamp(value, leftValue, rightValue - size);
            return Mathf.Clamp(value, rightValue, leftValue - size);
        }

        internal static bool ScrollerButton(int scrollerID, Rect position, GUIStyle style)
        {
            if (!RepeatButtonCore(position, GUIControlContent.none, style, GUIFocusKind.Passive))
                return false;
            bool firstPress = s_ScrollControlID != scrollerID;
            s_ScrollControlID = scrollerID;
            bool result;
            long now = Now;
            if (firstPress)
            {
                result = true;
                changed = true;
                s_NextScrollStepTime = now + Milliseconds(250);
            }
            else if (now >= s_NextScrollStepTime)
            {
                result = true;
                changed = true;
                s_NextScrollStepTime = now + Milliseconds(30);
            }
            else
                result = false;
            if (Event.current.type == EventType.Repaint)
                InternalRepaintEditorWindow();
            return result;
        }
    }
}
