using System;
using QuarnEngine;

// Follows the music manager (on the start-up level's "Music" object, kept across levels): logs
// "music <status> <track>" at every change of its status or track, and quits
// MUSIC_PROBE_HOLD seconds (default 0) after the MUSIC_PROBE_PLAYS-th track (default 4) started
// playing, or once the manager has failed.
public class MusicProbe : MonoBehaviour
{
    static MusicManager manager;
    static string last = "";
    static int plays;
    static float quitAt = -1;

    static int Setting(string name, int fallback)
    {
        string text = Environment.GetEnvironmentVariable(name);
        return text == null ? fallback : int.Parse(text, System.Globalization.CultureInfo.InvariantCulture);
    }

    void Update()
    {
        if (manager == null)
        {
            if (last.Length > 0 && last != "gone")
            {
                last = "gone";
                Debug.Log("music manager gone");
            }
            GameObject music = GameObject.Find("Music");
            manager = music == null ? null : music.GetComponent<MusicManager>();
            if (manager == null)
                return;
        }
        if (quitAt >= 0)
        {
            if (Time.realtimeSinceStartup >= quitAt)
            {
                quitAt = float.MaxValue;
                Application.Quit();
            }
            return;
        }
        string now = manager.Status + " " + manager.TrackName;
        if (now == last)
            return;
        last = now;
        Debug.Log("music " + now);
        if (manager.Status == "playing" && ++plays >= Setting("MUSIC_PROBE_PLAYS", 4))
            quitAt = Time.realtimeSinceStartup + Setting("MUSIC_PROBE_HOLD", 0);
        else if (manager.Status == "failed")
            quitAt = Time.realtimeSinceStartup;
    }
}
