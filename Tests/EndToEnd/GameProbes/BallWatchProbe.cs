using System.Globalization;
using QuarnEngine;
using QuarnGame;

// Logs, after every running frame of the play level, where the game's ball is and how fast it goes:
//   "ball-watch <frame> <x> <y> <z> <speed>"   (frames count from the first running frame)
public class BallWatchProbe : MonoBehaviour
{
    int frame;

    void LateUpdate()
    {
        if (!GameState.isRunning || GameState.ballObject == null)
            return;
        Rigidbody body = GameState.ballObject.GetComponent<Rigidbody>();
        if (body == null)
            return;
        Vector3 p = body.position;
        Debug.Log("ball-watch " + frame++ + " " + Text(p.x) + " " + Text(p.y) + " " + Text(p.z) + " " + Text(body.velocity.magnitude));
    }

    static string Text(float value) { return value.ToString("0.###", CultureInfo.InvariantCulture); }
}
