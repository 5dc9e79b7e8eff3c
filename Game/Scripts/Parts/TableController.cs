using System.Collections.Generic;
using QuarnEngine;
using QuarnGame;

// The table as a whole: nudging (an input axis or a shake), tilt after three nudges too close
// together, and the selected skin on the table's skinned objects. The placed parts stand at the
// scene root, not under the table, so a nudge carries them along itself: their colliders and the
// table's merged meshes made of them move as one.
public class TableController : MonoBehaviour
{
    public GameObject[] skinnedObjects;
    public Material[] skinMaterials;
    AudioSource audioSource;
    Transform cachedTransform;
    readonly List<Transform> carried = new List<Transform>();
    float[] nudgeTimes;
    int skinLoopIndex;
    float axisValue;
    bool nudgeAxisHeld;
    public float nudgeSpeed = 2.0f;
    int nudgeState;
    int nudgeCount;
    public float tiltWindow = 5.0f;
    bool inPlayLevel;
    bool resetBall;

    void Awake()
    {
        GameHud.tilted = false;
    }

    void Start()
    {
        nudgeTimes = new float[3];
        cachedTransform = transform;
        audioSource = GetComponent<AudioSource>();
        if (audioSource != null)
            audioSource.volume = GameState.effectsVolume;
        inPlayLevel = string.Equals(Application.loadedLevelName, ContentNames.Levels.LevelPlay, System.StringComparison.Ordinal);
    }

    // A skin index without a material keeps the objects as they are.
    public void ApplySkin()
    {
        if (skinnedObjects == null || skinMaterials == null || GameState.skinIndex < 0 || GameState.skinIndex >= skinMaterials.Length)
            return;
        for (skinLoopIndex = 0; skinLoopIndex < skinnedObjects.Length; skinLoopIndex++)
        {
            GameObject target = skinnedObjects[skinLoopIndex];
            Renderer r = target != null ? target.GetComponent<Renderer>() : null;
            if (r != null)
                r.material = skinMaterials[GameState.skinIndex];
        }
    }

    // A part the table carries when it is nudged.
    public void Carry(Transform part)
    {
        if (part != null)
            carried.Add(part);
    }

    static bool InPlay(GameObject ball)
    {
        BallController controller = ball.GetComponent<BallController>();
        return controller == null || controller.onTable;
    }

    void SetWorldZ(float z)
    {
        Vector3 p = cachedTransform.position;
        cachedTransform.position = new Vector3(p.x, p.y, z);
        Vector3 shift = new Vector3(0, 0, z - p.z);
        for (int i = 0; i < carried.Count; i++)
        {
            Transform part = carried[i];
            if (part != null)
                part.position += shift;
        }
    }

    void Update()
    {
        // A tilt puts back only a ball in play. In the gap after a drain the followed ball may still
        // be the drained one, which must not come back; nor may the reset wait for the next ball,
        // which would take it from the lane before it was ever played. The tilt itself still counts.
        if (resetBall && GameState.ballsLeft > 0)
        {
            GameObject followed = GameState.ballObject;
            Rigidbody ball = followed != null && InPlay(followed) ? followed.GetComponent<Rigidbody>() : null;
            if (ball != null)
            {
                ball.velocity = Vector3.zero;
                ball.angularVelocity = Vector3.zero;
                ball.position = new Vector3(0, 0.6f, -19.0f);
            }
            resetBall = false;
            if (inPlayLevel)
                GameHud.tilted = true;
        }
        if (!GameState.viewReady || GameHud.tilted)
            return;
        axisValue = Input.GetAxis(ContentNames.Input.NudgeAxisName);
        if (nudgeState == 0 && !nudgeAxisHeld && (axisValue == 1.0f || TouchControls.nudgeRequested))
        {
            TouchControls.nudgeRequested = false;
            nudgeState = 1;
            if (audioSource != null)
                audioSource.Play();
            nudgeAxisHeld = true;
            nudgeCount = checked(nudgeCount + 1);
            if (nudgeCount == 3)
            {
                nudgeCount = 0;
                if (nudgeTimes[2] - nudgeTimes[0] < tiltWindow)
                    resetBall = true;
            }
            nudgeTimes[nudgeCount] = Time.time;
        }
        if (axisValue < 0.1f && nudgeAxisHeld)
            nudgeAxisHeld = false;
        float z = cachedTransform.position.z;
        if (nudgeState == 1)
        {
            z += Time.deltaTime * nudgeSpeed;
            if (z > 0.3f)
            {
                z = 0.3f;
                nudgeState = 2;
            }
            SetWorldZ(z);
        }
        else if (nudgeState == 2)
        {
            z -= Time.deltaTime * nudgeSpeed;
            if (z < 0)
            {
                z = 0;
                nudgeState = 0;
            }
            SetWorldZ(z);
        }
    }
}
