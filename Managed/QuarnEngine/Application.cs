using System;
using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    public sealed partial class Application
    {
        // The player ends after the frame in which the request is set, unless it is cancelled first.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Quit();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CancelQuit();

        // Writes the next presented frame as a PNG file of that name in the documents folder.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CaptureScreenshot(string filename);

        public static extern int loadedLevel { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string loadedLevelName { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int levelCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isLoadingLevel { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static extern bool runInBackground
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern int targetFrameRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DontDestroyOnLoad(Object target);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool CanStreamedLevelBeLoadedByName(string levelName);

        public static bool CanStreamedLevelBeLoaded(string levelName) { return CanStreamedLevelBeLoadedByName(levelName); }

        // Every level load goes through here: by name when index is -1. Null when the level is not
        // in the build (the engine logs why).
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern AsyncOperation LoadLevelAsync(string levelName, int index, bool additive, bool mustCompleteNextFrame);

        public static void LoadLevel(int index) { LoadLevelAsync(null, index, false, true); }
        public static void LoadLevel(string name) { LoadLevelAsync(name, -1, false, true); }
        public static AsyncOperation LoadLevelAsync(int index) { return LoadLevelAsync(null, index, false, false); }
        public static AsyncOperation LoadLevelAsync(string levelName) { return LoadLevelAsync(levelName, -1, false, false); }
        public static void LoadLevelAdditive(int index) { LoadLevelAsync(null, index, true, true); }
        public static void LoadLevelAdditive(string levelName) { LoadLevelAsync(levelName, -1, true, true); }
        public static AsyncOperation LoadLevelAdditiveAsync(int index) { return LoadLevelAsync(null, index, true, false); }
        public static AsyncOperation LoadLevelAdditiveAsync(string levelName) { return LoadLevelAsync(levelName, -1, true, false); }

        // --- Streaming: a player holds every level it can load, so there is nothing left to stream.
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern float GetStreamProgressForLevelByName(string levelName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetStreamProgressForLevel(int levelIndex);

        public static float GetStreamProgressForLevel(string levelName) { return GetStreamProgressForLevelByName(levelName); }

        public static extern int streamedBytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CanStreamedLevelBeLoaded(int levelIndex);

        // --- What is running, and where.
        public static extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isEditor { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isWebPlayer { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool webSecurityEnabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string webSecurityHostUrl { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static bool isPlayer { get { return !isEditor; } }
        public static extern RuntimePlatform platform { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static extern string dataPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string persistentDataPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string temporaryCachePath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string srcValue { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string absoluteURL { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static string absoluteUrl { get { return absoluteURL; } }

        public static extern string quarnVersion { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // The version number the data was built with, comparable with GetNumericQuarnVersion.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetBuildQuarnVersion();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetNumericQuarnVersion(string version);

        public static extern SystemLanguage systemLanguage { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern NetworkReachability internetReachability { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static extern ThreadPriority backgroundLoadingPriority
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Logged, not opened: the player never starts other programs.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void OpenURL(string url);

        // Mode 0 and 2 end the process abnormally, mode 1 logs a fatal error; for testing crash handling.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CommitSuicide(int mode);

        // --- Calls into a hosting page. There is no page here: the call text is only logged.
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_ExternalCall(string script);

        public static void ExternalCall(string functionName, params object[] args)
        {
            Internal_ExternalCall(BuildInvocationForArguments(functionName, args));
        }

        public static void ExternalEval(string script)
        {
            if (script == null)
                script = "";
            if (script.Length > 0 && script[script.Length - 1] != ';')
                script += ';';
            Internal_ExternalCall(script);
        }

        const string kArgumentSeparator = ",";

        static string BuildInvocationForArguments(string functionName, object[] args)
        {
            var text = new System.Text.StringBuilder();
            text.Append(functionName);
            text.Append('(');
            AppendArguments(text, args);
            text.Append(')');
            text.Append(';');
            return text.ToString();
        }

        static void AppendArguments(System.Text.StringBuilder text, System.Collections.IEnumerable args)
        {
            if (args == null)
                return;
            bool first = true;
            foreach (object arg in args)
            {
                if (!first)
                    text.Append(kArgumentSeparator);
                first = false;
                AppendScriptLiteral(text, arg);
            }
        }

        // Number text is always invariant: a comma decimal separator would split one argument in two.
        static void AppendScriptLiteral(System.Text.StringBuilder text, object arg)
        {
            if (arg == null)
            {
                text.Append("null");
                return;
            }
            if (arg is string)
            {
                string s = (string)arg;
                s = s.Replace("\\", "\\\\").Replace("\"", "\\\"").Replace("\n", "\\n");
                text.Append('"').Append(s).Append('"');
                return;
            }
            if (arg is int || arg is short || arg is long || arg is uint || arg is ushort)
            {
                text.Append(arg.ToString());
                return;
            }
            if (arg is float)
            {
                text.Append(((float)arg).ToString(System.Globalization.NumberFormatInfo.InvariantInfo));
                return;
            }
            if (arg is double)
            {
                text.Append(((double)arg).ToString(System.Globalization.NumberFormatInfo.InvariantInfo));
                return;
            }
            if (arg is char)
            {
                char c = (char)arg;
                if (c == '"')
                    text.Append("\"\\\"\"");
                else
                    text.Append('"').Append(c).Append('"');
                return;
            }
            if (arg is System.Collections.IList)
            {
                text.Append('[');
                AppendArguments(text, (System.Collections.IList)arg);
                text.Append(']');
                return;
            }
            AppendScriptLiteral(text, arg.ToString());
        }
    }

    public enum RuntimePlatform
    {
        IPhonePlayer = 8,
    }

    public enum NetworkReachability
    {
        NotReachable = 0,
        ReachableViaCarrierDataNetwork = 1,
        ReachableViaLocalAreaNetwork = 2,
    }

    public enum ThreadPriority
    {
        Low = 0,
        BelowNormal = 1,
        Normal = 2,
        High = 4,
    }

    public enum SystemLanguage
    {
        Afrikaans = 0, Arabic = 1, Basque = 2, Belarusian = 3, Bulgarian = 4, Catalan = 5, Chinese = 6, Czech = 7,
        Danish = 8, Dutch = 9, English = 10, Estonian = 11, Faroese = 12, Finnish = 13, French = 14, German = 15,
        Greek = 16, Hebrew = 17, Hungarian = 18, Icelandic = 19, Indonesian = 20, Italian = 21, Japanese = 22,
        Korean = 23, Latvian = 24, Lithuanian = 25, Norwegian = 26, Polish = 27, Portuguese = 28, Romanian = 29,
        Russian = 30, SerboCroatian = 31, Slovak = 32, Slovenian = 33, Spanish = 34, Swedish = 35, Thai = 36,
        Turkish = 37, Ukrainian = 38, Vietnamese = 39, Unknown = 40,
    }
}
