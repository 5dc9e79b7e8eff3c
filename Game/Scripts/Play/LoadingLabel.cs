using QuarnEngine;
using QuarnGame;

// "Loading" under the table until the table builder has built it, or has given up on it with its
// message box.
public class LoadingLabel : MonoBehaviour
{
    public GUIStyle labelStyle;

    void Update()
    {
        if (TableBuilder.tableReady || GameState.messageShown)
            gameObject.active = false;
    }

    void OnGUI()
    {
        GUI.Label(new Rect(Screen.width * 0.5f - 200, Screen.height - 60, 400, 50), ContentNames.Texts.LoadingText, labelStyle);
    }
}
