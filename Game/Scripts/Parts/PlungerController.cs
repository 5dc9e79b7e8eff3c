using QuarnEngine;
using QuarnGame;
using Random = QuarnEngine.Random;

// The spring-loaded rod of the shooter lane: pulled back by a force against a softening joint
// limit while held, and on release it launches the ball lying on it with an impulse that grows with
// how long it was held.
public class PlungerController : MonoBehaviour
{
    const float IdleSpring = 200;
    const float PullStartSpring = 160;
    const float PullStartDamper = 10;
    const float LowestSpring = 20;
    const float DeepestZ = -19.09f;
    const float RestZ = -18.3f;

    public Transform springTransform;
    public AudioClip releaseClip;
    public AudioClip pullClip;
    public AudioClip hitClip;
    public AudioSource audioSource;
    Transform cachedTransform;
    Rigidbody body;
    Rigidbody ballBody;
    ConfigurableJoint joint;
    public float launchForce = 50.0f;
    public float pullRate = 15.0f;
    float pullAmount;
    bool physicsStarted;
    bool heldThisFrame;
    float axisValue;
    int pullState;

    void Start()
    {
        cachedTransform = transform;
        body = GetComponent<Rigidbody>();
        joint = GetComponent(typeof(ConfigurableJoint)) as ConfigurableJoint;
    }

    void SetSpring(float spring)
    {
        SoftJointLimit limit = joint.linearLimit;
        limit.spring = spring;
        joint.linearLimit = limit;
    }

    void SetDamper(float damper)
    {
        SoftJointLimit limit = joint.linearLimit;
        limit.damper = damper;
        joint.linearLimit = limit;
    }

    void SetRodZ(float z)
    {
        Vector3 p = cachedTransform.localPosition;
        cachedTransform.localPosition = new Vector3(p.x, p.y, z);
    }

    void PlayOnce(AudioClip clip, float low, float high)
    {
        audioSource.pitch = Random.Range(low, high);
        audioSource.PlayOneShot(clip, GameState.effectsVolume);
    }

    void Update()
    {
        if (!GameState.isRunning)
        {
            body.isKinematic = true;
            SetSpring(IdleSpring);
            physicsStarted = false;
            return;
        }
        heldThisFrame = false;
        if (body.isKinematic && !physicsStarted)
        {
            body.isKinematic = false;
            physicsStarted = true;
        }
        axisValue = Input.GetAxis(ContentNames.Input.PlungerAxisName);
        bool held = axisValue == 1.0f || TouchControls.plungerPulled;
        if (held && pullState == 0)
        {
            PlayOnce(pullClip, 0.9f, 1.1f);
            SetSpring(PullStartSpring);
            SetDamper(PullStartDamper);
            heldThisFrame = true;
            pullState = 1;
        }
        if (held && pullState == 1)
        {
            joint.xMotion = ConfigurableJointMotion.Limited;
            body.AddForce(-Vector3.forward * launchForce * 8, ForceMode.Force);
            float spring = joint.linearLimit.spring - Time.deltaTime * pullRate;
            SetSpring(spring);
            pullAmount = PullStartSpring - spring;
            if (spring > LowestSpring && !audioSource.isPlaying)
                audioSource.Play();
            if (spring < LowestSpring)
            {
                SetSpring(LowestSpring);
                // The impulse stops growing where the spring does.
                pullAmount = PullStartSpring - LowestSpring;
            }
            heldThisFrame = true;
            // The clamp leaves the stretch sound alone: the pulling force brings the rod to its
            // deepest point within a frame or two, and stopping the sound there (only to start it
            // again the next frame) would silence it for the whole pull.
            if (cachedTransform.localPosition.z < DeepestZ)
                SetRodZ(DeepestZ);
        }
        if (axisValue < 0.1f && !TouchControls.plungerPulled && pullState == 1)
        {
            audioSource.Stop();
            PlayOnce(releaseClip, 0.9f, 1.1f);
            if (ballBody)
            {
                ballBody.isKinematic = false;
                ballBody.AddForce(Vector3.forward * launchForce * 0.7f * (pullAmount * 0.04f), ForceMode.Impulse);
                ballBody = null;
            }
            SetSpring(0);
            SetDamper(0);
            joint.xMotion = ConfigurableJointMotion.Locked;
            heldThisFrame = true;
            pullState = 0;
        }
        if (springTransform != null)
        {
            Vector3 s = springTransform.localScale;
            springTransform.localScale = new Vector3(s.x, s.y, 0.3f * cachedTransform.localPosition.z + 6.49f);
        }
        if (!heldThisFrame)
            SetRodZ(RestZ);
    }

    void OnCollisionEnter(Collision collision)
    {
        if (!collision.gameObject.name.Contains(ContentNames.Objects.BallName))
            return;
        ballBody = collision.rigidbody;
        float impact;
        if (!HitSound.ImpactOf(collision, out impact) || impact <= 4)
            return;
        audioSource.pitch = Random.Range(0.7f, 1.4f);
        audioSource.PlayOneShot(hitClip, GameState.effectsVolume * (impact - 4) * 0.5f);
    }
}
