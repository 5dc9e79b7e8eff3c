using QuarnEngine;
using QuarnGame;

// A trigger in place only during play: it stops the ball and pulls it to its centre.
public class PushTrigger : MonoBehaviour
{
    const float ParkedHeight = 1000;
    Transform cachedTransform;
    public float pushForce = 25.0f;
    Vector3 pushDirection;
    Vector3 restPosition;

    void Start()
    {
        cachedTransform = transform;
        restPosition = cachedTransform.localPosition;
        Park();
    }

    void Park()
    {
        Vector3 p = cachedTransform.localPosition;
        cachedTransform.localPosition = new Vector3(p.x, ParkedHeight, p.z);
    }

    void Update()
    {
        if (!GameState.isRunning)
            Park();
        else
            cachedTransform.localPosition = restPosition;
    }

    // On entry only: pushing on every frame inside would hold the ball at the centre for good.
    void OnTriggerEnter(Collider other)
    {
        if (!GameState.isRunning || !other.gameObject.name.Contains(ContentNames.Objects.BallName))
            return;
        Transform ball = other.transform;
        if (!(ball.position.y > 0.4f))
            return;
        pushDirection = cachedTransform.position - ball.position;
        pushDirection.y = 0;
        Rigidbody body = other.attachedRigidbody;
        if (body != null && !body.isKinematic)
        {
            body.velocity = Vector3.zero;
            body.AddForce(pushDirection.normalized * pushForce, ForceMode.Impulse);
        }
    }
}
