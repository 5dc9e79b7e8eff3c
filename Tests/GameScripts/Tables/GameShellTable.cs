using System;
using System.IO;
using QuarnEngine;
using Object = QuarnEngine.Object;
using QuarnScript.Lang;
using QuarnGame;

namespace GameTables
{
    // The shell's rules that hold without a level: stored lists, stars, milestones, scores, server
    // texts, the process runner.
    public static class GameShellTable
    {
        public static string StoredLists()
        {
            var rows = new Rows();
            ScriptArray empty = StartupScreen.SplitList("", ContentNames.Prefs.ScoreListSeparator);
            rows.Equal("empty text", "entries", 1, empty.length);
            rows.Equal("empty text", "entry", "", empty[0] as string);
            rows.Equal("one empty entry", "saved", "", OptionsMenu.JoinList(empty, ContentNames.Prefs.ScoreListSeparator));
            ScriptArray two = StartupScreen.SplitList("a\nb", "\n");
            rows.Equal("two entries", "round trip", "a\nb", OptionsMenu.JoinList(two, "\n"));
            rows.Equal("null list", "saved", "", OptionsMenu.JoinList(null, "\n"));

            // A name holding a separator would split its entry when the list is read back.
            string hostile = "Bad" + ContentNames.Server.ServerListFieldSeparator + "1" + ContentNames.Prefs.ScoreListSeparator + "x" +
                             ContentNames.Server.ServerListLineSeparator + "y";
            string stored = GameState.StorableName(hostile);
            rows.True("hostile name", "no field separator", !stored.Contains(ContentNames.Server.ServerListFieldSeparator));
            rows.True("hostile name", "no list separator", !stored.Contains(ContentNames.Prefs.ScoreListSeparator));
            rows.True("hostile name", "no line separator", !stored.Contains(ContentNames.Server.ServerListLineSeparator));

            var scores = new ScriptArray();
            scores.Add("Other" + ContentNames.Server.ServerListFieldSeparator + "5");
            scores.Add("Classic" + ContentNames.Server.ServerListFieldSeparator + "not a number");
            int position;
            rows.Equal("damaged entry", "best", 0L, GameHud.BestScoreOf(scores, "Classic", out position));
            rows.Equal("damaged entry", "position", 1, position);
            scores[1] = "Classic" + ContentNames.Server.ServerListFieldSeparator + "9223372036854775807";
            rows.Equal("largest score", "best", long.MaxValue, GameHud.BestScoreOf(scores, "Classic", out position));
            rows.Equal("no entry", "best", 0L, GameHud.BestScoreOf(scores, "Missing", out position));
            rows.Equal("no entry", "position", 2, position);
            rows.Equal("no list", "best", 0L, GameHud.BestScoreOf(null, "Classic", out position));

            // Seeded random names stored as the HUD stores them come back as the same entries, each
            // with its own score: a separator inside a name never splits or merges entries.
            var random = new System.Random(11);
            string f = ContentNames.Server.ServerListFieldSeparator;
            string alphabet = "ab _%&#.\r" + f + ContentNames.Prefs.ScoreListSeparator + ContentNames.Server.ServerListLineSeparator;
            for (int n = 0; n < 300; n++)
            {
                var entries = new ScriptArray();
                var rated = new ScriptArray();
                string[] names = new string[1 + random.Next(4)];
                for (int i = 0; i < names.Length; i++)
                {
                    char[] text = new char[random.Next(0, 10)];
                    for (int c = 0; c < text.Length; c++)
                        text[c] = alphabet[random.Next(alphabet.Length)];
                    names[i] = new string(text) + i;  // distinct, so each finds its own entry
                    entries.Add(GameState.StorableName(names[i]) + f + (i * 1000 + n));
                    rated.Add(GameState.StorableName(names[i]));
                }
                ScriptArray scoresBack = StartupScreen.SplitList(OptionsMenu.JoinList(entries, ContentNames.Prefs.ScoreListSeparator),
                                                                 ContentNames.Prefs.ScoreListSeparator);
                ScriptArray ratedBack = StartupScreen.SplitList(OptionsMenu.JoinList(rated, ContentNames.Server.ServerListLineSeparator),
                                                                ContentNames.Server.ServerListLineSeparator);
                if (scoresBack.length != names.Length || ratedBack.length != names.Length)
                {
                    rows.Fail("random names " + n, "came back as " + scoresBack.length + " and " + ratedBack.length + " entries");
                    continue;
                }
                for (int i = 0; i < names.Length; i++)
                {
                    long best = GameHud.BestScoreOf(scoresBack, GameState.StorableName(names[i]), out position);
                    if (best != i * 1000 + n || position != i || (ratedBack[i] as string) != (rated[i] as string))
                        rows.Fail("random names " + n, "entry " + i + " came back as " + scoresBack[i] + " / " + ratedBack[i]);
                }
            }
            return rows.ToString();
        }

        static string Show(ScriptArray list)
        {
            return list == null ? "null" : list.length + " [" + OptionsMenu.JoinList(list, "|") + "]";
        }

        // The settings as start-up reads them: a first start's defaults, an int option that is true
        // only at 1, and what the bar saves at quit read back by the next start.
        // The shared list arrives after the menu opened on a restored Shared selection, in the
        // server's order: the selection follows the named table, or falls to the list's first
        // table, which it then names.
        public static string RestoredSharedSelection()
        {
            var rows = new Rows();
            string[] named = { "Beta", "Gone" };
            string[] expected = { "Beta", "Alpha" };
            int oldSource = GameState.tableSource;
            string oldName = GameState.tableName;
            LayoutFiles.Reset();
            try
            {
                for (int c = 0; c < named.Length; c++)
                {
                    GameState.tableSource = LayoutSerializer.Source1;
                    GameState.tableName = named[c];
                    GameObject menu = new GameObject("Menu");
                    ImageLoader loader = menu.AddComponent<ImageLoader>();
                    loader.enabled = false;
                    TableBrowser browser = menu.AddComponent<TableBrowser>();
                    Frames.Step(1);
                    loader.onlineList = new string[] { "Alpha.layt\tfirst", "Beta.layt\tsecond" };
                    loader.listReady = true;
                    Frames.Step(1);
                    string row = "restored " + named[c];
                    rows.Equal(row, "named", expected[c], GameState.tableName);
                    // What a later preview or play takes is the list entry the selection points at.
                    string[] list = GameState.layoutList1;
                    int at = GameState.selectedIndex;
                    rows.Equal(row, "selected", expected[c], list != null && at >= 0 && at < list.Length ? list[at] : "");
                    System.Collections.IEnumerator preview = browser.LoadThumbnailsCoroutine();
                    while (preview.MoveNext())
                    {
                    }
                    rows.Equal(row, "named after a preview", expected[c], GameState.tableName);
                    Object.DestroyImmediate(menu);
                }
            }
            finally
            {
                GameState.tableSource = oldSource;
                GameState.tableName = oldName;
                LayoutFiles.Reset();
            }
            return rows.ToString();
        }

        // A layout folder that cannot be listed (a file stands where it should be): the menu starts
        // and runs, that list is empty, the others hold their tables, and the fault is named.
        public static string UnlistableFolder()
        {
            var rows = new Rows();
            int oldSource = GameState.tableSource;
            string oldName = GameState.tableName;
            try
            {
                for (int broken = 0; broken < 3; broken++)
                {
                    LayoutFiles.Reset();
                    LayoutSerializer paths = new LayoutSerializer();
                    string[] folders = { paths.directory0, paths.directory1, paths.directory2 };
                    for (int source = 0; source < 3; source++)
                    {
                        LayoutSerializer stored = LayoutFiles.Sample("T" + source);
                        if (source == broken)
                        {
                            Directory.CreateDirectory(Path.GetDirectoryName(folders[source]));
                            File.WriteAllText(folders[source], "not a folder");
                            continue;
                        }
                        if (source == 0)
                            stored.WriteSource0();
                        else if (source == 1)
                            stored.WriteSource1();
                        else
                            stored.WriteSource2();
                    }
                    GameState.tableSource = broken;
                    GameState.tableName = "T" + broken;
                    GameObject menu = new GameObject("Menu");
                    ImageLoader loader = menu.AddComponent<ImageLoader>();
                    loader.enabled = false;
                    TableBrowser browser = menu.AddComponent<TableBrowser>();
                    string row = "folder " + broken + " a file";
                    try
                    {
                        Frames.Step(3);
                    }
                    catch (Exception e)
                    {
                        rows.Fail(row, "the menu threw " + e.GetType().Name);
                    }
                    for (int source = 0; source < 3; source++)
                    {
                        string[] list = GameState.ListOfSource(source);
                        rows.Equal(row, "list " + source, source == broken ? "" : "T" + source, list == null ? "null" : string.Join(",", list));
                    }
                    rows.True(row, "fault named", browser.ListFault != null && browser.ListFault.StartsWith(ContentNames.Texts.ListFaultCaption));
                    Object.DestroyImmediate(menu);
                }
            }
            finally
            {
                GameState.tableSource = oldSource;
                GameState.tableName = oldName;
                LayoutFiles.Reset();
            }
            return rows.ToString();
        }

        // The menu's Info box: the text wraps at spaces, and where it needs more lines than the box
        // holds the last line shown ends in "..." instead of being cut through by the box's edge.
        // Ten units a character, a line 100 wide (ten characters).
        public static string InfoFitsItsBox()
        {
            var rows = new Rows();
            Func<string, float> width = s => s.Length * 10f;
            var cases = new[] {
                new { row = "fits on one line", text = "Info: Two", lines = 3, expected = "Info: Two" },
                new { row = "wraps at spaces", text = "Info: Three bumpers two", lines = 3, expected = "Info:\nThree\nbumpers..." },
                new { row = "wraps within room", text = "aaaa bbbb cccc dddd", lines = 3, expected = "aaaa bbbb\ncccc dddd" },
                new { row = "too many lines", text = "aaaa bbbb cccc dddd eeee ffff gggg", lines = 2, expected = "aaaa bbbb\ncccc dd..." },
                new { row = "over-wide word", text = "abcdefghijklmnop", lines = 3, expected = "abcdefg..." },
                new { row = "over-wide word mid-text", text = "ab abcdefghijklmnop cd", lines = 3, expected = "ab\nabcdefg...\ncd" },
                new { row = "stored line breaks", text = "aa\nbb", lines = 1, expected = "aa bb" },
                new { row = "empty", text = "", lines = 3, expected = "" },
                new { row = "no room", text = "aa", lines = 0, expected = "" },
            };
            foreach (var c in cases)
            {
                string fitted = TableBrowser.FitText(c.text, width, 100, c.lines);
                rows.Equal(c.row, "text", c.expected, fitted);
                string[] lines = fitted.Split('\n');
                rows.True(c.row, "line count", lines.Length <= Math.Max(1, c.lines));
                foreach (string line in lines)
                    rows.True(c.row, "line within width: " + line, width(line) <= 100);
            }
            return rows.ToString();
        }

        // The best-score badge lands in the top right corner of whatever size the preview was
        // decoded to, inside both pictures, with no error logged.
        public static string ScoreBadge()
        {
            var rows = new Rows();
            Texture2D badge = new Texture2D(20, 20);
            Color[] gold = new Color[400];
            for (int i = 0; i < gold.Length; i++)
                gold[i] = new Color(1, 1, 0, 1);
            badge.SetPixels(gold);
            badge.Apply();
            int[,] sizes = { { 200, 150 }, { 100, 75 }, { 8, 8 } };
            for (int i = 0; i < sizes.GetLength(0); i++)
            {
                int w = sizes[i, 0], h = sizes[i, 1];
                string row = w + " x " + h;
                Texture2D preview = new Texture2D(w, h);
                Frames.TakeLog();
                TableBrowser.StampBadge(preview, badge);
                rows.Equal(row, "log", "", Frames.TakeLog());
                int x = Math.Max(0, w - 21), y = Math.Max(0, h - 21);
                Color corner = preview.GetPixels(Math.Min(w - 2, x + 1), Math.Min(h - 2, y + 1), 1, 1)[0];
                rows.Equal(row, "badge corner", new Color(1, 1, 0, 1), corner);
                Object.DestroyImmediate(preview);
            }
            Object.DestroyImmediate(badge);
            return rows.ToString();
        }

        public static string Settings()
        {
            var rows = new Rows();
            StartupScreen.LoadSettings();
            string firstStart = GameState.effectsVolume + " " + GameState.musicVolume + " " + GameState.tableName + " " +
                                GameState.tableSource + " " + GameState.storedOption + " " + GameState.showTouchZones + " " +
                                GameState.showHelp + " " + Show(GameState.tableScores) + " " + Show(GameState.ratedTables);
            rows.Equal("first start", "settings", "1 0.5 " + ContentNames.Prefs.DefaultTableName + " 0 False True True 1 [] 1 []", firstStart);

            PlayerPrefs.SetInt(ContentNames.Prefs.PrefHelpPicture, 2);
            PlayerPrefs.SetInt(ContentNames.Prefs.PrefTouchZones, 0);
            PlayerPrefs.SetInt(ContentNames.Prefs.PrefStoredOption, 1);
            StartupScreen.LoadSettings();
            rows.Equal("help stored as 2", "help", false, GameState.showHelp);
            rows.Equal("touch zones stored as 0", "touch zones", false, GameState.showTouchZones);
            rows.Equal("option stored as 1", "stored option", true, GameState.storedOption);

            GameState.effectsVolume = 0.25f;
            GameState.musicVolume = 0.125f;
            GameState.tableName = "Beta";
            GameState.tableSource = LayoutSerializer.Source1;
            GameState.showHelp = true;
            GameState.tableScores = StartupScreen.SplitList("Alpha" + ContentNames.Server.ServerListFieldSeparator + "700" +
                                                            ContentNames.Prefs.ScoreListSeparator + "Beta" +
                                                            ContentNames.Server.ServerListFieldSeparator + "5",
                                                            ContentNames.Prefs.ScoreListSeparator);
            GameState.ratedTables = new ScriptArray();
            GameState.ratedTables.Add("Beta");
            GameObject bar = new GameObject("Bar");
            bar.AddComponent<OptionsMenu>().SaveAll();
            Object.DestroyImmediate(bar);
            string saved = Show(GameState.tableScores) + " " + Show(GameState.ratedTables);
            GameState.tableScores = null;
            GameState.ratedTables = null;
            StartupScreen.LoadSettings();
            rows.Equal("saved at quit", "settings", "0.25 0.125 Beta 1 True False True " + saved,
                       GameState.effectsVolume + " " + GameState.musicVolume + " " + GameState.tableName + " " +
                       GameState.tableSource + " " + GameState.storedOption + " " + GameState.showTouchZones + " " +
                       GameState.showHelp + " " + Show(GameState.tableScores) + " " + Show(GameState.ratedTables));
            return rows.ToString();
        }

        public static string StarsAndRatings()
        {
            var rows = new Rows();
            Texture2D[] stars = new Texture2D[5];
            Texture2D empty = new Texture2D(1, 1), half = new Texture2D(1, 1), full = new Texture2D(1, 1);
            float[] ratings = { 2.6f, 2.8f, -1, 5 };
            string[] expected = { "FFHEE", "FFFEE", "EEEEE", "FFFFF" };
            for (int r = 0; r < ratings.Length; r++)
            {
                GameState.FillStars(stars, ratings[r], empty, half, full);
                char[] shown = new char[5];
                for (int i = 0; i < 5; i++)
                    shown[i] = stars[i] == full ? 'F' : stars[i] == half ? 'H' : 'E';
                rows.Equal("rating " + ratings[r], "stars", expected[r], new string(shown));
            }
            Object.DestroyImmediate(empty);
            Object.DestroyImmediate(half);
            Object.DestroyImmediate(full);

            string[] replies = { "3.5", " 4 ", "<html>error</html>", "", null, "NaN", "1e40" };
            float[] values = { 3.5f, 4, -1, -1, -1, -1, -1 };
            for (int i = 0; i < replies.Length; i++)
                rows.Equal("reply '" + replies[i] + "'", "rating", values[i], GameState.ParseRating(replies[i]));
            return rows.ToString();
        }

        public static string Milestones()
        {
            var rows = new Rows();
            rows.Equal("1 of 10", "percent", 10.0f, GameHud.LitPercentOf(1, 10));
            rows.Equal("2 of 10", "percent", 20.0f, GameHud.LitPercentOf(2, 10));
            rows.Equal("no targets", "percent", 0.0f, GameHud.LitPercentOf(3, 0));

            long before = GameHud.score;
            GameHud.score = long.MaxValue - 10;
            rows.True("overflow", "answers false", !GameHud.AddScore(11));
            rows.Equal("overflow", "score unchanged", long.MaxValue - 10, GameHud.score);
            rows.True("fits", "answers true", GameHud.AddScore(10));
            rows.Equal("fits", "score", long.MaxValue, GameHud.score);
            Frames.TakeLog();
            GameHud.score = before;
            return rows.ToString();
        }

        // A HUD on a bare object, started, with the view ready so its per-frame rules run.
        static GameHud StartedHud(string table, int source, string[] list, int index)
        {
            GameState.layoutList0 = source == LayoutSerializer.Source0 ? list : null;
            GameState.layoutList2 = source == LayoutSerializer.Source2 ? list : null;
            GameState.tableName = table;
            GameState.tableSource = source;
            GameState.selectedIndex = index;
            GameState.ballsLeft = 3;
            GameState.playPhase = 1;
            GameHud.litTargets = new ScriptArray();
            GameHud.targetCount = 10;
            GameHud hud = new GameObject("Hud").AddComponent<GameHud>();
            Frames.Step(1);
            GameState.viewReady = true;
            return hud;
        }

        static void EndHud(GameHud hud)
        {
            GameState.viewReady = false;
            GameState.ballsLeft = 0;
            GameState.playPhase = 0;
            GameState.layoutList0 = null;
            GameState.layoutList2 = null;
            GameHud.score = 0;
            Object.DestroyImmediate(hud.gameObject);
            Time.timeScale = 1;
        }

        // With 10 targets every second one lit is the next milestone; past 100 % (and with no
        // targets) the milestones stop and the game still ends.
        public static string MilestonesInPlay()
        {
            var rows = new Rows();
            GameHud hud = StartedHud("Classic", LayoutSerializer.Source0, new string[] { "Classic" }, 0);
            string played = "";
            for (int lit = 1; lit <= 12; lit++)
            {
                GameHud.litTargets.Add("target " + lit);
                Frames.Step(1);
                played += PartRigs.Get<int>(hud, "milestoneIndex");
            }
            rows.Equal("10 targets", "milestones after each lit one", "011223344555", played);
            GameState.ballsLeft = 0;
            Frames.Step(1);
            rows.True("past 100 %", "the game ends", GameHud.gameOver);
            EndHud(hud);

            hud = StartedHud("Classic", LayoutSerializer.Source0, new string[] { "Classic" }, 0);
            GameHud.targetCount = 0;
            GameHud.litTargets.Add("target");
            Frames.Step(2);
            rows.Equal("no targets", "percent", 0.0f, GameHud.litPercent);
            rows.Equal("no targets", "milestones", 0, PartRigs.Get<int>(hud, "milestoneIndex"));
            EndHud(hud);
            return rows.ToString();
        }

        // The next-table step moves along the current source's list and wraps from its last entry to
        // the first; the best score goes in under the table that was played. A table of the player's
        // own source never submits its score; one of another source online sends it.
        public static string NextTableAndSubmission()
        {
            var rows = new Rows();
            string f = ContentNames.Server.ServerListFieldSeparator;
            string[] list = { "A", "B", "C" };
            int[] from = { 0, 2 };
            string[] next = { "B 1", "A 0" };
            for (int i = 0; i < from.Length; i++)
            {
                GameState.tableScores = new ScriptArray();
                GameState.tableScores.Add("A" + f + "5");
                GameHud hud = StartedHud(list[from[i]], LayoutSerializer.Source2, list, from[i]);
                GameHud.score = 100;
                Frames.Step(1);
                hud.SelectNextTable();
                rows.Equal("from " + list[from[i]], "next", next[i], GameState.tableName + " " + GameState.selectedIndex);
                string expected = from[i] == 0 ? "1 [A" + f + "100]" : "2 [A" + f + "5|C" + f + "100]";
                rows.Equal("from " + list[from[i]], "best scores", expected, Show(GameState.tableScores));
                rows.True("from " + list[from[i]] + ", own source", "submission over at once", hud.SubmissionDone);
                EndHud(hud);
            }

            string savedServer = Environment.GetEnvironmentVariable(GameSettings.ServerVariable);
            string savedKey = Environment.GetEnvironmentVariable(GameSettings.KeyVariable);
            try
            {
                // Nothing listens there: a request sent stays open for more than the frame it starts in.
                Environment.SetEnvironmentVariable(GameSettings.ServerVariable, "https://127.0.0.1:9/");
                Environment.SetEnvironmentVariable(GameSettings.KeyVariable, "k");
                GameSettings.Reload();
                int[] sources = { LayoutSerializer.Source2, LayoutSerializer.Source0 };
                bool[] sent = { false, true };
                for (int i = 0; i < sources.Length; i++)
                {
                    GameHud hud = StartedHud("A", sources[i], list, 0);
                    GameHud.score = 10;
                    Frames.Step(1);
                    hud.StartCoroutine(hud.SubmitScoreCoroutine());
                    rows.Equal("online, source " + sources[i], "request pending", sent[i], !hud.SubmissionDone);
                    EndHud(hud);
                }
            }
            finally
            {
                Environment.SetEnvironmentVariable(GameSettings.ServerVariable, savedServer);
                Environment.SetEnvironmentVariable(GameSettings.KeyVariable, savedKey);
                GameSettings.Reload();
                GameState.tableScores = null;
            }
            return rows.ToString();
        }

        // The information screen turns its page every 8 s, 0, 1, 2, 0, ..., and stands still after
        // the 99th turn.
        public static string InfoPages()
        {
            var rows = new Rows();
            Time.timeScale = 8;  // 8 s of game time in 30 frames
            InfoScreen info = new GameObject("Info").AddComponent<InfoScreen>();
            int turns = 0, lastTurn = 0, shown = 0;
            for (int frame = 1; frame <= 99 * 32 + 300; frame++)
            {
                Frames.Step(1);
                if (info.pageIndex == shown)
                    continue;
                turns++;
                int gap = frame - lastTurn;
                if (gap < 30 || gap > (turns == 1 ? 32 : 31))
                    rows.Fail("turn " + turns, "came " + gap + " frames after the one before");
                if (info.pageIndex != turns % 3)
                    rows.Fail("turn " + turns, "showed page " + info.pageIndex);
                lastTurn = frame;
                shown = info.pageIndex;
            }
            rows.Equal("slide show", "turns", 99, turns);
            Object.DestroyImmediate(info.gameObject);
            Time.timeScale = 1;
            return rows.ToString();
        }

        public static string ServerTexts()
        {
            var rows = new Rows();
            string f = ContentNames.Server.ServerListFieldSeparator;
            string[] lines = { "Big_Table.layt" + f + "A table", "abcd", "", "x.layt", "../up.layt" + f + "i",
                               "a/b.layt" + f + "i", "Nul\u0000x.layt" };
            string[] names = { "Big_Table", null, null, "x", null, null, null };
            for (int i = 0; i < lines.Length; i++)
                rows.Equal("line " + i, "name", names[i], GameState.ServerLineName(lines[i]));
            rows.Equal("display", "name", "Big Table", GameState.DisplayNameOf("Big_Table"));
            rows.Equal("file", "name", "Big_Table", GameState.FileNameOf("Big Table"));

            // Random server text never yields a name that could leave the layout folder.
            var random = new System.Random(7);
            string alphabet = "ab./\\\t\n%&#0 _" + f;
            for (int n = 0; n < 2000; n++)
            {
                char[] text = new char[random.Next(0, 24)];
                for (int i = 0; i < text.Length; i++)
                    text[i] = alphabet[random.Next(alphabet.Length)];
                string name = GameState.ServerLineName(new string(text));
                if (name != null && (name.Contains("/") || name.Contains("\\") || name == ".." || name == "." ||
                                     name.Length == 0 || name.IndexOf('\n') >= 0))
                    rows.Fail("random line " + n, "gave the unsafe name '" + name + "'");
                string track = new string(text);
                if (MusicManager.IsPlainTrackName(track) && (track.Contains("/") || track.Contains("..")))
                    rows.Fail("random track " + n, "accepted '" + track + "'");
                GameState.ParseRating(new string(text));
            }

            string[] tracks = { "song.mod", "", "../x.mod", "a/b.mod", "a\\b.mod", "..", "a\u0000.mod" };
            bool[] plain = { true, false, false, false, false, false, false };
            for (int i = 0; i < tracks.Length; i++)
                rows.Equal("track '" + tracks[i] + "'", "plain", plain[i], MusicManager.IsPlainTrackName(tracks[i]));

            byte[] data = { 0, 1, 0x5A, 255, 128 };
            byte[] twice = MusicManager.Scramble(MusicManager.Scramble(data));
            rows.Equal("scramble", "round trip", BitConverter.ToString(data), BitConverter.ToString(twice));
            rows.True("scramble", "changes the bytes", BitConverter.ToString(MusicManager.Scramble(data)) != BitConverter.ToString(data));
            return rows.ToString();
        }

        // A request URL taken apart as the server takes it: scheme, host, port, path, and the query's
        // values decoded by name.
        static string Parsed(string url)
        {
            Uri uri;
            if (!Uri.TryCreate(url, UriKind.Absolute, out uri))
                return "unparsable " + url;
            var fields = new System.Text.StringBuilder();
            string query = uri.GetComponents(UriComponents.Query, UriFormat.UriEscaped);
            foreach (string pair in query.Split('&'))
            {
                int equals = pair.IndexOf('=');
                string name = equals < 0 ? pair : pair.Substring(0, equals);
                string value = equals < 0 ? "" : pair.Substring(equals + 1);
                fields.Append(" " + Uri.UnescapeDataString(name) + "=[" + Uri.UnescapeDataString(value) + "]");
            }
            return uri.Scheme + " " + uri.Host + " " + uri.Port + " " + uri.AbsolutePath + fields;
        }

        // The three requests of the score and rating server, for names that need percent-encoding;
        // the digests are over the plain values.
        public static string ServerRequests()
        {
            var rows = new Rows();
            string savedServer = Environment.GetEnvironmentVariable(GameSettings.ServerVariable);
            string savedKey = Environment.GetEnvironmentVariable(GameSettings.KeyVariable);
            const string key = "t3st-key";
            try
            {
                Environment.SetEnvironmentVariable(GameSettings.ServerVariable, "https://games.test:8443/pinball/");
                Environment.SetEnvironmentVariable(GameSettings.KeyVariable, key);
                GameSettings.Reload();
                string[] names = { "Plain", "A_&#1", "sp ace?x=1&sig=0", "caf\u00e9/%41" };
                foreach (string name in names)
                {
                    string fileSig = HashUtility.Md5Hex(name + key);
                    rows.Equal(name, "score", "https games.test 8443 /pinball/score table=[" + name + "] score=[1234] sig=[" +
                               HashUtility.Md5Hex("1234" + key) + "]", Parsed(GameHud.ScoreUrl(name, 1234)));
                    rows.Equal(name, "rating", "https games.test 8443 /pinball/rating table=[" + name + "] sig=[" + fileSig + "]",
                               Parsed(GameState.RatingUrl(name)));
                    rows.Equal(name, "rate", "https games.test 8443 /pinball/rate table=[" + name + "] stars=[4] sig=[" + fileSig + "]",
                               Parsed(GameHud.RateUrl(name, 4)));
                }
                rows.Equal("negative score", "score", "https games.test 8443 /pinball/score table=[T] score=[-5] sig=[" +
                           HashUtility.Md5Hex("-5" + key) + "]", Parsed(GameHud.ScoreUrl("T", -5)));
                // A request id is made fresh for every write and rides after the signed fields.
                string id = global::ServerRequests.NewRequestId(), other = global::ServerRequests.NewRequestId();
                rows.True("request id", "32 hex digits", System.Text.RegularExpressions.Regex.IsMatch(id, "^[0-9a-f]{32}$"));
                rows.True("request id", "new each time", id != other);
                rows.Equal("score with id", "score", "https games.test 8443 /pinball/score table=[T] score=[7] sig=[" +
                           HashUtility.Md5Hex("7" + key) + "] rid=[" + id + "]",
                           Parsed(global::ServerRequests.WithRequestId(GameHud.ScoreUrl("T", 7), id)));
                rows.Equal("list page", "list", "https games.test 8443 /pinball/content/list page=[2]",
                           Parsed(global::ServerRequests.ListPageUrl(GameSettings.RequestUrl(ContentNames.Server.ServerListPath), 2)));
                string line = "A" + ContentNames.Files.LayoutExtension + ContentNames.Server.ServerListFieldSeparator + "info";
                string full = line, short_ = line;
                for (int i = 1; i < global::ServerRequests.ListPageLines; i++)
                    full += ContentNames.Server.ServerListLineSeparator + line;
                for (int i = 2; i < global::ServerRequests.ListPageLines; i++)
                    short_ += ContentNames.Server.ServerListLineSeparator + line;
                rows.True("a full page", "more may follow", !global::ServerRequests.IsLastPage(full));
                rows.True("a page a line short", "the last", global::ServerRequests.IsLastPage(short_));
                rows.True("an empty page", "the last", global::ServerRequests.IsLastPage(""));
                // A server that does not page answers a page request with its whole list or refuses it.
                rows.True("a page and a line", "a whole list", global::ServerRequests.IsWholeList(full + ContentNames.Server.ServerListLineSeparator + "x.layt"));
                rows.True("a full page", "no whole list", !global::ServerRequests.IsWholeList(full + ContentNames.Server.ServerListLineSeparator));
                rows.True("a refusal reply", "refused as unknown", global::ServerRequests.RefusedAsUnknown(null, ContentNames.Server.ServerErrorMarker));
                rows.True("a transport error", "not refused as unknown", !global::ServerRequests.RefusedAsUnknown("connection refused", ""));
                rows.True("busy reply", "try again later", global::ServerRequests.IsTryAgainLater(ContentNames.Server.ServerTryAgainLater));
                rows.True("refusal", "not try again later", !global::ServerRequests.IsTryAgainLater(ContentNames.Server.ServerUploadNameTaken));
            }
            finally
            {
                Environment.SetEnvironmentVariable(GameSettings.ServerVariable, savedServer);
                Environment.SetEnvironmentVariable(GameSettings.KeyVariable, savedKey);
                GameSettings.Reload();
            }
            return rows.ToString();
        }

        public static string Processes()
        {
            var rows = new Rows();
            rows.Equal("echo", "output", "hello world\n", ProcessRunner.RunAndRead("/bin/echo", "hello world"));
            string marker = Path.Combine(Path.GetTempPath(), "quarn-runner-" + Guid.NewGuid().ToString("N"));
            string output = ProcessRunner.RunAndRead("/bin/echo", "'$(touch " + marker + ")'");
            rows.Equal("no shell", "argument comes back literally", "$(touch " + marker + ")\n", output);
            rows.True("no shell", "nothing was run", !File.Exists(marker));
            return rows.ToString();
        }
    }
}
