using System;
using System.Collections;
using QuarnEngine;
using Random = QuarnEngine.Random;
using QuarnGame;

// The fill of a snapping part: a flat top raised over the guide points along the part's curved
// wall, fanned to a corner (variant 1) or to a straight back edge closed by a wall (variant 2);
// variant 0 has none. The variant is the numeric suffix of the part's name, so it is stored with
// the layout.
public class SweepMeshBuilder : MonoBehaviour
{
    // Ends closer than this along one axis lie on a line along the other.
    const float AlignTolerance = 0.1f;
    // Hits slower than this make no sound.
    const float QuietImpact = 4.0f;

    public Transform[] cornerEnds;
    public Transform[] cornerPath;
    public Transform[] backEnds;
    public Transform[] backPath;
    public Material[] skins;
    public HitSoundReceiver hitSound;
    readonly float[] hitArguments = new float[2];
    public float height;
    public float backOffset;
    public float backMargin;

    // Run-time state, never stored with the part.
    [System.NonSerialized] public string baseName;
    [System.NonSerialized] public Vector3 backShift;
    [System.NonSerialized] public int cornerCase;
    [System.NonSerialized] public int variant;
    [System.NonSerialized] public int appliedSkin;

    Mesh mesh;
    MeshFilter meshFilter;
    MeshCollider meshCollider;
    Renderer meshRenderer;
    Transform own;
    Vector3[] vertices;
    int[] triangles;
    Vector2[] uvs;
    string[] nameParts;
    ContactPoint lastContact;
    float hitVolume;
    float impact;
    bool skinLogged;

    public float LastImpact { get { return impact; } }
    public float LastHitVolume { get { return hitVolume; } }

    IEnumerator Start() { return PrepareCoroutine(); }

    public IEnumerator PrepareCoroutine()
    {
        mesh = new Mesh();
        own = transform;
        meshFilter = GetComponent<MeshFilter>();
        meshCollider = GetComponent<MeshCollider>();
        meshRenderer = GetComponent<Renderer>();
        yield return null;

        baseName = own.parent.name;
        nameParts = baseName.Split(ContentNames.Files.PartVariantSeparator[0]);
        if (nameParts.Length > 1 && nameParts[1].Length > 0)
        {
            variant = Int32.Parse(nameParts[1]);
            baseName = nameParts[0];
        }
        else
        {
            own.parent.name = baseName + ContentNames.Files.PartVariantSeparator + variant;
        }
        StartCoroutine_Auto(BuildCoroutine());
    }

    public void CycleVariant()
    {
        variant = checked(variant + 1);
        if (variant == 3)
            variant = 0;
        own.parent.name = baseName + ContentNames.Files.PartVariantSeparator + variant;
        StartCoroutine_Auto(BuildCoroutine());
    }

    void Update()
    {
        ApplySkin();
    }

    public void ApplySkin()
    {
        if (appliedSkin == GameState.skinIndex)
            return;
        appliedSkin = GameState.skinIndex;
        SetSkin();
    }

    // A skin index the part has no material for keeps the current one (logged once), so one
    // missing material does not stop every fill.
    void SetSkin()
    {
        if (skins != null && appliedSkin >= 0 && appliedSkin < skins.Length)
        {
            meshRenderer.material = skins[appliedSkin];
            return;
        }
        if (!skinLogged)
        {
            Debug.LogWarning("Fill skin " + appliedSkin + " does not exist: the current material stays");
            skinLogged = true;
        }
    }

    public IEnumerator BuildCoroutine()
    {
        yield return null;
        mesh.Clear();
        if (variant == 1)
            BuildCorner(cornerEnds, cornerPath);
        else if (variant == 2)
            BuildBacked(backEnds, backPath);
        else
            yield break;

        uvs = new Vector2[vertices.Length];
        mesh.vertices = vertices;
        mesh.triangles = triangles;
        mesh.uv = uvs;
        mesh.RecalculateNormals();
        mesh.RecalculateBounds();
        mesh.Optimize();
        meshFilter.mesh = mesh;
        SetSkin();
        meshCollider.sharedMesh = mesh;
    }

    Vector3 Up { get { return new Vector3(0, height, 0); } }

    // A world-axis shift in the builder's own frame.
    Vector3 Local(Vector3 worldShift) { return own.InverseTransformDirection(worldShift); }

    static bool BothSameSign(float a, float b) { return (a < 0 && b < 0) || (a >= 0 && b >= 0); }

    // The guide points at the bottom (first and last) and raised in between: v[0] .. v[L + 1].
    void PathStrip(Transform[] path)
    {
        int L = path.Length;
        vertices[0] = path[0].localPosition;
        for (int k = 1; k <= L; k++)
            vertices[k] = path[k - 1].localPosition + Up;
        vertices[L + 1] = path[L - 1].localPosition;
    }

    void BuildCorner(Transform[] ends, Transform[] path)
    {
        Transform p0 = ends[0], p1 = ends[1];
        int L = path.Length;
        int N = checked(L + 4);
        vertices = new Vector3[N];
        Vector3 a = p0.position, b = p1.position;
        Vector3 corner;
        if (Mathf.Abs(a.x - b.x) < AlignTolerance)
            corner = p0.localPosition + Vector3.forward * ((p1.localPosition.z + p0.localPosition.z) * 0.5f);
        else if (Mathf.Abs(a.z - b.z) < AlignTolerance)
            corner = p0.localPosition + Vector3.right * ((p1.localPosition.x + p0.localPosition.x) * 0.5f);
        else
        {
            float d = b.x - a.x;
            corner = BothSameSign(a.z - b.z, a.x - b.x)
                ? p0.localPosition + Local(Vector3.right * d)
                : p1.localPosition + Local(-Vector3.right * d);
        }
        vertices[N - 2] = corner;
        vertices[N - 1] = corner + Up;
        PathStrip(path);

        triangles = new int[3 * (N - 1)];
        int t = 0;
        t = Triangle(t, N - 1, N - 2, 0);
        for (int i = 1; i <= N - 3; i++)
            t = Triangle(t, N - 1, i - 1, i);
        Triangle(t, N - 1, N - 3, N - 2);
    }

    // The corner fill from the opposite corner, wound the other way.
    void BuildReversedCorner(Transform[] ends, Transform[] path)
    {
        Vector3 a = ends[0].position, b = ends[1].position;
        int L = path.Length;
        int N = checked(L + 4);
        vertices = new Vector3[N];
        float d = b.x - a.x;
        Vector3 corner = BothSameSign(a.z - b.z, a.x - b.x)
            ? ends[1].localPosition + Local(-Vector3.right * d)
            : ends[0].localPosition + Local(Vector3.right * d);
        vertices[N - 2] = corner;
        vertices[N - 1] = corner + Up;
        PathStrip(path);

        triangles = new int[3 * (N - 1)];
        int t = 0;
        t = Triangle(t, 0, N - 2, N - 1);
        for (int i = 1; i <= N - 3; i++)
            t = Triangle(t, i, i - 1, N - 1);
        Triangle(t, N - 2, N - 3, N - 1);
    }

    void BuildBacked(Transform[] ends, Transform[] path)
    {
        Transform p0 = ends[0], p1 = ends[1];
        Vector3 a = p0.position, b = p1.position;
        Vector3 backA, backB, middle;
        bool alignedX = Mathf.Abs(a.x - b.x) < AlignTolerance;
        if (alignedX || Mathf.Abs(a.z - b.z) < AlignTolerance)
        {
            Vector3 r = ends[2].position;
            backShift = alignedX ? Vector3.right * (r.x - a.x) : Vector3.forward * (r.z - a.z);
            Vector3 o = Local(backShift * backOffset);
            backA = p0.localPosition + o;
            backB = p1.localPosition + o;
            middle = (p0.localPosition + p1.localPosition) * 0.5f + o;
        }
        else
        {
            ClassifyCorner();
            if (cornerCase == 0)
            {
                BuildReversedCorner(ends, path);
                return;
            }
            BackEdge(p0, p1, out backA, out backB);
            middle = (backA + backB) * 0.5f;
        }

        int L = path.Length;
        int N = checked(L + 8);
        vertices = new Vector3[N];
        PathStrip(path);
        vertices[N - 6] = middle;
        vertices[N - 5] = middle + Up;
        vertices[N - 4] = backA;
        vertices[N - 3] = backA + Up;
        vertices[N - 2] = backB;
        vertices[N - 1] = backB + Up;

        triangles = new int[3 * (L + 9)];
        int c = (L + 1) / 2;
        int t = Triangle(0, 0, N - 4, N - 3);
        for (int i = 0; i <= L + 1; i++)
        {
            if (i < c)
                t = Triangle(t, i + 1, i, N - 3);
            else if (i > c)
                t = Triangle(t, i, i - 1, N - 1);
            else
            {
                t = Triangle(t, c, N - 3, N - 5);
                t = Triangle(t, c, N - 5, N - 1);
                t = Triangle(t, N - 3, N - 4, N - 6);
                t = Triangle(t, N - 3, N - 6, N - 5);
                t = Triangle(t, N - 2, N - 1, N - 6);
                t = Triangle(t, N - 1, N - 6, N - 5);
            }
        }
        Triangle(t, N - 2, N - 7, N - 1);
    }

    // The back edge of a diagonal fill: a line along one axis, `backMargin` beyond the farther end.
    void BackEdge(Transform p0, Transform p1, out Vector3 backA, out Vector3 backB)
    {
        float m = backMargin;
        Vector3 a = p0.position, b = p1.position;
        Vector3 shiftA, shiftB;
        switch (cornerCase)
        {
            case 1: shiftA = -Vector3.right * m; shiftB = -Vector3.right * ((b.x - a.x) + m); backShift = shiftB; break;
            case 2: shiftA = Vector3.forward * ((b.z - a.z) + m); shiftB = Vector3.forward * m; backShift = shiftA; break;
            case 3: shiftA = -Vector3.right * ((a.x - b.x) + m); shiftB = -Vector3.right * m; backShift = shiftA; break;
            case 4: shiftA = -Vector3.forward * m; shiftB = -Vector3.forward * ((b.z - a.z) + m); backShift = shiftB; break;
            case 5: shiftA = Vector3.right * ((b.x - a.x) + m); shiftB = Vector3.right * m; backShift = shiftA; break;
            case 6: shiftA = Vector3.forward * m; shiftB = Vector3.forward * ((a.z - b.z) + m); backShift = shiftB; break;
            case 7: shiftA = Vector3.right * m; shiftB = Vector3.right * ((a.x - b.x) + m); backShift = shiftB; break;
            default: shiftA = -Vector3.forward * ((a.z - b.z) + m); shiftB = -Vector3.forward * m; backShift = shiftA; break;
        }
        backA = p0.localPosition + Local(shiftA);
        backB = p1.localPosition + Local(shiftB);
    }

    // Which way the back edge of a diagonal straight-backed fill runs, from where the ends lie
    // against the path's third guide and its third-last; 0 when neither fits.
    public void ClassifyCorner()
    {
        Vector3 a = backEnds[0].position, b = backEnds[1].position;
        int L = backPath.Length;
        Vector3 q = backPath[2].position;
        Vector3 qe = backPath[L - 3].position;
        cornerCase = 0;
        if (a.z < b.z && a.x < b.x)
            cornerCase = a.x > q.x ? 1 : b.z < qe.z ? 2 : 0;
        else if (a.z < b.z)
            cornerCase = b.x > qe.x ? 3 : a.z > q.z ? 4 : 0;
        else if (a.x < b.x)
            cornerCase = b.x < qe.x ? 5 : a.z < q.z ? 6 : 0;
        else
            cornerCase = a.x < q.x ? 7 : b.z > qe.z ? 8 : 0;
    }

    int Triangle(int at, int a, int b, int c)
    {
        triangles[at] = a;
        triangles[at + 1] = b;
        triangles[at + 2] = c;
        return at + 3;
    }

    void OnCollisionEnter(Collision collision)
    {
        if (!collision.gameObject.name.Contains(ContentNames.Objects.BallName) || variant == 0)
            return;
        ContactPoint[] contacts = collision.contacts;
        if (contacts == null || contacts.Length == 0)
            return;
        lastContact = contacts[0];
        impact = Vector3.Dot(collision.relativeVelocity, lastContact.normal.normalized);
        if (impact <= QuietImpact)
            return;
        hitVolume = GameState.effectsVolume * (impact - QuietImpact) * 0.5f;
        float pitch = Random.Range(0.75f, 1.35f);
        // One array for every hit: the receiver reads it and keeps nothing.
        hitArguments[0] = hitVolume;
        hitArguments[1] = pitch;
        hitSound.PlayHitSound(hitArguments);
    }
}
