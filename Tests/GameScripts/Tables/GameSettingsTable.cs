using System;
using System.IO;
using QuarnGame;

namespace GameTables
{
    // The server settings: the file, its overrides and what is refused, and that the key stays out
    // of every log line.
    public static class GameSettingsTable
    {
        struct Case
        {
            public string name, file, serverVariable, keyVariable;  // null: no file / variable unset
            public string server, key, logged;                       // logged: a text the log must hold
            public bool online;
        }

        static Case Row(string name, string file, string serverVariable, string keyVariable,
                        string server, string key, bool online, string logged)
        {
            Case c;
            c.name = name; c.file = file; c.serverVariable = serverVariable; c.keyVariable = keyVariable;
            c.server = server; c.key = key; c.online = online; c.logged = logged;
            return c;
        }

        static readonly Case[] cases =
        {
            Row("absent", null, null, null, "", "", false, null),
            Row("file", "server = https://games.test:8443/\nkey = s3cret-key\n", null, null,
                "https://games.test:8443/", "s3cret-key", true, null),
            Row("comments, blanks, spacing, no final slash", "# the test server\n\n  server=https://h:1\n\tkey =  k-one  \n# key = other\n",
                null, null, "https://h:1/", "k-one", true, null),
            Row("bad lines by number", "server = https://h/\nkey: s3cret-two\nkey = s3cret-two\nport = 8\nkey =\n", null, null,
                "https://h/", "s3cret-two", true, "line 2 of game.conf"),
            Row("http refused", "server = http://h:80/\nkey = s3cret-three\n", null, null, "", "s3cret-three", false, "https"),
            Row("scheme without host refused", "server = https://\nkey = k\n", null, null, "", "k", false, "https"),
            Row("key without server", "key = s3cret-four\n", null, null, "", "s3cret-four", false, null),
            Row("server without key", "server = https://h/\n", null, null, "https://h/", "", false, null),
            Row("variables override the file", "server = https://a/\nkey = s3cret-a\n", "https://b:9/x/", "s3cret-b",
                "https://b:9/x/", "s3cret-b", true, null),
            Row("a variable alone", null, "https://c/", "s3cret-c", "https://c/", "s3cret-c", true, null),
            Row("an http variable over an https file", "server = https://a/\nkey = k\n", "http://a/", null, "", "k", false, "https"),
        };

        public static string Settings()
        {
            var rows = new Rows();
            string saved = Environment.GetEnvironmentVariable("XDG_CONFIG_HOME");
            string folder = Path.Combine(Path.GetTempPath(), "quarn-game-settings-" + Guid.NewGuid().ToString("N"));
            try
            {
                Environment.SetEnvironmentVariable("XDG_CONFIG_HOME", folder);
                string path = GameSettings.SettingsPath();
                rows.Equal("path", "settings file", folder + "/QuarnPlayer/game.conf", path);
                Directory.CreateDirectory(Path.GetDirectoryName(path));
                foreach (Case c in cases)
                {
                    if (c.file != null)
                        File.WriteAllText(path, c.file);
                    else if (File.Exists(path))
                        File.Delete(path);
                    Environment.SetEnvironmentVariable(GameSettings.ServerVariable, c.serverVariable);
                    Environment.SetEnvironmentVariable(GameSettings.KeyVariable, c.keyVariable);
                    Frames.TakeLog();
                    GameSettings.Reload();
                    rows.Equal(c.name, "serverAddress", c.server, GameSettings.serverAddress);
                    rows.Equal(c.name, "requestKey", c.key, GameSettings.requestKey);
                    rows.Equal(c.name, "online", c.online, GameSettings.online);
                    string log = Frames.TakeLog();
                    if (c.logged != null)
                        rows.True(c.name, "the log does not mention '" + c.logged + "': " + log, log.Contains(c.logged));
                    else
                        rows.Equal(c.name, "log", "", log);
                    if (c.key.Length > 0)
                        rows.True(c.name, "the key reached the log", !log.Contains(c.key));
                }

                // Read once: a changed file counts only after Reload.
                Environment.SetEnvironmentVariable(GameSettings.ServerVariable, null);
                Environment.SetEnvironmentVariable(GameSettings.KeyVariable, null);
                File.WriteAllText(path, "server = https://first/\nkey = k\n");
                GameSettings.Reload();
                File.WriteAllText(path, "server = https://second/\nkey = k\n");
                rows.Equal("read once", "serverAddress before Reload", "https://first/", GameSettings.serverAddress);
                GameSettings.Reload();
                rows.Equal("read once", "serverAddress after Reload", "https://second/", GameSettings.serverAddress);
            }
            finally
            {
                Environment.SetEnvironmentVariable("XDG_CONFIG_HOME", saved);
                Environment.SetEnvironmentVariable(GameSettings.ServerVariable, null);
                Environment.SetEnvironmentVariable(GameSettings.KeyVariable, null);
                if (Directory.Exists(folder))
                    Directory.Delete(folder, true);
                GameSettings.Reload();
                Frames.TakeLog();
            }
            return rows.ToString();
        }
    }
}
