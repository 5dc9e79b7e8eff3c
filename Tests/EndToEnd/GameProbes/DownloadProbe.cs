using System;
using System.Collections;
using QuarnEngine;

// Fetches QUARN_PROBE_URL with WWW, logs "download-probe text <text>" or "download-probe error <error>"
// and quits.
public class DownloadProbe : MonoBehaviour
{
    IEnumerator Start()
    {
        string url = Environment.GetEnvironmentVariable("QUARN_PROBE_URL");
        if (string.IsNullOrEmpty(url))
            yield break;
        WWW www = new WWW(url);
        yield return www;
        if (!string.IsNullOrEmpty(www.error))
            Debug.Log("download-probe error " + www.error);
        else
            Debug.Log("download-probe text " + www.text);
        Application.Quit();
    }
}
