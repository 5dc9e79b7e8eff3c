using QuarnEngine;
using QuarnGame;
using Random = QuarnEngine.Random;

// A kicker that pushes the ball away in the table plane, scores, sounds, and sinks its piece 0.8
// units and back. Hits during that cycle are ignored.
public class Slingshot : MonoBehaviour
{
    public AudioClip hitClip;
    Transform cachedTransform;
    AudioSource audioSource;
    public float kickForce = 90.0f;
    public float animationSpeed = 4.0f;
    Vector3 kickDirection;
    int state;
    public long points = 200;

    void Start()
    {
        audioSource = GetComponent<AudioSource>();
        cachedTransform = transform;
    }

    void Update()
    {
        Vector3 p = cachedTransform.localPosition;
        if (!GameState.isRunning)
        {
            p.y = 0;
            cachedTransform.localPosition = p;
            state = 0;
        }
        if (state == 1)
        {
            p.y -= Time.deltaTime * animationSpeed;
            if (p.y < -0.8f)
            {
                p.y = -0.8f;
                state = 2;
            }
            cachedTransform.localPosition = p;
        }
        else if (state == 2)
        {
            p.y += Time.deltaTime * animationSpeed;
            if (p.y > 0)
            {
                p.y = 0;
                state = 0;
            }
            cachedTransform.localPosition = p;
        }
    }

    void OnCollisionEnter(Collision collision)
    {
        if (state != 0 || !collision.gameObject.name.Contains(ContentNames.Objects.BallName))
            return;
        state = 1;
        Transform hit = collision.transform;
        kickDirection = hit.position - cachedTransform.position;
        kickDirection.y = 0;
        Vector3 ballPosition = hit.position;
        hit.position = new Vector3(ballPosition.x, 0.55f, ballPosition.z);
        if (collision.rigidbody != null)
            collision.rigidbody.AddForce(kickDirection.normalized * kickForce, ForceMode.Impulse);
        if (!GameHud.AddScore(points))
            return;
        if (audioSource != null && hitClip != null)
        {
            audioSource.pitch = Random.Range(0.85f, 1.15f);
            audioSource.PlayOneShot(hitClip, GameState.effectsVolume);
        }
    }
}
