using QuarnEngine;

namespace ScriptProbes
{
    // Shared by the GUI probes: one plain style, one skin whose scrollbar parts have sizes, and a
    // repeat clock the native test moves.
    public static class GUIFixture
    {
        public static GUIStyle plain;
        public static GUISkin skin;
        public static int nowMs;

        public static void Use()
        {
            if (plain == null)
            {
                plain = new GUIStyle();
                skin = new GUISkin();
                GUIStyle bar = new GUIStyle();
                bar.fixedWidth = 10;
                bar.fixedHeight = 10;
                skin.verticalScrollbar = bar;
                skin.horizontalScrollbar = bar;
                skin.horizontalSlider = new GUIStyle();
                GUIStyle thumb = new GUIStyle();
                thumb.fixedWidth = 10;
                skin.horizontalSliderThumb = thumb;
                skin.FindStyle(GUINames.SkinBox);  // every other slot gets a plain style
                GUI.s_RepeatClock = delegate { return GUI.Milliseconds(nowMs); };
            }
            GUI.skin = skin;
        }

        // Each test starts with nothing held and no window focused.
        public static void Reset()
        {
            GUIUtility.hotControl = 0;
            GUI.s_FocusedWindow = -1;
            GUI.s_ScrollControlID = 0;
            GUI.s_HotTextField = -1;
        }

        public static string Type() { return ((int)Event.current.rawType).ToString(); }
    }

    public class GUIButtonProbe : MonoBehaviour
    {
        void OnGUI()
        {
            GUIFixture.Use();
            string type = GUIFixture.Type();
            if (GUI.Button(new Rect(10, 10, 100, 40), "Play", GUIFixture.plain))
                Trace.Log("click");
            if (type == "1")
                Trace.Log("up:" + GUIFixture.Type() + ":hot" + GUIUtility.hotControl);
        }
    }

    public class GUIRepeatButtonProbe : MonoBehaviour
    {
        void OnGUI()
        {
            GUIFixture.Use();
            string type = GUIFixture.Type();
            if (GUI.RepeatButton(new Rect(10, 10, 100, 40), "More", GUIFixture.plain))
                Trace.Log(type);
        }
    }

    public class GUIToggleProbe : MonoBehaviour
    {
        public static bool value;
        void OnGUI()
        {
            GUIFixture.Use();
            string type = GUIFixture.Type();
            value = GUI.Toggle(new Rect(10, 10, 100, 40), value, "Sound", GUIFixture.plain);
            if (type == "1")
                Trace.Log(value + ":" + GUI.changed);
        }
    }

    public class GUIGridProbe : MonoBehaviour
    {
        public static int selected;
        static readonly string[] s_Texts = { "a", "b", "c", "d", "e" };
        void OnGUI()
        {
            GUIFixture.Use();
            string type = GUIFixture.Type();
            selected = GUI.SelectionGrid(new Rect(0, 0, 101, 90), selected, s_Texts, 2, GUIFixture.plain);
            if (type == "1")
                Trace.Log(selected + ":" + GUI.changed);
        }
    }

    public class GUISliderProbe : MonoBehaviour
    {
        public static float value;
        public static float size;
        public static float start;
        public static float end = 1;
        public static float thumbWidth = 10;
        static GUIStyle s_Thumb;
        void OnGUI()
        {
            GUIFixture.Use();
            if (s_Thumb == null)
                s_Thumb = new GUIStyle();
            s_Thumb.fixedWidth = thumbWidth;
            string type = GUIFixture.Type();
            int id = GUIUtility.GetControlID(0, GUIFocusKind.Native);
            value = GUI.Slider(new Rect(0, 0, 100, 20), value, size, start, end, GUIFixture.plain, s_Thumb, true, id);
            if (type != "8")
                Trace.Log(type + "=" + value.ToString("0.###") + (GUIUtility.hotControl == id ? "*" : ""));
        }
    }

    public class GUIScrollbarProbe : MonoBehaviour
    {
        public static float value = 50;
        static GUIStyle s_Arrow;
        void OnGUI()
        {
            GUIFixture.Use();
            if (s_Arrow == null)
            {
                s_Arrow = new GUIStyle();
                s_Arrow.fixedWidth = 10;
            }
            string type = GUIFixture.Type();
            value = GUI.ScrollbarCore(new Rect(0, 0, 120, 20), value, 20, 0, 100, GUIFixture.plain, GUIFixture.plain, s_Arrow, s_Arrow, true);
            if (type != "8")
                Trace.Log(type + "=" + value.ToString("0.###"));
        }
    }

    public class GUIScrollViewProbe : MonoBehaviour
    {
        public static Vector2 scroll;
        void OnGUI()
        {
            GUIFixture.Use();
            string type = GUIFixture.Type();
            scroll = GUI.BeginScrollView(new Rect(0, 0, 100, 100), scroll, new Rect(0, 0, 80, 400));
            GUI.EndScrollView();
            int after = GUIUtility.GetControlID(0, GUIFocusKind.Native);
            Trace.Log(type + ":" + scroll.y + ":" + after);
        }
    }

    public class GUIWindowProbe : MonoBehaviour
    {
        public static Rect a = new Rect(0, 0, 100, 100);
        public static Rect b = new Rect(50, 50, 100, 100);
        public static bool showB = true;
        public static string WhereIsB() { return b.x + "," + b.y; }
        void OnGUI()
        {
            GUIFixture.Use();
            a = GUI.Window(1, a, Contents, "A", GUIFixture.plain);
            if (showB)
                b = GUI.Window(2, b, Contents, "B", GUIFixture.plain);
        }

        void Contents(int id)
        {
            if (Event.current.rawType == EventType.Repaint)
                Trace.Log("draw" + id);
            GUI.DragWindow();
        }
    }

    public class GUITooltipProbe : MonoBehaviour
    {
        void OnGUI()
        {
            GUIFixture.Use();
            string before = GUI.tooltip;
            GUI.Label(new Rect(0, 0, 50, 20), new GUIControlContent("Help", "tip"), GUIFixture.plain);
            if (Event.current.rawType == EventType.Repaint)
                Trace.Log("[" + before + "][" + GUI.tooltip + "]");
        }
    }

    public class GUIPasswordProbe : MonoBehaviour
    {
        public static string password = "abc";
        void OnGUI()
        {
            GUIFixture.Use();
            string type = GUIFixture.Type();
            if (type == "7")
                Trace.Log("shown:" + GUI.PasswordFieldShownText(password, '*'));
            password = GUI.PasswordField(new Rect(0, 0, 100, 20), password, '*', 3, GUIFixture.plain);
            if (type == "7")
                Trace.Log("password:" + password);
        }
    }

    public class GUITabProbe : MonoBehaviour
    {
        public static int[] ids = new int[3];
        void OnGUI()
        {
            GUIFixture.Use();
            for (int i = 0; i < 3; ++i)
                ids[i] = GUIUtility.GetControlID(GUIFocusKind.Keyboard, new Rect(0, i * 30, 100, 20));
        }
    }

    public class GUIExitProbe : MonoBehaviour
    {
        void OnGUI()
        {
            GUIFixture.Use();
            GUIUtility.ExitGUI();
        }
    }
}

namespace ScriptProbes
{
    // Case tables run inside the runtime; each returns "" when every case held.
    public static class GUICases
    {
        static System.Text.StringBuilder s_Failures = new System.Text.StringBuilder();

        static void Same(string what, object expected, object actual)
        {
            if (!object.Equals(expected, actual))
                s_Failures.Append(what + ": expected " + expected + " got " + actual + "; ");
        }

        static string Take()
        {
            string text = s_Failures.ToString();
            s_Failures.Length = 0;
            return text;
        }

        class DerivedExit : GUIExitException {}

        public static string ExitExceptions()
        {
            Same("null", false, GUIUtility.EndGUIFromException(null));
            Same("plain", false, GUIUtility.EndGUIFromException(new System.Exception("x")));
            Same("inner exit", true, GUIUtility.EndGUIFromException(new System.Exception("x", new GUIExitException())));
            Same("derived exit", false, GUIUtility.EndGUIFromException(new DerivedExit()));
            return Take();
        }

        public static string EmptySliderThumb()
        {
            GUIStyle track = new GUIStyle();
            track.padding.left = 3;
            GUIStyle thumb = new GUIStyle();
            thumb.fixedWidth = 10;
            SliderHandler h = new SliderHandler(new Rect(20, 0, 100, 20), 0.5f, 0, 0.5f, 0.5f, track, thumb, true, 1);
            Same("pixels per unit", 0f, h.ValuesPerPixel());
            Same("thumb at the track start", 23f, h.ThumbRect().x);
            return Take();
        }

        public static string ScaledTextures()
        {
            Rect screen, source;
            GUI.CalculateScaledTextureRects(new Rect(0, 0, 100, 100), 2, 2f, out screen, out source);
            Same("fit: top", 25f, screen.y);
            Same("fit: height", 50f, screen.height);
            Same("fit: width", 100f, screen.width);
            GUI.CalculateScaledTextureRects(new Rect(0, 0, 100, 100), 1, 2f, out screen, out source);
            Same("crop: source x", 0.25f, source.x);
            Same("crop: source width", 0.5f, source.width);
            Same("unknown mode draws nothing", false, GUI.CalculateScaledTextureRects(new Rect(0, 0, 1, 1), 3, 1f, out screen, out source));
            return Take();
        }

        public static string ContentsAndOffsets()
        {
            Same("same text, other image: same hash", new GUIControlContent("a").hash, new GUIControlContent("a", new Texture2D(1, 1)).hash);
            Same("empty text hashes to 0", 0, new GUIControlContent("").hash);
            GUIEdgeOffsets o = new GUIEdgeOffsets(1, 2, 3, 4);
            Rect r = new Rect(10, 20, 30, 40);
            Same("remove then add", r, o.Add(o.Remove(r)));
            GUISettings settings = new GUISettings();
            Same("platform flash speed", 2f, settings.cursorFlashSpeed);
            settings.cursorFlashSpeed = 0;
            Same("stored flash speed", 0f, settings.cursorFlashSpeed);
            return Take();
        }

        public static string SkinLookups()
        {
            GUISkin skin = new GUISkin();
            GUIStyle custom = new GUIStyle();
            custom.name = GUINames.SkinButton;
            skin.customStyles = new GUIStyle[] { custom };
            Same("a custom style named like a slot wins", custom, skin.FindStyle("button"));
            Same("slots are found by their exact name", null, skin.FindStyle("Button"));
            Same("the box slot", GUINames.SkinBox, skin.FindStyle("box").name);
            Same("unknown names give the error style", GUISkin.error, skin.GetStyle("nothing"));
            return Take();
        }

        // A style made without its constructor has no native record: using it is refused.
        public static string StyleWithoutRecord()
        {
            GUIStyle style = (GUIStyle)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(GUIStyle));
            try
            {
                style.CalcSize(GUIControlContent.none);
                Same("refused", "NullReferenceException", "nothing");
            }
            catch (System.NullReferenceException)
            {
            }
            return Take();
        }

        public static void DropStyles()
        {
            for (int i = 0; i < 100; ++i)
                new GUIStyle();
        }

        public static GUIStyle StyleWithPadding()
        {
            GUIStyle style = new GUIStyle();
            style.padding.left = 1;
            style.padding.right = 2;
            style.padding.top = 3;
            style.padding.bottom = 4;
            return style;
        }

        public static string ClipWritesBack()
        {
            object[] args = { new Vector2(10, 10) };
            object result = typeof(GUIClip).GetMethod("INTERNAL_CALL_Clip_Vector2", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static)
                .Invoke(null, args);
            Same("written back", (Vector2)result, (Vector2)args[0]);
            return Take();
        }

        static GUIAutoLayoutEntry Child(float min, float max, GUIStyle style)
        {
            return new GUIAutoLayoutEntry(min, max, 0, 0, style);
        }

        public static string LayoutSolver()
        {
            GUIStyle stretch = new GUIStyle();
            stretch.stretchWidth = true;

            GUIAutoLayoutGroup row = new GUIAutoLayoutGroup();
            row.isVertical = false;
            row.spacing = 5;
            row.entries.Add(Child(0, 10, stretch));
            row.entries.Add(Child(0, 10, stretch));
            row.CalcWidth();
            row.SetHorizontal(0, 100);
            Same("spacing: first width", 45f, row.entries[0].rect.width);
            Same("spacing: first x", 0f, row.entries[0].rect.x);
            Same("spacing: second x", 50f, row.entries[1].rect.x);

            GUIStyle padded = new GUIStyle();
            padded.padding.left = 4;
            padded.padding.right = 6;
            GUIAutoLayoutGroup empty = new GUIAutoLayoutGroup();
            empty.Style = padded;
            empty.CalcWidth();
            Same("empty padded: min", 10f, empty.minWidth);
            Same("empty padded: max", 10f, empty.maxWidth);

            GUIAutoLayoutGroup window = new GUIAutoLayoutGroup();
            window.ApplyOptions(new GUIAutoLayoutOption[] { GUIAutoLayout.Width(200) });
            Same("fixed width: min", 200f, window.minWidth);
            Same("fixed width: max", 200f, window.maxWidth);
            Same("fixed width: stretch", 0, window.stretchWidth);

            GUIAutoLayoutScrollGroup scroll = new GUIAutoLayoutScrollGroup();
            scroll.horizontalScrollbar = new GUIStyle();
            scroll.verticalScrollbar = new GUIStyle();
            scroll.entries.Add(Child(40, 40, GUIStyle.none));
            scroll.CalcWidth();
            scroll.SetHorizontal(0, 30);
            Same("scroll: keeps its width", 30f, scroll.rect.width);
            Same("scroll: lays out at the content width", 40f, scroll.clientWidth);
            Same("scroll: needs a bar", true, scroll.needsHorizontalScrollbar);
            return Take();
        }

        static GUITextFieldEditor Editor(string text, int pos, int select)
        {
            GUITextFieldEditor editor = new GUITextFieldEditor();
            editor.text = text;
            editor.pos = pos;
            editor.selectPos = select;
            return editor;
        }

        public static string TextEditing()
        {
            GUITextFieldEditor e = Editor("don't stop", 0, 0);
            e.PerformOperation(13);
            Same("move word right keeps the apostrophe word", 5, e.pos);

            e = Editor("abc", 0, 0);
            Same("backspace at 0", false, e.PerformOperation(37));
            Same("backspace at 0 keeps the text", "abc", e.text);
            e = Editor("abc", 3, 3);
            Same("delete at the end", false, e.PerformOperation(36));
            e = Editor("abc", 2, 2);
            Same("backspace", true, e.PerformOperation(37));
            Same("backspace text", "ac", e.text);
            Same("backspace cursor", 1, e.pos);

            e = Editor("one two", 7, 7);
            Same("delete word back", true, e.PerformOperation(38));
            Same("delete word back text", "one ", e.text);

            e = Editor("a    b", 2, 2);
            e.SelectCurrentWord();
            Same("word on spaces: start", 1, System.Math.Min(e.pos, e.selectPos));
            Same("word on spaces: end", 5, System.Math.Max(e.pos, e.selectPos));

            GUIUtility.systemCopyBuffer = "kept";
            e = Editor("secret", 0, 6);
            e.isPasswordField = true;
            e.PerformOperation(41);
            Same("password copy refused", "kept", GUIUtility.systemCopyBuffer);
            Same("password cut refused", false, e.PerformOperation(40));
            Same("password cut keeps the text", "secret", e.text);

            e = Editor("hello world", 0, 5);
            Same("cut", true, e.PerformOperation(40));
            Same("cut copies", "hello", GUIUtility.systemCopyBuffer);
            Same("cut removes", " world", e.text);
            e.pos = e.selectPos = 6;
            Same("paste", true, e.PerformOperation(42));
            Same("paste text", " worldhello", e.text);

            e = Editor("abc", 1, 1);
            e.PerformOperation(43);
            Same("select all", "abc", e.SelectedText);
            e.PerformOperation(44);
            Same("select none", "", e.SelectedText);
            Same("unknown operation changes nothing", false, e.PerformOperation(8));

            e = Editor("ab", 0, 0);
            Same("a bound key", true, e.HandleKeyEvent(Event.FromKeyString("right")));
            Same("the key moved the cursor", 1, e.pos);
            Same("an unbound key", false, e.HandleKeyEvent(Event.FromKeyString("f9")));
            return Take();
        }
    }
}

namespace ScriptProbes
{
    // A 30-control menu (buttons, labels, toggles and boxes through their string overloads) and an
    // empty OnGUI beside it, for the GUI benchmark.
    public class GUIMenuBenchProbe : MonoBehaviour
    {
        static readonly string[] s_Texts = new string[30];
        bool[] m_Toggles = new bool[5];
        public static int clicks;

        static GUIMenuBenchProbe()
        {
            for (int i = 0; i < s_Texts.Length; ++i)
                s_Texts[i] = "Item " + i;
        }

        void OnGUI()
        {
            GUIFixture.Use();
            for (int i = 0; i < 10; ++i)
                if (GUI.Button(new Rect(10, 10 + i * 30, 100, 24), s_Texts[i]))
                    ++clicks;
            for (int i = 0; i < 10; ++i)
                GUI.Label(new Rect(120, 10 + i * 30, 100, 24), s_Texts[10 + i]);
            for (int i = 0; i < 5; ++i)
                m_Toggles[i] = GUI.Toggle(new Rect(230, 10 + i * 30, 80, 24), m_Toggles[i], s_Texts[20 + i]);
            for (int i = 0; i < 5; ++i)
                GUI.Box(new Rect(230, 170 + i * 30, 80, 24), s_Texts[25 + i]);
        }
    }

    public class GUIEmptyBenchProbe : MonoBehaviour
    {
        void OnGUI() {}
    }
}
