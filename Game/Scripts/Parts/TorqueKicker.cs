using QuarnEngine;
using QuarnGame;

// A hinged piece pressed against its stop by torque: it lets the ball through and keeps it moving.
public class TorqueKicker : MonoBehaviour
{
    Rigidbody body;
    Rigidbody ballBody;
    Transform cachedTransform;
    RestPose rest;
    int kickState;
    float releaseTime;
    float ballSpeed;
    public long points = 400;

    void Start()
    {
        body = GetComponent<Rigidbody>();
        body.isKinematic = true;
        cachedTransform = transform;
        rest = RestPose.Of(cachedTransform);
    }

    void Update()
    {
        if (!rest.Hold(cachedTransform, body, GameState.isRunning))
        {
            kickState = 0;
            return;
        }
        if (kickState == 0)
        {
            body.AddTorque(-cachedTransform.right, ForceMode.Impulse);
        }
        else if (kickState == 1)
        {
            if (ballBody)
            {
                ballSpeed = ballBody.velocity.magnitude + ballBody.angularVelocity.magnitude;
                if (ballSpeed < 2)
                    ballBody.velocity = ballBody.velocity.normalized * 2;
            }
        }
        else if ((Time.time - releaseTime) % 60 > 6)
        {
            kickState = 0;
        }
    }

    void OnCollisionEnter(Collision collision)
    {
        if (!collision.gameObject.name.Contains(ContentNames.Objects.BallName))
            return;
        kickState = 1;
        ballBody = collision.rigidbody;
        GameHud.AddScore(points);
    }

    void OnCollisionExit(Collision collision)
    {
        if (!collision.gameObject.name.Contains(ContentNames.Objects.BallName))
            return;
        kickState = 2;
        releaseTime = Time.time;
    }
}
