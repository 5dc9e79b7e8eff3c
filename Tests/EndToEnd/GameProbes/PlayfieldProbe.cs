using System.Collections;
using QuarnEngine;
using QuarnGame;

// Builds the play level's playfield picture from pictures and masks of its own, once the table is
// ready, and logs what the surface shows at each step, then quits:
// - "playfield start shown <b>": the table's own (template) picture shows once its build is done;
// - "playfield template kept <b>": whether the level's template picture is still loaded a few
//   frames after that build (the level builds nothing else from it);
// - "playfield no-source shown <b> ready <b>": after a clear, a request without a source picture
//   builds nothing;
// - "playfield <step> requested <b> held <b> shown <b> ready <b> size <w>x<h> handed <b> readable <b>":
//   the ready flag right after the request, whether it stayed set on every frame until the surface
//   showed, and the state once it showed: whether the shown picture is the one the build handed out
//   before its upload, and whether its pixels can still be read;
// - "playfield empty difference <d>": the largest colour difference between the picture as handed
//   out and the source (a smooth ramp) sampled at the same place, over a grid of points;
// - "playfield masks kept <a> cleared <a> empty <a>": alpha at the centres of a cell under a fully
//   opaque mask, one under a fully clear mask, and a free cell (that build's source has a flat red,
//   green or blue per cell: (column + row) % 3);
// - "playfield replaced alive <b>": whether the first build's picture outlived the second's;
// - "playfield screenshot playfield.png": then the screen shows that picture on the surface, drawn
//   by the surface's own renderer and material and seen straight from above by a camera of the
//   probe's (orthographic, half height 24, over the table's centre, +z up on the screen) that sees
//   the surface alone on a black ground.
public class PlayfieldProbe : MonoBehaviour
{
    const int Cell = 43;
    // A layer nothing else of the table is on.
    const int SurfaceLayer = 27;
    PlayfieldTexture playfield;
    Renderer shown;
    Texture2D picture;
    // The pixels of the last picture built, read while the build handed it out.
    Color[] built;
    Texture2D handed;

    // Weak: the probe must not be what keeps the template loaded.
    System.WeakReference template;

    void Start()
    {
        GameObject surface = GameObject.Find(ContentNames.Catalog.PlayfieldTextureName);
        template = new System.WeakReference(surface.GetComponent<PlayfieldTexture>().templateTexture);
        StartCoroutine(Run());
    }

    static string Number(float value)
    {
        return value.ToString("0.###", System.Globalization.CultureInfo.InvariantCulture);
    }

    // The texture with every pixel set from its column and row, uploaded.
    static Texture2D Painted(Texture2D texture, System.Func<int, int, Color> colour)
    {
        int width = texture.width, height = texture.height;
        Color[] pixels = new Color[width * height];
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                pixels[y * width + x] = colour(x, y);
        texture.SetPixels(pixels);
        texture.Apply();
        return texture;
    }

    static Texture2D Mask(float alpha)
    {
        return Painted(new Texture2D(Cell, Cell, 1, false), (x, y) => new Color(1, 1, 1, alpha));
    }

    // The source: a ramp red across, green up, opaque.
    static Texture2D Ramp()
    {
        return Painted(new Texture2D(64, 128), (x, y) => new Color(x / 63f, y / 127f, 0.5f, 1));
    }

    // The source of the masks' build: each grid cell one flat colour, 4 x 4 pixels of it.
    static Texture2D Cells()
    {
        Color[] colours = { new Color(1, 0, 0, 1), new Color(0, 1, 0, 1), new Color(0, 0, 1, 1) };
        return Painted(new Texture2D(48, 96), (x, y) => colours[(x / 4 + y / 4) % 3]);
    }

    Color Built(int x, int y)
    {
        return built[y * picture.width + x];
    }

    // Alpha at the centre of a grid cell of the shown 512 x 1024 picture (cells are cut at 516 x 1032).
    float CellAlpha(int column, int row)
    {
        int x = (int)((Cell * column + Cell * 0.5f) * picture.width / (12f * Cell));
        int y = (int)((Cell * row + Cell * 0.5f) * picture.height / (24f * Cell));
        return Built(x, y).a;
    }

    static bool Readable(Texture2D texture)
    {
        try
        {
            texture.GetPixels(0, 0, 1, 1);
            return true;
        }
        catch (System.Exception)
        {
            return false;
        }
    }

    IEnumerator Build(string step)
    {
        built = null;
        handed = null;
        playfield.pictureBuilt = texture =>
        {
            handed = texture;
            built = texture.GetPixels();
        };
        playfield.StartCoroutine(playfield.MarkReadyCoroutine());
        bool requested = GameState.playfieldTextureReady;
        bool held = true;
        int frames = 0;
        while (!shown.enabled && frames++ < 900)
        {
            held &= GameState.playfieldTextureReady;
            yield return null;
        }
        picture = shown.material.mainTexture as Texture2D;
        Debug.Log("playfield " + step + " requested " + requested + " held " + held + " shown " + shown.enabled +
                  " ready " + GameState.playfieldTextureReady + " size " +
                  (picture == null ? "none" : picture.width + "x" + picture.height) + " handed " +
                  (picture != null && picture == handed && built != null) + " readable " +
                  (picture != null && Readable(picture)));
    }

    IEnumerator Run()
    {
        while (!TableBuilder.tableReady)
            yield return null;
        GameObject surface = GameObject.Find(ContentNames.Catalog.PlayfieldTextureName);
        playfield = surface.GetComponent<PlayfieldTexture>();
        shown = surface.GetComponent<Renderer>();
        // The table shows its template picture: the probe's steps start once that build is done.
        while (GameState.playfieldTextureReady)
            yield return null;
        Debug.Log("playfield start shown " + shown.enabled);
        for (int i = 0; i < 10; i++)
            yield return null;
        Texture2D kept = template.Target as Texture2D;
        Debug.Log("playfield template kept " + (kept != null));
        kept = null;

        playfield.ClearTexture();
        playfield.StartCoroutine(playfield.MarkReadyCoroutine());
        for (int i = 0; i < 60; i++)
            yield return null;
        Debug.Log("playfield no-source shown " + shown.enabled + " ready " + GameState.playfieldTextureReady);

        GameState.gridCells = new int[288];
        Texture2D ramp = Ramp();
        playfield.SetSourceTexture(ramp);
        yield return StartCoroutine(Build("empty"));
        float difference = 0;
        for (int v = 1; v < 16; v++)
            for (int u = 1; u < 16; u++)
            {
                int x = u * picture.width / 16, y = v * picture.height / 16;
                Color got = Built(x, y);
                // The ramp's value at the same place, pixel centres aligned.
                float r = ((x + 0.5f) * 64 / picture.width - 0.5f) / 63f;
                float g = ((y + 0.5f) * 128 / picture.height - 0.5f) / 127f;
                difference = Mathf.Max(difference, Mathf.Max(Mathf.Abs(got.r - r),
                                                             Mathf.Max(Mathf.Abs(got.g - g), Mathf.Abs(got.a - 1))));
            }
        Debug.Log("playfield empty difference " + Number(difference));

        playfield.maskTextures = new Texture2D[] { Mask(1), Mask(0) };
        GameState.gridCells[24 * 2 + 3] = 1;
        GameState.gridCells[24 * 5 + 10] = 2;
        playfield.SetSourceTexture(Cells());
        shown.enabled = false;
        Texture2D first = picture;
        yield return StartCoroutine(Build("masks"));
        Debug.Log("playfield masks kept " + Number(CellAlpha(2, 3)) + " cleared " + Number(CellAlpha(5, 10)) +
                  " empty " + Number(CellAlpha(6, 10)));
        // A yield lets a destroy that waits for the frame's end happen.
        yield return null;
        Debug.Log("playfield replaced alive " + (first != null));

        shown.gameObject.layer = SurfaceLayer;
        GameObject eye = new GameObject("PlayfieldEye");
        Camera look = (Camera)eye.AddComponent(typeof(Camera));
        look.orthographic = true;
        look.orthographicSize = 24;
        look.depth = 100;
        look.cullingMask = 1 << SurfaceLayer;
        look.clearFlags = CameraClearFlags.Color;
        look.backgroundColor = Color.black;
        eye.transform.position = new Vector3(0, 40, 0);
        eye.transform.rotation = Quaternion.Euler(90, 0, 0);
        for (int i = 0; i < 3; i++)
            yield return null;
        Application.CaptureScreenshot("playfield.png");
        for (int i = 0; i < 3; i++)
            yield return null;
        Debug.Log("playfield screenshot playfield.png");
        Application.Quit();
    }
}
