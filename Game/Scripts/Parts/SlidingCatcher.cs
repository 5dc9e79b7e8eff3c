using QuarnEngine;
using QuarnGame;
using Random = QuarnEngine.Random;

// A sled that slides out with the ball, holds it and fires it backwards.
public class SlidingCatcher : MonoBehaviour
{
    public AudioClip launchClip;
    Transform cachedTransform;
    Rigidbody ballBody;
    AudioSource audioSource;
    public float launchForce = 100.0f;
    public float slideSpeed = 8.0f;
    float elapsed;
    float catchTime;
    public float holdTime = 2.0f;
    int catchState;
    Vector3 offset;
    public long points = 170;

    void Start()
    {
        cachedTransform = transform;
        audioSource = GetComponent<AudioSource>();
        catchState = 0;
    }

    void OnCollisionEnter(Collision collision)
    {
        if (catchState != 0 || !collision.gameObject.name.Contains(ContentNames.Objects.BallName) || collision.rigidbody == null)
            return;
        catchState = 1;
        ballBody = collision.rigidbody;
        ballBody.isKinematic = true;
        ballBody.transform.parent = cachedTransform;
        catchTime = Time.time;
        GameHud.AddScore(points);
    }

    void SetLocalZ(float z)
    {
        Vector3 p = cachedTransform.localPosition;
        cachedTransform.localPosition = new Vector3(p.x, p.y, z);
    }

    void Update()
    {
        if (!GameState.isRunning)
        {
            SetLocalZ(0);
            return;
        }
        float dt = Time.deltaTime;
        if (catchState == 1)
        {
            SetLocalZ(Mathf.Min(cachedTransform.localPosition.z + dt * slideSpeed, 0.15f));
            if (!ballBody)
            {
                catchState = 2;
                catchTime = Time.time;
                return;
            }
            Transform ball = ballBody.transform;
            offset = ball.localPosition - new Vector3(0, -0.06f, 0);
            ball.localPosition -= offset.normalized * (dt * slideSpeed);
            if (offset.magnitude < 1.5f)
                ball.localPosition = new Vector3(0, 0.5f, -0.56f);
            elapsed = Time.time - catchTime;
            if (elapsed % 60 > holdTime && ballBody.isKinematic)
            {
                catchState = 2;
                catchTime = Time.time;
                ball.parent = null;
                ballBody.isKinematic = false;
                ballBody.AddForce(-cachedTransform.forward * launchForce, ForceMode.Impulse);
                if (audioSource != null)
                {
                    audioSource.pitch = Random.Range(0.8f, 1.2f);
                    audioSource.PlayOneShot(launchClip, GameState.effectsVolume);
                }
            }
        }
        else if (catchState == 2)
        {
            SetLocalZ(Mathf.Max(cachedTransform.localPosition.z - dt * slideSpeed, 0));
            elapsed = Time.time - catchTime;
            if (elapsed % 60 > holdTime)
                catchState = 0;
        }
    }
}
