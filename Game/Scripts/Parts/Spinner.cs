using System.Collections;
using QuarnEngine;
using QuarnGame;

// A swinging gate the ball sets turning: it scores each contact, frees a ball resting on it and
// eases back to rest after a full turn (variant 0) or once it turns slowly (other variants).
public class Spinner : MonoBehaviour
{
    public BoxCollider variantCollider;
    public Vector3[] variantCenters;
    public Vector3[] variantSizes;
    Rigidbody body;
    Transform cachedTransform;
    Quaternion restRotation;
    Vector3 restPosition;
    int variant;
    float highAngle = 180;
    float lowAngle = 180;
    bool armed = true;
    public long points = 200;
    Vector3 pushNormal;

    void Start()
    {
        body = GetComponent<Rigidbody>();
        body.isKinematic = true;
        cachedTransform = transform;
        restRotation = cachedTransform.localRotation;
        restPosition = cachedTransform.localPosition;
        highAngle = lowAngle = 180;
    }

    public void SelectVariant(int index)
    {
        variant = index;
        variantCollider.center = variantCenters[index];
        variantCollider.size = variantSizes[index];
    }

    void OnCollisionEnter(Collision collision)
    {
        if (collision.gameObject.name.Contains(ContentNames.Objects.BallName))
            GameHud.AddScore(points);
    }

    void OnCollisionStay(Collision collision)
    {
        if (variant != 0 || !collision.gameObject.name.Contains(ContentNames.Objects.BallName))
            return;
        Rigidbody ball = collision.rigidbody;
        ContactPoint[] contacts = collision.contacts;
        if (ball == null || !(ball.velocity.magnitude < 0.5f) || contacts == null || contacts.Length == 0)
            return;
        pushNormal = contacts[0].normal;
        ball.AddForce(pushNormal * 6, ForceMode.Impulse);
        highAngle = lowAngle = 180;
        armed = false;
        StartCoroutine(Cooldown());
    }

    public IEnumerator Cooldown()
    {
        yield return new WaitForSeconds(1.0f);
        armed = true;
    }

    void EaseToRest()
    {
        body.angularVelocity = Vector3.zero;
        cachedTransform.localRotation = Quaternion.Lerp(cachedTransform.localRotation, restRotation, Time.deltaTime);
    }

    void Update()
    {
        if (!GameState.isRunning)
        {
            body.isKinematic = true;
            cachedTransform.localRotation = restRotation;
            cachedTransform.localPosition = restPosition;
            highAngle = lowAngle = 180;
            return;
        }
        if (body.isKinematic)
            body.isKinematic = false;
        float spin = body.angularVelocity.magnitude;
        if (variant == 0)
        {
            if (!armed)
                return;
            float x = cachedTransform.localEulerAngles.x;
            if (x > highAngle && x > 180)
                highAngle = x;
            if (x < lowAngle && x <= 180)
                lowAngle = x;
            if (spin > 0 && lowAngle < 20 && highAngle > 340)
                EaseToRest();
        }
        else if (spin > 0 && spin < 0.5f)
        {
            EaseToRest();
        }
    }
}
