using QuarnEngine;
using QuarnScript.Lang;
using QuarnGame;
using Random = QuarnEngine.Random;

// A lift: a ball touching its entry is stopped, scores and is carried through three waypoints, then
// dropped free. Each carried ball's name holds its name before capture and the waypoint it heads for.
public class BallLift : MonoBehaviour
{
    public AudioClip hitClip;
    public AudioClip liftClip;
    public AudioSource audioSource;
    Transform anchor;
    Transform cachedTransform;
    Rigidbody currentBall;
    Transform sibling;
    ScriptArray carriedBalls;
    string[] nameParts;
    Vector3 waypoint0;
    Vector3 waypoint1;
    Vector3 waypoint2;
    public float carrySpeed = 5.0f;
    Vector3 carryDirection;
    Vector3 siblingRest;
    int carryPhase;
    int carryIndex;
    bool allEmpty;
    public long points = 250;

    void Start()
    {
        cachedTransform = transform;
        carriedBalls = new ScriptArray();
        Transform parent = cachedTransform.parent;
        TablePart part = parent != null ? parent.GetComponent<TablePart>() : null;
        if (part != null)
            anchor = part.FindAnchor();
        waypoint0 = new Vector3(0, 0.5f, -0.9f);
        waypoint1 = new Vector3(0, 1.55f, -0.9f);
        waypoint2 = new Vector3(0, 1.55f, -2.4f);
        if (parent != null)
            sibling = parent.Find(ContentNames.Objects.LiftSiblingName);
        if (sibling != null)
            siblingRest = sibling.localPosition;
    }

    void PlayOnce(AudioClip clip)
    {
        if (audioSource == null)
            return;
        audioSource.pitch = Random.Range(0.85f, 1.15f);
        audioSource.PlayOneShot(clip, GameState.effectsVolume);
    }

    static void Free(Rigidbody ball, string name)
    {
        ball.transform.parent = null;
        ball.isKinematic = false;
        ball.gameObject.name = name;
    }

    void OnCollisionEnter(Collision collision)
    {
        Rigidbody ball = collision.rigidbody;
        if (ball == null || !collision.gameObject.name.Contains(ContentNames.Objects.BallName))
            return;
        ball.isKinematic = true;
        bool scored = GameHud.AddScore(points);
        if (scored)
            PlayOnce(hitClip);
        BallLift lift = anchor != null ? anchor.GetComponent<BallLift>() : null;
        if (lift == null)
        {
            // No lift to hand over to: the ball would hang where it stopped.
            ball.isKinematic = false;
            return;
        }
        lift.CaptureBall(ball);
    }

    public void CaptureBall(Rigidbody ball)
    {
        currentBall = ball;
        carryPhase = 0;
        ball.transform.parent = cachedTransform;
        ball.gameObject.name = ball.gameObject.name + BallMarker.Separator + "0";
        carriedBalls.Add(ball);
    }

    // Moves a carried ball towards a waypoint; true once it is within reach.
    bool Approach(Transform ball, Vector3 target, float factor, float reach)
    {
        carryDirection = target - ball.localPosition;
        ball.localPosition += carryDirection * (Time.deltaTime * carrySpeed * factor);
        return (ball.localPosition - target).magnitude < reach;
    }

    void Update()
    {
        if (!GameState.isRunning)
        {
            if (sibling != null)
                sibling.localPosition = siblingRest;
            return;
        }
        allEmpty = true;
        for (carryIndex = 0; carryIndex < carriedBalls.length; carryIndex++)
        {
            Rigidbody ball = carriedBalls[carryIndex] as Rigidbody;
            if (ball == null)
                continue;
            allEmpty = false;
            string name = ball.gameObject.name;
            int cut = name.LastIndexOf(BallMarker.Separator);
            if (cut < 0 || !BallMarker.ParseInt(name.Substring(cut + 1), out carryPhase))
            {
                // A name changed by something else: let the ball go as it is named now.
                Free(ball, cut < 0 ? name : name.Substring(0, cut));
                carriedBalls[carryIndex] = null;
                continue;
            }
            string former = name.Substring(0, cut);
            Transform t = ball.transform;
            if (carryPhase == 0)
            {
                if (Approach(t, waypoint0, 0.2f, 0.3f))
                    ball.gameObject.name = former + BallMarker.Separator + "1";
            }
            else if (carryPhase == 1)
            {
                if (Approach(t, waypoint1, 1, 0.3f))
                {
                    PlayOnce(liftClip);
                    ball.gameObject.name = former + BallMarker.Separator + "2";
                }
            }
            else if (Approach(t, waypoint2, 1, 0.05f))
            {
                t.localPosition = waypoint2;
                Free(ball, former);
                carriedBalls[carryIndex] = null;
            }
        }
        if (allEmpty)
            carriedBalls.Clear();
    }
}
