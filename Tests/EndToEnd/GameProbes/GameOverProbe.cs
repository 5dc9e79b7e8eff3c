using System.Globalization;
using QuarnEngine;
using QuarnGame;

// In the menu, selects the built-in table `table` (when set); in the play level, logs where the last
// ball lies when the game-over box comes up, then quits:
//   "game-over ball <x> <y> <z> score <points>"
public class GameOverProbe : MonoBehaviour
{
    public string table = "";

    void Start()
    {
        if (Application.loadedLevelName == ContentNames.Levels.LevelMenu && table.Length > 0)
        {
            GameState.tableSource = 0;
            GameState.tableName = table;
        }
    }

    void LateUpdate()
    {
        if (Application.loadedLevelName != ContentNames.Levels.LevelPlay || !GameHud.gameOver)
            return;
        GameObject ball = GameState.ballObject;
        Vector3 p = ball != null ? ball.transform.position : Vector3.zero;
        Debug.Log("game-over ball " + Text(p.x) + " " + Text(p.y) + " " + Text(p.z) + " score " + GameHud.score);
        enabled = false;
        Application.Quit();
    }

    static string Text(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
}
