using System;
using System.Globalization;
using System.IO;
using System.Text;
using QuarnEngine;

// Writes a mesh as a Wavefront OBJ file (positions, texture coordinates, normals, triangles), so
// that a built track or fill can be looked at in any model viewer. The tests call it behind their
// dump switch; the game never does.
public static class MeshObjWriter
{
    // The OBJ text of the mesh: one object named `name`, faces numbered from 1 as the format wants.
    public static string ToObj(Mesh mesh, string name)
    {
        Vector3[] vertices = mesh.vertices;
        Vector2[] uv = mesh.uv;
        Vector3[] normals = mesh.normals;
        int[] triangles = mesh.triangles;
        bool hasUv = uv != null && uv.Length == vertices.Length;
        bool hasNormals = normals != null && normals.Length == vertices.Length;
        StringBuilder text = new StringBuilder();
        text.Append("o ").Append(name).Append('\n');
        foreach (Vector3 v in vertices)
            text.Append("v ").Append(Number(v.x)).Append(' ').Append(Number(v.y)).Append(' ').Append(Number(v.z)).Append('\n');
        if (hasUv)
        {
            foreach (Vector2 t in uv)
                text.Append("vt ").Append(Number(t.x)).Append(' ').Append(Number(t.y)).Append('\n');
        }
        if (hasNormals)
        {
            foreach (Vector3 n in normals)
                text.Append("vn ").Append(Number(n.x)).Append(' ').Append(Number(n.y)).Append(' ').Append(Number(n.z)).Append('\n');
        }
        for (int i = 0; i + 2 < triangles.Length; i += 3)
        {
            text.Append('f');
            for (int k = 0; k < 3; k++)
            {
                int index = checked(triangles[i + k] + 1);
                text.Append(' ').Append(index.ToString(CultureInfo.InvariantCulture));
                if (hasUv || hasNormals)
                    text.Append('/').Append(hasUv ? index.ToString(CultureInfo.InvariantCulture) : "");
                if (hasNormals)
                    text.Append('/').Append(index.ToString(CultureInfo.InvariantCulture));
            }
            text.Append('\n');
        }
        return text.ToString();
    }

    // Writes the OBJ text to `folder`/<name>.obj (the name's characters other than letters, digits,
    // '-' and '_' become '_'), through a temporary file renamed over the target, so a viewer never
    // reads half a file. Returns the path written.
    public static string Write(Mesh mesh, string folder, string name)
    {
        StringBuilder safe = new StringBuilder();
        foreach (char c in name)
            safe.Append(char.IsLetterOrDigit(c) || c == '-' || c == '_' ? c : '_');
        Directory.CreateDirectory(folder);
        string path = Path.Combine(folder, safe + ".obj");
        string temporary = path + ".tmp";
        File.WriteAllText(temporary, ToObj(mesh, safe.ToString()), new UTF8Encoding(false));
        if (File.Exists(path))
            File.Replace(temporary, path, null);
        else
            File.Move(temporary, path);
        return path;
    }

    static string Number(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
}
