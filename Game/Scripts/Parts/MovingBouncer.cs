using System.Collections;
using QuarnEngine;
using QuarnGame;
using Random = QuarnEngine.Random;

// A post that sinks into the table when the ball hits it, stays down a while and rises again.
public class MovingBouncer : MonoBehaviour
{
    public AudioClip hitClip;
    public AudioClip riseClip;
    public float[] depths;
    public Vector3[] variantPositions;
    public Vector3[] variantAngles;
    public Vector3[] variantColliderSizes;
    public Transform variantTarget;
    Transform cachedTransform;
    Rigidbody ballBody;
    AudioSource audioSource;
    public float sinkSpeed = 1.25f;
    float elapsed;
    float sunkTime;
    public float holdTime = 12.0f;
    int sinkState;
    int variant;
    Vector3 restPosition;
    public long points = 180;

    void Start()
    {
        audioSource = GetComponent<AudioSource>();
        cachedTransform = transform;
        restPosition = cachedTransform.localPosition;
    }

    void Play(AudioClip clip)
    {
        audioSource.pitch = Random.Range(0.9f, 1.1f);
        audioSource.PlayOneShot(clip, GameState.effectsVolume);
    }

    void OnCollisionEnter(Collision collision)
    {
        if (sinkState % 3 != 0 || !collision.gameObject.name.Contains(ContentNames.Objects.BallName))
            return;
        sinkState = 1;
        Play(hitClip);
        ballBody = collision.rigidbody;
        GameHud.AddScore(points);
    }

    void SetLocalY(float y)
    {
        Vector3 p = cachedTransform.localPosition;
        cachedTransform.localPosition = new Vector3(p.x, y, p.z);
    }

    void Update()
    {
        if (!GameState.isRunning)
        {
            cachedTransform.localPosition = restPosition;
            return;
        }
        float y = cachedTransform.localPosition.y;
        if (sinkState == 1)
        {
            y -= Time.deltaTime * sinkSpeed;
            float depth = depths != null && variant < depths.Length ? depths[variant] : 0;
            if (y <= -depth)
            {
                y = -depth;
                sinkState = 2;
                sunkTime = Time.time;
                if (ballBody && !ballBody.isKinematic && ballBody.velocity.magnitude == 0)
                    ballBody.velocity = -Vector3.forward;
            }
            SetLocalY(y);
        }
        else if (sinkState == 2)
        {
            elapsed = Time.time - sunkTime;
            if (elapsed % 60 > holdTime)
            {
                sinkState = 3;
                Play(riseClip);
                ballBody = null;
            }
        }
        else if (sinkState == 3)
        {
            y += Time.deltaTime * sinkSpeed * 0.5f;
            if (y >= 0)
            {
                y = 0;
                sinkState = 0;
            }
            SetLocalY(y);
        }
    }

    public IEnumerator SelectVariant(int index)
    {
        return ApplyVariantCoroutine(index);
    }

    IEnumerator ApplyVariantCoroutine(int index)
    {
        variant = index;
        variantTarget.localPosition = variantPositions[index];
        variantTarget.localRotation = Quaternion.Euler(variantAngles[index]);
        BoxCollider box = variantTarget.GetComponent<BoxCollider>();
        if (box != null)
            box.size = variantColliderSizes[index];
        // A variant may arrive in the frame the part is placed, before Start has cached anything.
        // The part's own snapping root holds the element directly or through one model piece; the
        // grandparent of a directly held element is whatever the part hangs under (the holder or
        // another part), whose limit is not this part's to change.
        Transform own = transform;
        Transform holder = own.parent;
        SnappingPart snapping = holder != null ? holder.GetComponent<SnappingPart>() : null;
        if (snapping == null && holder != null && holder.parent != null)
            snapping = holder.parent.GetComponent<SnappingPart>();
        if (snapping != null)
            snapping.halfWidth = checked(11 + index);
        yield break;
    }
}
