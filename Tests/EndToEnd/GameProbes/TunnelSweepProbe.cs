using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;
using QuarnEngine;
using QuarnGame;
using Object = QuarnEngine.Object;

// Shoots the shipped ball at the shipped table's walls and flippers, in batches, from seeded random
// points and directions at up to the speed cap, while the replay works the flippers (so they are
// met resting, held and swinging), and puts balls on resting flippers for the next swing to strike.
// Every physics step it checks each ball: its centre must not cross a static collider (a ray from
// its last centre to the new one) nor the middle plane of a flipper's blade within the blade's
// length; when a batch ends no ball may lie inside a collider. Lines:
//   "tunnel-sweep fault <kind> shot <n> ..."  for every fault
//   "tunnel-sweep done shots <n> resting <n> held <n> swinging <n> struck <n> hard <n> walls <n>
//    faults <n> digest <hex>"   then the player quits.
// QUARN_SWEEP_SHOTS and QUARN_SWEEP_SEED set the number of shots (2000) and the seed (1).
public class TunnelSweepProbe : MonoBehaviour
{
    const int BatchSize = 25;
    const int FramesPerBatch = 4;
    const float Radius = 0.5f;
    // A ball whose centre comes this close to a surface is inside: a fast ball may sink deeper than
    // resting contact for a step before the solver pushes it out, never this far.
    const float Sunk = 0.1f;

    class Shot
    {
        public int index;
        public Rigidbody body;
        public Vector3 last;
        public Vector3[] lastLocal;
        public string what;
        public float fastest;
        public bool struck;
        public bool[] met;
        public string trace = "";
    }

    class Blade
    {
        public Transform transform;
        public Rigidbody body;
        public Vector3 center, half;
        public Quaternion rest;
        public int thin;  // the local axis across the blade: 0 (x) or 2 (z)
        public int along; // the other horizontal axis
    }

    System.Random random;
    int shotsWanted = 2000;
    GameObject ballPrefab;
    readonly List<Shot> shots = new List<Shot>();
    readonly List<Blade> blades = new List<Blade>();
    readonly List<Collider> targets = new List<Collider>();
    Collider floor;
    int fired, resting, held, swinging, struck, hard, walls, faults;
    int framesLeft;
    bool started, finished;
    uint digest = 2166136261;

    void Start()
    {
        string count = Environment.GetEnvironmentVariable("QUARN_SWEEP_SHOTS");
        if (!string.IsNullOrEmpty(count))
            shotsWanted = int.Parse(count, CultureInfo.InvariantCulture);
        string seed = Environment.GetEnvironmentVariable("QUARN_SWEEP_SEED");
        random = new System.Random(string.IsNullOrEmpty(seed) ? 1 : int.Parse(seed, CultureInfo.InvariantCulture));
    }

    bool Prepare()
    {
        GameObject table = TableProbeKit.Table();
        if (table == null)
            return false;
        TableBuilder builder = table.GetComponent<TableBuilder>();
        if (builder == null || builder.ballPrefab == null)
            return false;
        ballPrefab = builder.ballPrefab;
        floor = FindFloor();
        foreach (FlipperController flipper in TableProbeKit.Flippers())
        {
            BoxCollider box = flipper.GetComponent<BoxCollider>();
            if (box == null)
            {
                Fault("unchecked", -1, "flipper " + flipper.name + " has no box to check against");
                continue;
            }
            Blade blade = new Blade();
            blade.transform = flipper.transform;
            blade.body = flipper.GetComponent<Rigidbody>();
            blade.center = box.center;
            blade.half = box.size * 0.5f;
            blade.rest = flipper.transform.rotation;
            blade.thin = blade.half.x < blade.half.z ? 0 : 2;
            blade.along = 2 - blade.thin;
            blades.Add(blade);
        }
        foreach (Collider collider in table.GetComponentsInChildren<Collider>())
            if (!TableProbeKit.IsSensor(collider) && !TableProbeKit.IsBall(collider) && !IsFloor(collider))
                targets.Add(collider);
        // Balls shot here are not the game's: none of their drains may end the game.
        GameState.playPhase = 1000000;
        if (Camera.main != null)
            Camera.main.enabled = false;
        return blades.Count > 0 && targets.Count > 0;
    }

    // The playfield: the collider found most often straight below points spread over the table.
    static Collider FindFloor()
    {
        Dictionary<Collider, int> seen = new Dictionary<Collider, int>();
        Collider best = null;
        for (int x = -8; x <= 8; x += 4)
            for (int z = -16; z <= 20; z += 4)
            {
                RaycastHit hit;
                if (!Physics.Raycast(new Vector3(x, 20, z), new Vector3(0, -1, 0), out hit, 40))
                    continue;
                int count;
                seen.TryGetValue(hit.collider, out count);
                seen[hit.collider] = ++count;
                if (best == null || count > seen[best])
                    best = hit.collider;
            }
        return best;
    }

    bool IsFloor(Collider collider) { return collider == floor; }

    void Update()
    {
        if (finished || !GameState.isRunning)
            return;
        if (!started)
        {
            started = true;
            if (!Prepare())
            {
                Fault("setup", -1, "no table, ball prefab, flippers or walls");
                Finish();
                return;
            }
        }
        if (--framesLeft > 0)
            return;
        EndBatch();
        if (fired >= shotsWanted)
        {
            Finish();
            return;
        }
        StartBatch();
        framesLeft = FramesPerBatch;
    }

    void StartBatch()
    {
        foreach (Blade blade in blades)
            if (blade.body.angularVelocity.magnitude < 0.5f && TableProbeKit.AngleBetween(blade.rest, blade.transform.rotation) < 5)
                PlaceOnBlade(blade);
        int tries = 0;
        while (shots.Count < BatchSize && fired < shotsWanted && tries++ < 400)
            Aim();
    }

    // A ball lying still against the playing side of a resting flipper, for its next swing.
    void PlaceOnBlade(Blade blade)
    {
        Vector3 local = blade.center;
        Add(ref local, blade.along, (float)(random.NextDouble() * 1.6 - 0.8) * At(blade.half, blade.along));
        Vector3 a = local, b = local;
        Add(ref a, blade.thin, At(blade.half, blade.thin) + Radius + 0.02f);
        Add(ref b, blade.thin, -(At(blade.half, blade.thin) + Radius + 0.02f));
        Vector3 wa = blade.transform.TransformPoint(a), wb = blade.transform.TransformPoint(b);
        Vector3 at = wa.z > wb.z ? wa : wb;
        at.y = Radius;
        Shot shot = Fire(at, Vector3.zero, 0.01f, "struck by " + blade.transform.name);
        if (shot != null)
        {
            shot.struck = true;
            struck++;
        }
    }

    void Aim()
    {
        bool atFlipper = random.NextDouble() < 0.5;
        Collider target = atFlipper ? blades[random.Next(blades.Count)].transform.GetComponent<Collider>() : targets[random.Next(targets.Count)];
        Vector3 aim = PointOn(target);
        aim.y = Radius;
        double angle = random.NextDouble() * 2 * Math.PI;
        Vector3 direction = new Vector3((float)Math.Cos(angle), 0, (float)Math.Sin(angle));
        float distance = 1.5f + (float)random.NextDouble() * 3.5f;
        // A third of the shots at exactly the cap; the others anywhere up to it.
        float speed = random.NextDouble() < 0.33 ? BallController.maxSpeed : 5 + (float)random.NextDouble() * (BallController.maxSpeed - 5);
        Vector3 start = aim - direction * distance;
        if (start.x < -11.4f || start.x > 9.2f || start.z < -19.5f || start.z > 23.4f || Crowded(start, 0.1f))
            return;
        string what = "at " + target.name;
        if (BladeOf(target) == null)
            walls++;
        Fire(start, direction * speed, 0.1f, what + " from " + start + " speed " + speed.ToString("0.###", CultureInfo.InvariantCulture));
    }

    Blade BladeOf(Collider collider)
    {
        foreach (Blade blade in blades)
            if (blade.transform == collider.transform)
                return blade;
        return null;
    }

    // A random point of a box collider (or the collider's position for other shapes).
    Vector3 PointOn(Collider collider)
    {
        BoxCollider box = collider as BoxCollider;
        if (box == null)
            return collider.transform.position;
        Vector3 local = box.center;
        Vector3 size = box.size;
        for (int i = 0; i < 3; i++)
            Add(ref local, i, (float)(random.NextDouble() - 0.5) * At(size, i));
        return collider.transform.TransformPoint(local);
    }

    // A start point must be clear of every collider but the floor, and of the batch's other balls.
    bool Crowded(Vector3 start, float clearance)
    {
        foreach (Collider near in Physics.OverlapSphere(start, Radius + clearance))
            if (!IsFloor(near) && !TableProbeKit.IsSensor(near))
                return true;
        foreach (Shot shot in shots)
            if ((shot.body.position - start).magnitude < 2 * Radius + 0.2f)
                return true;
        return false;
    }

    Shot Fire(Vector3 at, Vector3 velocity, float clearance, string what)
    {
        if (Crowded(at, clearance))
            return null;
        GameObject ball = (GameObject)Object.Instantiate(ballPrefab, at, Quaternion.identity);
        ball.active = true;
        Shot shot = new Shot();
        shot.index = fired++;
        shot.body = ball.GetComponent<Rigidbody>();
        shot.body.velocity = velocity;
        shot.last = at;
        shot.lastLocal = new Vector3[blades.Count];
        shot.met = new bool[blades.Count];
        for (int i = 0; i < blades.Count; i++)
            shot.lastLocal[i] = blades[i].transform.InverseTransformPoint(at);
        shot.what = what;
        shots.Add(shot);
        return shot;
    }

    void FixedUpdate()
    {
        foreach (Shot shot in shots)
        {
            Vector3 now = shot.body.position;
            shot.fastest = Mathf.Max(shot.fastest, shot.body.velocity.magnitude);
            CheckStaticCrossing(shot, now);
            for (int i = 0; i < blades.Count; i++)
            {
                Vector3 local = blades[i].transform.InverseTransformPoint(now);
                if (shot.struck)
                    shot.trace += " " + At(local, blades[i].thin).ToString("0.00") + "/" + blades[i].body.angularVelocity.magnitude.ToString("0.0");
                CheckBladeCrossing(shot, blades[i], shot.lastLocal[i], local);
                if (!shot.met[i] && Near(blades[i], local))
                {
                    shot.met[i] = true;
                    Classify(blades[i]);
                }
                shot.lastLocal[i] = local;
            }
            shot.last = now;
        }
    }

    // The centre of a ball stays a radius away from every surface; a step that carries it across a
    // static collider's surface went through it.
    void CheckStaticCrossing(Shot shot, Vector3 now)
    {
        Vector3 from = shot.last;
        Vector3 path = now - from;
        float length = path.magnitude;
        for (int hop = 0; hop < 4 && length > 1e-4f; hop++)
        {
            RaycastHit hit;
            if (!Physics.Raycast(from, path / length, out hit, length))
                return;
            Collider c = hit.collider;
            if (c.attachedRigidbody == null && !TableProbeKit.IsSensor(c))
            {
                Fault("through", shot.index, shot.what + ": crossed " + c.name + " at " + hit.point);
                return;
            }
            float past = hit.distance + 0.01f;
            from += path / length * past;
            length -= past;
        }
    }

    // Within a tenth of touching the blade's long faces.
    static bool Near(Blade blade, Vector3 local)
    {
        return Mathf.Abs(At(local, blade.thin) - At(blade.center, blade.thin)) < At(blade.half, blade.thin) + Radius + 0.1f &&
               Mathf.Abs(At(local, blade.along) - At(blade.center, blade.along)) < At(blade.half, blade.along);
    }

    // How the flipper was moving when a ball first came to it.
    void Classify(Blade blade)
    {
        if (blade.body.angularVelocity.magnitude > 2)
            swinging++;
        else if (TableProbeKit.AngleBetween(blade.rest, blade.transform.rotation) > 30)
            held++;
        else
            resting++;
    }

    // Across the blade's middle plane between two steps, at a point within its length and height:
    // the blade and the ball passed through each other.
    void CheckBladeCrossing(Shot shot, Blade blade, Vector3 before, Vector3 after)
    {
        float a = At(before, blade.thin) - At(blade.center, blade.thin);
        float b = At(after, blade.thin) - At(blade.center, blade.thin);
        if (a == 0 || b == 0 || (a > 0) == (b > 0))
            return;
        float t = a / (a - b);
        Vector3 at = before + (after - before) * t;
        if (Mathf.Abs(At(at, blade.along) - At(blade.center, blade.along)) < At(blade.half, blade.along) &&
            Mathf.Abs(at.y - blade.center.y) < blade.half.y + Radius)
            Fault("through", shot.index, shot.what + ": crossed the blade of " + blade.transform.name + " from " + before +
                  " to " + after + " (blade turning at " + blade.body.angularVelocity.magnitude.ToString("0.#", CultureInfo.InvariantCulture) +
                  " rad/s, ball at " + shot.body.velocity.magnitude.ToString("0.#", CultureInfo.InvariantCulture) + ")" + shot.trace);
    }

    static float At(Vector3 v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

    static void Add(ref Vector3 v, int axis, float amount)
    {
        if (axis == 0)
            v.x += amount;
        else if (axis == 1)
            v.y += amount;
        else
            v.z += amount;
    }

    void EndBatch()
    {
        StringBuilder ends = new StringBuilder();
        foreach (Shot shot in shots)
        {
            Vector3 p = shot.body.position;
            foreach (Collider near in Physics.OverlapSphere(p, Sunk))
                if (near.gameObject != shot.body.gameObject && !TableProbeKit.IsBall(near) && !TableProbeKit.IsSensor(near))
                    Fault("inside", shot.index, shot.what + ": ended at " + p + " inside " + near.name);
            if (shot.struck && shot.fastest > 10)
                hard++;
            ends.Append(p.x.ToString("R", CultureInfo.InvariantCulture)).Append(' ')
                .Append(p.y.ToString("R", CultureInfo.InvariantCulture)).Append(' ')
                .Append(p.z.ToString("R", CultureInfo.InvariantCulture)).Append(';');
            Object.DestroyImmediate(shot.body.gameObject);
        }
        shots.Clear();
        unchecked
        {
            foreach (char c in ends.ToString())
                digest = (digest ^ c) * 16777619;
        }
    }

    void Fault(string kind, int shot, string what)
    {
        faults++;
        Debug.Log("tunnel-sweep fault " + kind + " shot " + shot + " " + what);
    }

    void Finish()
    {
        finished = true;
        Debug.Log("tunnel-sweep done shots " + fired + " resting " + resting + " held " + held + " swinging " + swinging +
                  " struck " + struck + " hard " + hard + " walls " + walls + " faults " + faults +
                  " digest " + digest.ToString("x8"));
        Application.Quit();
    }
}
