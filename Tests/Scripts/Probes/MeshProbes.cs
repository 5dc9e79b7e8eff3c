using System;
using System.Collections.Generic;
using System.Globalization;
using QuarnEngine;

namespace ScriptProbes
{
    // Meshes built and read from scripts; each probe returns text the native tests compare.
    public static class MeshProbe
    {
        static string Join<T>(T[] values)
        {
            List<string> parts = new List<string>();
            foreach (T value in values)
                parts.Add(Convert.ToString(value, CultureInfo.InvariantCulture));
            return string.Join(",", parts.ToArray());
        }

        static Vector3[] Row(int count, float x0)
        {
            Vector3[] positions = new Vector3[count];
            for (int i = 0; i < count; i++)
                positions[i] = new Vector3(x0 + i, i % 2, 0);
            return positions;
        }

        // Every channel set and read back; lines name what differs.
        public static string ArraysRoundTrip()
        {
            List<string> lines = new List<string>();
            Mesh mesh = new Mesh();
            Vector3[] vertices = Row(4, 0);
            mesh.vertices = vertices;
            mesh.triangles = new int[] { 0, 1, 2, 1, 3, 2 };
            Vector3[] normals = { Vector3.up, Vector3.up, Vector3.forward, Vector3.right };
            mesh.normals = normals;
            Vector4[] tangents = { new Vector4(1, 0, 0, -1), new Vector4(1, 0, 0, 1), new Vector4(0, 1, 0, 1), new Vector4(0, 0, 1, 1) };
            mesh.tangents = tangents;
            Vector2[] uv = { new Vector2(0, 0), new Vector2(1, 0), new Vector2(0, 1), new Vector2(1, 1) };
            mesh.uv = uv;
            mesh.uv2Alias = uv;
            mesh.colors = new Color[] { Color.red, new Color(0, 1, 0, 1), new Color(0.5f, 0.5f, 0.5f, 1), Color.white };
            BoneWeight weight = new BoneWeight();
            weight.weight0 = 0.25f; weight.weight1 = 0.75f; weight.boneIndex0 = 1; weight.boneIndex1 = 2;
            mesh.boneWeights = new BoneWeight[] { weight, weight, weight, weight };
            mesh.bindposes = new Matrix4x4[] { Matrix4x4.identity, Matrix4x4.identity };

            if (Join(mesh.vertices) != Join(vertices)) lines.Add("vertices");
            if (Join(mesh.normals) != Join(normals)) lines.Add("normals");
            if (Join(mesh.tangents) != Join(tangents)) lines.Add("tangents");
            if (Join(mesh.uv) != Join(uv) || Join(mesh.uv2) != Join(uv)) lines.Add("uv");
            Color grey = mesh.colors[2];
            lines.Add("grey " + grey.r.ToString("0.####", CultureInfo.InvariantCulture));
            if (!mesh.boneWeights[3].Equals(weight) || mesh.boneWeights[3].GetHashCode() != weight.GetHashCode()) lines.Add("boneWeights");
            if (weight.Equals(weight.weight0)) lines.Add("boxed float equals");
            if (mesh.bindposes.Length != 2) lines.Add("bindposes");
            lines.Add("triangles " + Join(mesh.triangles) + " count " + mesh.vertexCount);

            // Refusals leave the mesh as it was.
            mesh.normals = new Vector3[3];
            mesh.vertices = new Vector3[65536];
            mesh.triangles = new int[] { 0, 1 };
            mesh.normals = null;
            lines.Add("after refusals " + mesh.vertexCount + " " + mesh.triangles.Length + " normals " + mesh.normals.Length);
            try { mesh.vertices = null; lines.Add("null vertices accepted"); }
            catch (NullReferenceException) { lines.Add("null vertices raise"); }

            mesh.subMeshCount = 2;
            mesh.SetTriangleStrip(new int[] { 0, 1, 2, 3 }, 1);
            lines.Add("strip " + Join(mesh.GetTriangles(1)) + " / " + Join(mesh.GetTriangleStrip(1)));
            QuarnEngine.Object.DestroyImmediate(mesh);
            try { int n = mesh.vertexCount; lines.Add("destroyed answered " + n); }
            catch (NullReferenceException) { lines.Add("destroyed raises"); }
            return string.Join("|", lines.ToArray());
        }

        public static string Combine()
        {
            Mesh a = new Mesh();
            a.vertices = Row(4, 0);
            a.triangles = new int[] { 0, 1, 2, 1, 3, 2 };
            Mesh b = new Mesh();
            b.vertices = Row(3, 0);
            b.triangles = new int[] { 0, 1, 2 };
            CombineInstance[] combine = new CombineInstance[3];
            combine[0].mesh = a;
            combine[0].transform = Matrix4x4.TRS(new Vector3(10, 0, 0), Quaternion.identity, Vector3.one);
            combine[2].mesh = b;
            combine[2].transform = Matrix4x4.TRS(new Vector3(-10, 0, 0), Quaternion.identity, new Vector3(2, 2, 2));
            Mesh output = new Mesh();
            output.CombineMeshes(combine);
            string merged = output.subMeshCount + " " + Join(output.triangles) + " x " + output.vertices[3].x + "," + output.vertices[6].x
                + " centre " + output.bounds.center.x.ToString(CultureInfo.InvariantCulture);
            output.CombineMeshes(combine, false);
            string apart = output.subMeshCount + " " + Join(output.GetTriangles(1));
            combine[1].mesh = output;
            output.CombineMeshes(combine);
            return merged + "|" + apart + "|" + output.vertexCount;
        }
    }
}
