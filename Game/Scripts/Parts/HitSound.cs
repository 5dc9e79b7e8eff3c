using QuarnEngine;
using QuarnGame;
using Random = QuarnEngine.Random;

// A part that measures the ball's impact itself and sounds louder the harder it is struck.
public class HitSound : MonoBehaviour
{
    public AudioClip hitClip;
    AudioSource audioSource;
    float lastVolume;

    // The impact along the first contact's normal; false for a collision without contacts.
    public static bool ImpactOf(Collision collision, out float impact)
    {
        impact = 0;
        ContactPoint[] contacts = collision.contacts;
        if (contacts == null || contacts.Length == 0)
            return false;
        impact = Vector3.Dot(collision.relativeVelocity, contacts[0].normal.normalized);
        return true;
    }

    void Start()
    {
        audioSource = GetComponent<AudioSource>();
    }

    void OnCollisionEnter(Collision collision)
    {
        float impact;
        if (!collision.gameObject.name.Contains(ContentNames.Objects.BallName) || !ImpactOf(collision, out impact) || impact <= 4)
            return;
        audioSource.pitch = Random.Range(0.7f, 1.4f);
        lastVolume = GameState.effectsVolume * (impact - 4) * 0.5f;
        audioSource.PlayOneShot(hitClip, lastVolume);
    }
}
