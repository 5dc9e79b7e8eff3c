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
        new OutlineSweep(section, edges).Sweep(target, matrices, matrices == null ? 0 : matrices.Length, invertFaces);
    }

    // Hands a swept mesh's arrays to its mesh. A rebuild that kept the path's length (the same
    // topology and vertex count) moves the points only: its triangles and texture coordinates are
    // already there. Normals are made once, here.
    public static void StoreSweep(Mesh target, bool sameTopology, Vector3[] vertices, Vector2[] uv, int[] triangles)
    {
        target.name = ContentNames.Meshes.SweptMeshName;
        if (sameTopology && target.vertexCount == vertices.Length)
        {
            target.vertices = vertices;
            target.RecalculateBounds();
        }
        else
        {
            target.Clear();
            target.vertices = vertices;
            target.uv = uv;
            target.triangles = triangles;
        }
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
