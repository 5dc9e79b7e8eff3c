using System.Collections.Generic;
using QuarnEngine;

// Reports the levels a replayed session passes through and every error logged on the way:
// "levels-run loaded <level>" as each level starts, and "levels-run error <type> <message>" for each
// error, assert or exception entry. A log callback may not log itself, so it only queues the
// entries and the next frame writes them out.
public class LevelsRunProbe : MonoBehaviour
{
    static bool listening;
    static readonly List<string> heard = new List<string>();

    void Awake()
    {
        if (listening)
            return;
        listening = true;
        Application.RegisterLogCallback(Heard);
    }

    static void Heard(string message, string stackTrace, LogType type)
    {
        if (type == LogType.Error || type == LogType.Assert || type == LogType.Exception)
            heard.Add(type + " " + message);
    }

    void Start()
    {
        Debug.Log("levels-run loaded " + Application.loadedLevelName);
    }

    void Update()
    {
        for (int i = 0; i < heard.Count; i++)
            Debug.Log("levels-run error " + heard[i]);
        heard.Clear();
    }
}
