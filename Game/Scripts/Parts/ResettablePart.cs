using QuarnEngine;
using QuarnGame;

// A loose piece that stands in its designed pose, kinematic, whenever the table is not running.
public class ResettablePart : MonoBehaviour
{
    Rigidbody body;
    Transform cachedTransform;
    RestPose rest;

    void Start()
    {
        body = GetComponent<Rigidbody>();
        if (body != null)
            body.isKinematic = true;
        cachedTransform = transform;
        rest = RestPose.Of(cachedTransform);
    }

    void Update()
    {
        if (body != null)
            rest.Hold(cachedTransform, body, GameState.isRunning);
    }
}
