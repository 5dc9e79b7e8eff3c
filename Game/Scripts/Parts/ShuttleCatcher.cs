using QuarnEngine;
using QuarnGame;

// Carries the ball to its hold point and fires it along its base's forward axis.
public class ShuttleCatcher : MonoBehaviour
{
    public Transform movingPartA;
    public Transform movingPartB;
    Transform cachedTransform;
    Rigidbody ballBody;
    Transform launchTransform;
    public float launchForce = 450.0f;
    int catchState;
    public float partSpeed = 300.0f;
    bool busy;
    Vector3 holdPoint;
    Vector3 carryDirection;
    public float carrySpeed = 0.5f;
    float elapsed;
    float releaseTime;
    public float cooldown = 0.5f;
    public long points = 250;

    void Start()
    {
        cachedTransform = transform;
        Transform parent = cachedTransform.parent;
        launchTransform = parent != null && parent.parent != null ? parent.parent : cachedTransform;
        holdPoint = new Vector3(0, 0.55f, 0);
    }

    void OnCollisionEnter(Collision collision)
    {
        if (busy || catchState != 0 || !collision.gameObject.name.Contains(ContentNames.Objects.BallName))
            return;
        busy = true;
        Transform ball = collision.transform;
        if (ball.parent != null)
        {
            // Another element holds this ball: refuse it, and stay open for the next one.
            busy = false;
            return;
        }
        ballBody = collision.rigidbody;
        if (ballBody == null)
        {
            busy = false;
            return;
        }
        ballBody.isKinematic = true;
        GameHud.AddScore(points);
        ball.parent = cachedTransform;
        carryDirection = holdPoint - ball.localPosition;
        catchState = 1;
    }

    void Update()
    {
        if (!GameState.isRunning)
            return;
        Vector3 turn = Vector3.right * (Time.deltaTime * partSpeed);
        if (movingPartA != null)
            movingPartA.Rotate(turn, Space.Self);
        if (movingPartB != null)
            movingPartB.Rotate(-turn, Space.Self);
        if (catchState == 1)
        {
            if (!ballBody)
            {
                catchState = 0;
                busy = false;
                return;
            }
            Transform ball = ballBody.transform;
            ball.localPosition += carryDirection.normalized * (Time.deltaTime * carrySpeed);
            if ((ball.localPosition - holdPoint).magnitude < 0.15f)
            {
                ball.localPosition = holdPoint;
                ball.parent = null;
                ballBody.isKinematic = false;
                ballBody.AddForce(launchTransform.forward * launchForce, ForceMode.Impulse);
                catchState = 2;
                releaseTime = Time.time;
                busy = false;
            }
        }
        else if (catchState == 2)
        {
            elapsed = Time.time - releaseTime;
            if (elapsed % 60 > cooldown)
                catchState = 0;
        }
    }
}
