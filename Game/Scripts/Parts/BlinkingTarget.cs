using QuarnEngine;
using QuarnGame;

// A playfield trigger that lights when the ball rolls over it and goes dark again after a while.
public class BlinkingTarget : MonoBehaviour
{
    public AudioClip hitClip;
    public Texture litTexture;
    public Texture unlitTexture;
    Transform cachedTransform;
    AudioSource audioSource;
    Renderer cachedRenderer;
    float elapsed;
    float hitTime;
    public float lightDuration = 13.0f;
    int state;
    public long points = 250;

    void Start()
    {
        cachedTransform = transform;
        audioSource = GetComponent<AudioSource>();
        cachedRenderer = GetComponent<Renderer>();
    }

    void SetTexture(Texture texture)
    {
        if (cachedRenderer != null)
            cachedRenderer.material.mainTexture = texture;
    }

    void Update()
    {
        if (!GameState.isRunning)
        {
            if (state != 0)
                SetTexture(unlitTexture);
            state = 0;
            return;
        }
        if (state == 1)
        {
            elapsed = Time.time - hitTime;
            if (elapsed % 60 > lightDuration)
            {
                state = 0;
                SetTexture(unlitTexture);
            }
        }
    }

    void OnTriggerEnter(Collider other)
    {
        if (state != 0 || !other.gameObject.name.Contains(ContentNames.Objects.BallName) || !(other.transform.position.y > 0.3f))
            return;
        state = 1;
        bool scored = GameHud.AddScore(points);
        hitTime = Time.time;
        SetTexture(litTexture);
        if (scored && audioSource != null && hitClip != null)
            audioSource.PlayOneShot(hitClip, GameState.effectsVolume);
    }
}
