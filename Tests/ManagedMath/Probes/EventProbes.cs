using QuarnEngine;

namespace MathProbes
{
    // The managed GUI event: the key-string parser, the filtered type and equality.
    public static class EventProbes
    {
        static void Key(string key, int modifiers, int character, int keyCode)
        {
            Event e = Event.FromKeyString(key);
            Check.Same(key + " type", 4, (int)e.rawType);
            Check.Same(key + " modifiers", modifiers, (int)e.modifiers);
            Check.Same(key + " character", character, (int)e.character);
            Check.Same(key + " keyCode", keyCode, (int)e.keyCode);
        }

        public static string FromKeyString()
        {
            Key("#^a", 3, 0, 97);
            Key("a", 0, 97, 97);
            Key("A", 0, 97, 97);
            Key("", 0, 0, 0);
            Key("return", 0, 10, 13);
            Key("%return", 8, 10, 13);
            Key("up", 64, 0, 273);
            Key("#UP", 65, 0, 273);
            Key("[7]", 0, '7', 263);
            Key("[enter]", 0, 10, 271);
            Key("space", 0, 32, 32);
            Key("&f7", 68, 0, 288);
            Key("f15", 64, 0, 296);
            Key("page down", 64, 0, 281);
            Key("pgdown", 64, 0, 281);
            Key("pgup", 64, 0, 280);
            Key("tab", 0, 0, 9);
            Key("escape", 0, 0, 27);
            Key("delete", 64, 0, 127);
            Key("equals", 0, '=', 272);
            Key("keypadmultiply", 0, 0, 268);  // not in the table: the key-code names answer
            Key("##^^x", 3, 0, 120);
            Check.Same("a null string", 4, (int)Event.FromKeyString(null).rawType);
            return Check.Take();
        }

        public static string UnknownKeyName()
        {
            Key("nosuchkey", 0, 0, 0);
            return Check.Take();
        }

        static void Filtered(string what, int type, bool guiEnabled, int expected)
        {
            Event e = new Event();
            e.type = (EventType)type;
            Event.current = e;
            GUI.enabled = guiEnabled;
            Check.Same(what, expected, (int)e.type);
            Event other = new Event();
            other.type = (EventType)type;
            Check.Same(what + " (not current)", type, (int)other.type);
            GUI.enabled = true;
            Event.current = null;
        }

        // The native clip reports the pointer inside the innermost clip.
        public static string FilteredTypesInsideTheClip()
        {
            Filtered("mouse down", 0, true, 0);
            Filtered("mouse down, GUI disabled", 0, false, 11);
            Filtered("repaint, GUI disabled", 7, false, 7);
            Filtered("layout, GUI disabled", 8, false, 8);
            Filtered("used, GUI disabled", 12, false, 12);
            Filtered("key down, GUI disabled", 4, false, 11);
            return Check.Take();
        }

        // The native clip reports the pointer outside the innermost clip.
        public static string FilteredTypesOutsideTheClip()
        {
            Filtered("mouse down", 0, true, 11);
            Filtered("mouse up", 1, true, 11);
            Filtered("drag perform", 10, true, 11);
            Filtered("mouse drag", 3, true, 3);
            Filtered("key down", 4, true, 4);

            Event up = new Event();
            up.type = EventType.MouseUp;
            Event.current = up;
            GUIUtility.hotControl = 42;
            Check.Same("the hot control keeps its mouse up", 1, (int)up.TypeForControl(42));
            Check.Same("another control does not", 11, (int)up.TypeForControl(7));
            Event key = new Event();
            key.type = EventType.KeyDown;
            Event.current = key;
            GUIUtility.keyboardControl = 9;
            Check.Same("keyboard focus gets the key", 4, (int)key.TypeForControl(9));
            Check.Same("others do not", 11, (int)key.TypeForControl(8));
            Event repaint = new Event();
            repaint.type = EventType.Repaint;
            Check.Same("repaint passes", 7, (int)repaint.TypeForControl(8));
            GUIUtility.hotControl = 0;
            Event.current = up;
            Check.Same("no hot control: filtered type", 11, (int)up.TypeForControl(42));
            GUIUtility.keyboardControl = 0;
            Event.current = null;
            return Check.Take();
        }

        public static string HashAndEquality()
        {
            Event a = new Event(); a.type = EventType.MouseDown; a.mousePosition = new Vector2(3, 4); a.modifiers = EventModifiers.Shift;
            Event b = new Event(); b.type = EventType.MouseDown; b.mousePosition = new Vector2(3, 4); b.modifiers = EventModifiers.Shift;
            Check.True("same mouse events are equal", a.Equals(b));
            Check.Same("and hash alike", a.GetHashCode(), b.GetHashCode());
            b.modifiers = EventModifiers.None;
            Check.True("other modifiers differ", !a.Equals(b));
            Event r1 = new Event(); r1.type = EventType.Repaint;
            Event r2 = new Event(); r2.type = EventType.Repaint;
            Check.True("repaints never equal another", !r1.Equals(r2));
            Check.True("an event equals itself", r1.Equals(r1));
            Check.True("null differs", !a.Equals(null));
            Check.True("other classes differ", !a.Equals("event"));
            Event k1 = Event.FromKeyString("#a");
            Event k2 = Event.FromKeyString("#a");
            Check.True("same keys are equal", k1.Equals(k2));
            Check.Same("key hash", 97 * 37 | 1, k1.GetHashCode());
            Check.Same("other hash", 37, r1.GetHashCode());
            Event used = new Event(); used.type = EventType.KeyDown; used.Use();
            Check.Same("use marks the event used", 12, (int)used.rawType);
            return Check.Take();
        }
    }
}

namespace MathProbes
{
    // The clip stack seen from managed code: pushes cut to their parent, the event's mouse values
    // follow the innermost clip, and conversions undo each other.
    public static class GUIClipProbes
    {
        // The stack operations belong to the GUI code inside the engine assembly.
        static object Call(string name, params object[] args)
        {
            try
            {
                // Several stack operations have short forms: pick the one taking every argument.
                foreach (System.Reflection.MethodInfo m in typeof(GUIClip).GetMethods(System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static))
                    if (m.Name == name && m.GetParameters().Length == args.Length)
                        return m.Invoke(null, args);
                throw new System.MissingMethodException("GUIClip", name);
            }
            catch (System.Reflection.TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }

        public static string PushAndPop()
        {
            Event e = new Event();
            e.type = EventType.Layout;
            e.mousePosition = new Vector2(30, 20);
            e.delta = new Vector2(4, 2);
            Call("Begin", e, 8);
            Call("Push", e, 8, new Rect(10, 10, 200, 100), Vector2.zero, Vector2.zero, false);
            Call("Push", e, 8, new Rect(-20, 0, 100, 50), Vector2.zero, Vector2.zero, false);
            Check.Same("local mouse x", 40f, e.mousePosition.x);
            Check.Same("local mouse y", 10f, e.mousePosition.y);
            Check.True("the mouse is inside", GUIClip.enabled);
            Vector2 back = GUIClip.Unclip(new Vector2(20, 0));
            Check.Same("unclip x", 10f, back.x);
            Check.Same("unclip y", 10f, back.y);
            Check.Same("clip x", 20f, GUIClip.Clip(new Vector2(10, 10)).x);
            Check.Same("unclip rect x", 10f, GUIClip.Unclip(new Rect(20, 0, 5, 5)).x);
            Check.Same("absolute mouse", 30f, ((Vector2)Call("GetAbsoluteMousePosition")).x);
            Call("SetMatrix", e, 8, Matrix4x4.Scale(new Vector3(2, 2, 1)));
            Check.Same("matrix kept", 2f, ((Matrix4x4)Call("GetMatrix")).m00);
            Call("Pop", e, 8);
            Call("Pop", e, 8);
            Call("End", 8);
            Check.Throws<System.NullReferenceException>("a null event", delegate { Call("Begin", null, 8); });
            return Check.Take();
        }
    }
}

namespace MathProbes
{
    // The event manager's shared state and the control-ID lists, reached from managed code.
    public static class GUIStateProbes
    {
        static object CallStatic(System.Type type, string name, params object[] args)
        {
            try
            {
                return type.GetMethod(name, System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static)
                    .Invoke(null, args);
            }
            catch (System.Reflection.TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }

        static object CallOn(object target, string name, params object[] args)
        {
            try
            {
                return target.GetType().GetMethod(name, System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance)
                    .Invoke(target, args);
            }
            catch (System.Reflection.TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }

        public static string DepthAndMouseUsed()
        {
            GUI.depth = -4;
            Check.Same("depth", -4, GUI.depth);
            CallStatic(typeof(GUIUtility), "SetMouseUsed", true);
            Check.True("mouse used is set only while repainting", !(bool)CallStatic(typeof(GUIUtility), "GetMouseUsed"));
            CallStatic(typeof(GUIUtility), "SetKeyboardDirection", -1);
            Check.Same("keyboard direction", -1, (int)CallStatic(typeof(GUIUtility), "GetKeyboardDirection"));
            Check.True("no current script has focus", !(bool)CallStatic(typeof(GUIUtility), "CurrentScriptHasKeyboardFocus"));
            return Check.Take();
        }

        public static string ControlIDLists()
        {
            System.Type idList = typeof(Event).Assembly.GetType("QuarnEngine.IDList");
            object dead = System.Activator.CreateInstance(idList, System.Reflection.BindingFlags.Public | System.Reflection.BindingFlags.Instance,
                                                          null, new object[] { System.IntPtr.Zero }, null);
            Refused("CalculateNextFromHintList accessing GUI state from destroyed monobehaviour",
                    delegate { CallOn(dead, "CalculateNextFromHintList", 5); });
            Refused("ResetIDx accessing GUI state from destroyed monobehaviour", delegate { CallOn(dead, "ResetIdx"); });
            Refused("SkipToControlID accessing GUI state from destroyed monobehaviour",
                    delegate { CallOn(dead, "Internal_SkipToControlID", 3); });
            return Check.Take();
        }

        static void Refused(string message, System.Action action)
        {
            try
            {
                action();
                Check.True(message + " (no exception)", false);
            }
            catch (System.Exception e)
            {
                Check.Same("message", message, e.Message);
            }
        }
    }
}
