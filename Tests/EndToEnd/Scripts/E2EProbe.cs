using System.Collections;
using QuarnEngine;

// The end-to-end tests' script: says when each of its messages arrives, so the tests can read the
// order from the player's console. Switching levels and quitting from here (keys L and Q of the
// replay) wait for Application.LoadLevel, Application.Quit and Object.DontDestroyOnLoad.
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

    void Update()
    {
        updates++;
        if (updates <= 3)
            Debug.Log("E2EProbe Update " + updates);
    }

    void OnApplicationPause(bool paused) { Debug.Log("E2EProbe OnApplicationPause " + paused); }
    void OnApplicationQuit() { Debug.Log("E2EProbe OnApplicationQuit"); }
    void OnLevelWasLoaded(int level) { Debug.Log("E2EProbe OnLevelWasLoaded " + level); }
}
