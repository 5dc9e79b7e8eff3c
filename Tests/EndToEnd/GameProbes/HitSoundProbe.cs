using System;
using System.Globalization;
using QuarnEngine;
using QuarnGame;
using Object = QuarnEngine.Object;

// Once the table runs, three throws a second apart, each body taken away soon after, before it can
// reach anything else:
// - the shipped ball at QUARN_HIT_SPEED at a part that answers the ball's hit-sound message (a wall
//   under a parent whose name makes the ball sound it, playing the flippers' hit clip);
// - a block that is no ball at 20 at the left flipper's blade;
// - the shipped ball at QUARN_HIT_SPEED at the same blade.
// Logs "hit-sound shot <speed>", "hit-sound block" and "hit-sound flipper" as it throws, and quits
// a second after the last throw.
public class HitSoundProbe : MonoBehaviour
{
    const int BlockFrame = 30, FlipperFrame = 60, LastFrame = 90, Lifetime = 10;
    const float BallRadius = 0.5f;
    int frames = -1;
    float speed;
    GameObject thrown;

    void Update()
    {
        if (!GameState.isRunning)
            return;
        GameObject table = TableProbeKit.Table();
        FlipperController[] flippers = TableProbeKit.Flippers();
        if (frames < 0)
        {
            if (table == null || flippers.Length == 0)
                return;
            speed = float.Parse(Environment.GetEnvironmentVariable("QUARN_HIT_SPEED") ?? "20", CultureInfo.InvariantCulture);
            GameObject parent = new GameObject(ContentNames.Objects.SoundingParentName + " Probe");
            GameObject wall = GameObject.CreatePrimitive(PrimitiveType.Cube);
            wall.transform.parent = parent.transform;
            wall.transform.position = new Vector3(-8, 1, 2);
            wall.transform.localScale = new Vector3(0.5f, 2, 3);
            wall.AddComponent<AudioSource>();
            HitSoundReceiver receiver = wall.AddComponent<HitSoundReceiver>();
            receiver.hitClip = flippers[0].hitClip;
            thrown = Ball(table, new Vector3(-5, 0.5f, 2), new Vector3(-speed, 0, 0));
            Debug.Log("hit-sound shot " + speed.ToString("0.###", CultureInfo.InvariantCulture));
            frames = 0;
            return;
        }
        frames++;
        if (frames == BlockFrame)
        {
            GameObject block = GameObject.CreatePrimitive(PrimitiveType.Cube);
            block.name = "Probe Block";
            block.transform.localScale = new Vector3(0.8f, 0.8f, 0.8f);
            thrown = Throw(block, AtBlade(flippers[0], 0.45f), 20);
            Debug.Log("hit-sound block");
        }
        if (frames == FlipperFrame)
        {
            GameObject ball = Ball(table, Vector3.zero, Vector3.zero);
            thrown = Throw(ball, AtBlade(flippers[0], BallRadius), speed);
            Debug.Log("hit-sound flipper");
        }
        if (frames == Lifetime || frames == BlockFrame + Lifetime || frames == FlipperFrame + Lifetime)
            if (thrown != null)
                Object.Destroy(thrown);
        if (frames == LastFrame)
            Application.Quit();
    }

    static GameObject Ball(GameObject table, Vector3 at, Vector3 velocity)
    {
        GameObject ball = (GameObject)Object.Instantiate(table.GetComponent<TableBuilder>().ballPrefab, at, Quaternion.identity);
        ball.active = true;
        ball.GetComponent<Rigidbody>().velocity = velocity;
        return ball;
    }

    // The middle of the flipper's blade at the height of a body of `halfHeight` lying on the
    // playfield.
    static Vector3 AtBlade(FlipperController flipper, float halfHeight)
    {
        BoxCollider box = flipper.GetComponent<BoxCollider>();
        Vector3 at = box != null ? flipper.transform.TransformPoint(box.center) : flipper.transform.position;
        at.y = halfHeight;
        return at;
    }

    // Sends `body` down the table at `target` from 3 units above it (towards the top), logging the
    // flipper touch it makes.
    static GameObject Throw(GameObject body, Vector3 target, float speed)
    {
        body.transform.position = target + new Vector3(0, 0, 3);
        Rigidbody rigidbody = body.GetComponent<Rigidbody>();
        if (rigidbody == null)
            rigidbody = body.AddComponent<Rigidbody>();
        rigidbody.velocity = new Vector3(0, 0, -speed);
        body.AddComponent<FlipperTouchLog>();
        return body;
    }
}
