using QuarnEngine;

// Drives the texture classes from script and reports what it sees.
public class TextureProbe : MonoBehaviour
{
    void Start()
    {
        Texture2D tall = new Texture2D(4, 64);
        Debug.Log("TextureProbe size " + tall.width + "x" + tall.height + " level 3 " + tall.GetPixels(3).Length);
        Color[] colors = new Color[4 * 64];
        colors[5] = new Color(1, 0.5f, 0, 1);
        tall.SetPixels(colors);
        tall.Apply();
        Debug.Log("TextureProbe pixel " + tall.GetPixels(1, 1, 1, 1)[0].g.ToString("F2") + " empty " +
                  tall.GetPixels(0, 0, 0, 4).Length + " overflow " + (tall.GetPixels(0, 0, 65536, 65536) == null));
        tall.Apply(false, true);
        try { tall.GetPixels(); Debug.Log("TextureProbe read an unreadable texture"); }
        catch (QuarnException e) { Debug.Log("TextureProbe unreadable: " + e.Message); }
        try { new Texture2D(4, 4, 999, false); }
        catch (QuarnException e) { Debug.Log("TextureProbe bad format: " + e.Message); }
        try { tall.width = 3; }
        catch (QuarnException) { Debug.Log("TextureProbe width is fixed"); }
        RenderTexture target = new RenderTexture(64, 32, 16);
        target.width = 128;
        Debug.Log("TextureProbe render texture " + target.width + "x" + target.height);
        GL.SetRevertBackfacing(false);
    }
}
