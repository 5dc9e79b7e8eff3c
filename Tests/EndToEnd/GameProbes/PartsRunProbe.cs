using System.Collections;
using QuarnEngine;
using QuarnGame;
using Object = QuarnEngine.Object;

// Plays the table part prefabs it is given, one at a time, on a floor of its own beside the played
// table: each part is placed as the builder places one (a clone, its hierarchy switched on), a ball
// is rolled into its working piece, and one line tells what the part did:
//   "parts-run <name> score <points> top <highest ball y> at <ball x> <ball z> balls <playPhase>
//    turned <largest tilt of its body about x, degrees> lit <the HUD's lit percent>
//    named <1 when the ball carries its own name again, else 0> from <game time the ball was set off>
//    to <game time of the line>"
// then "parts-run done". The table counts ten light targets for the run, so one lit target reads as
// 10 %. In the first level the probe only opens the played table.
// With `awaitPlunger`, the table's own plunger is pulled after the parts by the replayed input, and
// the probe tells when its axis went up and down ("parts-run plunger pulled at <game time>",
// "parts-run plunger released at <game time>"), or "parts-run plunger held before the parts ended" /
// "parts-run plunger never pulled"; it quits a second after the release.
// Before the parts, with the effects volume set to 0.5, each of `referenceClips` is played once at
// volume 1 and pitch 1, half a second apart ("parts-run reference <clip> at <game time>"): a recording
// of the run measures the parts' sounds against them. Game times are the fixed clock's seconds, every
// frame counted (paused ones too): the player's recording is mixed in those, a frame's share at a time.
public class PartsRunProbe : MonoBehaviour
{
    public GameObject[] parts;
    public AudioClip[] referenceClips;
    public bool awaitPlunger;
    static readonly Vector3 Site = new Vector3(100, 0, 0);
    int frames;
    bool started;

    // Every frame's slot of the fixed clock, paused or not: the recording's own time line, shifted.
    double GameSeconds() { return Time.realtimeSinceStartup; }

    void Update()
    {
        frames++;
        if (!TableProbeKit.InPlayLevel(frames))
            return;
        if (!started && GameState.isRunning)
        {
            started = true;
            StartCoroutine(PlayAll());
        }
    }

    // Where the ball starts and how it moves, by part: most are met head on along +z.
    static void Aim(string name, out Vector3 start, out Vector3 velocity, out float seconds)
    {
        start = new Vector3(0, 0.5f, -3);
        velocity = new Vector3(0, 0, 7);
        seconds = 4;
        switch (name)
        {
            case "Kicker":
                start = new Vector3(0, 0.5f, 3);
                velocity = new Vector3(0, 0, -7);
                break;
            case "KickoutHole":
            case "MultiballHole":
                start = new Vector3(name == "KickoutHole" ? 0 : -1.3f, 0.5f, -2.5f);
                velocity = new Vector3(0, 0, 3);
                seconds = 16;
                break;
            case "BallLock":
                seconds = 11;
                break;
            case "Lift":
                seconds = 8;
                break;
            case "Shuttle":
            case "Turntable":
            case "Sled":
            case "Pocket":
            case "Accelerator":
            case "FastLane":
                start = new Vector3(0, 0.5f, -2.5f);
                velocity = new Vector3(0, 0, 4);
                seconds = 6;
                break;
            case "SoundPost":
                // Just clear of the floor and close to the post, so it meets the post at exactly 5.
                start = new Vector3(0, 0.55f, -1.05f);
                velocity = new Vector3(0, 0, 5);
                break;
            case "PushPad":
                start = new Vector3(-3, 0.5f, 0.4f);
                velocity = new Vector3(6, 0, 0);
                break;
        }
    }

    IEnumerator PlayAll()
    {
        // The table's own ball waits in the shooter lane, held still, so every point is the parts'.
        if (GameState.ballObject != null)
        {
            GameState.ballObject.GetComponent<Rigidbody>().isKinematic = true;
            GameState.ballObject.transform.position = new Vector3(200, 5, 0);
        }
        GameHud.targetCount = 10;
        // The HUD counts lit targets once the view is ready; the run does not wait for the camera's
        // fly-in that readies it.
        GameState.viewReady = true;
        GameObject floor = GameObject.CreatePrimitive(PrimitiveType.Cube);
        floor.name = "PartsRunFloor";
        floor.transform.position = Site + new Vector3(0, -0.25f, 0);
        floor.transform.localScale = new Vector3(30, 0.5f, 30);
        GameState.effectsVolume = 0.5f;
        AudioSource reference = floor.AddComponent<AudioSource>();
        foreach (AudioClip clip in referenceClips)
        {
            reference.pitch = 1;
            reference.PlayOneShot(clip, 1);
            Debug.Log("parts-run reference " + clip.name + " at " + GameSeconds());
            double quiet = GameSeconds() + 0.5;
            while (GameSeconds() < quiet)
                yield return null;
        }
        foreach (GameObject prefab in parts)
        {
            if (prefab == null)
            {
                Debug.Log("parts-run missing prefab");
                continue;
            }
            GameObject part = (GameObject)Object.Instantiate(prefab, Site, Quaternion.identity);
            PartActivation.ActivateHierarchy(part);
            yield return null;
            Vector3 start, velocity;
            float seconds;
            Aim(prefab.name, out start, out velocity, out seconds);
            GameObject ball = GameObject.CreatePrimitive(PrimitiveType.Sphere);
            ball.name = ContentNames.Objects.BallName;
            ball.transform.position = Site + start;
            Rigidbody body = ball.AddComponent<Rigidbody>();
            body.velocity = velocity;
            long before = GameHud.score;
            Rigidbody piece = part.GetComponentInChildren<Rigidbody>();
            float turned = 0;
            float top = ball.transform.position.y;
            double setOff = GameSeconds();
            float end = Time.time + seconds;
            while (Time.time < end)
            {
                top = Mathf.Max(top, ball.transform.position.y);
                if (piece != null)
                {
                    float x = piece.transform.localEulerAngles.x;
                    turned = Mathf.Max(turned, Mathf.Min(x, 360 - x));
                }
                yield return null;
            }
            Vector3 at = ball.transform.position - Site;
            Debug.Log("parts-run " + prefab.name + " score " + (GameHud.score - before) + " top " + top +
                      " at " + at.x + " " + at.z + " balls " + GameState.playPhase + " turned " + turned + " lit " + GameHud.litPercent +
                      " named " + (ball.name == ContentNames.Objects.BallName ? 1 : 0) + " from " + setOff + " to " +
                      GameSeconds());
            Object.Destroy(ball);
            Object.Destroy(part);
            GameState.playPhase = 1;
            yield return null;
        }
        Debug.Log("parts-run done at frame " + frames);
        if (awaitPlunger)
            yield return StartCoroutine(WatchPlunger());
        Application.Quit();
    }

    static bool PlungerHeld() { return Input.GetAxis(ContentNames.Input.PlungerAxisName) == 1.0f; }

    IEnumerator WatchPlunger()
    {
        if (Input.GetAxis(ContentNames.Input.PlungerAxisName) > 0)
        {
            Debug.Log("parts-run plunger held before the parts ended");
            yield break;
        }
        int waited = 0;
        while (!PlungerHeld())
        {
            // The quiet before the pull is listened to as well.
            ParkBalls();
            if (++waited > 900)
            {
                Debug.Log("parts-run plunger never pulled");
                yield break;
            }
            yield return null;
        }
        ParkBalls();
        Debug.Log("parts-run plunger pulled at " + GameSeconds() + " frame " + frames);
        while (Input.GetAxis(ContentNames.Input.PlungerAxisName) >= 0.1f)
            yield return null;
        Debug.Log("parts-run plunger released at " + GameSeconds());
        double quiet = GameSeconds() + 1;
        while (GameSeconds() < quiet)
        {
            ParkBalls();
            yield return null;
        }
    }

    // The game keeps a ball in the shooter lane, and the parts leave balls in play: a ball on the
    // rod would be launched by the release and heard rolling. Every ball is parked still and away
    // while the plunger is listened to.
    // A released spare rolls down the slope off the parts' floor and falls on, rolling audibly, out
    // of any sphere about the table: the tagged balls are parked too.
    static void ParkBalls()
    {
        int parked = 0;
        foreach (Collider c in Physics.OverlapSphere(Vector3.zero, 1000))
            Park(c.GetComponent<BallController>(), ref parked);
        foreach (GameObject tagged in GameObject.FindGameObjectsWithTag(ContentNames.Levels.TagBall))
            Park(tagged.GetComponent<BallController>(), ref parked);
    }

    static void Park(BallController ball, ref int parked)
    {
        if (ball == null)
            return;
        ball.GetComponent<Rigidbody>().isKinematic = true;
        ball.transform.position = new Vector3(200, 5, 10 * parked++);
    }
}
