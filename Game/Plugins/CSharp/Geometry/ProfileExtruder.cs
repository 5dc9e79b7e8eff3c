using System.Collections.Generic;
using QuarnEngine;
using QuarnGame;

// A tube of circular cross-section along a path of frames: a ring of points per frame, quads
// between neighbouring rings, and a second mesh with every triangle turned round for the collider
// of the tube's inside.
public class ProfileExtruder
{
    // The frames sit this far above the path points, so the ball rolls inside the tube.
    const float Lift = 0.5f;

    public List<ExtrusionFrame> frames;
    public List<ExtrusionFrame> tailFrames;
    public Vector3[] profile;
    public float radius;
    public int segments;
    public Mesh innerMesh;

    Vector3[] vertices;
    Vector2[] coords;
    int[] outerIndices;
    int[] innerIndices;
    int[] previousRing;
    int[] currentRing;

    public ProfileExtruder()
    {
        radius = 0.7f;
        segments = 12;
        frames = new List<ExtrusionFrame>();
        tailFrames = new List<ExtrusionFrame>();
        profile = new Vector3[segments];
        float step = 6.2831855f / segments;
        for (int s = 0; s < segments; s++)
            profile[s] = new Vector3(Mathf.Cos(s * step), Mathf.Sin(s * step), 0.0f);
        previousRing = new int[segments];
        currentRing = new int[segments];
    }

    public void AddFrame(Vector3 position, Quaternion rotation)
    {
        frames.Add(MakeFrame(position, rotation));
    }

    // The backward run of a path arrives from its end: inserting at the front keeps path order.
    public void AddTailFrame(Vector3 position, Quaternion rotation)
    {
        tailFrames.Insert(0, MakeFrame(position, rotation));
    }

    ExtrusionFrame MakeFrame(Vector3 position, Quaternion rotation)
    {
        return new ExtrusionFrame(new Vector3(position.x, position.y + Lift, position.z), rotation, radius);
    }

    public void Clear()
    {
        frames.Clear();
        tailFrames.Clear();
    }

    public void Build(Mesh target)
    {
        frames.AddRange(tailFrames);
        int n = frames.Count;
        int m = segments;
        vertices = new Vector3[n * m];
        coords = new Vector2[n * m];
        outerIndices = new int[n * m * 6];
        innerIndices = new int[n * m * 6];

        for (int f = 0; f < n; f++)
        {
            ExtrusionFrame frame = frames[f];
            for (int s = 0; s < m; s++)
            {
                int index = f * m + s;
                vertices[index] = frame.position + (frame.rotation * profile[s]) * frame.radius;
                coords[index] = new Vector2(s / (float)m, f / (float)n);
                previousRing[s] = currentRing[s];
                currentRing[s] = index;
            }
            // Frame 0 has no ring before it: its six indices per segment stay 0 (degenerate).
            if (f == 0)
                continue;
            for (int s = 0; s < m; s++)
            {
                int next = (s + 1) % m;
                int t = 6 * (f * m + s);
                outerIndices[t] = previousRing[s];
                outerIndices[t + 1] = previousRing[next];
                outerIndices[t + 2] = currentRing[s];
                outerIndices[t + 3] = currentRing[s];
                outerIndices[t + 4] = previousRing[next];
                outerIndices[t + 5] = currentRing[next];
            }
        }

        for (int i = 0; i < outerIndices.Length; i += 3)
        {
            innerIndices[i] = outerIndices[i + 1];
            innerIndices[i + 1] = outerIndices[i];
            innerIndices[i + 2] = outerIndices[i + 2];
        }

        Fill(target, ContentNames.SweptMeshName, outerIndices);
        if (innerMesh == null)
            innerMesh = new Mesh();
        Fill(innerMesh, ContentNames.TubeInnerMeshName, innerIndices);
    }

    void Fill(Mesh mesh, string name, int[] indices)
    {
        mesh.Clear();
        mesh.name = name;
        mesh.vertices = vertices;
        mesh.uv = coords;
        mesh.triangles = indices;
        mesh.RecalculateNormals();
    }
}
