using QuarnEngine;
using QuarnGame;
using Random = QuarnEngine.Random;

// A turntable that draws the ball to its centre and throws it up.
public class RotatingCatcher : MonoBehaviour
{
    Transform cachedTransform;
    Rigidbody ballBody;
    public float rotationSpeed = 100.0f;
    int catchState;
    public float carrySpeed = 1.0f;
    public float launchForce = 35.0f;
    float elapsed;
    float releaseTime;
    public float cooldown = 0.125f;
    Vector2 scatter;
    public long points = 250;

    void Start()
    {
        cachedTransform = transform;
    }

    void OnCollisionEnter(Collision collision)
    {
        if (catchState != 0 || !collision.gameObject.name.Contains(ContentNames.Objects.BallName) || collision.rigidbody == null)
            return;
        Transform ball = collision.transform;
        if (ball.parent == null)
        {
            ballBody = collision.rigidbody;
            ballBody.isKinematic = true;
            ball.parent = cachedTransform;
            Vector3 p = ball.position;
            ball.position = new Vector3(p.x, 1, p.z);
            catchState = 1;
            GameHud.AddScore(points);
        }
        else
        {
            scatter = Random.insideUnitCircle;
            catchState = 2;
            releaseTime = Time.time;
            collision.rigidbody.AddForce(new Vector3(scatter.x, 0, scatter.y) * launchForce, ForceMode.Impulse);
            ball.parent = null;
        }
    }

    void Update()
    {
        if (!GameState.isRunning)
            return;
        Vector3 angles = cachedTransform.eulerAngles;
        angles.y += Time.deltaTime * rotationSpeed;
        cachedTransform.eulerAngles = angles;
        if (catchState == 1)
        {
            if (!ballBody)
            {
                catchState = 0;
                return;
            }
            Transform ball = ballBody.transform;
            float step = Time.deltaTime * carrySpeed;
            Vector3 p = ball.localPosition;
            p.x -= step;
            ball.localPosition = p;
            p.z -= step;
            ball.localPosition = p;
            if (p.z < 0.1f && p.x < 0.1f && ballBody.isKinematic)
            {
                ball.localPosition = new Vector3(0, 2, 0);
                catchState = 2;
                ball.parent = null;
                ballBody.isKinematic = false;
                ballBody.AddForce(Vector3.up * launchForce * 10, ForceMode.Impulse);
                releaseTime = Time.time;
            }
        }
        else if (catchState == 2)
        {
            elapsed = Time.time - releaseTime;
            if (elapsed % 60 > cooldown * 0.5f)
                catchState = 0;
        }
    }
}
