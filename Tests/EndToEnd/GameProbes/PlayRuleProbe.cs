using System.Globalization;
using QuarnEngine;
using QuarnGame;

// Watches the play level's ball rules while a replay plays them. It adds nothing to the table; two
// keys move the real ball where a person would need luck to put it:
// - K moves the first ball of the game (the one the builder brought) past the drain line, where its
//   own drain test takes it;
// - J drops that ball onto the catching plate of the multi-ball hole.
// Lines, each when its value changes:
//   "play-rule followed <n>"  GameState.ballObject is now the n-th ball seen (1 the builder's first)
//   "play-rule left <balls left>", "play-rule phase <balls on the table>", "play-rule score <score>"
//   "play-rule tilted <bool>"
// and on key L a snapshot of the followed ball and the camera:
//   "play-rule look followed <n> on-table <bool> x <x> z <z> pivot-z <z> mode <camera focus mode>"
// plus, on the same key, where the first ball is: "play-rule first on-table <bool> z <z>".
public class PlayRuleProbe : MonoBehaviour
{
    readonly System.Collections.Generic.List<GameObject> seen = new System.Collections.Generic.List<GameObject>();
    int followed = -1, left = -1, phase = -1;
    long score = -1;
    bool tilted;

    int IndexOf(GameObject ball)
    {
        int at = seen.IndexOf(ball);
        if (at < 0)
        {
            seen.Add(ball);
            at = seen.Count - 1;
        }
        return at + 1;
    }

    static string Text(float value) { return value.ToString("0.00", CultureInfo.InvariantCulture); }

    static void MoveTo(GameObject ball, Vector3 where)
    {
        Rigidbody body = ball.GetComponent<Rigidbody>();
        if (body == null)
            return;
        body.velocity = Vector3.zero;
        body.angularVelocity = Vector3.zero;
        body.position = where;
        ball.transform.position = where;
    }

    // The camera's focus mode (0 while it follows the ball), which the camera keeps to itself.
    static int CameraMode(OrbitCamera view)
    {
        if (view == null)
            return -1;
        System.Reflection.FieldInfo field = typeof(OrbitCamera).GetField(
            "mode", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance);
        return field == null ? -1 : (int)field.GetValue(view);
    }

    static Transform MultiballPlate()
    {
        foreach (GameObject part in GameObject.FindGameObjectsWithTag(ContentNames.Catalog.TagPart))
            if (part.name.StartsWith("MultiballHole"))
                return part.transform.Find("HoleA");
        return null;
    }

    void Update()
    {
        if (Application.loadedLevelName != ContentNames.Levels.LevelPlay)
            return;
        GameObject ball = GameState.ballObject;
        if (ball != null)
        {
            int index = IndexOf(ball);
            if (index != followed)
            {
                followed = index;
                Debug.Log("play-rule followed " + followed);
            }
        }
        if (GameState.ballsLeft != left)
        {
            left = GameState.ballsLeft;
            Debug.Log("play-rule left " + left);
        }
        if (GameState.playPhase != phase)
        {
            phase = GameState.playPhase;
            Debug.Log("play-rule phase " + phase);
        }
        if (GameHud.score != score)
        {
            score = GameHud.score;
            Debug.Log("play-rule score " + score);
        }
        if (GameHud.tilted != tilted)
        {
            tilted = GameHud.tilted;
            Debug.Log("play-rule tilted " + tilted);
        }
        GameObject first = seen.Count > 0 ? seen[0] : null;
        if (first != null && Input.GetKeyDown((int)KeyCode.K))
            MoveTo(first, new Vector3(0, 0.5f, -21));
        if (first != null && Input.GetKeyDown((int)KeyCode.J))
        {
            Transform plate = MultiballPlate();
            if (plate != null)
                MoveTo(first, plate.position + new Vector3(0, 0.6f, 0));
            else
                Debug.Log("play-rule no multi-ball hole");
        }
        if (ball != null && Input.GetKeyDown((int)KeyCode.L))
        {
            BallController controller = ball.GetComponent<BallController>();
            Camera main = Camera.main;
            TouchCameraController view = main != null ? main.GetComponent<TouchCameraController>() : null;
            Vector3 p = ball.transform.position;
            Debug.Log("play-rule look followed " + followed + " on-table " + (controller != null && controller.onTable) +
                      " x " + Text(p.x) + " z " + Text(p.z) + " pivot-z " +
                      (view != null && view.pivot != null ? Text(view.pivot.position.z) : "none") + " mode " + CameraMode(view));
            if (first != null)
            {
                BallController firstController = first.GetComponent<BallController>();
                Debug.Log("play-rule first on-table " + (firstController != null && firstController.onTable) + " z " +
                          Text(first.transform.position.z));
            }
        }
    }
}
