using QuarnEngine;
using QuarnGame;
using Random = QuarnEngine.Random;

// Turns a flipper with a torque about the world up axis every frame: up while its input is held,
// back to rest otherwise. The joint's limits stop it at both ends.
public class FlipperController : MonoBehaviour
{
    public AudioClip upClip;
    public AudioClip downClip;
    public AudioClip hitClip;
    Rigidbody body;
    AudioSource audioSource;
    public bool isLeft;
    public float torque = 10000.0f;
    bool raised;
    float axisValue;
    float hitVolume;

    void Start()
    {
        audioSource = GetComponent<AudioSource>();
        body = GetComponent<Rigidbody>();
        raised = false;
    }

    public bool IsHeld()
    {
        axisValue = Input.GetAxis(isLeft ? ContentNames.Input.LeftFlipperAxis : ContentNames.Input.RightFlipperAxis);
        return Held(axisValue, isLeft ? TouchControls.flipper1Pressed : TouchControls.flipper2Pressed);
    }

    // Either input holds the flipper; only a positive axis counts.
    public static bool Held(float axis, bool touched)
    {
        return axis > 0 || touched;
    }

    // The torque about the world up axis this frame: one, whichever inputs hold the flipper. A left
    // flipper rises turning clockwise seen from above (negative), a right one the other way.
    public static Vector3 TorqueFor(bool isLeft, bool held, float torque)
    {
        float sign = (held ? -1.0f : 1.0f) * (isLeft ? 1.0f : -1.0f);
        return Vector3.up * (sign * torque);
    }

    void Update()
    {
        if (body == null)
            return;
        if (!RestPose.FollowPlay(body, GameState.isRunning))
            return;
        bool held = IsHeld();
        body.AddTorque(TorqueFor(isLeft, held, torque));
        if (held && !raised)
        {
            raised = true;
            Play(upClip, GameState.effectsVolume);
        }
        else if (!held && raised)
        {
            raised = false;
            Play(downClip, GameState.effectsVolume);
        }
    }

    void Play(AudioClip clip, float volume)
    {
        if (audioSource != null && clip != null)
            audioSource.PlayOneShot(clip, volume);
    }

    void OnCollisionEnter(Collision collision)
    {
        if (!collision.gameObject.name.Contains(ContentNames.Objects.BallName))
            return;
        ContactPoint[] contacts = collision.contacts;
        if (contacts == null || contacts.Length == 0)
            return;
        float impact = Vector3.Dot(collision.relativeVelocity, contacts[0].normal.normalized);
        if (!BallController.HitVolume(impact, GameState.effectsVolume, out hitVolume) || audioSource == null)
            return;
        audioSource.pitch = Random.Range(0.7f, 1.4f);
        Play(hitClip, hitVolume);
    }
}
