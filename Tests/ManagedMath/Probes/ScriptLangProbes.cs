using System;
using System.Collections;
using System.Globalization;
using System.Threading;
using QuarnScript.Lang;

namespace MathProbes
{
    public static class ScriptLangProbes
    {
        public static string Arrays()
        {
            ScriptArray grown = new ScriptArray();
            grown[5] = "five";
            Check.Same("writing element 5 of an empty array", 6, grown.length);
            for (int i = 0; i < 5; i++)
                Check.True("element " + i + " is null", grown[i] == null);
            Check.Same("element 5", "five", (string)grown[5]);
            Check.Throws<ArgumentOutOfRangeException>("reading past the end", () => { object o = grown[6]; });
            Check.Throws<ArgumentOutOfRangeException>("reading index -1", () => { object o = grown[-1]; });
            Check.Throws<ArgumentOutOfRangeException>("writing index -1", () => { grown[-1] = 1; });

            ScriptArray three = ScriptArray.FromValue(new int[] { 1, 2, 3 });
            Check.Same("Push on 3", 4, three.Push(4));
            Check.Same("Pop", 4, (int)three.Pop());
            Check.Same("Unshift", 6, three.Unshift(-1, 0, 0.5));
            Check.Same("after Unshift", "-1,0,0.5,1,2,3", three.ToString());
            Check.Throws<ArgumentOutOfRangeException>("Pop of an empty array", () => new ScriptArray().Pop());
            Check.Throws<ArgumentNullException>("Unshift of null", () => three.Unshift(1, null));

            ScriptArray text = new ScriptArray();
            text.AddValue("abc");
            Check.Same("AddValue of a string", 1, text.length);
            text.AddValue(new string[] { "d", "e" });
            Check.Same("AddValue of a sequence", 3, text.length);
            Check.Throws<ArgumentNullException>("AddRange of null", () => text.AddRange(null));
            Check.True("FromValue of null", ScriptArray.FromValue(null) == null);

            ScriptArray letters = ScriptArray.FromValue(new string[] { "a", "b", "c", "d", "e" });
            ScriptArray removed = letters.Splice(1, 2, "x");
            Check.Same("Splice keeps the rest", "a|x|d|e", letters.Join("|"));
            Check.Same("Splice returns what it removed", "b,c", removed.ToString());
            letters.Splice(-1, 5);
            Check.Same("Splice from the end", "a,x,d", letters.ToString());

            ScriptArray numbers = ScriptArray.FromValue(new object[] { 1, 2, 3 });
            int[] typed = (int[])numbers.ToBuiltin(typeof(int));
            Check.Same("ToBuiltin", 3, typed[2]);
            numbers.Add("four");
            Check.Throws<InvalidCastException>("ToBuiltin with a string element", () => numbers.ToBuiltin(typeof(int)));
            return Check.Take();
        }

        // What a compiled "for (x in value) x = x * 10;" does.
        public static string ForInLoops()
        {
            ScriptArray array = ScriptArray.FromValue(new object[] { 1, 2, 3 });
            IEnumerator e = ScriptRuntime.GetEnumerator(array);
            while (e.MoveNext())
                ScriptRuntime.Update(e, (int)e.Current * 10);
            Check.Same("loop wrote back into the array", "10,20,30", array.ToString());

            int[] builtin = new int[] { 1, 2 };
            IEnumerator b = ScriptRuntime.GetEnumerator(builtin);
            while (b.MoveNext())
                ScriptRuntime.Update(b, (int)b.Current + 1);
            Check.Same("loop wrote back into a built-in array", 3, builtin[1]);

            IEnumerator chars = ScriptRuntime.GetEnumerator("hi");
            Check.True("string walks its characters", chars.MoveNext() && (char)chars.Current == 'h');
            Check.Throws<NotSupportedException>("writing back into a string", () => ScriptRuntime.Update(chars, 'x'));
            Check.Throws<ArgumentException>("a value that is not a sequence", () => ScriptRuntime.GetEnumerator(42));

            UpdateableEnumerator u = new UpdateableEnumerator(array);
            int steps = 0;
            while (u.MoveNext())
                steps++;
            u.Reset();
            Check.True("Reset starts over", u.MoveNext() && (int)u.Current == 10);
            Check.Same("steps", 3, steps);
            Check.True("IsListType of ScriptArray", ScriptRuntime.IsListType(typeof(ScriptArray)));
            Check.True("IsListType of a string", !ScriptRuntime.IsListType(typeof(string)));
            return Check.Take();
        }

        public static string Parsers()
        {
            var truncations = new[] { new { v = 3.9, i = 3 }, new { v = -3.9, i = -3 }, new { v = 2147483647.5, i = 2147483647 },
                                      new { v = -2147483648.9, i = -2147483648 } };
            foreach (var c in truncations)
                Check.Same("ParseInt(" + c.v + ")", c.i, ScriptRuntime.ParseInt(c.v));
            foreach (double bad in new double[] { 3e10, -3e10, 2147483648.0, double.NaN, double.PositiveInfinity })
                Check.Throws<OverflowException>("ParseInt(" + bad + ")", () => ScriptRuntime.ParseInt(bad));

            CultureInfo saved = Thread.CurrentThread.CurrentCulture;
            Thread.CurrentThread.CurrentCulture = new CultureInfo("de-DE");
            try
            {
                Check.Same("\"1.5\" under de-DE", 1.5f, ScriptRuntime.ParseFloat("1.5"));
                Check.Same("thousands and exponent", 1500.25f, ScriptRuntime.ParseFloat(" 1,500.25 "));
                Check.Same("exponent", -2.5e-3f, ScriptRuntime.ParseFloat("-2.5e-3"));
                Check.Same("ParseInt text", -42, ScriptRuntime.ParseInt("-42"));
                Check.Same("Join of floats", "1.5;2.25", ScriptArray.FromValue(new object[] { 1.5f, 2.25 }).Join(";"));
                Check.Throws<FormatException>("malformed float", () => ScriptRuntime.ParseFloat("1.5x"));
                Check.Throws<FormatException>("malformed int", () => ScriptRuntime.ParseInt("1.5"));
            }
            finally
            {
                Thread.CurrentThread.CurrentCulture = saved;
            }
            Check.Same("ParseFloat(int)", 16777216f, ScriptRuntime.ParseFloat(16777217));

            ScriptRuntime.Initialize();
            ScriptRuntime.Initialize();
            Check.True("extensions registered", Boo.Lang.Runtime.RuntimeServices.IsExtensionRegistered(typeof(ScriptRuntime)));
            return Check.Take();
        }
    }
}
