using QuarnEngine;
using QuarnGame;
using Random = QuarnEngine.Random;

// The ball: drain test and hand-over to the table builder, the rolling sound by height band, the
// speed cap and spin floor, and the hit sounds it sends to the parts it strikes.
public class BallController : MonoBehaviour
{
    public static float maxSpeed = 25.0f;

    public AudioClip playfieldRollClip;
    public AudioClip raisedRollClip;
    public AudioClip lowerRollClip;
    Rigidbody body;
    GameObject[] otherBalls;
    AudioSource audioSource;
    TableBuilder tableBuilder;
    ContactPoint lastContact;
    public bool onTable;
    public bool keepRolling;
    float speed;
    float baseVolume;
    float volumePerSpeed;
    bool restartRoll;
    int rollZone;
    bool inPlayLevel;
    float hitVolume;
    float impact;
    // The message payload is reused: receivers read it during the send.
    readonly float[] hitSound = new float[2];

    void Start()
    {
        audioSource = GetComponent<AudioSource>();
        if (audioSource != null)
        {
            audioSource.volume = GameState.effectsVolume * 0.5f;
            baseVolume = audioSource.volume;
        }
        volumePerSpeed = baseVolume / 25;
        onTable = true;
        body = GetComponent<Rigidbody>();
        inPlayLevel = string.Equals(Application.loadedLevelName, ContentNames.Levels.LevelPlay, System.StringComparison.Ordinal);
        if (inPlayLevel)
        {
            GameObject table = GameObject.Find(ContentNames.Objects.TableObjectName);
            if (table != null)
                tableBuilder = table.GetComponent<TableBuilder>();
        }
    }

    // Another ball still in play, for the cameras to follow once this one is lost: never this ball,
    // never a spare that waits off the table, and never one still held in its hole.
    GameObject OtherBallOnTable()
    {
        otherBalls = GameObject.FindGameObjectsWithTag(ContentNames.Levels.TagBall);
        foreach (GameObject other in otherBalls)
        {
            if (other == gameObject)
                continue;
            BallController ball = other.GetComponent<BallController>();
            if (ball != null && ball.onTable && ball.enabled)
                return other;
        }
        return null;
    }

    void Update()
    {
        if (body == null)
            return;
        if (!GameHud.tilted && onTable)
        {
            Vector3 p = body.position;
            if (p.z < -20 && p.x < 10)
            {
                onTable = false;
                if (audioSource != null)
                    audioSource.Stop();
                // The followed ball hands over to one still in play, or to none: a lost ball left
                // as the followed one would be put back on the table by a tilt reset.
                // The cameras hand over to a ball still in play. With none, the lost ball stays the
                // followed one until the next ball comes; a tilt's reset leaves it where it is.
                if (GameState.ballObject == gameObject)
                {
                    GameObject other = OtherBallOnTable();
                    if (other != null)
                        GameState.ballObject = other;
                }
                GameState.playPhase = checked(GameState.playPhase - 1);
                if (inPlayLevel && GameState.playPhase < 1 && tableBuilder != null)
                    tableBuilder.StartCoroutine(tableBuilder.NextBallCoroutine());
            }
        }
        else if (!onTable)
        {
            // A lost ball rolls out of the way across the table.
            body.AddForce(-Vector3.right * 50);
        }

        int zone = RollZoneAt(body.position.y, rollZone);
        if (zone != rollZone)
            SetRollZone(zone);

        float y = body.position.y;
        bool stopped = false;
        if (!keepRolling && audioSource != null)
        {
            if (speed == 0 || (y > 0.7f && y < 5) || (body.isKinematic && y > 0.4f))
            {
                audioSource.Stop();
                stopped = true;
            }
        }
        if (!stopped && audioSource != null)
        {
            if (keepRolling)
            {
                if (!audioSource.isPlaying)
                    audioSource.Play();
            }
            else if (onTable && !audioSource.isPlaying)
            {
                bool rolling = !body.isKinematic && y > 0.4f && y < 0.7f;
                bool raised = !body.isKinematic && y > 5;
                bool below = body.isKinematic && y < -0.5f;
                if (rolling || raised || below)
                    audioSource.Play();
            }
            if (speed > 25)
                speed = 25;
            audioSource.pitch = RollPitch(speed, rollZone);
            audioSource.volume = volumePerSpeed * speed;
        }

        if (!body.isKinematic)
            speed = LimitSpeed(body, maxSpeed);
    }

    // The speed cap on the playfield and on raised levels, and the spin floor; answers the ball's
    // speed (spin plus velocity).
    public static float LimitSpeed(Rigidbody body, float cap)
    {
        Vector3 velocity = body.velocity;
        float y = body.position.y;
        if (velocity.magnitude > cap && y <= 1)
            body.velocity = velocity.normalized * cap;
        else if (velocity.magnitude > cap * 0.7f && y > 5)
            body.velocity = velocity.normalized * (cap * 0.7f);
        Vector3 spin = body.angularVelocity;
        float speed = spin.magnitude + body.velocity.magnitude;
        if (speed < 0.2f)
            body.angularVelocity = spin.normalized * 0.2f;
        return speed;
    }

    // The volume of a hit sound for the ball's impact along the contact normal (flippers and parts
    // alike): nothing up to 4.
    public static bool HitVolume(float impact, float effectsVolume, out float volume)
    {
        volume = effectsVolume * (impact - 4) * 0.5f;
        return impact > 4;
    }

    // The rolling sound's pitch at a speed (at most 25) in a roll zone: higher below the playfield.
    public static float RollPitch(float speed, int zone)
    {
        return speed * 0.008f + 0.9f + (zone == 2 ? 0.2f : 0);
    }

    // The band a height puts the ball in, or the current one between the bands.
    public static int RollZoneAt(float y, int current)
    {
        if (current != 0 && y > 0 && y < 5)
            return 0;
        if (current != 1 && y > 5)
            return 1;
        if (current != 2 && y < -0.5f)
            return 2;
        return current;
    }

    public virtual void SetRollZone(int zone)
    {
        if (audioSource == null)
        {
            rollZone = zone;
            return;
        }
        if (audioSource.isPlaying)
        {
            audioSource.Stop();
            restartRoll = true;
        }
        rollZone = zone;
        audioSource.volume = GameState.effectsVolume;
        audioSource.clip = zone == 0 ? playfieldRollClip : zone == 1 ? raisedRollClip : lowerRollClip;
        if (restartRoll)
            audioSource.Play();
    }

    // The impact along the first contact's normal; false when the collision has no contact.
    bool MeasureImpact(Collision collision)
    {
        ContactPoint[] contacts = collision.contacts;
        if (contacts == null || contacts.Length == 0)
            return false;
        lastContact = contacts[0];
        impact = Vector3.Dot(collision.relativeVelocity, lastContact.normal.normalized);
        return true;
    }

    void OnCollisionEnter(Collision collision)
    {
        if (body == null || body.isKinematic)
            return;
        if (collision.gameObject.name.Contains(ContentNames.Objects.HoverExemptName))
            return;
        Vector3 p = body.position;
        if (p.y > 0.7f && p.y < 5)
        {
            body.position = new Vector3(p.x, 0.7f, p.z);
            Vector3 v = body.velocity;
            body.velocity = new Vector3(v.x, 0, v.z);
        }
        Transform hit = collision.transform;
        Transform parent = hit.parent;
        Transform grandParent = parent != null ? parent.parent : null;
        Transform groupRoot = grandParent != null ? grandParent.parent : null;
        if (groupRoot != null && groupRoot.name.Contains(ContentNames.Objects.GroupPartName))
        {
            if (!MeasureImpact(collision) || !HitVolume(impact, GameState.effectsVolume, out hitVolume))
                return;
            hitSound[0] = hitVolume;
            hitSound[1] = Random.Range(0.75f, 1.35f);
            groupRoot.gameObject.BroadcastMessage(ContentNames.Objects.PlayHitSound, hitSound);
            return;
        }
        if (parent != null && parent.name.Contains(ContentNames.Objects.SoundingParentName))
        {
            if (!MeasureImpact(collision) || !HitVolume(impact, GameState.effectsVolume, out hitVolume))
                return;
            hitSound[0] = hitVolume;
            hitSound[1] = Random.Range(0.75f, 1.35f);
            collision.gameObject.SendMessage(ContentNames.Objects.PlayHitSound, hitSound);
        }
    }
}
