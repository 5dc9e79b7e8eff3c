using System;
using System.Globalization;
using QuarnEngine;

// Logs the game clock every frame ("frame-clock <time> <deltaTime> <realtime>") and the time of the
// first frame that sees a touch. QUARN_PROBE_TIME_SCALE sets the time scale at start.
public class FrameClockProbe : MonoBehaviour
{
    bool touchSeen;

    void Start()
    {
        string scale = Environment.GetEnvironmentVariable("QUARN_PROBE_TIME_SCALE");
        if (!string.IsNullOrEmpty(scale))
            Time.timeScale = float.Parse(scale, CultureInfo.InvariantCulture);
    }

    void Update()
    {
        Debug.Log("frame-clock " + Exact(Time.time) + " " + Exact(Time.deltaTime) + " " + Exact(Time.realtimeSinceStartup));
        if (!touchSeen && Input.touchCount > 0)
        {
            touchSeen = true;
            Debug.Log("frame-clock touch at " + Exact(Time.time));
        }
    }

    static string Exact(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
}
