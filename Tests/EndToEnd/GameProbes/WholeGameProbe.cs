using QuarnEngine;
using QuarnGame;

// Watches a whole game in the play level, played by the replay's touches and shakes alone:
// - "whole-game ball <n> left <balls left>" as each ball is brought into the plunger lane;
// - "whole-game launch <n> top <z>" for each release of the plunger zone with the ball in the lane,
//   <z> the furthest the ball went up the table in the 60 frames after it;
// - "whole-game nudge <n>" when the table controller takes up a shake of the device;
// - "whole-game over score <s> left-flipper <frames> right-flipper <frames>" when the game-over box
//   comes up, then quits 30 frames later, so the quit stores what the box shows.
public class WholeGameProbe : MonoBehaviour
{
    int balls, launches, nudges;
    int leftFrames, rightFrames;
    GameObject lastBall;
    bool plungerWasPulled, nudgeWasRequested;
    GameObject launched;
    int launchFrames;
    float launchTop;
    int overFrames = -1;

    void Update()
    {
        if (Application.loadedLevelName != ContentNames.Levels.LevelPlay)
            return;
        GameObject ball = GameState.ballObject;
        if (ball != null && ball != lastBall)
        {
            lastBall = ball;
            balls++;
            Debug.Log("whole-game ball " + balls + " left " + GameState.ballsLeft);
        }
        if (TouchControls.flipper1Pressed)
            leftFrames++;
        if (TouchControls.flipper2Pressed)
            rightFrames++;

        // The lane is the strip right of x 10 below the middle of the table.
        if (plungerWasPulled && !TouchControls.plungerPulled && ball != null && launched == null &&
            ball.transform.position.x > 10 && ball.transform.position.z < -10)
        {
            launched = ball;
            launchFrames = 0;
            launchTop = ball.transform.position.z;
        }
        plungerWasPulled = TouchControls.plungerPulled;
        if (launched != null)
        {
            launchTop = Mathf.Max(launchTop, launched.transform.position.z);
            if (++launchFrames == 60)
            {
                launches++;
                Debug.Log("whole-game launch " + launches + " top " +
                          launchTop.ToString("0.0", System.Globalization.CultureInfo.InvariantCulture));
                launched = null;
            }
        }

        if (nudgeWasRequested && !TouchControls.nudgeRequested)
            Debug.Log("whole-game nudge " + ++nudges);
        nudgeWasRequested = TouchControls.nudgeRequested;

        if (GameHud.gameOver && overFrames < 0)
        {
            overFrames = 0;
            Debug.Log("whole-game over score " + GameHud.score + " left-flipper " + leftFrames + " right-flipper " +
                      rightFrames);
        }
        if (overFrames >= 0 && ++overFrames == 30)
            Application.Quit();
    }
}
