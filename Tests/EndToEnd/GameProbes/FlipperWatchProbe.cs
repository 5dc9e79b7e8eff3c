using System.Globalization;
using QuarnEngine;
using QuarnGame;

// Logs, after every running frame of the play level, what the player's input looks like to the
// game and where the flippers are:
//   "flipper-watch <frame> touches <n> axis <left> <right> pressed <f1> <f2> angle <left> <right>
//    screen <x> <y> view <ready>"
// with the angles in degrees from each flipper's rest pose and the screen point (origin bottom
// left) of the left flipper's middle, and whether the camera's fly-in has ended. Frames count from
// the first running frame.
public class FlipperWatchProbe : MonoBehaviour
{
    FlipperController left, right;
    Quaternion leftRest, rightRest;
    int frame;

    void LateUpdate()
    {
        if (left == null || right == null)
        {
            FlipperController[] flippers = TableProbeKit.Flippers();
            if (flippers.Length < 2 || GameState.isRunning)
                return;
            left = flippers[0];
            right = flippers[flippers.Length - 1];
            leftRest = left.transform.rotation;
            rightRest = right.transform.rotation;
        }
        if (!GameState.isRunning)
            return;
        Vector3 middle = left.transform.position + left.transform.right * 1.6f;
        Vector3 screen = Camera.main != null ? Camera.main.WorldToScreenPoint(middle) : Vector3.zero;
        Debug.Log("flipper-watch " + frame++ + " touches " + Input.touchCount +
                  " axis " + Text(Input.GetAxis(ContentNames.Input.LeftFlipperAxis)) + " " + Text(Input.GetAxis(ContentNames.Input.RightFlipperAxis)) +
                  " pressed " + (TouchControls.flipper1Pressed ? 1 : 0) + " " + (TouchControls.flipper2Pressed ? 1 : 0) +
                  " angle " + Text(TableProbeKit.AngleBetween(leftRest, left.transform.rotation)) + " " +
                  Text(TableProbeKit.AngleBetween(rightRest, right.transform.rotation)) +
                  " screen " + Text(screen.x) + " " + Text(screen.y) + " view " + (GameState.viewReady ? 1 : 0));
    }

    static string Text(float value) { return value.ToString("0.###", CultureInfo.InvariantCulture); }
}
