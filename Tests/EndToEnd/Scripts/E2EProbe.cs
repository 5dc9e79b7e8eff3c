using System.Collections;
using QuarnEngine;

// The end-to-end tests' script: says when each of its messages arrives, so the tests can read the
// order from the player's console. QUARN_E2E_ACTION picks what it does at its tenth update:
// "level" keeps its game object and loads level 1, "quit" asks the player to quit, "refused"
// makes calls that must change nothing, "screenshot" captures the next frame into "shot.png",
// "screen" logs the screen's size and orientation whenever they change.
public class E2EProbe : MonoBehaviour
{
    int updates;

    void Awake() { Debug.Log("E2EProbe Awake"); }
    void OnEnable() { Debug.Log("E2EProbe OnEnable"); }

    void Start()
    {
        Debug.Log("E2EProbe Start");
        StartCoroutine(WaitThenLog());
    }

    IEnumerator WaitThenLog()
    {
        yield return new WaitForSeconds(0.1f);
        Debug.Log("E2EProbe coroutine after 0.1 s");
    }

    string lastScreen;

    void Update()
    {
        updates++;
        if (System.Environment.GetEnvironmentVariable("QUARN_E2E_ACTION") == "screen")
        {
            string screen = Screen.width + "x" + Screen.height + " " + (int)Screen.orientation + " stored " +
                            PlayerPrefs.GetInt("Screenmanager Resolution Width", -1) + "x" +
                            PlayerPrefs.GetInt("Screenmanager Resolution Height", -1);
            if (screen != lastScreen)
                Debug.Log("E2EProbe screen " + screen);
            lastScreen = screen;
        }
        if (updates <= 3)
            Debug.Log("E2EProbe Update " + updates);
        if (updates != 10)
            return;
        string action = System.Environment.GetEnvironmentVariable("QUARN_E2E_ACTION");
        if (action == "level")
        {
            Debug.Log("E2EProbe keeps " + GetInstanceID());
            DontDestroyOnLoad(this);
            Application.LoadLevel(1);
        }
        else if (action == "quit")
        {
            // Where the runtime looks for its machine configuration: inside the bundle, never the host's.
            Debug.Log("E2EProbe configuration " + System.Runtime.InteropServices.RuntimeEnvironment.SystemConfigurationFile);
            Debug.Log("E2EProbe quits");
            Application.Quit();
        }
        else if (action == "screenshot")
        {
            Application.CaptureScreenshot("shot.png");
            Debug.Log("E2EProbe asked for a screenshot");
        }
        else if (action == "refused")
        {
            // Each of these must leave the player running as it was.
            Application.Quit();
            Application.CancelQuit();
            Application.LoadLevel(7);
            DontDestroyOnLoad(null);
            Debug.Log("E2EProbe still in level " + Application.loadedLevel + " of " + Application.levelCount);
        }
    }

    // Counts the pauses in the preferences, so each pause and resume has a change to store.
    void OnApplicationPause(bool paused)
    {
        Debug.Log("E2EProbe OnApplicationPause " + paused);
        PlayerPrefs.SetInt("pauses", PlayerPrefs.GetInt("pauses", 0) + 1);
    }

    void OnApplicationQuit() { Debug.Log("E2EProbe OnApplicationQuit"); }

    void OnLevelWasLoaded(int level) { Debug.Log("E2EProbe OnLevelWasLoaded " + level + " as " + GetInstanceID()); }
}
