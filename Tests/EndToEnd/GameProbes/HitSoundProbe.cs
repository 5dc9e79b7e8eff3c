using System;
using System.Globalization;
using QuarnEngine;
using QuarnGame;
using Object = QuarnEngine.Object;

// Once the table runs, puts up a part that answers the ball's hit-sound message (a wall under a
// parent whose name makes the ball sound it, playing the flippers' hit clip) and shoots the shipped
// ball at it at QUARN_HIT_SPEED; the ball is taken away soon after, before it can reach anything
// else. Logs "hit-sound shot <speed>" and quits two seconds later.
public class HitSoundProbe : MonoBehaviour
{
    int frames = -1;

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
            float speed = float.Parse(Environment.GetEnvironmentVariable("QUARN_HIT_SPEED") ?? "20", CultureInfo.InvariantCulture);
            GameObject parent = new GameObject(ContentNames.SoundingParentName + " Probe");
            GameObject wall = GameObject.CreatePrimitive(PrimitiveType.Cube);
            wall.transform.parent = parent.transform;
            wall.transform.position = new Vector3(-8, 1, 2);
            wall.transform.localScale = new Vector3(0.5f, 2, 3);
            wall.AddComponent<AudioSource>();
            HitSoundReceiver receiver = wall.AddComponent<HitSoundReceiver>();
            receiver.hitClip = flippers[0].hitClip;
            GameObject ball = (GameObject)Object.Instantiate(table.GetComponent<TableBuilder>().ballPrefab, new Vector3(-5, 0.5f, 2), Quaternion.identity);
            ball.active = true;
            ball.GetComponent<Rigidbody>().velocity = new Vector3(-speed, 0, 0);
            shot = ball;
            Debug.Log("hit-sound shot " + speed.ToString("0.###", CultureInfo.InvariantCulture));
            frames = 0;
            return;
        }
        frames++;
        if (frames == 10 && shot != null)
            Object.Destroy(shot);
        if (frames == 60)
            Application.Quit();
    }

    GameObject shot;
}
