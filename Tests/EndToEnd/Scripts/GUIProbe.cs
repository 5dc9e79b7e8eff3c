using QuarnEngine;

// A small OnGUI menu with the default skin: a button, a label and a password field. The native test
// replays touches and keys and reads the console and a screenshot.
public class GUIProbe : MonoBehaviour
{
    string password = "";
    int frames;

    void OnGUI()
    {
        if (GUI.Button(new Rect(40, 40, 160, 60), "Play"))
            Debug.Log("GUIProbe: button clicked");
        GUI.Label(new Rect(40, 140, 200, 40), "HELLO");
        password = GUI.PasswordField(new Rect(40, 300, 200, 40), password, '*');
        if (Event.current.type == EventType.Repaint && GUI.changed)
            Debug.Log("GUIProbe: password of " + password.Length + " characters");
    }

    void Update()
    {
        if (++frames == 10)
            Application.CaptureScreenshot("shot.png");
    }
}
