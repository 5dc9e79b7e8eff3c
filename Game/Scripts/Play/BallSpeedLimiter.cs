using QuarnEngine;

// A ball that only needs the speed cap and spin floor, pushed gently along +x.
public class BallSpeedLimiter : MonoBehaviour
{
    Rigidbody body;
    public float maxSpeed = 25.0f;
    float speed;

    void Start()
    {
        body = GetComponent<Rigidbody>();
    }

    void Update()
    {
        if (body == null)
            return;
        speed = BallController.LimitSpeed(body, maxSpeed);
        body.AddForce(Vector3.right * 20);
    }
}
