using System;
using System.Collections;
using QuarnEngine;

// The application-API end-to-end script: QUARN_E2E_APP_ACTION picks what it does at its third update.
// "console" writes a long text to the managed console between two log lines, "suicide0/1/2" asks the
// application to end itself, "keyboard" opens the on-screen keyboard and reports what is typed,
// "unload" drops script-made assets and waits for their unloading, "threadlog" logs from threads
// with and without a threaded log handler.
public class AppApiProbe : MonoBehaviour
{
    int updates;
    iPhoneKeyboard keyboard;
    string lastKeyboardState = "";
    AppApiNote kept;

    void Update()
    {
        updates++;
        if (keyboard != null)
            ReportKeyboard();
        if (updates != 3)
            return;
        string action = Environment.GetEnvironmentVariable("QUARN_E2E_APP_ACTION");
        if (action == "console")
            WriteToConsole();
        else if (action != null && action.StartsWith("suicide"))
        {
            Debug.Log("AppApiProbe ends itself");
            Application.CommitSuicide(int.Parse(action.Substring(7)));
            Debug.Log("AppApiProbe still here");
            Application.Quit();
        }
        else if (action == "keyboard")
        {
            keyboard = iPhoneKeyboard.Open("", iPhoneKeyboardType.Default);
            Debug.Log("AppApiProbe keyboard open");
        }
        else if (action == "unload")
            StartCoroutine(Unload());
        else if (action == "threadlog")
            LogFromThreads();
    }

    static int s_OtherThreadCalls;
    static int s_MainThreadId;

    static void CountOtherThreadCalls(string text, string stackTrace, LogType type)
    {
        if (text.StartsWith("AppApiProbe from a thread") && System.Threading.Thread.CurrentThread.ManagedThreadId != s_MainThreadId)
            System.Threading.Interlocked.Increment(ref s_OtherThreadCalls);
    }

    static void LogOnAThread(string text)
    {
        var thread = new System.Threading.Thread(() => Debug.Log(text));
        thread.Start();
        thread.Join();
    }

    // A handler registered as threaded hears a logging thread; once removed, it hears nothing.
    void LogFromThreads()
    {
        s_MainThreadId = System.Threading.Thread.CurrentThread.ManagedThreadId;
        Application.RegisterLogCallbackThreaded(CountOtherThreadCalls);
        LogOnAThread("AppApiProbe from a thread 1");
        Debug.Log("AppApiProbe handler heard " + s_OtherThreadCalls);
        Application.RegisterLogCallbackThreaded(null);
        LogOnAThread("AppApiProbe from a thread 2");
        Debug.Log("AppApiProbe after removal heard " + s_OtherThreadCalls);
        Application.Quit();
    }

    // 50 KB of numbered lines, written piece by piece without the line ends the console might add.
    void WriteToConsole()
    {
        Debug.Log("AppApiProbe before console");
        var text = new System.Text.StringBuilder();
        for (int i = 0; text.Length < 50 * 1024; i++)
            text.Append("console line ").Append(i.ToString("D5")).Append(" ----------------------------------------\n");
        Console.Write(text.ToString());
        Console.Write("console end");
        Console.WriteLine();
        Debug.Log("AppApiProbe after console");
        Application.Quit();
    }

    void ReportKeyboard()
    {
        string state = "[" + keyboard.text + "] " + keyboard.done;
        if (state == lastKeyboardState)
            return;
        lastKeyboardState = state;
        Debug.Log("AppApiProbe keyboard " + state);
        if (keyboard.done)
        {
            keyboard = null;
            Application.Quit();
        }
    }

    IEnumerator Unload()
    {
        kept = new AppApiNote();
        kept.value = 42;
        yield return Resources.UnloadUnusedAssets();
        Debug.Log("AppApiProbe first unload done");
        MakeNotes(3);
        yield return Resources.UnloadUnusedAssets();
        Debug.Log("AppApiProbe second unload done, kept " + (kept != null) + " " + kept.value);
        Application.Quit();
    }

    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
    static void MakeNotes(int count)
    {
        for (int i = 0; i < count; i++)
            new AppApiNote().value = i;
    }
}

// An asset made by a script.
public class AppApiNote : ScriptableObject
{
    public int value;
}
