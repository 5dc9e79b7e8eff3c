using QuarnEngine;
using QuarnGame;

// Runs beside the game's scripts in a shipped level and reads the game's registry and settings.
public class GameLinkProbe : MonoBehaviour
{
    void Start()
    {
        Debug.Log("game-probe level " + Application.loadedLevelName + " first level " + ContentNames.Levels.LevelStartup +
                  " online " + GameSettings.online + " screen " + Screen.width + "x" + Screen.height);
    }
}
