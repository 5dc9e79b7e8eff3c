using QuarnEngine;
using QuarnGame;

// A lift pocket: a ball dropping in from above is centred and thrown straight up.
public class BallCatcher : MonoBehaviour
{
    Transform cachedTransform;
    Rigidbody ballBody;
    public float kickForce = 8.0f;

    void Start()
    {
        cachedTransform = transform;
    }

    void OnTriggerEnter(Collider other)
    {
        if (!other.gameObject.name.Contains(ContentNames.Objects.BallName) || !(other.transform.position.y < cachedTransform.position.y))
            return;
        ballBody = other.attachedRigidbody;
        if (ballBody == null)
            return;
        ballBody.isKinematic = true;
        Transform ball = ballBody.transform;
        ball.parent = cachedTransform;
        Vector3 p = ball.localPosition;
        ball.localPosition = new Vector3(0, p.y, 0);
        ball.parent = null;
        ballBody.isKinematic = false;
        ballBody.AddForce(Vector3.up * kickForce, ForceMode.Impulse);
        print("Ball caught and thrown up");
    }
}
