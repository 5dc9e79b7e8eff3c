using QuarnEngine;
using QuarnGame;

// A hinged obstacle swung back and forth about the up axis, reversing past 14 degrees either way.
public class TorqueRotor : MonoBehaviour
{
    Rigidbody body;
    Transform cachedTransform;
    public float torque = 1000.0f;
    int direction;
    public long points = 150;

    void Start()
    {
        body = GetComponent<Rigidbody>();
        cachedTransform = transform;
    }

    void Update()
    {
        if (body == null)
            return;
        if (!RestPose.FollowPlay(body, GameState.isRunning))
            return;
        float a = cachedTransform.localEulerAngles.y;
        if (direction == 0)
        {
            body.AddTorque(new Vector3(0, torque * Time.deltaTime, 0));
            if (a > 14 && a < 180)
                direction = 1;
        }
        else
        {
            body.AddTorque(new Vector3(0, -torque * Time.deltaTime, 0));
            if (a >= 180 && a < 346)
                direction = 0;
        }
    }

    void OnCollisionEnter(Collision collision)
    {
        if (collision.gameObject.name.Contains(ContentNames.Objects.BallName))
            GameHud.AddScore(points);
    }
}
