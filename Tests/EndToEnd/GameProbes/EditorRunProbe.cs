using System.Collections;
using QuarnEngine;
using QuarnGame;

// Opens the layout editor from whatever level the game starts in, then reports what the editor
// does as the replay drives it: "editor-run open cells <n> parts <n>" once the editor has started,
// "editor-run parts <count> selected <n> <first selected name>" whenever the part count changes,
// "editor-run test play on|off" and two frames later "editor-run balls <n>", "editor-run saved <upload enabled>" when a save ends,
// "editor-run upload <status> reply <reply>" when an upload ends, then "editor-run list <lines>" with
// the server's list fetched again, "editor-fetch <name> bytes <n> same <True|False>" with the shared
// table fetched back and compared with the saved file, and "editor-run message <text>" when the
// message window opens.
// "editor-run texture number <n> loader <n> preview <w>x<h> playfield <w>x<h>" when a texture step
// of the texture window ends, "editor-run group on <n>|off" as the group mover takes or lets go of
// the selection, and on the key L "editor-run palette <scroll x>", then "editor-run at <name> <x> <z>
// screen <x> <y>" (and "editor-run end <name> <x> <z> screen <x> <y>" for the far end of a two-piece
// part) and "editor-run pose <name> angle <y degrees> variant <n> fill <fill mesh vertices> under <parent>" per placed part.
// The key P opens the play level on the table last saved.
public class EditorRunProbe : MonoBehaviour
{
    static bool opened;
    int frames;
    int lastParts = -1;
    bool running;
    bool capturing;
    bool message;
    int ballCheck;
    bool uploaded;
    bool listing;
    bool textureBusy;
    bool grouped;
    bool thumbnailCopied;

    void Update()
    {
        frames++;
        if (Application.loadedLevelName != ContentNames.Levels.LevelEditor)
        {
            if (!opened && frames == 10)
            {
                opened = true;
                Application.LoadLevel(ContentNames.Levels.LevelEditor);
            }
            return;
        }
        TableEditor editor = TableEditor.current;
        if (editor == null || frames < 3)
            return;
        if (frames == 3)
        {
            Transform grid = editor.tableRoot.Find(ContentNames.Objects.GridContainerName);
            Debug.Log("editor-run open cells " + grid.childCount + " parts " + editor.partCount);
            lastParts = editor.partCount;
        }
        if (editor.partCount != lastParts)
        {
            lastParts = editor.partCount;
            int selected = GameState.placedParts.length;
            GameObject first = selected > 0 ? GameState.placedParts[0] as GameObject : null;
            Debug.Log("editor-run parts " + lastParts + " selected " + selected + " " + (first != null ? first.name : "-"));
        }
        if (GameState.isRunning != running)
        {
            running = GameState.isRunning;
            Debug.Log("editor-run test play " + (running ? "on" : "off"));
            ballCheck = 2;
        }
        // Destroyed objects go at the end of the frame: the count is taken two frames later.
        if (ballCheck > 0 && --ballCheck == 0)
            Debug.Log("editor-run balls " + GameObject.FindGameObjectsWithTag(ContentNames.Levels.TagBall).Length);
        if (capturing && !GameState.capturingThumbnail)
            Debug.Log("editor-run saved " + editor.canUpload);
        if (!capturing && GameState.capturingThumbnail && !thumbnailCopied)
        {
            thumbnailCopied = true;
            StartCoroutine(CopyThumbnailView(editor));
        }
        capturing = GameState.capturingThumbnail;
        if (editor.uploadDone && !uploaded)
        {
            // Asks the server's list again, as the load window's shared tab would.
            Debug.Log("editor-run upload " + editor.uploadStatus + " reply " + editor.uploadReply);
            editor.imageLoader.listReady = false;
            StartCoroutine(editor.imageLoader.FetchList());
            listing = true;
        }
        uploaded = editor.uploadDone;
        if (listing && (editor.imageLoader.listReady || editor.imageLoader.listFailed))
        {
            listing = false;
            Debug.Log("editor-run list " + string.Join(" | ", editor.imageLoader.onlineList));
            StartCoroutine(FetchBack(editor));
        }
        if (textureBusy && !GameState.textureBusy)
            Debug.Log("editor-run texture number " + editor.textureNumber + " loader " + editor.imageLoader.currentNumber +
                      " preview " + Size(editor.previewTexture) + " playfield " + Size(editor.playfieldTexture.sourceTexture));
        textureBusy = GameState.textureBusy;
        // L lists the placed parts: name, world position and where they show on the screen (pixels
        // from the top left, as the replay counts them), by name.
        if (Input.GetKeyDown("l"))
        {
            Debug.Log("editor-run palette " + editor.paletteScroll.x.ToString("F0"));
            LogParts();
        }
        if (PartPlacer.groupActive != grouped)
        {
            grouped = PartPlacer.groupActive;
            Debug.Log("editor-run group " + (grouped ? "on " + GameState.placedParts.length : "off"));
        }
        // P plays the table last saved, as the menu would: the player's own source, by display name.
        if (Input.GetKeyDown("p"))
        {
            GameState.tableName = editor.layoutName;
            GameState.tableSource = LayoutSerializer.Source2;
            Application.LoadLevel(ContentNames.Levels.LevelPlay);
        }
        if (GameState.messageShown != message)
        {
            message = GameState.messageShown;
            if (message)
                Debug.Log("editor-run message " + editor.messageText);
        }
    }

    // What the first save's thumbnail shows, made the way the editor makes it one frame later (the
    // view stands still while a save runs): the screen read at the end of the frame, rescaled
    // bilinearly to 200 x 150, written as raw RGB rows from the bottom up to "thumbnail-view.rgb"
    // in the home folder.
    IEnumerator CopyThumbnailView(TableEditor editor)
    {
        yield return new WaitForEndOfFrame();
        Texture2D screen = new Texture2D(Screen.width, Screen.height, 3, false);
        screen.ReadPixels(new Rect(0, 0, Screen.width, Screen.height), 0, 0);
        screen.Apply();
        TextureRescaler rescaler = gameObject.AddComponent(typeof(TextureRescaler)) as TextureRescaler;
        rescaler.Bilinear(screen, 200, 150);
        yield return null;
        while (!rescaler.done)
            yield return null;
        Color[] pixels = screen.GetPixels();
        byte[] rgb = new byte[pixels.Length * 3];
        for (int i = 0; i < pixels.Length; i++)
        {
            rgb[i * 3] = (byte)Mathf.FloorToInt(Mathf.Clamp01(pixels[i].r) * 255 + 0.5f);
            rgb[i * 3 + 1] = (byte)Mathf.FloorToInt(Mathf.Clamp01(pixels[i].g) * 255 + 0.5f);
            rgb[i * 3 + 2] = (byte)Mathf.FloorToInt(Mathf.Clamp01(pixels[i].b) * 255 + 0.5f);
        }
        System.IO.File.WriteAllBytes(Application.persistentDataPath + "/thumbnail-view.rgb", rgb);
        Destroy(screen);
    }

    // The shared table fetched back from the server, compared byte for byte with the saved file.
    IEnumerator FetchBack(TableEditor editor)
    {
        string name = editor.serializer.layoutName;
        yield return StartCoroutine(editor.imageLoader.FetchLayout(name));
        byte[] saved = System.IO.File.ReadAllBytes(editor.serializer.directory2 + ContentNames.Files.LayoutPathSeparator + name +
                                                   ContentNames.Files.LayoutExtension);
        byte[] fetched = editor.imageLoader.layoutFailed ? new byte[0] : editor.imageLoader.layoutBytes;
        bool same = fetched.Length == saved.Length;
        for (int i = 0; same && i < saved.Length; i++)
            same = fetched[i] == saved[i];
        Debug.Log("editor-fetch " + name + " bytes " + fetched.Length + " same " + same);
    }

    static void LogParts()
    {
        GameObject[] parts = GameObject.FindGameObjectsWithTag(ContentNames.Catalog.TagPart);
        string[] lines = new string[parts.Length];
        Camera view = Camera.main;
        for (int i = 0; i < parts.Length; i++)
        {
            Vector3 p = parts[i].transform.position;
            Vector3 s = view.WorldToScreenPoint(p);
            lines[i] = "editor-run at " + parts[i].name + " " + p.x.ToString("F2") + " " + p.z.ToString("F2") + " screen " +
                       Mathf.FloorToInt(s.x + 0.5f) + " " + Mathf.FloorToInt(Screen.height - s.y + 0.5f);
        }
        string[] poses = new string[parts.Length];
        for (int i = 0; i < parts.Length; i++)
        {
            Transform fill = parts[i].transform.Find(ContentNames.Catalog.PartFillChild);
            MeshFilter filter = fill != null ? fill.GetComponent<MeshFilter>() : null;
            poses[i] = "editor-run pose " + parts[i].name + " angle " + parts[i].transform.eulerAngles.y.ToString("F1") + " variant " +
                       TablePartCalls.VariantOf(parts[i]) + " fill " + (filter != null && filter.sharedMesh != null ? filter.sharedMesh.vertexCount : 0) +
                       " under " + (parts[i].transform.parent != null ? parts[i].transform.parent.name : "-");
        }
        System.Array.Sort(lines, System.StringComparer.Ordinal);
        System.Array.Sort(poses, System.StringComparer.Ordinal);
        foreach (string line in lines)
            Debug.Log(line);
        // The far ends of two-piece parts (a track's end is dragged to draw it).
        for (int i = 0; i < parts.Length; i++)
        {
            TablePart table = parts[i].GetComponent<TablePart>();
            if (table == null || table.partner == null)
                continue;
            Vector3 p = table.partner.transform.position;
            Vector3 s = view.WorldToScreenPoint(p);
            Debug.Log("editor-run end " + parts[i].name + " " + p.x.ToString("F2") + " " + p.z.ToString("F2") + " screen " +
                      Mathf.FloorToInt(s.x + 0.5f) + " " + Mathf.FloorToInt(Screen.height - s.y + 0.5f));
        }
        foreach (string line in poses)
            Debug.Log(line);
    }

    static string Size(Texture2D texture)
    {
        return texture != null ? texture.width + "x" + texture.height : "none";
    }
}
