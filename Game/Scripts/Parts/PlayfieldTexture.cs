using System.Collections;
using QuarnEngine;
using QuarnGame;
using Object = QuarnEngine.Object;

// Builds the playfield's picture from a source picture and the part grid: each occupied cell gets
// its part type's mask cut into the alpha channel, so holes under the parts show through.
public class PlayfieldTexture : MonoBehaviour
{
    const int CellSize = 43;
    public Texture2D[] maskTextures;
    public Texture2D sourceTexture;
    public Texture2D templateTexture;
    TextureRescaler rescaler;
    Texture2D builtTexture;
    // The finished picture on the surface: each build makes a new one.
    Texture2D shownTexture;
    // Called with a finished picture while its pixels can still be read, just before its upload.
    public System.Action<Texture2D> pictureBuilt;
    Renderer playfieldRenderer;
    Color[] cellPixels;
    Color[] maskPixels;
    int column, row, pixelIndex;
    bool hasSource;

    void Start()
    {
        playfieldRenderer = GetComponent<Renderer>();
        if (playfieldRenderer != null)
        {
            playfieldRenderer.enabled = false;
            Material material = playfieldRenderer.material;
            if (material != null)
                material.renderQueue = checked(material.renderQueue - 5);
        }
        // The build copies its source before changing it, so the level's template is built from as
        // it is: a copy of it here was 3 MB of pixels and as much in the device, never drawn.
        if (templateTexture != null)
            sourceTexture = templateTexture;
        rescaler = gameObject.AddComponent<TextureRescaler>();
    }

    void Update()
    {
        if (!GameState.viewReady && (Input.GetKeyDown(127) || Input.GetKeyDown(8) || Input.GetKeyDown(27)))
            StartCoroutine(MarkReadyCoroutine());
    }

    public void SetSourceTexture(Texture2D texture)
    {
        sourceTexture = texture;
        hasSource = true;
    }

    // Lets go of the source picture: a picture of the table's own is destroyed, the level's template
    // is kept for the next build.
    public void DropSource()
    {
        if (sourceTexture != null && sourceTexture != templateTexture)
            Object.Destroy(sourceTexture);
        sourceTexture = null;
    }

    public void ClearTexture()
    {
        if (builtTexture != null)
            Object.Destroy(builtTexture);
        builtTexture = null;
        if (playfieldRenderer != null)
            playfieldRenderer.enabled = false;
        DropShownPicture();
        hasSource = false;
    }

    void OnDestroy()
    {
        ClearTexture();
    }

    // For a level that builds one picture and no other: once it shows, the source and the template
    // are let go, and with them whatever assets nothing holds any more. The template's pixels are
    // kept readable for builds and would otherwise stay beside the device's copy of the picture.
    public IEnumerator LetGoOfSourcesWhenBuilt()
    {
        while (GameState.playfieldTextureReady)
            yield return null;
        DropSource();
        templateTexture = null;
        hasSource = false;
        Resources.UnloadUnusedAssets();
    }

    public IEnumerator MarkReadyCoroutine()
    {
        if (!hasSource)
            yield break;
        GameState.playfieldTextureReady = true;
        yield return new WaitForSeconds(1);
        StartCoroutine(BuildCoroutine());
    }

    // The mask of a cell value, or null (with one log line) for a value no mask serves.
    Texture2D MaskOf(int value)
    {
        if (maskTextures != null && value >= 1 && value <= maskTextures.Length)
        {
            Texture2D mask = maskTextures[value - 1];
            if (mask != null && mask.width <= CellSize && mask.height <= CellSize)
                return mask;
        }
        Debug.Log("Playfield cell value " + value + " has no usable mask; the cell is left uncut");
        return null;
    }

    // Cuts every occupied cell of the grid into the picture, which holds 12 x 24 cells. The picture
    // is read and written a row of cells at a time (whole, its colours take 8 MB of script heap, which
    // never shrinks again), and each mask is read once: per cell, the copies and the calls across to
    // the engine cost several times the cut itself.
    public void CutCells(Texture2D picture)
    {
        int[] grid = GameState.gridCells;
        if (grid == null)
            return;
        int width = picture.width;
        Color[][] masks = maskTextures != null ? new Color[maskTextures.Length][] : null;
        for (row = 0; row < 24; row++)
        {
            cellPixels = null;
            for (column = 0; column < 12; column++)
            {
                int index = checked(24 * column + row);
                if (index >= grid.Length)
                    continue;
                int v = grid[index];
                if (v == 0)
                    continue;
                Texture2D mask = MaskOf(v);
                if (mask == null)
                    continue;
                if (cellPixels == null)
                    cellPixels = picture.GetPixels(0, CellSize * row, width, CellSize);
                if (masks[v - 1] == null)
                    masks[v - 1] = mask.GetPixels();
                maskPixels = masks[v - 1];
                pixelIndex = CutCell(cellPixels, width, CellSize * column, 0, maskPixels);
            }
            if (cellPixels != null)
                picture.SetPixels(0, CellSize * row, width, CellSize, cellPixels);
        }
        cellPixels = null;
        maskPixels = null;
    }

    // The mask's pixels in order against the cell's, row by row from the bottom; only the alpha
    // changes. The counters are locals and each row's start is computed once: the pixel loop is the
    // build's hot path. Gives the number of pixels cut.
    static int CutCell(Color[] picture, int width, int cornerX, int cornerY, Color[] mask)
    {
        int count = Mathf.Min(mask.Length, CellSize * CellSize);
        int k = 0;
        for (int y = 0; k < count; y++)
        {
            int at = (cornerY + y) * width + cornerX;
            int rowEnd = Mathf.Min(k + CellSize, count);
            for (; k < rowEnd; k++, at++)
            {
                float m = mask[k].a;
                if (!(picture[at].a < m))
                    picture[at].a = m;
            }
        }
        return k;
    }

    // The editor stays locked while the flag is set, so it is cleared however the build ends.
    public IEnumerator BuildCoroutine()
    {
        try
        {
            builtTexture = (Texture2D)Object.Instantiate(sourceTexture);
            // The cell-sized step is cut and scaled again before it is drawn: it stays in memory.
            rescaler.Bilinear(builtTexture, 12 * CellSize, 24 * CellSize, false);
        }
        catch (System.Exception e)
        {
            Debug.Log("Playfield texture build failed: " + e.Message);
            GameState.playfieldTextureReady = false;
            yield break;
        }
        while (!rescaler.done)
            yield return null;
        // Each step leaves megabytes of bands and packed pixels behind: collected between the steps,
        // the script heap reuses the last step's instead of growing by them, and it does not shrink
        // again.
        System.GC.Collect();
        bool ok = false;
        try
        {
            CutCells(builtTexture);
            System.GC.Collect();
            rescaler.Bilinear(builtTexture, 512, 1024, false);
            ok = true;
        }
        catch (System.Exception e)
        {
            Debug.Log("Playfield texture build failed: " + e.Message);
        }
        if (!ok)
        {
            GameState.playfieldTextureReady = false;
            yield break;
        }
        while (!rescaler.done)
            yield return null;
        // Uploaded once, here, and then only drawn: nothing reads the picture back, so its pixels
        // are let go and the device's copy is the only one.
        if (!rescaler.failed)
        {
            if (pictureBuilt != null)
                pictureBuilt(builtTexture);
            builtTexture.Apply(true, true);
        }
        ShowPicture(builtTexture);
        cellPixels = null;
        maskPixels = null;
        builtTexture = null;
        GameState.playfieldTextureReady = false;
    }

    // The surface shows the new picture; the one it showed before is drawn nowhere else and goes.
    void ShowPicture(Texture2D picture)
    {
        DropShownPicture();
        shownTexture = picture;
        if (playfieldRenderer != null)
        {
            Material material = playfieldRenderer.material;
            if (material != null)
                material.mainTexture = picture;
            playfieldRenderer.enabled = true;
        }
    }

    void DropShownPicture()
    {
        if (shownTexture != null)
            Object.Destroy(shownTexture);
        shownTexture = null;
    }
}
