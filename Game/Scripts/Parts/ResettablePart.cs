using QuarnEngine;
using QuarnGame;

// A loose piece that stands in its designed pose, kinematic, whenever the table is not running.
public class ResettablePart : MonoBehaviour
{
    Rigidbody body;
    Transform cachedTransform;
    Quaternion restRotation;
    Vector3 restPosition;

    void Start()
    {
        body = GetComponent<Rigidbody>();
        if (body != null)
            body.isKinematic = true;
        cachedTransform = transform;
        restRotation = cachedTransform.localRotation;
        restPosition = cachedTransform.localPosition;
    }

    void Update()
    {
        if (body == null)
            return;
        if (!GameState.isRunning)
        {
            body.isKinematic = true;
            cachedTransform.localRotation = restRotation;
            cachedTransform.localPosition = restPosition;
        }
        else if (body.isKinematic)
        {
            body.isKinematic = false;
        }
    }
}
