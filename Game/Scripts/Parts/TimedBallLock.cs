using System.Collections.Generic;
using QuarnEngine;
using QuarnScript.Lang;
using QuarnGame;

// A turning lock that captures every ball touching it, keeps each for a while and throws it outward.
// A held ball's name carries its phase, the time of its last change and its name before capture.
public class TimedBallLock : MonoBehaviour
{
    Transform cachedTransform;
    Rigidbody ballBody;
    ScriptArray heldBalls;
    string[] nameParts;
    AudioSource audioSource;
    public float turnSpeed = 15.0f;
    public float releaseForce = 90.0f;
    int lockIndex;
    int lockPhase;
    float heldTime;
    float lockTime;
    public float holdTime = 8.0f;
    Vector3 releaseDirection;
    bool alreadyHeld;
    public long points = 250;
    // The names before capture, beside the held balls, for a ball whose marked name was changed.
    readonly List<string> formerNames = new List<string>();

    void Start()
    {
        cachedTransform = transform;
        heldBalls = new ScriptArray();
        audioSource = GetComponent<AudioSource>();
    }

    static string Marker(string prefix, float time, string name)
    {
        return prefix + BallMarker.FloatText(time) + BallMarker.Separator + name;
    }

    void OnCollisionEnter(Collision collision)
    {
        if (!collision.gameObject.name.Contains(ContentNames.Objects.BallName) || collision.rigidbody == null)
            return;
        ballBody = collision.rigidbody;
        alreadyHeld = false;
        for (lockIndex = 0; lockIndex < heldBalls.length; lockIndex++)
        {
            Rigidbody held = heldBalls[lockIndex] as Rigidbody;
            if (held != null && held.GetInstanceID() == ballBody.GetInstanceID())
            {
                alreadyHeld = true;
                break;
            }
        }
        if (alreadyHeld)
            return;
        ballBody.isKinematic = true;
        ballBody.transform.parent = cachedTransform;
        lockTime = Time.time;
        GameHud.AddScore(points);
        string name = ballBody.gameObject.name;
        ballBody.gameObject.name = Marker(ContentNames.Objects.LockHeldPrefix, lockTime, name);
        heldBalls.Add(ballBody);
        formerNames.Add(name);
    }

    // Lets a ball whose marker cannot be read go with its name before capture.
    void Abandon(Rigidbody ball, int index)
    {
        ball.transform.parent = null;
        ball.isKinematic = false;
        ball.gameObject.name = formerNames[index];
        heldBalls[index] = null;
    }

    void Update()
    {
        if (!GameState.isRunning)
        {
            heldBalls.Clear();
            formerNames.Clear();
            return;
        }
        Vector3 angles = cachedTransform.eulerAngles;
        angles.y += Time.deltaTime * turnSpeed;
        cachedTransform.eulerAngles = angles;
        for (lockIndex = 0; lockIndex < heldBalls.length; lockIndex++)
        {
            Rigidbody ball = heldBalls[lockIndex] as Rigidbody;
            if (ball == null)
                continue;
            float changed;
            if (!BallMarker.Split(ball.gameObject.name, 3, out nameParts) ||
                !BallMarker.ParseInt(nameParts[0], out lockPhase) || !BallMarker.ParseFloat(nameParts[1], out changed))
            {
                Abandon(ball, lockIndex);
                continue;
            }
            heldTime = Time.time - changed;
            if (lockPhase == 1)
            {
                if (heldTime % 60 > holdTime && ball.isKinematic)
                {
                    Transform t = ball.transform;
                    releaseDirection = t.position - cachedTransform.position;
                    releaseDirection.y = 0;
                    t.parent = null;
                    Vector3 p = t.position;
                    t.position = new Vector3(p.x, 0.52f, p.z);
                    ball.isKinematic = false;
                    ball.AddForce(releaseDirection.normalized * releaseForce, ForceMode.Impulse);
                    lockTime = Time.time;
                    ball.gameObject.name = Marker(ContentNames.Objects.LockReleasedPrefix, lockTime, nameParts[2]);
                }
            }
            else if (heldTime % 60 > 0.5f)
            {
                ball.gameObject.name = nameParts[2];
                heldBalls[lockIndex] = null;
            }
        }
    }
}
