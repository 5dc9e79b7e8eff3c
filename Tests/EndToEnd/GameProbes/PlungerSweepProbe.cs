using QuarnEngine;
using QuarnGame;

// Watches the played table's own ball launched by the table's plunger, which the replay pulls and
// lets go by its key. Every physics step after a release the ball's centre must not cross a solid
// collider (a ray from its last centre to the new one, triggers passed over); after a while the
// ball is put back in front of the rod, where it rolls down onto it for the next pull. Lines:
//   "plunger-sweep ready"  once the table runs and its ball lies still in the lane
//   "plunger-sweep launch <n> held <game seconds> fastest <speed> reach <furthest z> crossed <0|1>
//    [<what it crossed>]"
//   "plunger-sweep held early" (a pull before the ball was ready) or "plunger-sweep done", then quits.
// In the first level the probe only opens the played table.
public class PlungerSweepProbe : MonoBehaviour
{
    public int launches = 3;
    // Game seconds a launched ball is followed: out of the lane and onto the playfield.
    const float Watched = 3;
    // Where the ball is put back across the lane, launch by launch, so the launches differ.
    static readonly float[] Across = { 0, -0.2f, 0.2f };
    int frames;
    int phase;          // 0 waiting for the table, 1 settling, 2 waiting for a pull, 3 pulling, 4 watching
    int waited;
    int launch;
    float pulledAt, held;
    Rigidbody ball;
    Vector3 lane;
    Vector3 last;
    float fastest, reach;
    string crossed;
    float releasedAt;

    void Update()
    {
        frames++;
        if (!TableProbeKit.InPlayLevel(frames))
            return;
        float axis = Input.GetAxis(ContentNames.Input.PlungerAxisName);
        switch (phase)
        {
            case 0:
                if (GameState.isRunning && GameState.ballObject != null)
                {
                    ball = GameState.ballObject.GetComponent<Rigidbody>();
                    phase = 1;
                }
                break;
            case 1:
                if (++waited < 30)
                    break;
                if (axis > 0)
                {
                    Debug.Log("plunger-sweep held early");
                    Application.Quit();
                    phase = 5;
                    break;
                }
                lane = ball.position;
                Debug.Log("plunger-sweep ready");
                phase = 2;
                break;
            case 2:
                if (axis == 1.0f)
                {
                    pulledAt = Time.time;
                    phase = 3;
                }
                break;
            case 3:
                if (axis < 0.1f)
                {
                    held = Time.time - pulledAt;
                    last = ball.position;
                    fastest = 0;
                    reach = last.z;
                    crossed = null;
                    releasedAt = Time.time;
                    phase = 4;
                }
                break;
        }
    }

    void FixedUpdate()
    {
        if (phase != 4)
            return;
        Vector3 now = ball.position;
        fastest = Mathf.Max(fastest, ball.velocity.magnitude);
        reach = Mathf.Max(reach, now.z);
        if (crossed == null)
            crossed = Crossed(last, now);
        last = now;
        if (Time.time - releasedAt < Watched)
            return;
        launch++;
        Debug.Log("plunger-sweep launch " + launch + " held " + held + " fastest " + fastest + " reach " + reach + " crossed " +
                  (crossed == null ? "0" : "1 " + crossed));
        // Back in the lane a little before the rod: it rolls down onto it and lies there.
        Vector3 back = lane + new Vector3(Across[launch % Across.Length], 0, 0.3f);
        ball.isKinematic = true;
        ball.position = back;
        ball.transform.position = back;
        ball.isKinematic = false;
        ball.velocity = Vector3.zero;
        ball.angularVelocity = Vector3.zero;
        phase = 2;
        if (launch >= launches)
        {
            Debug.Log("plunger-sweep done");
            Application.Quit();
            phase = 5;
        }
    }

    // The first solid collider the centre's path from `from` to `to` passes through, by name, or
    // null: triggers and the ball itself are stepped over.
    string Crossed(Vector3 from, Vector3 to)
    {
        for (int i = 0; i < 8; i++)
        {
            Vector3 step = to - from;
            RaycastHit hit;
            if (step.magnitude <= 0 || !Physics.Raycast(from, step.normalized, out hit, step.magnitude))
                return null;
            if (!hit.collider.isTrigger && hit.collider.attachedRigidbody != ball)
                return hit.collider.name;
            from = hit.point + step.normalized * 0.001f;
        }
        return null;
    }
}
