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
        axisValue = Input.GetAxis(isLeft ? ContentNames.LeftFlipperAxis : ContentNames.RightFlipperAxis);
        bool touched = isLeft ? TouchControls.flipper1Pressed : TouchControls.flipper2Pressed;
        return axisValue > 0 || touched;
    }

    void Update()
    {
        if (body == null)
            return;
        if (!RestPose.FollowPlay(body, GameState.isRunning))
            return;
        bool held = IsHeld();
        float sign = (held ? -1.0f : 1.0f) * (isLeft ? 1.0f : -1.0f);
        body.AddTorque(Vector3.up * (sign * torque));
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
        if (!collision.gameObject.name.Contains(ContentNames.BallName))
            return;
        ContactPoint[] contacts = collision.contacts;
        if (contacts == null || contacts.Length == 0)
            return;
        float impact = Vector3.Dot(collision.relativeVelocity, contacts[0].normal.normalized);
        if (impact <= 4 || audioSource == null)
            return;
        audioSource.pitch = Random.Range(0.7f, 1.4f);
        hitVolume = GameState.effectsVolume * (impact - 4) * 0.5f;
        Play(hitClip, hitVolume);
    }
}
