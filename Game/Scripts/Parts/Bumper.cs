using QuarnEngine;
using QuarnGame;
using Random = QuarnEngine.Random;

// A post that kicks the ball away at a random spread, pulses its cap and sounds.
public class Bumper : MonoBehaviour
{
    public AudioClip hitClip;
    public AudioClip pulseClip;
    Transform capTransform;
    AudioSource audioSource;
    public float pushForce = 60.0f;
    Vector3 pushDirection;
    public float spreadAngle = 50.0f;
    public float pulseSpeed = 0.5f;
    int pulseState;
    public long points = 150;

    void Start()
    {
        audioSource = GetComponent<AudioSource>();
        capTransform = transform.Find(ContentNames.Objects.BumperCapName);
    }

    public static Vector3 RotateAboutY(Vector3 v, float degrees)
    {
        float a = degrees * 0.0174532924f;
        float c = Mathf.Cos(a), s = Mathf.Sin(a);
        return new Vector3(v.x * c + v.z * s, 0, -v.x * s + v.z * c);
    }

    void Update()
    {
        if (pulseState == 0 || capTransform == null)
            return;
        Vector3 step = Vector3.one * (Time.deltaTime * pulseSpeed);
        if (pulseState == 1)
        {
            capTransform.localScale += step;
            if (capTransform.localScale.x > 1.1f)
            {
                capTransform.localScale = Vector3.one * 1.1f;
                pulseState = 2;
                if (audioSource != null && pulseClip != null)
                    audioSource.PlayOneShot(pulseClip, GameState.effectsVolume);
            }
        }
        else
        {
            capTransform.localScale -= step;
            if (capTransform.localScale.x < 1.0f)
            {
                capTransform.localScale = Vector3.one;
                pulseState = 0;
            }
        }
    }

    void OnCollisionEnter(Collision collision)
    {
        if (pulseState != 0 || !collision.gameObject.name.Contains(ContentNames.Objects.BallName))
            return;
        ContactPoint[] contacts = collision.contacts;
        if (contacts == null || contacts.Length == 0)
            return;
        Vector3 n = contacts[0].normal;
        pushDirection = -n;
        pushDirection.y = 0;
        pushDirection = RotateAboutY(pushDirection, Random.Range(-spreadAngle, spreadAngle));
        if (collision.rigidbody != null)
            collision.rigidbody.AddForce(pushDirection.normalized * pushForce, ForceMode.Impulse);
        pulseState = 1;
        if (!GameHud.AddScore(points))
            return;
        if (audioSource != null)
        {
            audioSource.pitch = Random.Range(0.85f, 1.15f);
            audioSource.PlayOneShot(hitClip, GameState.effectsVolume);
        }
    }
}
