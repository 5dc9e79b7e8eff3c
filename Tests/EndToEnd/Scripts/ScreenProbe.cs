using QuarnEngine;

// Marks the screen as a script sees it: a box in each corner and one in the middle, placed from
// Screen.width and Screen.height, and a button in the lower right corner that says when it is
// clicked. A picture drawn into part of the surface, or a touch measured against another size,
// shows at once. Logs the screen's size and orientation whenever they change, and which shift keys
// are held, and every tenth frame its number, so a test acting from outside can count frames.
public class ScreenProbe : MonoBehaviour
{
    string lastScreen;
    string lastShifts = "--";
    int frames;

    void Update()
    {
        if (++frames % 10 == 0)
            Debug.Log("ScreenProbe frame " + frames);
        string screen = Screen.width + "x" + Screen.height + " " + (int)Screen.orientation;
        if (screen != lastScreen)
            Debug.Log("ScreenProbe screen " + screen);
        lastScreen = screen;
        string shifts = (Input.GetKey("left shift") ? "L" : "-") + (Input.GetKey("right shift") ? "R" : "-");
        if (shifts != lastShifts)
            Debug.Log("ScreenProbe shifts " + shifts);
        lastShifts = shifts;
    }

    void OnGUI()
    {
        int w = Screen.width, h = Screen.height;
        GUI.Box(new Rect(0, 0, 60, 40), "TL");
        GUI.Box(new Rect(w - 60, 0, 60, 40), "TR");
        GUI.Box(new Rect(0, h - 40, 60, 40), "BL");
        GUI.Box(new Rect(w / 2 - 40, h / 2 - 20, 80, 40), w + "x" + h);
        if (GUI.Button(new Rect(w - 100, h - 60, 100, 60), "BR"))
            Debug.Log("ScreenProbe: corner button clicked");
    }
}
