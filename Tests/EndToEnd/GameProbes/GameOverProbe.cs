using System.Globalization;
using QuarnEngine;
using QuarnGame;

// Logs where the last ball lies when the game-over box comes up, then quits:
//   "game-over ball <x> <y> <z> score <points>"
public class GameOverProbe : MonoBehaviour
{
    void LateUpdate()
    {
        if (!GameHud.gameOver)
            return;
        GameObject ball = GameState.ballObject;
        Vector3 p = ball != null ? ball.transform.position : Vector3.zero;
        Debug.Log("game-over ball " + Text(p.x) + " " + Text(p.y) + " " + Text(p.z) + " score " + GameHud.score);
        enabled = false;
        Application.Quit();
    }

    static string Text(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
}
