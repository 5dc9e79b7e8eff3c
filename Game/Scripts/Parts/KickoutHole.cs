using QuarnEngine;
using QuarnGame;
using Object = QuarnEngine.Object;

// A hole with a plate held down by force: it captures the ball, holds it, then kicks it out. A hole
// may keep a spare ball of its own, which a linked hole releases into play (multi-ball).
public class KickoutHole : MonoBehaviour
{
    public KickoutHole linkedHole;
    public AudioClip captureClip;
    public AudioClip kickClip;
    Rigidbody body;
    Rigidbody ballBody;
    Rigidbody extraBall;
    AudioSource audioSource;
    public float kickForce = 20.0f;
    float elapsed;
    float stateTime;
    public float holdTime = 4.0f;
    int holeState;
    Vector3 extraBallPosition;
    bool ready = true;
    bool inPlayLevel;
    public long points = 230;

    void Start()
    {
        audioSource = GetComponent<AudioSource>();
        body = GetComponent<Rigidbody>();
        ready = true;
        inPlayLevel = string.Equals(Application.loadedLevelName, ContentNames.Levels.LevelPlay, System.StringComparison.Ordinal);
        Transform spare = transform.Find(ContentNames.Objects.BallName);
        if (spare == null)
            return;
        if (BallsInPlay() > GameState.maxBalls)
        {
            Object.Destroy(spare.gameObject);
            return;
        }
        // Once released the spare is a ball like any other: the drain hands the cameras to it by
        // its tag.
        spare.gameObject.tag = ContentNames.Levels.TagBall;
        extraBall = spare.GetComponent<Rigidbody>();
        if (extraBall != null)
            extraBall.isKinematic = true;
        SetBallControl(spare.gameObject, false);
        extraBallPosition = spare.localPosition;
        ready = false;
    }

    // Tagged balls, less the spares still held in their holes (their controllers are off).
    static int BallsInPlay()
    {
        GameObject[] balls = GameObject.FindGameObjectsWithTag(ContentNames.Levels.TagBall);
        int count = 0;
        for (int i = 0; i < balls.Length; i++)
        {
            BallController controller = balls[i].GetComponent<BallController>();
            if (controller == null || controller.enabled)
                count++;
        }
        return count;
    }

    static void SetBallControl(GameObject ball, bool on)
    {
        BallController controller = ball.GetComponent<BallController>();
        if (controller != null)
        {
            if (!on)
                controller.onTable = true;
            controller.enabled = on;
        }
    }

    void Play(AudioClip clip)
    {
        if (audioSource != null && clip != null)
            audioSource.PlayOneShot(clip, GameState.effectsVolume);
    }

    // Lets a held ball go: dynamic, unparented, its controller on again.
    static void Release(Rigidbody ball)
    {
        ball.isKinematic = false;
        ball.transform.parent = null;
        BallController controller = ball.GetComponent<BallController>();
        if (controller != null && !controller.enabled)
            controller.enabled = true;
    }

    void Update()
    {
        if (body == null)
            return;
        if (!GameState.isRunning)
        {
            body.isKinematic = true;
            if (extraBall)
            {
                holeState = 0;
                Transform spare = extraBall.transform;
                spare.parent = body.transform;
                extraBall.isKinematic = true;
                spare.localPosition = extraBallPosition;
                SetBallControl(spare.gameObject, false);
                ready = false;
            }
            return;
        }
        if (body.isKinematic)
            body.isKinematic = false;
        if (holeState == 0)
        {
            body.AddForce(-Vector3.up * kickForce, ForceMode.Force);
        }
        else if (holeState == 1)
        {
            elapsed = Time.time - stateTime;
            if (elapsed % 60 > holdTime * 3)
            {
                holeState = 2;
                Play(kickClip);
                stateTime = Time.time;
                if (ballBody)
                {
                    bool onPlate = (body.position - ballBody.position).magnitude < 0.5f;
                    // A ball that drifted from the plate is still let go: held for good, it would
                    // never drain and the game could not end.
                    Release(ballBody);
                    if (onPlate)
                        ballBody.AddForce(Vector3.up * kickForce * 5, ForceMode.Impulse);
                }
            }
        }
        else if (holeState == 2)
        {
            elapsed = Time.time - stateTime;
            body.AddForce(Vector3.up * kickForce, ForceMode.Force);
            if (elapsed > 1)
                holeState = 0;
        }
    }

    void OnCollisionEnter(Collision collision)
    {
        if (!ready || holeState != 0 || !collision.gameObject.name.Contains(ContentNames.Objects.BallName))
            return;
        if (!(collision.transform.position.y > 0))
            return;
        holeState = 1;
        Play(captureClip);
        stateTime = Time.time;
        ballBody = collision.rigidbody;
        if (ballBody != null)
            ballBody.isKinematic = true;
        if (GameState.playPhase == 1)
        {
            Camera main = Camera.main;
            if (main != null)
            {
                if (inPlayLevel)
                {
                    TouchCameraController play = main.GetComponent<TouchCameraController>();
                    if (play != null)
                        play.FocusOn(transform);
                }
                else
                {
                    CameraController editor = main.GetComponent<CameraController>();
                    if (editor != null)
                        editor.FocusOn(transform);
                }
            }
        }
        GameHud.AddScore(points);
        if (linkedHole)
            linkedHole.ReleaseExtraBall();
    }

    public void ReleaseExtraBall()
    {
        if (ready)
            return;
        ready = true;
        GameState.playPhase = checked(GameState.playPhase + 1);
        holeState = 1;
        stateTime = Time.time;
        ballBody = extraBall;
    }
}
