using QuarnEngine;
using Object = QuarnEngine.Object;

// A thin tube along a path of points, rebuilt while its ends move on screen (or every so often).
public class TrailRibbon : MonoBehaviour
{
    public TrailPoint[] points;
    public Material material;
    Vector3[] ring;
    public int segments = 3;
    int builtSegments;
    Vector3 lastScreenStart;
    Vector3 lastScreenEnd;
    public int minPixelMove = 6;
    public float rebuildInterval = 0.1f;
    float lastBuildTime;
    MeshFilter filter;
    MeshRenderer meshRenderer;
    Mesh builtMesh;
    // Rebuilds run while the camera moves, so the arrays are kept and refilled: only a path of a
    // new length or a new segment count allocates.
    Vector3[] vertices;
    Vector2[] uv;
    int[] triangles;
    int[] previous;
    int[] current;

    void Start()
    {
        filter = (MeshFilter)gameObject.AddComponent(typeof(MeshFilter));
        meshRenderer = (MeshRenderer)gameObject.AddComponent(typeof(MeshRenderer));
        meshRenderer.material = material;
        SetDefaultPath();
    }

    public void SetDefaultPath()
    {
        points = new TrailPoint[] {
            new TrailPoint(new Vector3(0, 0, 0), 1, Color.white),
            new TrailPoint(new Vector3(1, 0, 0), 1, Color.white),
            new TrailPoint(new Vector3(2.848f, 0, 0.7654f), 1, Color.white) };
    }

    public void SetPath(Vector3[] path, float width, Color colour)
    {
        if (path == null || path.Length < 2)
            return;
        int m = path.Length;
        TrailPoint[] result = new TrailPoint[m + 2];
        result[0] = new TrailPoint(path[0] + (path[0] - path[1]) * 0.01f, 0, colour);
        result[m + 1] = new TrailPoint(path[m - 1] + (path[m - 1] - path[m - 2]) * 0.01f, 0, colour);
        for (int i = 0; i < m; i++)
            result[i + 1] = new TrailPoint(path[i], width, colour);
        points = result;
    }

    static float ScreenDistance(Vector3 a, Vector3 b)
    {
        float dx = a.x - b.x, dy = a.y - b.y;
        return Mathf.Sqrt(dx * dx + dy * dy);
    }

    void Update()
    {
        if (points == null || points.Length <= 1)
        {
            if (meshRenderer != null)
                meshRenderer.enabled = false;
            return;
        }
        if (meshRenderer != null)
            meshRenderer.enabled = true;
        Camera main = Camera.main;
        if (main == null)
            return;
        Vector3 s0 = main.WorldToScreenPoint(points[0].position);
        Vector3 s1 = main.WorldToScreenPoint(points[points.Length - 1].position);
        float moved = ScreenDistance(lastScreenStart, s0) + ScreenDistance(lastScreenEnd, s1);
        if (!(moved > minPixelMove) && !(Time.time - lastBuildTime > rebuildInterval))
            return;
        lastScreenStart = s0;
        lastScreenEnd = s1;
        lastBuildTime = Time.time;
        Rebuild();
    }

    // Vertices p * s + k around each point, two triangles per side between consecutive rings; the
    // first ring's index slots stay 0.
    public Mesh BuildMesh()
    {
        BuildArrays();
        Mesh mesh = new Mesh();
        Fill(mesh);
        return mesh;
    }

    void BuildArrays()
    {
        int s = segments;
        if (s != builtSegments || ring == null)
        {
            ring = new Vector3[s];
            for (int k = 0; k < s; k++)
            {
                float a = k * 6.2831855f / s;
                ring[k] = new Vector3(Mathf.Cos(a), Mathf.Sin(a), 0);
            }
            builtSegments = s;
        }
        int n = points.Length;
        if (vertices == null || vertices.Length != checked(n * s) || previous.Length != s)
        {
            vertices = new Vector3[checked(n * s)];
            uv = new Vector2[vertices.Length];
            triangles = new int[checked(n * s * 6)];
            previous = new int[s];
            current = new int[s];
        }
        Quaternion r = Quaternion.identity;
        for (int p = 0; p < n; p++)
        {
            if (p < n - 1)
                r = Quaternion.FromToRotation(Vector3.forward, points[p + 1].position - points[p].position);
            for (int k = 0; k < s; k++)
            {
                int v = checked(p * s + k);
                vertices[v] = points[p].position + (r * ring[k]) * points[p].width;
                uv[v] = new Vector2((float)k / s, (float)p / n);
                previous[k] = current[k];
                current[k] = v;
            }
            if (p > 0)
            {
                for (int k = 0; k < s; k++)
                {
                    int k1 = (k + 1) % s;
                    int t = checked((p * s + k) * 6);
                    triangles[t] = previous[k];
                    triangles[t + 1] = previous[k1];
                    triangles[t + 2] = current[k];
                    triangles[t + 3] = current[k];
                    triangles[t + 4] = previous[k1];
                    triangles[t + 5] = current[k1];
                }
            }
        }
    }

    void Fill(Mesh mesh)
    {
        mesh.Clear();
        mesh.vertices = vertices;
        mesh.triangles = triangles;
        mesh.RecalculateNormals();
        mesh.uv = uv;
    }

    // One mesh is refilled in place: a new one up to ten times a second would pile up garbage.
    void Rebuild()
    {
        if (builtMesh == null)
        {
            builtMesh = BuildMesh();
            if (filter != null)
                filter.mesh = builtMesh;
            return;
        }
        BuildArrays();
        Fill(builtMesh);
    }

    void OnDestroy()
    {
        if (builtMesh != null)
            Object.Destroy(builtMesh);
    }
}
