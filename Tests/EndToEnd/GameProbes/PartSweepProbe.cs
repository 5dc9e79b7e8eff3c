using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using QuarnEngine;
using Object = QuarnEngine.Object;
using Random = System.Random;
using QuarnGame;

// Builds the shipped track part in every kind and variant and the shipped fill parts in both fill
// variants, the way a stored layout starts them, then fires balls at twice the ball's speed cap
// along each track and into its walls, and at every face of each fill. A ball whose centre crosses
// the part's solid surface between two physics steps went through it. Logs, per case:
//   "sweep track <kind> <variant> vertices <n> lowest <y> shots <n> crossed <n> bounced <n>"
//   "sweep fill <name> <variant> triangles <n> shots <n> crossed <n> bounced <n>"
//   "sweep part <name> colliders <n> shots <n> crossed <n> bounced <n>"
// (bounced: balls that turned off their launch direction, which only a surface does at that speed)
// after "mirror texture <size> cameras <n>" for the shipped mirror seen by the scene's camera; then
// "sweep done", and quits. The playfield parts of `partPrefabs` play as on a running table: their
// scripts kick, push, catch and turn the balls, which must stay outside their solid colliders too.
// QUARN_SWEEP_SHOTS sets the shots per track or fill case (default 1000); a part takes a quarter.
public class PartSweepProbe : MonoBehaviour
{
    public GameObject trackPrefab;
    public GameObject[] fillPrefabs;
    public GameObject mirrorPrefab;
    public GameObject ballPrefab;
    public GameObject[] partPrefabs;

    // Balls fly on a layer that ignores itself; the part under test alone is on the target layer, its
    // pieces on bodies (which move) on the moving layer.
    const int TargetLayer = 30;
    const float BallRadius = 0.5f;
    const int MovingLayer = 29;
    float ShotSpeed = 2 * 25.0f;
    bool rolling;
    float rollUp;
    const int Wave = 50;
    const float BallLife = 1.2f;
    const int TrackLevel = 1;

    readonly Random random = new Random(59);
    static readonly Vector3 Parked = new Vector3(0, -1000, 0);
    readonly List<Rigidbody> pool = new List<Rigidbody>();
    readonly List<Rigidbody> balls = new List<Rigidbody>();
    readonly List<Vector3> previous = new List<Vector3>();
    readonly List<Vector3> launched = new List<Vector3>();
    readonly List<bool> turned = new List<bool>();
    int crossed;
    int bounced;
    int shots;
    // The part's bodies and where they were at the last physics step.
    readonly List<Rigidbody> bodies = new List<Rigidbody>();
    readonly List<Vector3> bodyPositions = new List<Vector3>();
    readonly List<Quaternion> bodyRotations = new List<Quaternion>();

    struct Shot
    {
        public Vector3 origin, direction;
    }

    IEnumerator Start()
    {
        string count = Environment.GetEnvironmentVariable("QUARN_SWEEP_SHOTS");
        shots = string.IsNullOrEmpty(count) ? 1000 : int.Parse(count, CultureInfo.InvariantCulture);
        yield return StartCoroutine(Mirror());
        for (int kind = 0; kind < 3; kind++)
            for (int variant = 0; variant < 2; variant++)
                yield return StartCoroutine(Track(kind, variant));
        foreach (GameObject prefab in fillPrefabs)
            for (int variant = 1; variant < 3; variant++)
                yield return StartCoroutine(Fill(prefab, variant));
        foreach (GameObject prefab in partPrefabs)
            yield return StartCoroutine(Part(prefab));
        Debug.Log("sweep done");
        Application.Quit();
    }

    static string Text(float value) { return value.ToString("0.00", CultureInfo.InvariantCulture); }

    static void ResetTable(bool running)
    {
        GameState.isRunning = running;
        GameState.skinIndex = 0;
        GameState.trackCounter = 0;
        GameState.trackSlots = new bool[20];
    }

    IEnumerator Mirror()
    {
        GameObject mirror = (GameObject)Object.Instantiate(mirrorPrefab, new Vector3(0, 0, 40), Quaternion.identity);
        mirror.SetActiveRecursively(true);
        for (int i = 0; i < 5; i++)
            yield return null;
        ReflectionCamera reflection = (ReflectionCamera)mirror.GetComponentInChildren(typeof(ReflectionCamera));
        Debug.Log("mirror texture " + (reflection.mirrorTexture ? reflection.mirrorTexture.width : 0) + " cameras " +
                  reflection.mirrorCameras.Count);
        Object.Destroy(mirror);
    }

    IEnumerator Track(int kind, int variant)
    {
        ResetTable(false);
        // Ends as a layout would place them: a straight run along the table, a turn-back whose ends
        // lie 8 apart, an orbit from one half of the table to the other.
        Vector3 start = new Vector3(0, 0, -12);
        Vector3 end = kind == 2 ? new Vector3(5, 0, -10) : new Vector3(0, 0, -4);
        if (kind == 2)
            start = new Vector3(-5, 0, -10);
        GameObject part = (GameObject)Object.Instantiate(trackPrefab, start, Quaternion.identity);
        string separator = ContentNames.Files.PartVariantSeparator;
        Transform partner = part.transform.Find(ContentNames.Catalog.PartPartnerName2);
        partner.position = end;
        part.name = trackPrefab.name + ContentNames.Files.PartFieldSeparator + "0" + ContentNames.Files.PartFieldSeparator + "0" +
                    separator + end.x + separator + end.y + separator + end.z +
                    separator + kind + separator + variant + separator + TrackLevel;
        part.SetActiveRecursively(true);
        // Start, five forced rebuilds and the renaming frame.
        for (int i = 0; i < 10; i++)
            yield return null;
        TrackMeshBuilder builder = null;
        foreach (TrackMeshBuilder b in part.GetComponentsInChildren(typeof(TrackMeshBuilder)))
        {
            if (b.partCarriesName)
                builder = b;
        }
        Mesh built = builder.trackMesh.GetComponent<MeshFilter>().sharedMesh;
        Dump("track " + kind + " " + variant, built);
        float lowest = float.MaxValue;
        foreach (Vector3 v in built.vertices)
            lowest = Mathf.Min(lowest, builder.trackMesh.TransformPoint(v).y);
        GameState.isRunning = true;
        yield return null;
        yield return null;
        builder.trackMesh.gameObject.layer = TargetLayer;

        // From just inside the start mouth, along the track and up to 40 degrees off it.
        Transform mouth = builder.startGuide;
        Vector3 centre = mouth.position + Vector3.up * (variant == 0 ? 0.5f : 0.3f) + mouth.forward * 0.6f;
        Shot[] list = new Shot[shots];
        for (int i = 0; i < shots; i++)
        {
            Quaternion off = Quaternion.AngleAxis(Range(-40, 40), mouth.up) * Quaternion.AngleAxis(Range(-40, 40), mouth.right);
            list[i].origin = centre;
            list[i].direction = off * mouth.forward;
        }
        yield return StartCoroutine(Fire(list));
        int trackCrossed = crossed, trackBounced = bounced;
        if (kind == 0)
            yield return StartCoroutine(Roll(mouth, variant));
        if (kind == 0 && variant == 0)
        {
            // The same shots with the track made a trigger: the balls leave through the walls, which
            // the crossing count must see.
            builder.trackCollider.isTrigger = true;
            yield return StartCoroutine(Fire(list));
            Debug.Log("sweep control crossed " + crossed);
        }
        crossed = trackCrossed;
        bounced = trackBounced;
        Debug.Log("sweep track " + kind + " " + variant + " vertices " + built.vertexCount + " lowest " + Text(lowest) +
                  " shots " + shots + " crossed " + crossed + " bounced " + bounced);
        // The end piece has left the part on its first drop: it goes with it.
        part.GetComponent<TablePart>().DestroyLinked();
        Object.Destroy(part);
        yield return null;
    }

    IEnumerator Fill(GameObject prefab, int variant)
    {
        ResetTable(false);
        GameObject part = (GameObject)Object.Instantiate(prefab, Vector3.zero, Quaternion.identity);
        part.name = prefab.name + ContentNames.Files.PartFieldSeparator + "0" + ContentNames.Files.PartFieldSeparator + "0" +
                    ContentNames.Files.PartVariantSeparator + variant;
        // Placed as the table builder places it: a new snapping part would follow the pointer.
        SnappingPart snapping = part.GetComponent<SnappingPart>();
        if (snapping != null)
            snapping.followPointer = false;
        part.SetActiveRecursively(true);
        for (int i = 0; i < 5; i++)
            yield return null;
        // In play a snapping part switches itself off; here nothing runs, so it stops editing.
        if (snapping != null)
            snapping.enabled = false;
        SweepMeshBuilder fill = (SweepMeshBuilder)part.GetComponentInChildren(typeof(SweepMeshBuilder));
        fill.gameObject.layer = TargetLayer;
        Mesh mesh = fill.GetComponent<MeshFilter>().sharedMesh;
        Dump("fill " + prefab.name + " " + variant, mesh);
        Vector3[] vertices = mesh.vertices;
        int[] triangles = mesh.triangles;
        // At a random point of a random face, from 4 units off it on either side. A face without
        // area has no side to shoot from, and a ball that starts touching a surface (the origin
        // inside the fill's solid or beside one of its walls) is pushed out, not shot: both are
        // drawn again, so every shot flies free before it meets the fill.
        Shot[] list = new Shot[shots];
        int faces = triangles.Length / 3;
        int drawn = 0;
        for (int i = 0; faces > 0 && i < shots && drawn < 100 * shots; drawn++)
        {
            int t = random.Next(faces) * 3;
            Vector3 a = fill.transform.TransformPoint(vertices[triangles[t]]);
            Vector3 b = fill.transform.TransformPoint(vertices[triangles[t + 1]]);
            Vector3 c = fill.transform.TransformPoint(vertices[triangles[t + 2]]);
            float u = Range(0, 1), v = Range(0, 1);
            if (u + v > 1)
            {
                u = 1 - u;
                v = 1 - v;
            }
            Vector3 target = a + (b - a) * u + (c - a) * v;
            Vector3 cross = Cross(b - a, c - a);
            bool flip = random.Next(2) == 0;
            if (cross.magnitude < 1e-6f)
                continue;
            Vector3 normal = cross.normalized;
            if (flip)
                normal = -normal;
            Vector3 origin = target + normal * 4;
            if (Touches(origin))
                continue;
            list[i].origin = origin;
            list[i].direction = -normal;
            i++;
        }
        yield return StartCoroutine(Fire(list));
        Debug.Log("sweep fill " + prefab.name + " " + variant + " triangles " + faces + " shots " + shots + " crossed " + crossed + " bounced " + bounced);
        Object.Destroy(part);
        yield return null;
    }

    // A part placed as the table builder places one, on a running table. Shots come from 6 units
    // off a point near one of its solid colliders, level or up to 20 degrees down, at the speed cap.
    IEnumerator Part(GameObject prefab)
    {
        ResetTable(true);
        GameObject part = (GameObject)Object.Instantiate(prefab, Vector3.zero, Quaternion.identity);
        PartActivation.ActivateHierarchy(part);
        for (int i = 0; i < 3; i++)
            yield return null;
        List<Vector3> centres = new List<Vector3>();
        foreach (Component c in part.GetComponentsInChildren(typeof(Collider)))
        {
            Collider collider = (Collider)c;
            if (collider.isTrigger)
                continue;
            Rigidbody body = collider.attachedRigidbody;
            collider.gameObject.layer = body != null ? MovingLayer : TargetLayer;
            if (body != null && !bodies.Contains(body))
            {
                bodies.Add(body);
                bodyPositions.Add(body.position);
                bodyRotations.Add(body.rotation);
            }
            BoxCollider box = collider as BoxCollider;
            centres.Add(box != null ? c.transform.TransformPoint(box.center) : c.transform.position);
        }
        int count = Mathf.Max(Wave, shots / 4);
        Shot[] list = new Shot[count];
        for (int i = 0; centres.Count > 0 && i < count; i++)
        {
            Vector3 target = centres[random.Next(centres.Count)] + new Vector3(Range(-0.5f, 0.5f), Range(0, 0.4f), Range(-0.5f, 0.5f));
            Vector3 direction = Quaternion.AngleAxis(Range(0, 360), Vector3.up) * Quaternion.AngleAxis(Range(0, 20), Vector3.right) * Vector3.forward;
            list[i].origin = target - direction * 6;
            list[i].direction = direction;
        }
        float speed = ShotSpeed;
        ShotSpeed = 25;
        yield return StartCoroutine(Fire(list));
        ShotSpeed = speed;
        Debug.Log("sweep part " + prefab.name + " colliders " + centres.Count + " shots " + count + " crossed " + crossed + " bounced " + bounced);
        bodies.Clear();
        bodyPositions.Clear();
        bodyRotations.Clear();
        ResetTable(false);
        Object.Destroy(part);
        yield return null;
    }

    // Whether a ball's centre went through a piece of a moving body. The step is cut in eighths, the
    // body's pose and the ball's centre taken between their two ends; each eighth of the ball's path,
    // seen from the body and laid on its pose at the step's end, is a ray against that body alone (a
    // spinning gate that turns out of a ball's way is not a ball passing through it).
    const int Eighths = 8;

    bool CrossedMovingPiece(Vector3 last, Vector3 now)
    {
        for (int b = 0; b < bodies.Count; b++)
        {
            Rigidbody body = bodies[b];
            Vector3 endPosition = body.position;
            Quaternion endRotation = body.rotation;
            Vector3 from = Carried(last, bodyPositions[b], bodyRotations[b], endPosition, endRotation);
            for (int s = 1; s <= Eighths; s++)
            {
                float f = (float)s / Eighths;
                Vector3 position = Vector3.Lerp(bodyPositions[b], endPosition, f);
                Quaternion rotation = Quaternion.Lerp(bodyRotations[b], endRotation, f);
                Vector3 to = Carried(Vector3.Lerp(last, now, f), position, rotation, endPosition, endRotation);
                Vector3 step = to - from;
                RaycastHit hit;
                if (step.magnitude > 0 && Physics.Raycast(from, step.normalized, out hit, step.magnitude, 1 << MovingLayer) &&
                    hit.rigidbody == body)
                    return true;
                from = to;
            }
        }
        return false;
    }

    // A point seen from a body at one pose, put where it lies seen from the body at another.
    static Vector3 Carried(Vector3 point, Vector3 position, Quaternion rotation, Vector3 toPosition, Quaternion toRotation)
    {
        return toPosition + toRotation * (Quaternion.Inverse(rotation) * (point - position));
    }

    // QUARN_OBJ_DUMP names a folder for OBJ files of the built meshes, for people to look at.
    static void Dump(string name, Mesh mesh)
    {
        string folder = Environment.GetEnvironmentVariable("QUARN_OBJ_DUMP");
        if (!string.IsNullOrEmpty(folder))
            MeshObjWriter.Write(mesh, folder, "shipped " + name);
    }

    // Whether a ball at `at` would touch a solid surface of the part: its fill or its body (the
    // part's box is the editor's trigger, and the balls fly through each other).
    static bool Touches(Vector3 at)
    {
        foreach (Collider c in Physics.OverlapSphere(at, BallRadius + 0.05f))
        {
            if (c is MeshCollider)
                return true;
        }
        return false;
    }

    static Vector3 Cross(Vector3 a, Vector3 b)
    {
        return new Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    }

    // Balls set rolling at rest on the straight track's floor at 6 units a second: crossing the
    // seams between the track's segments must not throw them up. The rail's floor lies 0.2 under
    // the path; the tube's lowest line too, between two faces 15 degrees off level, where a ball
    // rests 0.0177 higher.
    IEnumerator Roll(Transform mouth, int variant)
    {
        Shot[] list = new Shot[Wave];
        float rest = variant == 0 ? 0.3177f : 0.3f;
        for (int i = 0; i < list.Length; i++)
        {
            list[i].origin = mouth.position + Vector3.up * rest + mouth.forward * (0.6f + 0.01f * i);
            list[i].direction = mouth.forward;
        }
        rollUp = 0;
        float speed = ShotSpeed;
        ShotSpeed = 6;
        rolling = true;
        yield return StartCoroutine(Fire(list));
        rolling = false;
        ShotSpeed = speed;
        Debug.Log("sweep roll " + variant + " up " + rollUp.ToString("0.000", CultureInfo.InvariantCulture));
    }

    float Range(float low, float high) { return low + (float)random.NextDouble() * (high - low); }

    // Fires the shots in waves of balls that ignore each other and counts the balls whose centre
    // crossed the target layer's surface. The same balls fly every wave: made once, parked
    // kinematic far below between waves.
    IEnumerator Fire(Shot[] list)
    {
        crossed = 0;
        bounced = 0;
        while (pool.Count < Wave)
        {
            GameObject ball = (GameObject)Object.Instantiate(ballPrefab, Parked, Quaternion.identity);
            ball.active = true;
            ball.rigidbody.isKinematic = true;
            pool.Add(ball.rigidbody);
        }
        for (int first = 0; first < list.Length; first += Wave)
        {
            for (int i = first; i < list.Length && i < first + Wave; i++)
            {
                Rigidbody body = pool[i - first];
                body.transform.position = list[i].origin;
                body.isKinematic = false;
                body.velocity = list[i].direction.normalized * ShotSpeed;
                body.angularVelocity = Vector3.zero;
                balls.Add(body);
                previous.Add(list[i].origin);
                launched.Add(list[i].direction.normalized);
                turned.Add(false);
            }
            float until = Time.time + BallLife;
            while (Time.time < until)
                yield return new WaitForFixedUpdate();
            foreach (bool t in turned)
            {
                if (t)
                    bounced++;
            }
            Park();
        }
    }

    void Park()
    {
        foreach (Rigidbody body in pool)
        {
            // Lanes and catchers take the balls they hold as children.
            body.transform.parent = null;
            body.isKinematic = true;
            body.transform.position = Parked;
        }
        balls.Clear();
        previous.Clear();
        launched.Clear();
        turned.Clear();
    }

    void FixedUpdate()
    {
        for (int i = balls.Count - 1; i >= 0; i--)
        {
            Vector3 now = balls[i].position;
            // A caught ball is carried by its catcher, not flying.
            if (balls[i].isKinematic)
            {
                previous[i] = now;
                continue;
            }
            Vector3 step = now - previous[i];
            RaycastHit hit;
            if (step.magnitude > 0 && Physics.Raycast(previous[i], step.normalized, out hit, step.magnitude, 1 << TargetLayer) ||
                CrossedMovingPiece(previous[i], now))
            {
                crossed++;
                balls[i].isKinematic = true;
                balls[i].transform.position = Parked;
                balls.RemoveAt(i);
                previous.RemoveAt(i);
                launched.RemoveAt(i);
                turned.RemoveAt(i);
                continue;
            }
            // A ball that flies more than 30 degrees off its launch direction met a surface.
            if (step.magnitude > 0 && Vector3.Dot(step.normalized, launched[i]) < 0.866f)
                turned[i] = true;
            previous[i] = now;
            if (rolling)
                rollUp = Mathf.Max(rollUp, balls[i].velocity.y);
        }
        for (int b = 0; b < bodies.Count; b++)
        {
            bodyPositions[b] = bodies[b].position;
            bodyRotations[b] = bodies[b].rotation;
        }
    }
}
