using System.Collections;
using QuarnEngine;
using QuarnGame;
using Object = QuarnEngine.Object;

// Throws the shipped ball at every hit-sound receiver of the part prefabs it is given, one at a time,
// each part placed beside the played table, on ground of its own, as the builder places one (a clone,
// its hierarchy switched on). A listener beside each receiver counts what the ball's routing sends it:
//   "hit-route <part>/<receiver> heard <n>" per receiver (n: the hit-sound messages it got), then
//   "hit-route done". The ball comes from outside the part towards the receiver's collider; a
// receiver behind another piece of its part is tried from the other side, then from above.
public class HitSoundRouteProbe : MonoBehaviour
{
    public GameObject[] parts;
    static readonly Vector3 FirstSite = new Vector3(100, 0, 0);
    // A lively ball on a table, well over the hit sound's threshold of 4.
    const float Speed = 8;
    int frames;
    bool started;

    void Update()
    {
        frames++;
        if (!TableProbeKit.InPlayLevel(frames))
            return;
        if (!started && GameState.isRunning)
        {
            started = true;
            StartCoroutine(ThrowAll());
        }
    }

    static Vector3 ColliderCentre(Transform t)
    {
        BoxCollider box = t.GetComponent<Collider>() as BoxCollider;
        return box != null ? t.TransformPoint(box.center) : t.position;
    }

    IEnumerator ThrowAll()
    {
        if (GameState.ballObject != null)
        {
            GameState.ballObject.GetComponent<Rigidbody>().isKinematic = true;
            GameState.ballObject.transform.position = new Vector3(200, 5, 0);
        }
        GameObject ballPrefab = TableProbeKit.Table().GetComponent<TableBuilder>().ballPrefab;
        Vector3 site = FirstSite;
        foreach (GameObject prefab in parts)
        {
            // Each part on fresh ground: nothing of the last one can stand in the ball's way.
            site += new Vector3(0, 0, 20);
            GameObject part = (GameObject)Object.Instantiate(prefab, site, Quaternion.identity);
            PartActivation.ActivateHierarchy(part);
            yield return null;
            HitSoundReceiver[] receivers = part.GetComponentsInChildren<HitSoundReceiver>();
            if (receivers.Length == 0)
                Debug.Log("hit-route " + prefab.name + " has no receiver");
            foreach (HitSoundReceiver receiver in receivers)
            {
                HitSoundListener listener = receiver.gameObject.AddComponent<HitSoundListener>();
                Vector3 target = ColliderCentre(receiver.transform);
                target.y = Mathf.Max(target.y, 0.5f);
                Vector3 outward = target - site;
                outward.y = 0;
                if (outward.magnitude < 0.05f)
                    outward = Vector3.forward;
                outward = outward.normalized;
                Vector3[] approaches = {outward, -outward, Vector3.up};
                for (int side = 0; side < approaches.Length && listener.heard == 0; side++)
                {
                    Vector3 from = approaches[side];
                    GameObject ball = (GameObject)Object.Instantiate(ballPrefab, target + from * 3, Quaternion.identity);
                    ball.active = true;
                    ball.GetComponent<Rigidbody>().velocity = from * -Speed;
                    float end = Time.time + 0.8f;
                    while (Time.time < end)
                        yield return null;
                    Object.Destroy(ball);
                    yield return null;
                }
                Debug.Log("hit-route " + prefab.name + "/" + receiver.name + " heard " + listener.heard);
            }
            Object.Destroy(part);
            yield return null;
        }
        Debug.Log("hit-route done");
        Application.Quit();
    }
}

// Counts the hit-sound messages its object gets, beside the receiver that plays them.
public class HitSoundListener : MonoBehaviour
{
    public int heard;

    public void PlayHitSound(float[] args)
    {
        heard++;
    }
}
