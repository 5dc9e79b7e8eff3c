using System;
using QuarnEngine;

// The end-to-end tests' script that hands the engine's sized calls regions past the object,
// negative and huge sizes and int.MaxValue counts. Each case logs "HostileArgumentsProbe <case>:"
// and how the call ended; a crash or an allocation failure would end the run instead.
public class HostileArgumentsProbe : MonoBehaviour
{
    int updates;

    static void Try(string name, Func<object> call)
    {
        string outcome;
        try
        {
            object result = call();
            outcome = "returned " + (result == null ? "null" : result is Array ? "array of " + ((Array)result).Length : result.ToString());
        }
        catch (Exception e)
        {
            outcome = "raised " + e.GetType().Name;
        }
        Debug.Log("HostileArgumentsProbe " + name + ": " + outcome);
    }

    void Start()
    {
        Texture2D texture = new Texture2D(4, 4, 5, false);
        Mesh mesh = new Mesh();
        Try("texture negative", () => new Texture2D(-4, 4));
        Try("texture huge", () => new Texture2D(int.MaxValue, int.MaxValue));
        Try("read past", () => texture.GetPixels(2, 2, 4, 4));
        Try("read huge", () => texture.GetPixels(0, 0, 40000, 40000));
        Try("read max", () => texture.GetPixels(0, 0, int.MaxValue, 1));
        Try("read level", () => texture.GetPixels(0, 0, 1, 1, 9));
        Try("write short", () => { texture.SetPixels(0, 0, 4, 4, new Color[3]); return null; });
        Try("write past", () => { texture.SetPixels(-1, 0, 2, 2, new Color[4]); return null; });
        Try("write max", () => { texture.SetPixels(0, 0, int.MaxValue, int.MaxValue, new Color[4]); return null; });
        Try("resize max", () => texture.Resize(int.MaxValue, 2));
        Try("read screen huge", () => { texture.ReadPixels(new Rect(0, 0, 1e9f, 1e9f), 0, 0); return null; });
        Try("submeshes max", () => { mesh.subMeshCount = int.MaxValue; return mesh.subMeshCount; });
        Try("submeshes negative", () => { mesh.subMeshCount = -1; return mesh.subMeshCount; });
        Try("triangles of max", () => mesh.GetTriangles(int.MaxValue));
        Try("render texture sizes", () => new RenderTexture(-5, int.MaxValue, 24).width);
        Try("texture still whole", () => texture.width + "x" + texture.height + " " + texture.GetPixels().Length);
    }

    void Update()
    {
        if (++updates == 10)
            Debug.Log("HostileArgumentsProbe plays on");
    }
}
