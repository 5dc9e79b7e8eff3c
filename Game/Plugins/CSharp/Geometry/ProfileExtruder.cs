using System.Collections.Generic;
using QuarnEngine;
using QuarnGame;

// A tube of circular cross-section along a path of frames: a ring of points per frame and quads
// between neighbouring rings. The editor rebuilds a dragged track's tube in every frame, so the
// frames and arrays of one build serve the next one of the same size, and the inside collider
// (every triangle turned round) is made only when asked for, when play starts.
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
    bool innerStale = true;
    Mesh lastTarget;
    int ringsOf;
    // Every frame made so far: after Clear the lists hold none of them, so additions reuse them
    // in order.
    readonly List<ExtrusionFrame> made = new List<ExtrusionFrame>();
    int framesUsed;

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
        Vector3 lifted = new Vector3(position.x, position.y + Lift, position.z);
        if (framesUsed == made.Count)
        {
            made.Add(new ExtrusionFrame(lifted, rotation, radius));
            return made[framesUsed++];
        }
        ExtrusionFrame frame = made[framesUsed++];
        frame.position = lifted;
        frame.rotation = rotation;
        frame.radius = radius;
        return frame;
    }

    public void Clear()
    {
        framesUsed = 0;
        frames.Clear();
        tailFrames.Clear();
    }

    public void Build(Mesh target)
    {
        frames.AddRange(tailFrames);
        int n = frames.Count;
        int m = segments;
        bool sameTopology = target == lastTarget && vertices != null && vertices.Length == n * m && m == ringsOf;
        if (vertices == null || vertices.Length != n * m)
        {
            vertices = new Vector3[n * m];
            coords = new Vector2[n * m];
            outerIndices = new int[n * m * 6];
            innerIndices = null;
        }

        // The loops stay within the arrays sized above, so their index arithmetic cannot overflow.
        unchecked
        {
            for (int f = 0; f < n; f++)
            {
                ExtrusionFrame frame = frames[f];
                // The profile lies in the xy plane: its rotated point is a mix of the frame's own x
                // and y axes, found once per ring.
                Vector3 right = frame.rotation * Vector3.right;
                Vector3 up = frame.rotation * Vector3.up;
                float r = frame.radius;
                Vector3 p = frame.position;
                float v = f / (float)n;
                int first = f * m;
                for (int s = 0; s < m; s++)
                {
                    float c = profile[s].x * r, d = profile[s].y * r;
                    vertices[first + s] = new Vector3(p.x + right.x * c + up.x * d, p.y + right.y * c + up.y * d,
                                                      p.z + right.z * c + up.z * d);
                }
                if (sameTopology)
                    continue;
                for (int s = 0; s < m; s++)
                {
                    coords[first + s] = new Vector2(s / (float)m, v);
                    previousRing[s] = currentRing[s];
                    currentRing[s] = first + s;
                }
                // Frame 0 has no ring before it: its six indices per segment stay 0 (degenerate).
                if (f == 0)
                    continue;
                for (int s = 0; s < m; s++)
                {
                    int next = s + 1 == m ? 0 : s + 1;
                    int t = 6 * (f * m + s);
                    outerIndices[t] = previousRing[s];
                    outerIndices[t + 1] = previousRing[next];
                    outerIndices[t + 2] = currentRing[s];
                    outerIndices[t + 3] = currentRing[s];
                    outerIndices[t + 4] = previousRing[next];
                    outerIndices[t + 5] = currentRing[next];
                }
            }
        }

        MeshUtility.StoreSweep(target, sameTopology, vertices, coords, outerIndices);
        lastTarget = target;
        ringsOf = m;
        innerStale = true;
    }

    // The last build's tube with every triangle turned round, for the collider of its inside:
    // made from the last build when called, created on the first call and reused after.
    public Mesh BuildInnerMesh()
    {
        if (innerMesh == null)
            innerMesh = new Mesh();
        if (!innerStale)
            return innerMesh;
        innerStale = false;
        innerMesh.Clear();
        innerMesh.name = ContentNames.Meshes.TubeInnerMeshName;
        if (vertices == null)
            return innerMesh;
        if (innerIndices == null || innerIndices.Length != outerIndices.Length)
            innerIndices = new int[outerIndices.Length];
        for (int i = 0; i < outerIndices.Length; i += 3)
        {
            innerIndices[i] = outerIndices[i + 1];
            innerIndices[i + 1] = outerIndices[i];
            innerIndices[i + 2] = outerIndices[i + 2];
        }
        innerMesh.vertices = vertices;
        innerMesh.uv = coords;
        innerMesh.triangles = innerIndices;
        innerMesh.RecalculateNormals();
        return innerMesh;
    }
}
