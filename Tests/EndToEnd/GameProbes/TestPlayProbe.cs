using System.Globalization;
using QuarnEngine;
using QuarnGame;

// Opens the layout editor from the level the game starts in (at its tenth frame) and watches test
// play as the replay drives it:
//   "test-play on" when it starts;
//   "test-play launch <n> top <z>" for each launch: the plunger let go (zone or key) with the ball
//   in the lane, <z> the furthest the ball went up the table in the 60 frames after;
//   on key L: "test-play look view-ready <bool> ball-z <z> pivot-z <z> camera-z <z>".
public class TestPlayProbe : MonoBehaviour
{
    static bool opened;
    int frames;
    bool running;
    bool pulled;
    GameObject launched;
    int launchFrames, launches;
    float launchTop;

    static string Text(float value) { return value.ToString("0.00", CultureInfo.InvariantCulture); }

    void Update()
    {
        frames++;
        if (Application.loadedLevelName != ContentNames.Levels.LevelEditor)
        {
            if (!opened && frames == 10)
            {
                opened = true;
                Application.LoadLevel(ContentNames.Levels.LevelEditor);
            }
            return;
        }
        if (GameState.isRunning && !running)
            Debug.Log("test-play on");
        running = GameState.isRunning;
        GameObject ball = GameState.ballObject;
        if (!running || ball == null)
            return;

        bool pulling = TouchControls.plungerPulled || Input.GetAxis(ContentNames.Input.PlungerAxisName) == 1.0f;
        if (pulled && !pulling && launched == null && ball.transform.position.x > 10 && ball.transform.position.z < -10)
        {
            launched = ball;
            launchFrames = 0;
            launchTop = ball.transform.position.z;
        }
        pulled = pulling;
        if (launched != null)
        {
            launchTop = Mathf.Max(launchTop, launched.transform.position.z);
            if (++launchFrames == 60)
            {
                Debug.Log("test-play launch " + ++launches + " top " + Text(launchTop));
                launched = null;
            }
        }

        if (Input.GetKeyDown((int)KeyCode.L))
        {
            CameraController view = Camera.main != null ? Camera.main.GetComponent<CameraController>() : null;
            Debug.Log("test-play look view-ready " + GameState.viewReady + " ball-z " + Text(ball.transform.position.z) +
                      " pivot-z " + (view != null && view.pivot != null ? Text(view.pivot.position.z) : "none") +
                      " camera-z " + (Camera.main != null ? Text(Camera.main.transform.position.z) : "none"));
        }
    }
}
