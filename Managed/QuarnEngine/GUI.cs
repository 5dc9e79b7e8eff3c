using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    public enum ScaleMode { StretchToFill = 0, ScaleAndCrop = 1, ScaleToFit = 2 }

    public delegate void GUIWindowCallback(int id);

    // The immediate-mode controls scripts call from OnGUI: each call handles the current event for
    // one control and draws it on repaint.
    public partial class GUI
    {
        static GUISkin s_Skin;
        static Color s_Color = Color.white;
        static Color s_BackgroundColor = Color.white;
        static Color s_ContentColor = Color.white;
        static bool s_Changed;
        internal static string s_HoverTooltip = "";
        internal static string s_SetTooltip = "";
        internal static string s_LastTooltip = "";
        static Rect s_TooltipRect;
        internal static float s_ScrollStepSize = 10f;
        internal static int s_HotTextField = -1;

        internal static readonly int s_BoxHash = GUINames.HintBox.GetHashCode();
        internal static readonly int s_ButtonHint = GUINames.HintButton.GetHashCode();
        internal static readonly int s_RepeatButtonHash = GUINames.HintRepeatButton.GetHashCode();
        internal static readonly int s_ToggleHash = GUINames.HintToggle.GetHashCode();
        internal static readonly int s_ButtonGridHash = GUINames.HintButtonGrid.GetHashCode();
        internal static readonly int s_SliderHash = GUINames.HintSlider.GetHashCode();
        internal static readonly int s_BeginGroupHash = GUINames.HintGroup.GetHashCode();
        internal static readonly int s_ScrollviewHash = GUINames.HintScrollView.GetHashCode();

        // The clock of held arrow buttons and held scrollbar troughs, in 100 ns ticks; tests set
        // their own. Only its differences count, so it is the universal clock: the local one loads
        // the time zone database on the first frame and jumps when summer time starts or ends.
        internal static Func<long> s_RepeatClock = DefaultRepeatClock;
        internal static long s_NextScrollStepTime = s_RepeatClock();
        internal static int s_ScrollControlID;
        internal static int s_ScrollTroughSide;

        static long DefaultRepeatClock() { return DateTime.UtcNow.Ticks; }
        internal static long Now { get { return s_RepeatClock(); } }
        internal static long Milliseconds(int ms) { return ms * 10000L; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_UpdateColors(ref Color color, ref Color backgroundColor, ref Color contentColor);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_DrawTexture(ref Rect screenRect, Texture texture, ref Rect sourceRect, int leftBorder, int rightBorder, int topBorder, int bottomBorder, ref Color32 color, Material material);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_GetTextureSize(Texture texture, out int width, out int height);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void InitializeGUIClipTexture();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InternalRepaintEditorWindow();

        public static extern bool usePageScrollbars { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern Material blendMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern Material blitMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // --- Shared state.
        public static GUISkin skin
        {
            get { GUIUtility.CheckOnGUI(); return s_Skin; }
            set
            {
                GUIUtility.CheckOnGUI();
                if (!value)
                    value = GUIUtility.GetDefaultSkinOrPlain();
                s_Skin = value;
                if (value != null)
                    value.MakeCurrent();
            }
        }

        static void UpdateColors() { INTERNAL_CALL_Internal_UpdateColors(ref s_Color, ref s_BackgroundColor, ref s_ContentColor); }

        public static Color color { get { return s_Color; } set { s_Color = value; UpdateColors(); } }
        public static Color backgroundColor { get { return s_BackgroundColor; } set { s_BackgroundColor = value; UpdateColors(); } }
        public static Color contentColor { get { return s_ContentColor; } set { s_ContentColor = value; UpdateColors(); } }
        public static bool changed { get { return s_Changed; } set { s_Changed = value; } }

        public static string tooltip
        {
            get
            {
                if (s_HoverTooltip.Length != 0)
                    return s_HoverTooltip;
                if (s_SetTooltip.Length != 0)
                    return s_SetTooltip;
                return s_LastTooltip;
            }
            set
            {
                string text = value ?? "";
                s_HoverTooltip = s_SetTooltip = s_LastTooltip = text;
            }
        }
        public static string mouseTooltip { get { return s_HoverTooltip; } }
        public static Rect tooltipRect { get { return s_TooltipRect; } set { s_TooltipRect = value; } }

        public static Matrix4x4 matrix
        {
            get { return GUIClip.GetMatrix(); }
            set { Event e = Event.current; GUIClip.SetMatrix(e, e != null ? (int)e.type : 11, value); }
        }

        internal static void ResetState()
        {
            s_Color = Color.white;
            s_BackgroundColor = Color.white;
            s_ContentColor = Color.white;
            UpdateColors();
            enabled = true;
            s_HoverTooltip = "";
            s_SetTooltip = "";
        }

        // --- Naming and focus.
        public static void SetNextControlName(string name) { GUIUtility.SetNextControlName(name); }
        public static string GetNameOfFocusedControl() { return GUIUtility.GetNameOfFocusedControl(); }
        public static void FocusControl(string name) { GUIUtility.FocusNamedControl(name); }

        // --- Labels.
        public static void Label(Rect position, string text) { Label(position, GUIControlContent.Temp(text), s_Skin.label); }
        public static void Label(Rect position, Texture image) { Label(position, GUIControlContent.Temp(image), s_Skin.label); }
        public static void Label(Rect position, GUIControlContent content) { Label(position, content, s_Skin.label); }
        public static void Label(Rect position, string text, GUIStyle style) { Label(position, GUIControlContent.Temp(text), style); }
        public static void Label(Rect position, Texture image, GUIStyle style) { Label(position, GUIControlContent.Temp(image), style); }

        public static void Label(Rect position, GUIControlContent content, GUIStyle style)
        {
            GUIUtility.CheckOnGUI();
            Event e = Event.current;
            if (e.type != EventType.Repaint)
                return;
            style.Draw(position, content, false, false, false, false);
            if (!string.IsNullOrEmpty(content.tooltip) && position.Contains(e.mousePosition))
            {
                s_HoverTooltip = content.tooltip;
                s_LastTooltip = content.tooltip;
                Vector2 corner = GUIUtility.GUIToScreenPoint(new Vector2(position.x, position.y));
                s_TooltipRect = new Rect(corner.x, corner.y, position.width, position.height);
            }
        }

        // --- Textures.
        public static void DrawTexture(Rect position, Texture image) { DrawTexture(position, image, 0, true, 0); }
        public static void DrawTexture(Rect position, Texture image, int scaleMode) { DrawTexture(position, image, scaleMode, true, 0); }
        public static void DrawTexture(Rect position, Texture image, int scaleMode, bool alphaBlend) { DrawTexture(position, image, scaleMode, alphaBlend, 0); }
        public static void DrawTexture(Rect position, Texture image, ScaleMode scaleMode) { DrawTexture(position, image, (int)scaleMode, true, 0); }

        public static void DrawTexture(Rect position, Texture image, int scaleMode, bool alphaBlend, float imageAspect)
        {
            if (Event.current.type != EventType.Repaint)
                return;
            if (imageAspect == 0)
            {
                if (image == null)
                    throw new NullReferenceException();
                int width, height;
                Internal_GetTextureSize(image, out width, out height);
                imageAspect = (float)width / (float)height;
            }
            Rect screen, source;
            if (!CalculateScaledTextureRects(position, scaleMode, imageAspect, out screen, out source))
                return;
            Material material = alphaBlend ? blendMaterial : blitMaterial;
            Color32 tint = s_Color;
            INTERNAL_CALL_Internal_DrawTexture(ref screen, image, ref source, 0, 0, 0, 0, ref tint, material);
        }

        // Where a texture of the aspect lands inside position, and which part of it shows.
        internal static bool CalculateScaledTextureRects(Rect position, int scaleMode, float imageAspect, out Rect screen, out Rect source)
        {
            float destAspect = position.width / position.height;
            screen = position;
            source = new Rect(0, 0, 1, 1);
            switch (scaleMode)
            {
            case 0:
                return true;
            case 1:
                if (destAspect > imageAspect)
                {
                    float s = imageAspect / destAspect;
                    source = new Rect(0, (1 - s) * 0.5f, 1, s);
                }
                else
                {
                    float s = destAspect / imageAspect;
                    source = new Rect(0.5f - s * 0.5f, 0, s, 1);
                }
                return true;
            case 2:
                if (destAspect > imageAspect)
                {
                    float s = imageAspect / destAspect;
                    screen = new Rect(position.x + position.width * (1 - s) * 0.5f, position.y, s * position.width, position.height);
                }
                else
                {
                    float s = destAspect / imageAspect;
                    screen = new Rect(position.x, position.y + position.height * (1 - s) * 0.5f, position.width, s * position.height);
                }
                return true;
            }
            return false;
        }

        // --- Boxes.
        public static void Box(Rect position, string text) { Box(position, GUIControlContent.Temp(text), s_Skin.box); }
        public static void Box(Rect position, Texture image) { Box(position, GUIControlContent.Temp(image), s_Skin.box); }
        public static void Box(Rect position, GUIControlContent content) { Box(position, content, s_Skin.box); }
        public static void Box(Rect position, string text, GUIStyle style) { Box(position, GUIControlContent.Temp(text), style); }
        public static void Box(Rect position, Texture image, GUIStyle style) { Box(position, GUIControlContent.Temp(image), style); }

        public static void Box(Rect position, GUIControlContent content, GUIStyle style)
        {
            GUIUtility.CheckOnGUI();
            int id = GUIUtility.GetControlID(s_BoxHash, GUIFocusKind.Passive);
            if (Event.current.type == EventType.Repaint)
                style.Draw(position, content, id);
        }

        // --- Buttons.
        public static bool Button(Rect position, string text) { return Button(position, GUIControlContent.Temp(text), s_Skin.button); }
        public static bool Button(Rect position, Texture image) { return Button(position, GUIControlContent.Temp(image), s_Skin.button); }
        public static bool Button(Rect position, GUIControlContent content) { return Button(position, content, s_Skin.button); }
        public static bool Button(Rect position, string text, GUIStyle style) { return Button(position, GUIControlContent.Temp(text), style); }
        public static bool Button(Rect position, Texture image, GUIStyle style) { return Button(position, GUIControlContent.Temp(image), style); }

        public static bool Button(Rect position, GUIControlContent content, GUIStyle style)
        {
            GUIUtility.CheckOnGUI();
            int id = GUIUtility.GetControlID(s_ButtonHint, GUIFocusKind.Native, position);
            Event e = Event.current;
            switch (e.TypeForControl(id))
            {
            case EventType.MouseDown:
                if (position.Contains(e.mousePosition))
                {
                    GUIUtility.hotControl = id;
                    e.Use();
                }
                return false;
            case EventType.MouseUp:
                if (GUIUtility.hotControl != id)
                    return false;
                GUIUtility.hotControl = 0;
                e.Use();
                return position.Contains(e.mousePosition);
            case EventType.MouseDrag:
                if (GUIUtility.hotControl == id)
                    e.Use();
                return false;
            case EventType.Repaint:
                style.Draw(position, content, id);
                return false;
            }
            return false;
        }

        public static bool RepeatButton(Rect position, string text) { return RepeatButtonCore(position, GUIControlContent.Temp(text), s_Skin.button, GUIFocusKind.Native); }
        public static bool RepeatButton(Rect position, Texture image) { return RepeatButtonCore(position, GUIControlContent.Temp(image), s_Skin.button, GUIFocusKind.Native); }
        public static bool RepeatButton(Rect position, GUIControlContent content) { return RepeatButtonCore(position, content, s_Skin.button, GUIFocusKind.Native); }
        public static bool RepeatButton(Rect position, string text, GUIStyle style) { return RepeatButtonCore(position, GUIControlContent.Temp(text), style, GUIFocusKind.Native); }
        public static bool RepeatButton(Rect position, Texture image, GUIStyle style) { return RepeatButtonCore(position, GUIControlContent.Temp(image), style, GUIFocusKind.Native); }
        public static bool RepeatButton(Rect position, GUIControlContent content, GUIStyle style) { return RepeatButtonCore(position, content, style, GUIFocusKind.Native); }

        internal static bool RepeatButtonCore(Rect position, GUIControlContent content, GUIStyle style, GUIFocusKind focusKind)
        {
            GUIUtility.CheckOnGUI();
            int id = GUIUtility.GetControlID(s_RepeatButtonHash, focusKind, position);
            Event e = Event.current;
            switch (e.TypeForControl(id))
            {
            case EventType.MouseDown:
                if (position.Contains(e.mousePosition))
                {
                    GUIUtility.hotControl = id;
                    e.Use();
                }
                return false;
            case EventType.MouseUp:
                if (GUIUtility.hotControl != id)
                    return false;
                GUIUtility.hotControl = 0;
                e.Use();
                return position.Contains(e.mousePosition);
            case EventType.Repaint:
                style.Draw(position, content, id);
                return id == GUIUtility.hotControl && position.Contains(e.mousePosition);
            }
            return false;
        }

        // --- Text fields (edited through the on-screen keyboard).
        public static string TextField(Rect position, string text) { return TextField(position, text, -1, s_Skin.textField); }
        public static string TextField(Rect position, string text, int maxLength) { return TextField(position, text, maxLength, s_Skin.textField); }
        public static string TextField(Rect position, string text, GUIStyle style) { return TextField(position, text, -1, style); }

        public static string TextField(Rect position, string text, int maxLength, GUIStyle style)
        {
            GUIControlContent content = GUIControlContent.Temp(text);
            return TextField(position, content, maxLength, style);
        }

        public static string TextField(Rect position, GUIControlContent content, int maxLength, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(GUIFocusKind.Keyboard, position);
            TextFieldCore(position, id, content, false, maxLength, style, null);
            return content.text;
        }

        public static string PasswordField(Rect position, string password, char maskChar) { return PasswordField(position, password, maskChar, -1, s_Skin.textField); }
        public static string PasswordField(Rect position, string password, char maskChar, int maxLength) { return PasswordField(position, password, maskChar, maxLength, s_Skin.textField); }
        public static string PasswordField(Rect position, string password, char maskChar, GUIStyle style) { return PasswordField(position, password, maskChar, -1, style); }

        public static string PasswordField(Rect position, string password, char maskChar, int maxLength, GUIStyle style)
        {
            string shown = PasswordFieldShownText(password, maskChar);
            GUIControlContent content = GUIControlContent.Temp(shown);
            bool oldChanged = changed;
            changed = false;
            int id = GUIUtility.GetControlID(GUIFocusKind.Keyboard, position);
            TextFieldCore(position, id, content, false, maxLength, style, password);
            if (changed)
                password = content.text;
            changed = oldChanged || changed;
            return password;
        }

        internal static string PasswordFieldShownText(string password, char maskChar)
        {
            EventType t = Event.current.type;
            if (t == EventType.Repaint || t == EventType.MouseDown)
                return "".PadRight(password.Length, maskChar);
            return password;
        }

        public static string TextArea(Rect position, string text) { return TextArea(position, text, -1, s_Skin.textArea); }
        public static string TextArea(Rect position, string text, int maxLength) { return TextArea(position, text, maxLength, s_Skin.textArea); }
        public static string TextArea(Rect position, string text, GUIStyle style) { return TextArea(position, text, -1, style); }

        public static string TextArea(Rect position, string text, int maxLength, GUIStyle style)
        {
            GUIControlContent content = GUIControlContent.Temp(text);
            int id = GUIUtility.GetControlID(GUIFocusKind.Keyboard, position);
            TextFieldCore(position, id, content, true, maxLength, style, null);
            return content.text;
        }

        static string CutToMaxLength(string text, int maxLength)
        {
            if (maxLength >= 0 && text != null && text.Length > maxLength)
                return text.Substring(0, maxLength);
            return text;
        }

        internal static void TextFieldCore(Rect position, int id, GUIControlContent content, bool multiline, int maxLength, GUIStyle style, string secureText)
        {
            content.text = CutToMaxLength(content.text, maxLength);
            GUIUtility.CheckOnGUI();
            GUITextFieldEditor editor = (GUITextFieldEditor)GUIUtility.GetStateObject(typeof(GUITextFieldEditor), id);
            editor.content.text = content.text;
            editor.SaveBackup();
            editor.position = position;
            editor.style = style;
            editor.multiline = multiline;
            editor.controlID = id;
            editor.ClampPos();
            Event e = Event.current;
            switch (e.rawType)
            {
            case EventType.MouseDown:
                if (!position.Contains(e.mousePosition))
                    break;
                GUIUtility.hotControl = id;
                if (s_HotTextField != -1 && s_HotTextField != id)
                {
                    GUITextFieldEditor previous = (GUITextFieldEditor)GUIUtility.QueryStateObject(typeof(GUITextFieldEditor), s_HotTextField);
                    if (previous != null)
                        previous.keyboard = null;
                }
                s_HotTextField = id;
                if (GUIUtility.keyboardControl != id)
                    GUIUtility.keyboardControl = id;
                editor.keyboard = iPhoneKeyboard.Open(secureText ?? content.text, iPhoneKeyboardType.Default, true, multiline,
                                                      secureText != null);
                e.Use();
                break;
            case EventType.Repaint:
                if (editor.keyboard != null)
                {
                    content.text = CutToMaxLength(editor.keyboard.text, maxLength);
                    if (editor.keyboard.done)
                    {
                        editor.keyboard = null;
                        changed = true;
                    }
                }
                style.Draw(position, content, id, false);
                break;
            }
        }

        // --- Toggles.
        public static bool Toggle(Rect position, bool value, string text) { return Toggle(position, value, GUIControlContent.Temp(text), s_Skin.toggle); }
        public static bool Toggle(Rect position, bool value, Texture image) { return Toggle(position, value, GUIControlContent.Temp(image), s_Skin.toggle); }
        public static bool Toggle(Rect position, bool value, GUIControlContent content) { return Toggle(position, value, content, s_Skin.toggle); }
        public static bool Toggle(Rect position, bool value, string text, GUIStyle style) { return Toggle(position, value, GUIControlContent.Temp(text), style); }
        public static bool Toggle(Rect position, bool value, Texture image, GUIStyle style) { return Toggle(position, value, GUIControlContent.Temp(image), style); }

        public static bool Toggle(Rect position, bool value, GUIControlContent content, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(s_ToggleHash, GUIFocusKind.Native, position);
            return ToggleCore(position, id, value, content, style);
        }

        internal static bool ToggleCore(Rect position, int id, bool value, GUIControlContent content, GUIStyle style)
        {
            GUIUtility.CheckOnGUI();
            Event e = Event.current;
            switch (e.TypeForControl(id))
            {
            case EventType.MouseDown:
                if (position.Contains(e.mousePosition))
                {
                    GUIUtility.hotControl = id;
                    e.Use();
                }
                break;
            case EventType.MouseUp:
                if (GUIUtility.hotControl == id)
                {
                    GUIUtility.hotControl = 0;
                    e.Use();
                    if (position.Contains(e.mousePosition))
                    {
                        changed = true;
                        return !value;
                    }
                }
                break;
            case EventType.MouseDrag:
                if (GUIUtility.hotControl == id)
                    e.Use();
                break;
            case EventType.Repaint:
                style.Draw(position, content, id, value);
                break;
            }
            return value;
        }

        // --- Toolbars and selection grids.
        public static int Toolbar(Rect position, int selected, string[] texts) { return Toolbar(position, selected, GUIControlContent.Temp(texts), s_Skin.button); }
        public static int Toolbar(Rect position, int selected, Texture[] images) { return Toolbar(position, selected, GUIControlContent.Temp(images), s_Skin.button); }
        public static int Toolbar(Rect position, int selected, GUIControlContent[] contents) { return Toolbar(position, selected, contents, s_Skin.button); }
        public static int Toolbar(Rect position, int selected, string[] texts, GUIStyle style) { return Toolbar(position, selected, GUIControlContent.Temp(texts), style); }
        public static int Toolbar(Rect position, int selected, Texture[] images, GUIStyle style) { return Toolbar(position, selected, GUIControlContent.Temp(images), style); }

        public static int Toolbar(Rect position, int selected, GUIControlContent[] contents, GUIStyle style)
        {
            GUIStyle first, middle, last;
            // A single cell is drawn with the style itself: looking up its first, middle and last
            // styles would only build their names (new strings at every call) for nothing.
            if (contents.Length == 1)
            {
                if (style == null)
                    style = s_Skin.button;
                first = middle = last = style;
            }
            else
            {
                FindToolbarStyles(ref style, out first, out middle, out last);
            }
            return ButtonGridCore(position, selected, contents, contents.Length, style, first, middle, last);
        }

        internal static void FindToolbarStyles(ref GUIStyle style, out GUIStyle first, out GUIStyle middle, out GUIStyle last)
        {
            if (style == null)
                style = s_Skin.button;
            string name = style.name;
            middle = s_Skin.FindStyle(name + GUINames.ToolbarMiddleSuffix) ?? style;
            first = s_Skin.FindStyle(name + GUINames.ToolbarFirstSuffix) ?? middle;
            last = s_Skin.FindStyle(name + GUINames.ToolbarLastSuffix) ?? middle;
        }

        public static int SelectionGrid(Rect position, int selected, string[] texts, int xCount) { return SelectionGrid(position, selected, GUIControlContent.Temp(texts), xCount, null); }
        public static int SelectionGrid(Rect position, int selected, Texture[] images, int xCount) { return SelectionGrid(position, selected, GUIControlContent.Temp(images), xCount, null); }
        public static int SelectionGrid(Rect position, int selected, GUIControlContent[] content, int xCount) { return SelectionGrid(position, selected, content, xCount, null); }
        public static int SelectionGrid(Rect position, int selected, string[] texts, int xCount, GUIStyle style) { return SelectionGrid(position, selected, GUIControlContent.Temp(texts), xCount, style); }
        public static int SelectionGrid(Rect position, int selected, Texture[] images, int xCount, GUIStyle style) { return SelectionGrid(position, selected, GUIControlContent.Temp(images), xCount, style); }

        public static int SelectionGrid(Rect position, int selected, GUIControlContent[] contents, int xCount, GUIStyle style)
        {
            if (style == null)
                style = s_Skin.button;
            return ButtonGridCore(position, selected, contents, xCount, style, style, style, style);
        }

        internal static int ButtonGridCore(Rect position, int selected, GUIControlContent[] contents, int xCount, GUIStyle style,
                                           GUIStyle first, GUIStyle middle, GUIStyle last)
        {
            GUIUtility.CheckOnGUI();
            int count = contents.Length;
            if (count == 0)
                return selected;
            int id = GUIUtility.GetControlID(s_ButtonGridHash, GUIFocusKind.Native, position);
            int rows = count / xCount;
            if (count % xCount != 0)
                rows++;
            float spacingX = GridRowSpacing(xCount, style, first, middle, last);
            float spacingY = (rows - 1) * Math.Max(style.margin.top, style.margin.bottom);
            float cellWidth = (position.width - spacingX) / xCount;
            float cellHeight = (position.height - spacingY) / rows;
            if (style.fixedWidth != 0)
                cellWidth = style.fixedWidth;
            if (style.fixedHeight != 0)
                cellHeight = style.fixedHeight;
            Event e = Event.current;
            switch (e.TypeForControl(id))
            {
            case EventType.MouseDown:
                if (position.Contains(e.mousePosition))
                {
                    Rect[] cells = GridCellRects(position, count, xCount, cellWidth, cellHeight, style, first, middle, last, false);
                    if (GridCellAt(cells, e.mousePosition, true) != -1)
                    {
                        GUIUtility.hotControl = id;
                        e.Use();
                    }
                }
                break;
            case EventType.MouseDrag:
                if (GUIUtility.hotControl == id)
                    e.Use();
                break;
            case EventType.MouseUp:
                if (GUIUtility.hotControl == id)
                {
                    GUIUtility.hotControl = 0;
                    e.Use();
                    changed = true;
                    Rect[] cells = GridCellRects(position, count, xCount, cellWidth, cellHeight, style, first, middle, last, false);
                    return GridCellAt(cells, e.mousePosition, true);
                }
                break;
            case EventType.Repaint:
            {
                GUIClip.Push(position);
                Rect local = new Rect(0, 0, position.width, position.height);
                Rect[] cells = GridCellRects(local, count, xCount, cellWidth, cellHeight, style, first, middle, last, false);
                int hot = GUIUtility.hotControl;
                int hoverCell = GridCellAt(cells, e.mousePosition, hot == id);
                bool inside = local.Contains(e.mousePosition);
                GUIUtility.mouseUsed = GUIUtility.mouseUsed || inside;
                bool hoverAllowed = (GUIClip.enabled || hot == id) && (hot == id || hot == 0);
                for (int i = 0; i < count; ++i)
                {
                    if (i == selected)
                        continue;
                    GUIStyle cellStyle = count == 1 ? style : (i == 0 ? first : (i == count - 1 ? last : middle));
                    cellStyle.Draw(cells[i], contents[i], i == hoverCell && hoverAllowed, hot == id && enabled, false, false);
                }
                if (selected >= 0 && selected < count)
                {
                    GUIStyle cellStyle = count == 1 ? style : (selected == 0 ? first : (selected == count - 1 ? last : middle));
                    cellStyle.Draw(cells[selected], contents[selected], selected == hoverCell && hoverAllowed,
                                   hot == id || (selected == hoverCell && hot == 0), true, false);
                }
                GUIClip.Pop();
                break;
            }
            }
            return selected;
        }

        internal static float GridRowSpacing(int xCount, GUIStyle style, GUIStyle first, GUIStyle middle, GUIStyle last)
        {
            if (xCount < 2)
                return 0;
            if (xCount == 2)
                return Math.Max(first.margin.right, last.margin.left);
            return Math.Max(middle.margin.left, middle.margin.right) * (xCount - 3) +
                   Math.Max(first.margin.right, middle.margin.left) + Math.Max(middle.margin.right, last.margin.left);
        }

        static readonly Rect[] s_OneCell = new Rect[1];

        internal static Rect[] GridCellRects(Rect position, int count, int xCount, float cellWidth, float cellHeight, GUIStyle style,
                                             GUIStyle first, GUIStyle middle, GUIStyle last, bool addBorders)
        {
            // One-cell grids (tabs, pressed buttons) come at every GUI event: their cell is kept.
            // The cells are read before the next grid is laid out.
            Rect[] cells = count == 1 ? s_OneCell : new Rect[count];
            float x = position.x, y = position.y;
            int column = 0;
            for (int i = 0; i < count; ++i)
            {
                GUIStyle cellStyle = count == 1 ? style : (i == 0 ? first : (i == count - 1 ? last : middle));
                Rect r = new Rect(x, y, cellWidth, cellHeight);
                if (addBorders)
                    r = cellStyle.margin.Add(r);
                r.width = Mathf.Round(r.x + r.width) - Mathf.Round(r.x);
                r.x = Mathf.Round(r.x);
                cells[i] = r;
                GUIStyle nextStyle = (i + 1 == count - 1) ? last : middle;
                x += cellWidth + Math.Max(cellStyle.margin.right, nextStyle.margin.left);
                column++;
                if (column >= xCount)
                {
                    column = 0;
                    x = position.x;
                    y += cellHeight + Math.Max(style.margin.top, style.margin.bottom);
                }
            }
            return cells;
        }

        internal static int GridCellAt(Rect[] cells, Vector2 point, bool nearest)
        {
            for (int i = 0; i < cells.Length; ++i)
                if (cells[i].Contains(point))
                    return i;
            if (!nearest)
                return -1;
            float best = 10000000f;
            int found = -1;
            for (int i = 0; i < cells.Length; ++i)
            {
                Rect r = cells[i];
                Vector2 clamped = new Vector2(Mathf.Clamp(point.x, r.xMin, r.xMax), Mathf.Clamp(point.y, r.yMin, r.yMax));
                float dx = point.x - clamped.x, dy = point.y - clamped.y;
                float d = dx * dx + dy * dy;
                if (d < best)
                {
                    best = d;
                    found = i;
                }
            }
            return found;
        }
    }
}
