using QuarnEngine;
using QuarnGame;

// Once the table runs, holds the game's ball rolling in place and walks it through three stretches
// of three seconds with a second of silence before each: on the playfield at a slow roll, on the
// playfield three times as fast, and raised above the playfield at the fast roll. In the silences
// the ball is held still (kinematic) off the floor, which stops the rolling sound. Logs
// "roll-sound <stretch> <roll>" (units a second) as each stretch starts and quits after the last.
public class RollSoundProbe : MonoBehaviour
{
    const int Silence = 30, Stretch = 90;
    static readonly float[] Rolls = { 1, 3, 3 };
    static readonly float[] Heights = { 0.5f, 0.5f, 6 };

    int frames = -1;

    // The stretch a probe frame is in, or -1 in a silence.
    static int StretchAt(int frame)
    {
        int index = frame / (Silence + Stretch);
        return index < Rolls.Length && frame % (Silence + Stretch) >= Silence ? index : -1;
    }

    void Update()
    {
        if (!GameState.isRunning || GameState.ballObject == null)
            return;
        frames++;
        int stretch = StretchAt(frames);
        if (stretch >= 0 && StretchAt(frames - 1) != stretch)
            Debug.Log("roll-sound " + stretch + " " + Rolls[stretch]);
        if (frames >= Rolls.Length * (Silence + Stretch))
            Application.Quit();
    }

    // A rolling ball of radius 0.5 turns at twice its speed: the sound's speed is spin plus
    // velocity, three times the roll.
    void FixedUpdate()
    {
        if (frames < 0 || GameState.ballObject == null)
            return;
        Rigidbody body = GameState.ballObject.GetComponent<Rigidbody>();
        int stretch = StretchAt(frames);
        body.isKinematic = stretch < 0;
        body.position = new Vector3(0, stretch < 0 ? 2 : Heights[stretch], -8);
        if (stretch < 0)
            return;
        body.velocity = new Vector3(Rolls[stretch], 0, 0);
        body.angularVelocity = new Vector3(0, 0, -2 * Rolls[stretch]);
    }
}
