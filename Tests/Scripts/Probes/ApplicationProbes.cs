using System;
using System.Globalization;
using System.Threading;
using QuarnEngine;

namespace ScriptProbes
{
    // Script-side reads of the application, time, keyboard and system calls; each returns text the
    // native tests compare.
    public static class AppProbe
    {
        public static string StreamProgress(int index) { return Application.GetStreamProgressForLevel(index).ToString(CultureInfo.InvariantCulture); }
        public static bool CanStream(int index) { return Application.CanStreamedLevelBeLoaded(index); }

        public static string Environment()
        {
            return string.Join("|", new string[] {
                ((int)Application.platform).ToString(), Application.quarnVersion,
                Application.isPlaying.ToString(), Application.isEditor.ToString(), Application.isPlayer.ToString(),
                Application.isWebPlayer.ToString(), Application.webSecurityEnabled.ToString(),
                "[" + Application.webSecurityHostUrl + "]", Application.streamedBytes.ToString(),
                Application.GetStreamProgressForLevel("anything").ToString(CultureInfo.InvariantCulture) });
        }

        public static string Folders()
        {
            return Application.dataPath + "|" + Application.persistentDataPath + "|" + Application.temporaryCachePath;
        }

        public static string PlayerTexts() { return Application.srcValue + "|" + Application.absoluteURL + "|" + Application.absoluteUrl; }

        public static void Eval(string script) { Application.ExternalEval(script); }

        // The arguments' text must not follow the culture of the thread.
        public static void CallWithEveryKind()
        {
            CultureInfo previous = Thread.CurrentThread.CurrentCulture;
            Thread.CurrentThread.CurrentCulture = new CultureInfo("de-DE");
            try
            {
                Application.ExternalCall("show", 7, 2.5f, 0.125, "say \"hi\"\n", null, 'x', '"', new object[] { 1, "two" }, true);
            }
            finally
            {
                Thread.CurrentThread.CurrentCulture = previous;
            }
        }

        public static float DeltaTimeIfStable()
        {
            float first = Time.deltaTime;
            float second = Time.deltaTime;
            return first == second ? first : -1.0f;
        }

        public static float GameTime() { return Time.time; }
        public static float RealTime() { return Time.realtimeSinceStartup; }
        public static void SetTimeScale(float scale) { Time.timeScale = scale; }
        public static float GetTimeScale() { return Time.timeScale; }

        public static int ProcessorCount() { return SystemInfo.processorCount; }

        public static string LocalClockNow() { return LocalClock.now.Kind.ToString(); }

        static Application.LogCallback s_Handler = OnLog;
        static int s_HandledOnOtherThread;
        static int s_HandledOnMainThread;
        static int s_MainThreadId = Thread.CurrentThread.ManagedThreadId;

        static void OnLog(string text, string stackTrace, LogType type)
        {
            if (!text.StartsWith("threaded probe"))
                return;
            if (Thread.CurrentThread.ManagedThreadId == s_MainThreadId)
                Interlocked.Increment(ref s_HandledOnMainThread);
            else
                Interlocked.Increment(ref s_HandledOnOtherThread);
        }

        public static void RegisterThreaded() { Application.RegisterLogCallbackThreaded(s_Handler); }
        public static void RegisterMainThreadOnly() { Application.RegisterLogCallback(s_Handler); }
        public static void RegisterNone() { Application.RegisterLogCallbackThreaded(null); }

        // "<calls on other threads>/<calls on the main thread>", and resets both.
        public static string TakeHandledCounts()
        {
            string text = Interlocked.Exchange(ref s_HandledOnOtherThread, 0) + "/" + Interlocked.Exchange(ref s_HandledOnMainThread, 0);
            return text;
        }

        public static void LogFromThread(string text)
        {
            Thread thread = new Thread(() => Debug.Log(text));
            thread.Start();
            thread.Join();
        }
    }

    public static class KeyboardProbe
    {
        public static iPhoneKeyboard keyboard;

        public static void Open(string text, bool multiline)
        {
            keyboard = iPhoneKeyboard.Open(text, iPhoneKeyboardType.EmailAddress, false, multiline, true, true, "your name");
        }

        public static void OpenShort(string text) { keyboard = iPhoneKeyboard.Open(text); }

        public static string State() { return "[" + keyboard.text + "] " + keyboard.done; }

        // Opens keyboards nobody keeps: only their finalizers can give the records back.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
        public static void OpenAndDrop(int count)
        {
            for (int i = 0; i < count; i++)
                iPhoneKeyboard.Open("dropped " + i);
        }
    }

    public static class AssetBundleProbe
    {
        public static AssetBundleCreateRequest request;

        public static string Bundle()
        {
            AssetBundle bundle = request.assetBundle;
            return bundle == null ? "none" : bundle.GetInstanceID().ToString();
        }
    }
}

namespace ScriptProbes
{
    // Loops the benchmark times from inside the runtime, so one invoke covers many script calls.
    public static class ApiBenchProbe
    {
        public static float ReadDeltaTime(int count)
        {
            float sum = 0;
            for (int i = 0; i < count; i++)
                sum += Time.deltaTime;
            return sum;
        }

        public static int ReadIntPreference(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum += PlayerPrefs.GetInt("bench", 1);
            return sum;
        }
    }
}
