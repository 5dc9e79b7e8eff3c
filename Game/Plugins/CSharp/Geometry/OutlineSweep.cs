using QuarnEngine;
using QuarnGame;

// One cross-section swept along paths of matrices, again and again: the section's points,
// texture coordinates and triangles are read once, and the arrays of one sweep serve the next
// one of the same size, so a track rebuilt in every frame of a drag allocates nothing.
public class OutlineSweep
{
    readonly Vector3[] points;
    readonly Vector2[] uvs;
    readonly int[] tris;
    readonly EdgeRecord[] edges;
    readonly bool hasUv;

    Vector3[] vertices;
    Vector2[] coords;
    int[] indices;
    Vector3[] placed;
    Mesh lastTarget;
    bool lastInverted;

    public OutlineSweep(Mesh section, EdgeRecord[] edges)
    {
        points = section.vertices;
        uvs = section.uv;
        tris = section.triangles;
        this.edges = edges;
        placed = new Vector3[points.Length];
        // Without a texture coordinate per vertex the sweep uses u = 0.
        hasUv = uvs != null && uvs.Length == points.Length;
    }

    // The solid along the first `count` matrices: a copy of every boundary edge at each matrix,
    // quads between neighbouring copies, and the section itself as both caps.
    public void Sweep(Mesh target, Matrix4x4[] matrices, int count, bool invertFaces)
    {
        // A path needs two ends: with fewer matrices the texture coordinate along it is undefined,
        // so the target stays empty.
        if (matrices == null || count < 2)
        {
            target.Clear();
            target.name = ContentNames.Meshes.SweptMeshName;
            lastTarget = null;
            return;
        }

        int v = points.Length;
        int t = tris.Length;
        int e = edges.Length;
        int s = count;
        int sideVertices = 2 * e * s;
        int vertexCount = sideVertices + 2 * v;
        int indexCount = 6 * e * (s - 1) + 2 * t;
        bool sameTopology = target == lastTarget && invertFaces == lastInverted && vertices != null &&
                            vertices.Length == vertexCount && indices.Length == indexCount;
        if (vertices == null || vertices.Length != vertexCount)
        {
            vertices = new Vector3[vertexCount];
            coords = new Vector2[vertexCount];
        }
        if (indices == null || indices.Length != indexCount)
            indices = new int[indexCount];

        // The loops stay within the arrays sized above, so their index arithmetic cannot overflow.
        unchecked
        {
            for (int step = 0; step < s; step++)
            {
                float along = step / (float)(s - 1);
                Matrix4x4 m = matrices[step];
                // Boundary edges share the section's corners: each corner is placed once per step.
                for (int i = 0; i < v; i++)
                    placed[i] = m.MultiplyPoint(points[i]);
                for (int k = 0; k < e; k++)
                {
                    int a = edges[k].vertices[0];
                    int b = edges[k].vertices[1];
                    int index = 2 * (step * e + k);
                    vertices[index] = placed[a];
                    vertices[index + 1] = placed[b];
                    if (sameTopology)
                        continue;
                    coords[index] = new Vector2(hasUv ? uvs[a].x : 0.0f, along);
                    coords[index + 1] = new Vector2(hasUv ? uvs[b].x : 0.0f, along);
                }
            }

            int startCap = sideVertices;
            int endCap = sideVertices + v;
            for (int i = 0; i < v; i++)
            {
                vertices[startCap + i] = matrices[0].MultiplyPoint(points[i]);
                vertices[endCap + i] = matrices[s - 1].MultiplyPoint(points[i]);
                Vector2 uv = hasUv ? uvs[i] : new Vector2(0.0f, 0.0f);
                coords[startCap + i] = uv;
                coords[endCap + i] = uv;
            }
            if (!sameTopology)
                WriteIndices(s, startCap, endCap, invertFaces);
        }

        MeshUtility.StoreSweep(target, sameTopology, vertices, coords, indices);
        lastTarget = target;
        lastInverted = invertFaces;
    }

    void WriteIndices(int s, int startCap, int endCap, bool invertFaces)
    {
        int e = edges.Length;
        int t = tris.Length;
        unchecked
        {
            for (int step = 0; step < s - 1; step++)
            {
                for (int k = 0; k < e; k++)
                {
                    int b = 2 * e * step + 2 * k;
                    int n = 2 * e * (step + 1) + 2 * k;
                    int first = 6 * (step * e + k);
                    indices[first] = b;
                    indices[first + 1] = n;
                    indices[first + 2] = b + 1;
                    indices[first + 3] = n;
                    indices[first + 4] = n + 1;
                    indices[first + 5] = b + 1;
                }
            }

            // The start cap keeps the cross-section's winding, the end cap faces the other way.
            int at = 6 * e * (s - 1);
            for (int i = 0; i < t; i += 3)
            {
                indices[at + i] = tris[i + 1] + startCap;
                indices[at + i + 1] = tris[i + 2] + startCap;
                indices[at + i + 2] = tris[i] + startCap;
            }
            at += t;
            for (int i = 0; i < t; i += 3)
            {
                indices[at + i] = tris[i] + endCap;
                indices[at + i + 1] = tris[i + 2] + endCap;
                indices[at + i + 2] = tris[i + 1] + endCap;
            }

            if (invertFaces)
            {
                for (int i = 0; i < indices.Length; i += 3)
                {
                    int keep = indices[i];
                    indices[i] = indices[i + 1];
                    indices[i + 1] = keep;
                }
            }
        }
    }
}
