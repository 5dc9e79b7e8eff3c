using QuarnEngine;

// A part the ball makes sound: the ball measures the impact and sends {volume, pitch}.
public class HitSoundReceiver : MonoBehaviour
{
    public AudioClip hitClip;
    AudioSource audioSource;

    void Start()
    {
        audioSource = GetComponent<AudioSource>();
    }

    public void PlayHitSound(float[] args)
    {
        if (args == null || args.Length < 2 || audioSource == null)
            return;
        audioSource.pitch = args[1];
        audioSource.PlayOneShot(hitClip, args[0]);
    }
}
