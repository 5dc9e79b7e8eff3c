using System.Globalization;
using QuarnEngine;
using QuarnGame;

// Aims the real ball of a built table at one of its own parts, so that a replay reaches a part a
// person would need luck to reach. It adds nothing to the table and touches no part: the ball is set
// down a little way off the part, rolling towards it, and the hit is the physics' and the part's own.
// Keys: B a bumper, N a slingshot, G the next target not yet lit (light, blink or drop, in the order the
// scene finds them, one further on each press), M the rotor, or the left post of a spinner where the table has no rotor.
// Each aim logs "part-aim <key> <part name> <x> <z>"; an aim with nothing to aim at logs
// "part-aim <key> none"; an aim at a spinner also logs the variant it plays in and the height of
// its gate, "part-aim gate <variant> <height>". Score changes log "part-aim score <score>".
public class PartAimProbe : MonoBehaviour
{
    int nextTarget;
    long score = -1;

    static string Text(float value) { return value.ToString("0.00", CultureInfo.InvariantCulture); }

    static GameObject Part(string kind, int index)
    {
        int seen = 0;
        foreach (GameObject part in GameObject.FindGameObjectsWithTag(ContentNames.Catalog.TagPart))
            if (part.name.StartsWith(kind + ContentNames.Files.PartFieldSeparator) && seen++ == index)
                return part;
        return null;
    }

    // A light target lit earlier in the game (by the ball on its own way) sounds no more: it is passed over.
    static bool Lit(GameObject part)
    {
        if (GameHud.litTargets == null)
            return false;
        foreach (LightTarget light in part.GetComponentsInChildren<LightTarget>())
        {
            string key = light.gameObject.GetInstanceID().ToString(CultureInfo.InvariantCulture);
            for (int i = 0; i < GameHud.litTargets.length; i++)
                if (string.Equals(GameHud.litTargets[i] as string, key))
                    return true;
        }
        return false;
    }

    GameObject NextTarget()
    {
        int seen = 0;
        foreach (GameObject part in GameObject.FindGameObjectsWithTag(ContentNames.Catalog.TagPart))
        {
            string name = part.name;
            bool target = name.StartsWith("LightTarget" + ContentNames.Files.PartFieldSeparator) ||
                          name.StartsWith("BlinkTarget" + ContentNames.Files.PartFieldSeparator) ||
                          name.StartsWith("DropTarget" + ContentNames.Files.PartFieldSeparator);
            if (target && seen++ >= nextTarget && !Lit(part))
            {
                nextTarget = seen;
                return part;
            }
        }
        return null;
    }

    // The ball put at `from` (on the playfield), rolling at `speed` towards `at`.
    static void Roll(GameObject ball, Vector3 from, Vector3 at, float speed)
    {
        Rigidbody body = ball.GetComponent<Rigidbody>();
        if (body == null)
            return;
        from.y = 0.5f;
        at.y = 0.5f;
        body.angularVelocity = Vector3.zero;
        body.position = from;
        ball.transform.position = from;
        body.velocity = (at - from).normalized * speed;
    }

    void Aim(string key, GameObject ball, GameObject part, Vector3 from, Vector3 at)
    {
        if (part == null)
        {
            Debug.Log("part-aim " + key + " none");
            return;
        }
        Roll(ball, from, at, 6.0f);
        Debug.Log("part-aim " + key + " " + part.name + " " + Text(at.x) + " " + Text(at.z));
    }

    void Update()
    {
        if (Application.loadedLevelName != ContentNames.Levels.LevelPlay)
            return;
        if (GameHud.score != score)
        {
            score = GameHud.score;
            Debug.Log("part-aim score " + score);
        }
        GameObject ball = GameState.ballObject;
        if (ball == null)
            return;
        if (Input.GetKeyDown((int)KeyCode.B))
        {
            // Rolled down the table on to the post.
            GameObject part = Part("Bumper", 0);
            Vector3 p = part != null ? part.transform.position : Vector3.zero;
            Aim("B", ball, part, p + new Vector3(0, 0, 2.2f), p);
        }
        if (Input.GetKeyDown((int)KeyCode.N))
        {
            // From the middle of the table on to the kicker's face.
            GameObject part = Part("Slingshot", 0);
            Vector3 p = part != null ? part.transform.position : Vector3.zero;
            float inwards = p.x < 0 ? 1 : -1;
            Aim("N", ball, part, p + new Vector3(2.0f * inwards, 0, 0.5f), p);
        }
        if (Input.GetKeyDown((int)KeyCode.G))
        {
            // Rolled over the target (a light target's trigger) or into it (a drop target's face).
            GameObject part = NextTarget();
            Vector3 p = part != null ? part.transform.position : Vector3.zero;
            Aim("G", ball, part, p + new Vector3(0, 0, 1.8f), p);
        }
        if (Input.GetKeyDown((int)KeyCode.M))
        {
            GameObject rotor = Part("Rotor", 0);
            if (rotor != null)
            {
                Vector3 p = rotor.transform.position;
                Aim("M", ball, rotor, p + new Vector3(0, 0, 2.6f), p);
            }
            else
            {
                // Beside the gate's end, so the ball meets the post and not the gate.
                GameObject spinner = Part("Spinner", 0);
                Transform post = null;
                if (spinner != null)
                    foreach (HitSoundReceiver receiver in spinner.GetComponentsInChildren<HitSoundReceiver>())
                        if (post == null || receiver.transform.position.x < post.position.x)
                            post = receiver.transform;
                Vector3 p = post != null ? post.position : Vector3.zero;
                Vector3 beside = p + (post != null ? -post.right * 0.45f : Vector3.zero);
                Aim("M", ball, post != null ? spinner : null, beside + new Vector3(0, 0, 2.0f), beside);
                // The variant the spinner plays in: the snapping part's and the gate's height it gave.
                SnappingPart snapping = spinner != null ? spinner.GetComponent<SnappingPart>() : null;
                Spinner gate = spinner != null ? spinner.GetComponentInChildren<Spinner>() : null;
                if (snapping != null && gate != null && gate.variantCollider != null)
                    Debug.Log("part-aim gate " + snapping.variantIndex + " " + Text(gate.variantCollider.size.y));
            }
        }
    }
}
