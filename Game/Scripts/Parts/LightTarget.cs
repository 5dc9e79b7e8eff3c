using QuarnEngine;
using QuarnGame;

// A trigger on the playfield that lights when the ball rolls over it and stays lit for the game,
// counting towards the table's completion.
public class LightTarget : MonoBehaviour
{
    public AudioClip hitClip;
    public Texture unlitTexture;
    public Texture litTexture;
    Transform cachedTransform;
    AudioSource audioSource;
    Renderer cachedRenderer;
    int state;
    public long points = 250;
    int listIndex;
    bool alreadyListed;
    string listKey;

    void Start()
    {
        cachedTransform = transform;
        audioSource = GetComponent<AudioSource>();
        cachedRenderer = GetComponent<Renderer>();
        listKey = gameObject.GetInstanceID().ToString(System.Globalization.CultureInfo.InvariantCulture);
    }

    void Update()
    {
        if (!GameState.isRunning && state != 0)
        {
            state = 0;
            SetTexture(unlitTexture);
        }
    }

    // Materials are per renderer: setting the texture every frame would be wasted work, so it only
    // changes when the state does (and once when play is stopped at start).
    void SetTexture(Texture texture)
    {
        if (cachedRenderer != null)
            cachedRenderer.material.mainTexture = texture;
    }

    void OnTriggerEnter(Collider other)
    {
        if (state != 0 || !other.gameObject.name.Contains(ContentNames.Objects.BallName) || !(other.transform.position.y > 0.3f))
            return;
        state = 1;
        bool scored = GameHud.AddScore(points);
        SetTexture(litTexture);
        alreadyListed = false;
        if (GameHud.litTargets != null)
        {
            for (listIndex = 0; listIndex < GameHud.litTargets.length; listIndex++)
            {
                if (string.Equals(GameHud.litTargets[listIndex] as string, listKey))
                {
                    alreadyListed = true;
                    break;
                }
            }
            if (!alreadyListed)
                GameHud.litTargets.Add(listKey);
        }
        if (scored && audioSource != null && hitClip != null)
            audioSource.PlayOneShot(hitClip, GameState.effectsVolume);
    }
}
