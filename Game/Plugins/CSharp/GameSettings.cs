using System;
using System.IO;
using QuarnEngine;

namespace QuarnGame
{
    // Where the game's server is and the key its requests carry: read from "game.conf" in the
    // player's config folder (beside its preferences) at first use, each line overridable from the
    // environment. Without a usable https address and a key the game is offline, and every client
    // asks `online` before it sends anything. The key is a secret of the deployment: it is never
    // logged, shown, stored or bundled, so messages about the file name a line by its number only.
    public static class GameSettings
    {
        public const string FileName = "game.conf";
        public const string ServerVariable = "QUARN_GAME_SERVER";
        public const string KeyVariable = "QUARN_GAME_KEY";

        static bool loaded;
        static string server = "";
        static string key = "";

        // The server's base address, ending in '/'; empty when there is none.
        public static string serverAddress { get { Load(); return server; } }

        public static string requestKey { get { Load(); return key; } }

        public static bool online { get { Load(); return server.Length > 0 && key.Length > 0; } }

        // A request on the server. `parts` alternate between the request format's own texts (the
        // path, then "?name=" and "&name=" pieces) and the values between them, which are
        // percent-encoded, so a value holding '&', '#', '?' or a space stays one value. Every
        // client builds its addresses here.
        public static string RequestUrl(params string[] parts)
        {
            var url = new System.Text.StringBuilder(serverAddress.TrimEnd('/'));
            for (int i = 0; i < parts.Length; i++)
                url.Append(i % 2 == 0 ? parts[i] : Uri.EscapeDataString(parts[i] ?? ""));
            return url.ToString();
        }

        // Reads the settings again (tests change the file and the environment between reads).
        public static void Reload()
        {
            loaded = false;
            Load();
        }

        // The player's config folder: $XDG_CONFIG_HOME (when absolute) or ~/.config, then the
        // player's own folder, as the preferences file is placed.
        public static string SettingsPath()
        {
            string root = Environment.GetEnvironmentVariable("XDG_CONFIG_HOME");
            if (root == null || !root.StartsWith("/", StringComparison.Ordinal))
            {
                string home = Environment.GetEnvironmentVariable("HOME");
                root = (home != null && home.Length > 0 ? home : "/tmp") + "/.config";
            }
            return root + "/QuarnPlayer/" + FileName;
        }

        static void Load()
        {
            if (loaded)
                return;
            loaded = true;
            string fileServer = "";
            string fileKey = "";
            ReadFile(SettingsPath(), ref fileServer, ref fileKey);
            string serverText = Environment.GetEnvironmentVariable(ServerVariable) ?? fileServer;
            key = (Environment.GetEnvironmentVariable(KeyVariable) ?? fileKey).Trim();
            server = CheckedAddress(serverText.Trim());
        }

        static void ReadFile(string path, ref string fileServer, ref string fileKey)
        {
            if (!File.Exists(path))
                return;
            string[] lines;
            try
            {
                lines = File.ReadAllLines(path);
            }
            catch (Exception)
            {
                Debug.LogWarning("Game settings: " + FileName + " cannot be read; playing offline");
                return;
            }
            for (int i = 0; i < lines.Length; i++)
            {
                string line = lines[i].Trim();
                if (line.Length == 0 || line[0] == '#')
                    continue;
                int equals = line.IndexOf('=');
                string name = equals > 0 ? line.Substring(0, equals).Trim() : "";
                string value = equals > 0 ? line.Substring(equals + 1).Trim() : "";
                if (name == "server" && value.Length > 0)
                    fileServer = value;
                else if (name == "key" && value.Length > 0)
                    fileKey = value;
                else
                    Debug.LogWarning("Game settings: line " + (i + 1) + " of " + FileName + " is not understood");
            }
        }

        // Only a verified connection may carry the key: a plain http address is refused.
        static string CheckedAddress(string address)
        {
            if (address.Length == 0)
                return "";
            const string scheme = "https://";
            bool https = address.StartsWith(scheme, StringComparison.OrdinalIgnoreCase);
            if (!https || address.Length == scheme.Length || address.IndexOf(' ') >= 0)
            {
                Debug.LogWarning("Game settings: the server address must be an https address; playing offline");
                return "";
            }
            return address.EndsWith("/") ? address : address + "/";
        }
    }
}
