using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    public class Font : Object {}

    // What a control shows: text, image and tooltip.
    [Serializable]
    [StructLayout(LayoutKind.Sequential)]
    public class GUIControlContent
    {
        [SerializeField] string m_Text = "";
        [SerializeField] Texture m_Image;
        [SerializeField] string m_Tooltip = "";

        static readonly GUIControlContent s_Text = new GUIControlContent();
        static readonly GUIControlContent s_Image = new GUIControlContent();
        static readonly GUIControlContent s_TextImage = new GUIControlContent();
        public static GUIControlContent none = new GUIControlContent("");

        public GUIControlContent() {}
        public GUIControlContent(string text) { m_Text = text; }
        public GUIControlContent(Texture image) { m_Image = image; }
        public GUIControlContent(string text, Texture image) { m_Text = text; m_Image = image; }
        public GUIControlContent(Texture image, string tooltip) { m_Image = image; m_Tooltip = tooltip; }
        public GUIControlContent(string text, string tooltip) { m_Text = text; m_Tooltip = tooltip; }
        public GUIControlContent(GUIControlContent src) { m_Text = src.m_Text; m_Image = src.m_Image; m_Tooltip = src.m_Tooltip; }

        public string text { get { return m_Text; } set { m_Text = value; } }
        public Texture image { get { return m_Image; } set { m_Image = value; } }
        public string tooltip { get { return m_Tooltip; } set { m_Tooltip = value; } }

        // The shared temporaries of the string and texture overloads: the next call overwrites them.
        internal static GUIControlContent Temp(string t) { s_Text.m_Text = t; return s_Text; }
        internal static GUIControlContent Temp(Texture i) { s_Image.m_Image = i; return s_Image; }
        internal static GUIControlContent Temp(string t, Texture i) { s_TextImage.m_Text = t; s_TextImage.m_Image = i; return s_TextImage; }

        internal static GUIControlContent[] Temp(string[] texts)
        {
            GUIControlContent[] result = new GUIControlContent[texts.Length];
            for (int i = 0; i < texts.Length; ++i)
                result[i] = new GUIControlContent(texts[i]);
            return result;
        }

        internal static GUIControlContent[] Temp(Texture[] images)
        {
            GUIControlContent[] result = new GUIControlContent[images.Length];
            for (int i = 0; i < images.Length; ++i)
                result[i] = new GUIControlContent(images[i]);
            return result;
        }

        // The control-ID hint of a content: contents that read alike get alike IDs.
        internal int hash
        {
            get
            {
                if (string.IsNullOrEmpty(m_Text))
                    return 0;
                return unchecked(m_Text.GetHashCode() * 37);
            }
        }
    }

    // Four integer edges (border, padding, margin, overflow); changes reach the owning style's
    // native record at once.
    [Serializable]
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIEdgeOffsets
    {
        [SerializeField] int m_Left;
        [SerializeField] int m_Right;
        [SerializeField] int m_Top;
        [SerializeField] int m_Bottom;
        [NonSerialized] internal GUIStyle m_Owner;

        public GUIEdgeOffsets() {}
        public GUIEdgeOffsets(int left, int right, int top, int bottom) { m_Left = left; m_Right = right; m_Top = top; m_Bottom = bottom; }

        public int left { get { return m_Left; } set { m_Left = value; Changed(); } }
        public int right { get { return m_Right; } set { m_Right = value; Changed(); } }
        public int top { get { return m_Top; } set { m_Top = value; Changed(); } }
        public int bottom { get { return m_Bottom; } set { m_Bottom = value; Changed(); } }
        public int horizontal { get { return m_Left + m_Right; } }
        public int vertical { get { return m_Top + m_Bottom; } }

        void Changed()
        {
            if (m_Owner != null)
                m_Owner.ApplyToCache();
        }

        public Rect Add(Rect rect)
        {
            return new Rect(rect.x - m_Left, rect.y - m_Top, rect.width + m_Left + m_Right, rect.height + m_Top + m_Bottom);
        }

        public Rect Remove(Rect rect)
        {
            return new Rect(rect.x + m_Left, rect.y + m_Top, rect.width - m_Left - m_Right, rect.height - m_Top - m_Bottom);
        }

        public override string ToString()
        {
            return string.Format("GUIEdgeOffsets (l:{0} r:{1} t:{2} b:{3})", m_Left, m_Right, m_Top, m_Bottom);
        }
    }

    // The look of one control situation: background and text colour.
    [Serializable]
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIStyleStateLook
    {
        [SerializeField] Texture2D m_Background;
        [SerializeField] Color m_TextColor = new Color(0f, 0f, 0f, 1f);
        [NonSerialized] internal GUIStyle m_Owner;

        public Texture2D background { get { return m_Background; } set { m_Background = value; if (m_Owner != null) m_Owner.ApplyToCache(); } }
        public Color textColor { get { return m_TextColor; } set { m_TextColor = value; if (m_Owner != null) m_Owner.ApplyToCache(); } }
    }

    // Argument blocks of the drawing calls, passed by address; the start-up check compares their
    // layout with the native one.
    [StructLayout(LayoutKind.Sequential)]
    internal struct Internal_DrawArguments
    {
        public string text;
        public Texture image;
        public IntPtr target;
        public Rect position;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct Internal_DrawWithTextSelectionArguments
    {
        public string text;
        public Texture image;
        public IntPtr target;
        public Rect position;
        public int firstPos;
        public int lastPos;
        public Color cursorColor;
        public Color selectionColor;
    }

    // The look of one kind of control. Every style owns a native record that mirrors its settings
    // for drawing and measuring; each setter copies the settings over.
    [Serializable]
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIStyle
    {
        [NonSerialized] internal IntPtr m_Ptr;
        [SerializeField] string m_Name = "";
        [SerializeField] GUIStyleStateLook m_Normal;
        [SerializeField] GUIStyleStateLook m_Hover;
        [SerializeField] GUIStyleStateLook m_Active;
        [SerializeField] GUIStyleStateLook m_Focused;
        [SerializeField] GUIStyleStateLook m_OnNormal;
        [SerializeField] GUIStyleStateLook m_OnHover;
        [SerializeField] GUIStyleStateLook m_OnActive;
        [SerializeField] GUIStyleStateLook m_OnFocused;
        [SerializeField] GUIEdgeOffsets m_Border;
        [SerializeField] GUIEdgeOffsets m_Padding;
        [SerializeField] GUIEdgeOffsets m_Margin;
        [SerializeField] GUIEdgeOffsets m_Overflow;
        [SerializeField] Font m_Font;
        [SerializeField] int m_ImagePosition;
        [SerializeField] int m_Alignment;
        [SerializeField] bool m_WordWrap;
        [SerializeField] int m_Clipping = 1;
        [SerializeField] Vector2 m_ContentOffset;
        [SerializeField] Vector2 m_ClipOffset;
        [SerializeField] float m_FixedWidth;
        [SerializeField] float m_FixedHeight;
        [SerializeField] int m_FontSize;
        [SerializeField] int m_FontStyle;
        [SerializeField] bool m_StretchWidth = true;
        [SerializeField] bool m_StretchHeight;

        static GUIStyle s_None;
        public static GUIStyle none { get { if (s_None == null) s_None = new GUIStyle(); return s_None; } }
        public static bool showKeyboardFocus = true;

        public GUIStyle()
        {
            m_Normal = new GUIStyleStateLook();
            m_Hover = new GUIStyleStateLook();
            m_Active = new GUIStyleStateLook();
            m_Focused = new GUIStyleStateLook();
            m_OnNormal = new GUIStyleStateLook();
            m_OnHover = new GUIStyleStateLook();
            m_OnActive = new GUIStyleStateLook();
            m_OnFocused = new GUIStyleStateLook();
            m_Border = new GUIEdgeOffsets();
            m_Padding = new GUIEdgeOffsets();
            m_Margin = new GUIEdgeOffsets();
            m_Overflow = new GUIEdgeOffsets();
            Init();
            TakeOwnership();
            ApplyToCache();
        }

        ~GUIStyle() { Cleanup(); }

        void TakeOwnership()
        {
            m_Normal.m_Owner = this; m_Hover.m_Owner = this; m_Active.m_Owner = this; m_Focused.m_Owner = this;
            m_OnNormal.m_Owner = this; m_OnHover.m_Owner = this; m_OnActive.m_Owner = this; m_OnFocused.m_Owner = this;
            m_Border.m_Owner = this; m_Padding.m_Owner = this; m_Margin.m_Owner = this; m_Overflow.m_Owner = this;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_ApplyToCache(GUIStyle style);

        public void ApplyToCache() { Internal_ApplyToCache(this); }

        // Called after the style's fields were read from a file: a style made without its
        // constructor gets its native record here, and nested records read in place of the
        // constructor's get their owner again.
        internal void Apply()
        {
            if (m_Ptr == IntPtr.Zero)
                Init();
            TakeOwnership();
            ApplyToCache();
        }

        public string name { get { return m_Name; } set { m_Name = value; ApplyToCache(); } }
        public GUIStyleStateLook normal { get { return m_Normal; } }
        public GUIStyleStateLook hover { get { return m_Hover; } }
        public GUIStyleStateLook active { get { return m_Active; } }
        public GUIStyleStateLook focused { get { return m_Focused; } }
        public GUIStyleStateLook onNormal { get { return m_OnNormal; } }
        public GUIStyleStateLook onHover { get { return m_OnHover; } }
        public GUIStyleStateLook onActive { get { return m_OnActive; } }
        public GUIStyleStateLook onFocused { get { return m_OnFocused; } }
        public GUIEdgeOffsets border { get { return m_Border; } }
        public GUIEdgeOffsets padding { get { return m_Padding; } }
        public GUIEdgeOffsets margin { get { return m_Margin; } }
        public GUIEdgeOffsets overflow { get { return m_Overflow; } }
        public Font font { get { return m_Font; } set { m_Font = value; ApplyToCache(); } }
        public int imagePosition { get { return m_ImagePosition; } set { m_ImagePosition = value; ApplyToCache(); } }
        public int alignment { get { return m_Alignment; } set { m_Alignment = value; ApplyToCache(); } }
        public bool wordWrap { get { return m_WordWrap; } set { m_WordWrap = value; ApplyToCache(); } }
        public int clipping { get { return m_Clipping; } set { m_Clipping = value; ApplyToCache(); } }
        public Vector2 contentOffset { get { return m_ContentOffset; } set { m_ContentOffset = value; ApplyToCache(); } }
        public Vector2 clipOffset { get { return m_ClipOffset; } set { m_ClipOffset = value; ApplyToCache(); } }
        public float fixedWidth { get { return m_FixedWidth; } set { m_FixedWidth = value; ApplyToCache(); } }
        public float fixedHeight { get { return m_FixedHeight; } set { m_FixedHeight = value; ApplyToCache(); } }
        public int fontSize { get { return m_FontSize; } set { m_FontSize = value; ApplyToCache(); } }
        public int fontStyle { get { return m_FontStyle; } set { m_FontStyle = value; ApplyToCache(); } }
        public bool stretchWidth { get { return m_StretchWidth; } set { m_StretchWidth = value; ApplyToCache(); } }
        public bool stretchHeight { get { return m_StretchHeight; } set { m_StretchHeight = value; ApplyToCache(); } }

        public float lineHeight { get { return Mathf.Round(Internal_GetLineHeight(m_Ptr)); } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_GetLineHeight(IntPtr target);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Draw(ref Internal_DrawArguments arguments, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_DrawWithTextSelection(ref Internal_DrawWithTextSelectionArguments arguments, bool isHover, bool isActive, bool on, bool hasKeyboardFocus, bool drawSelectionAsComposition);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_DrawCursor(IntPtr target, ref Rect position, string text, Texture image, int pos, ref Color cursorColor);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CalcSize(IntPtr target, string text, Texture image, out Vector2 size);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_GetCursorStringIndex(IntPtr target, ref Rect position, string text, Texture image, ref Vector2 cursorPixelPosition);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Vector2 INTERNAL_CALL_Internal_GetCursorPixelPosition(IntPtr target, ref Rect position, string text, Texture image, int cursorStringIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_GetCursorFlashOffset();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetDefaultFont(Font font);

        void DrawCore(Rect position, string text, Texture image, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            Internal_DrawArguments arguments = new Internal_DrawArguments();
            arguments.target = m_Ptr;
            arguments.position = position;
            arguments.text = text;
            arguments.image = image;
            Internal_Draw(ref arguments, isHover, isActive, on, hasKeyboardFocus);
        }

        public void Draw(Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            DrawCore(position, null, null, isHover, isActive, on, hasKeyboardFocus);
        }

        public void Draw(Rect position, GUIControlContent content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            DrawCore(position, content.text, content.image, isHover, isActive, on, hasKeyboardFocus);
        }

        public void Draw(Rect position, GUIControlContent content, int controlID) { Draw(position, content, controlID, false); }

        public void Draw(Rect position, GUIControlContent content, int controlID, bool on)
        {
            Event e = Event.current;
            bool inside = position.Contains(e.mousePosition);
            bool visible = inside && GUIClip.enabled;
            int hot = GUIUtility.hotControl;
            bool isHover = visible && (hot == controlID || hot == 0);
            if (visible)
                GUIUtility.mouseUsed = true;
            bool isActive = hot == controlID && GUI.enabled && inside;
            bool hasKeyboardFocus = GUIUtility.keyboardControl == controlID && GUI.enabled && showKeyboardFocus;
            DrawCore(position, content.text, content.image, isHover, isActive, on, hasKeyboardFocus);
        }

        // The skin's cursor colour, or transparent in the off half of a flash period.
        static Color FlashingCursorColor()
        {
            GUISettings settings = GUI.skin != null ? GUI.skin.settings : null;
            if (settings == null)
                return Color.white;
            float speed = settings.cursorFlashSpeed;
            float t = Time.realtimeSinceStartup - Internal_GetCursorFlashOffset();
            if (speed == 0 || (t % speed) / speed < 0.5f)
                return settings.cursorColor;
            return new Color(0f, 0f, 0f, 0f);
        }

        public void DrawCursor(Rect position, GUIControlContent content, int controlID, int characterIndex)
        {
            Event e = Event.current;
            if (e.type != EventType.Repaint)
                return;
            ApplyToCache();
            Color cursorColor = FlashingCursorColor();
            INTERNAL_CALL_Internal_DrawCursor(m_Ptr, ref position, content.text, content.image, characterIndex, ref cursorColor);
        }

        public void DrawWithTextSelection(Rect position, GUIControlContent content, int controlID, int firstSelectedCharacter, int lastSelectedCharacter)
        {
            DrawWithTextSelection(position, content, controlID, firstSelectedCharacter, lastSelectedCharacter, false);
        }

        internal void DrawWithTextSelection(Rect position, GUIControlContent content, int controlID, int firstSelectedCharacter,
                                            int lastSelectedCharacter, bool drawSelectionAsComposition)
        {
            Event e = Event.current;
            Internal_DrawWithTextSelectionArguments arguments = new Internal_DrawWithTextSelectionArguments();
            arguments.target = m_Ptr;
            arguments.position = position;
            arguments.firstPos = firstSelectedCharacter;
            arguments.lastPos = lastSelectedCharacter;
            arguments.cursorColor = FlashingCursorColor();
            GUISkin skin = GUI.skin;
            arguments.selectionColor = skin != null ? skin.settings.selectionColor : new Color(0.5f, 0.5f, 1f, 1f);
            arguments.text = content.text;
            arguments.image = content.image;
            bool isHover = position.Contains(e.mousePosition);
            bool isActive = controlID == GUIUtility.hotControl;
            bool hasKeyboardFocus = controlID == GUIUtility.keyboardControl && showKeyboardFocus;
            Internal_DrawWithTextSelection(ref arguments, isHover, isActive, false, hasKeyboardFocus, drawSelectionAsComposition);
        }

        public Vector2 GetCursorPixelPosition(Rect position, GUIControlContent content, int cursorStringIndex)
        {
            ApplyToCache();
            return INTERNAL_CALL_Internal_GetCursorPixelPosition(m_Ptr, ref position, content.text, content.image, cursorStringIndex);
        }

        public int GetCursorStringIndex(Rect position, GUIControlContent content, Vector2 cursorPixelPosition)
        {
            ApplyToCache();
            return INTERNAL_CALL_Internal_GetCursorStringIndex(m_Ptr, ref position, content.text, content.image, ref cursorPixelPosition);
        }

        public Vector2 CalcSize(GUIControlContent content)
        {
            Vector2 size;
            Internal_CalcSize(m_Ptr, content.text, content.image, out size);
            return size;
        }

        public override string ToString() { return string.Format("GUIStyle '{0}'", m_Name); }
    }

    // The skin's text-editing settings.
    [Serializable]
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUISettings
    {
        [SerializeField] bool m_DoubleClickSelectsWord = true;
        [SerializeField] bool m_TripleClickSelectsLine = true;
        [SerializeField] Color m_CursorColor = Color.white;
        [SerializeField] float m_CursorFlashSpeed = -1f;
        [SerializeField] Color m_SelectionColor = new Color(0.5f, 0.5f, 1f, 1f);

        public bool doubleClickSelectsWord { get { return m_DoubleClickSelectsWord; } set { m_DoubleClickSelectsWord = value; } }
        public bool tripleClickSelectsLine { get { return m_TripleClickSelectsLine; } set { m_TripleClickSelectsLine = value; } }
        public Color cursorColor { get { return m_CursorColor; } set { m_CursorColor = value; } }
        public float cursorFlashSpeed
        {
            get { return m_CursorFlashSpeed >= 0 ? m_CursorFlashSpeed : Internal_GetCursorFlashSpeed(); }
            set { m_CursorFlashSpeed = value; }
        }
        public Color selectionColor { get { return m_SelectionColor; } set { m_SelectionColor = value; } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_GetCursorFlashSpeed();
    }

    public delegate void SkinChangedDelegate();

    // A set of styles under fixed slot names, plus the skin's own named styles; stored in assets.
    [Serializable]
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUISkin : ScriptableObject
    {
        [SerializeField] Font m_Font;
        [SerializeField] GUIStyle m_box;
        [SerializeField] GUIStyle m_button;
        [SerializeField] GUIStyle m_toggle;
        [SerializeField] GUIStyle m_label;
        [SerializeField] GUIStyle m_textField;
        [SerializeField] GUIStyle m_textArea;
        [SerializeField] GUIStyle m_window;
        [SerializeField] GUIStyle m_horizontalSlider;
        [SerializeField] GUIStyle m_horizontalSliderThumb;
        [SerializeField] GUIStyle m_verticalSlider;
        [SerializeField] GUIStyle m_verticalSliderThumb;
        [SerializeField] GUIStyle m_horizontalScrollbar;
        [SerializeField] GUIStyle m_horizontalScrollbarThumb;
        [SerializeField] GUIStyle m_horizontalScrollbarLeftButton;
        [SerializeField] GUIStyle m_horizontalScrollbarRightButton;
        [SerializeField] GUIStyle m_verticalScrollbar;
        [SerializeField] GUIStyle m_verticalScrollbarThumb;
        [SerializeField] GUIStyle m_verticalScrollbarUpButton;
        [SerializeField] GUIStyle m_verticalScrollbarDownButton;
        [SerializeField] GUIStyle m_ScrollView;
        [SerializeField] internal GUIStyle[] m_CustomStyles;
        [SerializeField] GUISettings m_Settings;
        [NonSerialized] Dictionary<string, GUIStyle> m_Styles;

        internal static GUISkin current;
        internal static SkinChangedDelegate m_SkinChanged;
        static GUIStyle ms_Error;

        public GUISkin()
        {
            m_Settings = new GUISettings();
            m_CustomStyles = new GUIStyle[1];
        }

        public Font font { get { return m_Font; } set { m_Font = value; if (current == this) GUIStyle.SetDefaultFont(m_Font); } }
        public GUIStyle box { get { return m_box; } set { m_box = value; } }
        public GUIStyle button { get { return m_button; } set { m_button = value; } }
        public GUIStyle toggle { get { return m_toggle; } set { m_toggle = value; } }
        public GUIStyle label { get { return m_label; } set { m_label = value; } }
        public GUIStyle textField { get { return m_textField; } set { m_textField = value; } }
        public GUIStyle textArea { get { return m_textArea; } set { m_textArea = value; } }
        public GUIStyle window { get { return m_window; } set { m_window = value; } }
        public GUIStyle horizontalSlider { get { return m_horizontalSlider; } set { m_horizontalSlider = value; } }
        public GUIStyle horizontalSliderThumb { get { return m_horizontalSliderThumb; } set { m_horizontalSliderThumb = value; } }
        public GUIStyle verticalSlider { get { return m_verticalSlider; } set { m_verticalSlider = value; } }
        public GUIStyle verticalSliderThumb { get { return m_verticalSliderThumb; } set { m_verticalSliderThumb = value; } }
        public GUIStyle horizontalScrollbar { get { return m_horizontalScrollbar; } set { m_horizontalScrollbar = value; } }
        public GUIStyle horizontalScrollbarThumb { get { return m_horizontalScrollbarThumb; } set { m_horizontalScrollbarThumb = value; } }
        public GUIStyle horizontalScrollbarLeftButton { get { return m_horizontalScrollbarLeftButton; } set { m_horizontalScrollbarLeftButton = value; } }
        public GUIStyle horizontalScrollbarRightButton { get { return m_horizontalScrollbarRightButton; } set { m_horizontalScrollbarRightButton = value; } }
        public GUIStyle verticalScrollbar { get { return m_verticalScrollbar; } set { m_verticalScrollbar = value; } }
        public GUIStyle verticalScrollbarThumb { get { return m_verticalScrollbarThumb; } set { m_verticalScrollbarThumb = value; } }
        public GUIStyle verticalScrollbarUpButton { get { return m_verticalScrollbarUpButton; } set { m_verticalScrollbarUpButton = value; } }
        public GUIStyle verticalScrollbarDownButton { get { return m_verticalScrollbarDownButton; } set { m_verticalScrollbarDownButton = value; } }
        public GUIStyle scrollView { get { return m_ScrollView; } set { m_ScrollView = value; } }
        public GUIStyle[] customStyles { get { return m_CustomStyles; } set { m_CustomStyles = value; } }
        public GUISettings settings { get { return m_Settings; } }

        internal static GUIStyle error
        {
            get
            {
                if (ms_Error == null)
                    ms_Error = new GUIStyle();
                return ms_Error;
            }
        }

        void BuildStyleCache()
        {
            if (m_box == null) m_box = new GUIStyle();
            if (m_button == null) m_button = new GUIStyle();
            if (m_toggle == null) m_toggle = new GUIStyle();
            if (m_label == null) m_label = new GUIStyle();
            if (m_window == null) m_window = new GUIStyle();
            if (m_textField == null) m_textField = new GUIStyle();
            if (m_textArea == null) m_textArea = new GUIStyle();
            if (m_horizontalSlider == null) m_horizontalSlider = new GUIStyle();
            if (m_horizontalSliderThumb == null) m_horizontalSliderThumb = new GUIStyle();
            if (m_verticalSlider == null) m_verticalSlider = new GUIStyle();
            if (m_verticalSliderThumb == null) m_verticalSliderThumb = new GUIStyle();
            if (m_horizontalScrollbar == null) m_horizontalScrollbar = new GUIStyle();
            if (m_horizontalScrollbarThumb == null) m_horizontalScrollbarThumb = new GUIStyle();
            if (m_horizontalScrollbarLeftButton == null) m_horizontalScrollbarLeftButton = new GUIStyle();
            if (m_horizontalScrollbarRightButton == null) m_horizontalScrollbarRightButton = new GUIStyle();
            if (m_verticalScrollbar == null) m_verticalScrollbar = new GUIStyle();
            if (m_verticalScrollbarThumb == null) m_verticalScrollbarThumb = new GUIStyle();
            if (m_verticalScrollbarUpButton == null) m_verticalScrollbarUpButton = new GUIStyle();
            if (m_verticalScrollbarDownButton == null) m_verticalScrollbarDownButton = new GUIStyle();
            if (m_ScrollView == null) m_ScrollView = new GUIStyle();

            m_Styles = new Dictionary<string, GUIStyle>(StringComparer.Ordinal);
            Enter(GUINames.SkinBox, m_box);
            Enter(GUINames.SkinButton, m_button);
            Enter(GUINames.SkinToggle, m_toggle);
            Enter(GUINames.SkinLabel, m_label);
            Enter(GUINames.SkinWindow, m_window);
            Enter(GUINames.SkinTextField, m_textField);
            Enter(GUINames.SkinTextArea, m_textArea);
            Enter(GUINames.SkinHorizontalSlider, m_horizontalSlider);
            Enter(GUINames.SkinHorizontalSliderThumb, m_horizontalSliderThumb);
            Enter(GUINames.SkinVerticalSlider, m_verticalSlider);
            Enter(GUINames.SkinVerticalSliderThumb, m_verticalSliderThumb);
            Enter(GUINames.SkinHorizontalScrollbar, m_horizontalScrollbar);
            Enter(GUINames.SkinHorizontalScrollbarThumb, m_horizontalScrollbarThumb);
            Enter(GUINames.SkinHorizontalScrollbarLeftButton, m_horizontalScrollbarLeftButton);
            Enter(GUINames.SkinHorizontalScrollbarRightButton, m_horizontalScrollbarRightButton);
            Enter(GUINames.SkinVerticalScrollbar, m_verticalScrollbar);
            Enter(GUINames.SkinVerticalScrollbarThumb, m_verticalScrollbarThumb);
            Enter(GUINames.SkinVerticalScrollbarUpButton, m_verticalScrollbarUpButton);
            Enter(GUINames.SkinVerticalScrollbarDownButton, m_verticalScrollbarDownButton);
            Enter(GUINames.SkinScrollView, m_ScrollView);
            if (m_CustomStyles != null)
                for (int i = 0; i < m_CustomStyles.Length; ++i)
                    if (m_CustomStyles[i] != null)
                        m_Styles[m_CustomStyles[i].name] = m_CustomStyles[i];
            error.stretchHeight = true;
            error.normal.textColor = Color.red;
        }

        void Enter(string slotName, GUIStyle style)
        {
            m_Styles[slotName] = style;
            style.name = slotName;
        }

        public GUIStyle GetStyle(string styleName)
        {
            GUIStyle style = FindStyle(styleName);
            if (style != null)
                return style;
            Event e = Event.current;
            Debug.LogWarning("Unable to find style '" + styleName + "' in skin '" + name + "' " +
                             (e != null ? e.type.ToString() : "<called outside OnGUI>"));
            return error;
        }

        public GUIStyle FindStyle(string styleName)
        {
            if (this == null)
            {
                Debug.LogError("GUISkin is NULL");
                return null;
            }
            if (m_Styles == null)
                BuildStyleCache();
            GUIStyle style;
            m_Styles.TryGetValue(styleName, out style);
            return style;
        }

        internal void MakeCurrent()
        {
            current = this;
            GUIStyle.SetDefaultFont(font);
            if (m_SkinChanged != null)
                m_SkinChanged();
        }
    }
}
