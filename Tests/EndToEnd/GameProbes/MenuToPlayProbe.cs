using QuarnEngine;
using QuarnGame;

// Placed in the menu level: goes straight to the play level on the first frame, as a touch on the
// menu's play button would.
public class MenuToPlayProbe : MonoBehaviour
{
    bool asked;

    void Update()
    {
        if (asked)
            return;
        asked = true;
        Application.LoadLevel(ContentNames.Levels.LevelPlay);
    }
}
