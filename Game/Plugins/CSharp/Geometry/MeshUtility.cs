using System.Collections.Generic;
using QuarnEngine;
using QuarnGame;

// Turns a flat cross-section into a solid along a path of matrices: a copy of every boundary edge
// at each matrix, quads between neighbouring copies, and the cross-section itself as both caps.
public static class MeshUtility
{
    public static void SweepOutline(Mesh section, Mesh target, Matrix4x4[] matrices, bool invertFaces)
    {
        SweepOutline(section, target, matrices, FindBoundaryEdges(section), invertFaces);
    }

    public static void SweepOutline(Mesh section, Mesh target, Matrix4x4[] matrices, EdgeRecord[] edges,
        bool invertFaces)
    {
        target.Clear();
        target.name = ContentNames.SweptMeshName;
        // A path needs two ends: with fewer matrices the texture coordinate along it is undefined,
        // so the target stays empty.
        if (matrices == null || matrices.Length < 2)
            return;

        Vector3[] points = section.vertices;
        Vector2[] uvs = section.uv;
        int[] tris = section.triangles;
        // Without a texture coordinate per vertex the sweep uses u = 0.
        bool hasUv = uvs != null && uvs.Length == points.Length;
        int v = points.Length;
        int t = tris.Length;
        int e = edges.Length;
        int s = matrices.Length;
        int sideVertices = 2 * e * s;

        Vector3[] vertices = new Vector3[sideVertices + 2 * v];
        Vector2[] coords = new Vector2[vertices.Length];
        int[] indices = new int[6 * e * (s - 1) + 2 * t];

        for (int step = 0; step < s; step++)
        {
            float along = step / (float)(s - 1);
            Matrix4x4 m = matrices[step];
            for (int k = 0; k < e; k++)
            {
                int a = edges[k].vertices[0];
                int b = edges[k].vertices[1];
                int index = 2 * (step * e + k);
                vertices[index] = m.MultiplyPoint(points[a]);
                vertices[index + 1] = m.MultiplyPoint(points[b]);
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

        target.vertices = vertices;
        target.uv = coords;
        target.triangles = indices;
        target.RecalculateNormals();
    }

    public static EdgeRecord[] FindBoundaryEdges(Mesh mesh)
    {
        EdgeRecord[] all = BuildEdgeList(mesh.vertexCount, mesh.triangles);
        List<EdgeRecord> boundary = new List<EdgeRecord>();
        foreach (EdgeRecord edge in all)
        {
            if (edge.IsBoundary)
                boundary.Add(edge);
        }
        return boundary.ToArray();
    }

    // Every distinct edge of the triangles with the triangles on its sides. Edges are first made
    // from the pairs walked upwards (chained per start vertex); a pair walked downwards then
    // completes the first chained edge of the opposite direction that has no second triangle yet,
    // or becomes a one-sided edge of its own.
    public static EdgeRecord[] BuildEdgeList(int vertexCount, int[] triangles)
    {
        int n = triangles.Length;
        int triangleCount = n / 3;
        int[] chain = new int[vertexCount + n];
        for (int i = 0; i < vertexCount; i++)
            chain[i] = -1;
        EdgeRecord[] edges = new EdgeRecord[n];
        int count = 0;

        for (int a = 0; a < triangleCount; a++)
        {
            int i1 = triangles[3 * a + 2];
            for (int b = 0; b < 3; b++)
            {
                int i2 = triangles[3 * a + b];
                if (i1 < i2)
                {
                    edges[count] = new EdgeRecord(i1, i2, a);
                    chain[vertexCount + count] = -1;
                    AppendToChain(chain, vertexCount, i1, count);
                    count++;
                }
                i1 = i2;
            }
        }

        for (int a = 0; a < triangleCount; a++)
        {
            int i1 = triangles[3 * a + 2];
            for (int b = 0; b < 3; b++)
            {
                int i2 = triangles[3 * a + b];
                if (i1 > i2)
                {
                    int found = -1;
                    for (int k = chain[i2]; k != -1; k = chain[vertexCount + k])
                    {
                        if (edges[k].vertices[1] == i1 && edges[k].faces[0] == edges[k].faces[1])
                        {
                            found = k;
                            break;
                        }
                    }
                    if (found >= 0)
                        edges[found].faces[1] = a;
                    else
                        edges[count++] = new EdgeRecord(i1, i2, a);
                }
                i1 = i2;
            }
        }

        EdgeRecord[] result = new EdgeRecord[count];
        System.Array.Copy(edges, result, count);
        return result;
    }

    static void AppendToChain(int[] chain, int vertexCount, int vertex, int edge)
    {
        if (chain[vertex] == -1)
        {
            chain[vertex] = edge;
            return;
        }
        int k = chain[vertex];
        while (chain[vertexCount + k] != -1)
            k = chain[vertexCount + k];
        chain[vertexCount + k] = edge;
    }
}
