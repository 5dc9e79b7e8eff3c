using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using QuarnEngine;
using Object = QuarnEngine.Object;
using QuarnScript.Lang;
using QuarnGame;

// The play level's table: resets the game state, lays out the placement grid and the waiting spare
// balls, builds the selected layout (one part per entry, the fixed parts, the camera), merges the
// static meshes into three objects and runs the ball cycle of a game.
public class TableBuilder : MonoBehaviour
{
    const int GridColumns = 12, GridRows = 24;
    const int FixedPartCount = 10;
    // A mesh indexes its vertices with 16 bits: a merged group is split before it passes this.
    public const int MaxCombinedVertices = 65535;
    const int MessageWindowID = 50;
    static readonly Vector3 s_BallSpawn = new Vector3(11, 0, -17.6f);
    static readonly Vector3 s_CameraPosition = new Vector3(0, 35.353321f, -42.13245f);

    public static bool tableReady;

    public GameObject[] partPrefabs;
    public Transform tableRoot;
    public GameObject gridCellPrefab;
    public GameObject ballPrefab;
    public GameObject spareBallPrefab;
    public PlayfieldTexture playfieldTexture;
    public Material[] partSkins;

    [NonSerialized] public LayoutSerializer serializer;
    [NonSerialized] public TableController tableController;
    [NonSerialized] public ImageLoader imageLoader;
    [NonSerialized] public GameObject ball;
    [NonSerialized] public ScriptArray spareBalls;
    [NonSerialized] public int textureIndex;
    [NonSerialized] public bool desktopCloseBox;
    [NonSerialized] public Rect messageRect;
    // Set when a file error, not a missing part, keeps the table from being built.
    string fileFault;
    // The combined objects of the last build, surface first.
    [NonSerialized] public List<GameObject> combinedObjects = new List<GameObject>();

    GUIWindowCallback messageWindow;

    void Start()
    {
        Debug.Log(ContentNames.BuilderLog.BuildLogStart);
        GameState.placedParts = new ScriptArray();
        GameState.gridCells = new int[GridColumns * GridRows];
        GameState.editorPanelA = false;
        GameState.editorPanelB = false;
        GameState.editorPanelC = false;
        GameState.isRunning = false;
        GameState.viewReady = false;
        GameState.layoutChanged = false;
        GameState.messageShown = false;
        GameState.trackCounter = 0;
        GameState.trackSlots = new bool[20];
        GameState.ballsLeft = GameState.ballsPerGame;
        GameState.skinIndex = 0;
        Debug.Log(ContentNames.BuilderLog.BuildLogState);
        tableReady = false;
        GameHud.litTargets = new ScriptArray();
        spareBalls = new ScriptArray();
        ArrangeFixedParts();
        int platform = (int)Application.platform;
        desktopCloseBox = platform == 2 || platform == 7;
        Debug.Log(ContentNames.BuilderLog.BuildLogPlatform + platform.ToString(CultureInfo.InvariantCulture));
        tableController = tableRoot != null ? tableRoot.GetComponent<TableController>() : null;
        Debug.Log(ContentNames.BuilderLog.BuildLogController);
        imageLoader = GetComponent<ImageLoader>();
        string fault = null;
        if (GameState.layoutList0 == null || GameState.layoutList0.Length == 0)
        {
            try
            {
                RefreshLayoutLists();
            }
            catch (IOException e)
            {
                fault = e.Message;
            }
            catch (UnauthorizedAccessException e)
            {
                fault = e.Message;
            }
            Debug.Log(ContentNames.BuilderLog.BuildLogLists);
        }
        BuildGrid();
        Debug.Log(ContentNames.BuilderLog.BuildLogGrid);
        for (int i = 0; i < GameState.ballsLeft - 1; i++)
        {
            GameObject spare = (GameObject)Object.Instantiate(spareBallPrefab, new Vector3(8 - 0.8f * i, 0.75f, -21.6f), Quaternion.identity);
            // Prefabs are stored switched off so that their own scripts never run in the asset file.
            spare.active = true;
            spareBalls.Add(spare);
        }
        Camera view = Camera.main;
        float w = view != null ? view.pixelWidth : 0, h = view != null ? view.pixelHeight : 0;
        messageRect = new Rect(w / 2 - 125, h / 2 - 85, 250, 170);
        GameHud.targetCount = 10;
        Debug.Log(ContentNames.BuilderLog.BuildLogGoal);
        if (fault != null)
        {
            ShowFileError(fault);
            return;
        }
        StartCoroutine(LoadLayoutCoroutine());
    }

    void BuildGrid()
    {
        Transform container = tableRoot != null ? tableRoot.Find(ContentNames.Objects.GridContainerName) : null;
        for (int x = -11; x <= 11; x += 2)
            for (int z = -23; z <= 23; z += 2)
            {
                int index = checked(GridRows * ((x + 11) / 2) + (z + 23) / 2);
                GameState.gridCells[index] = 0;
                GameObject cell = (GameObject)Object.Instantiate(gridCellPrefab, new Vector3(x, 0, z), Quaternion.identity);
                cell.transform.parent = container;
                cell.name = ContentNames.Objects.GridCellPrefix + index.ToString(CultureInfo.InvariantCulture);
                cell.active = true;
            }
    }

    // The ten fixed parts in the order the tag search returns them: two rows of five about the middle.
    public void ArrangeFixedParts()
    {
        GameObject[] fixedParts = GameObject.FindGameObjectsWithTag(ContentNames.Catalog.TagFixedPart);
        for (int i = 0; i < FixedPartCount && i < fixedParts.Length; i++)
            fixedParts[i].transform.position = i < 5 ? new Vector3(-4 + 2 * i, 0, -2) : new Vector3(-4 + 2 * (i - 5), 0, 2);
    }

    public IEnumerator LoadLayoutCoroutine()
    {
        tableReady = false;
        string layoutName = GameState.FileNameOf(GameState.tableName);
        GameState.messageShown = false;
        if (GameState.placedParts == null)
            GameState.placedParts = new ScriptArray();
        GameState.placedParts.Clear();
        foreach (GameObject old in GameObject.FindGameObjectsWithTag(ContentNames.Catalog.TagPart))
            Object.Destroy(old);
        ArrangeFixedParts();
        if (GameHud.litTargets != null)
            GameHud.litTargets.Clear();

        bool storeDownloaded = false;
        if (GameState.tableSource == LayoutSerializer.Source0)
        {
            Debug.Log(ContentNames.BuilderLog.BuildLogRead + layoutName);
            serializer = new LayoutSerializer(layoutName, LayoutSerializer.Source0);
            if (!Readable(serializer.ReadSource0(), layoutName))
                yield break;
            GameState.skinIndex = serializer.skinIndex;
            yield return null;
        }
        else if (GameState.tableSource == LayoutSerializer.Source1)
        {
            serializer = new LayoutSerializer(layoutName, LayoutSerializer.Source1);
            if (serializer.ReadSource1())
            {
                if (!Readable(true, layoutName))
                    yield break;
                GameState.skinIndex = serializer.skinIndex;
            }
            else
            {
                if (imageLoader == null)
                {
                    LeaveUnreadable(layoutName);
                    yield break;
                }
                imageLoader.StartCoroutine(imageLoader.FetchLayout(layoutName));
                while (!imageLoader.layoutDone && !imageLoader.layoutFailed)
                    yield return null;
                if (imageLoader.layoutFailed)
                {
                    Application.LoadLevel(ContentNames.Levels.LevelMenu);
                    yield break;
                }
                serializer = new LayoutSerializer(layoutName, imageLoader.layoutBytes);
                if (!Readable(serializer.ReadBytes(), layoutName))
                    yield break;
                GameState.skinIndex = serializer.skinIndex;
                storeDownloaded = true;
                yield return null;
            }
        }
        else
        {
            serializer = new LayoutSerializer(layoutName, LayoutSerializer.Source2);
            if (!Readable(serializer.ReadSource2(), layoutName))
                yield break;
            GameState.skinIndex = serializer.skinIndex;
        }
        Debug.Log(ContentNames.BuilderLog.BuildLogReadDone + serializer.entries.Count.ToString(CultureInfo.InvariantCulture));

        if (tableController != null)
            tableController.ApplySkin();
        textureIndex = serializer.textureNumber;
        if (imageLoader != null)
            imageLoader.currentNumber = textureIndex;
        // Stored before anything is built from it, so the next load finds it locally.
        if (storeDownloaded)
        {
            string writeFault = null;
            try
            {
                serializer.WriteSource1();
            }
            catch (IOException e)
            {
                writeFault = e.Message;
            }
            catch (UnauthorizedAccessException e)
            {
                writeFault = e.Message;
            }
            if (writeFault != null)
            {
                ShowFileError(writeFault);
                yield break;
            }
        }
        Debug.Log(ContentNames.BuilderLog.BuildLogPartsStart);
        LayoutRecord[] entries = serializer.GetEntries();
        int placed = 0;
        for (int i = 0; i < entries.Length; i++)
        {
            LayoutRecord entry = entries[i];
            int model = LayoutCheck.ModelNumber(entry.objectName);
            if (partPrefabs == null || model >= partPrefabs.Length)
            {
                Debug.Log(ContentNames.BuilderLog.BuildLogMissingModel + layoutName);
                GameState.messageShown = true;
                yield break;
            }
            GameObject part = PlacePart(partPrefabs[model], entry);
            if (tableController != null)
                tableController.Carry(part.transform);
            placed = checked(placed + 1);
        }
        Debug.Log(ContentNames.BuilderLog.BuildLogPartsDone + placed.ToString(CultureInfo.InvariantCulture));
        GameObject[] fixedParts = GameObject.FindGameObjectsWithTag(ContentNames.Catalog.TagFixedPart);
        Vector3[] points = serializer.GetPoints();
        for (int i = 0; i < FixedPartCount && i < fixedParts.Length; i++)
            fixedParts[i].transform.position = points[i];
        Camera view = Camera.main;
        if (view != null)
        {
            view.transform.position = s_CameraPosition;
            Quaternion turn = Quaternion.identity;
            turn.eulerAngles = new Vector3(40, 0, 0);
            view.transform.rotation = turn;
        }
        yield return new WaitForSeconds(2);

        Debug.Log(ContentNames.BuilderLog.BuildLogCombineStart);
        CombinePartMeshes();
        Debug.Log(ContentNames.BuilderLog.BuildLogCombineDone);
        if (textureIndex > 0)
            StartCoroutine(ApplyTextureCoroutine());
        else
        {
            ShowTemplatePicture();
            StartCoroutine(StartGameCoroutine());
        }
    }

    // A table without a picture of its own shows the level's template picture, cut under the parts
    // that took grid cells while they were placed.
    void ShowTemplatePicture()
    {
        if (playfieldTexture == null || playfieldTexture.sourceTexture == null)
            return;
        playfieldTexture.SetSourceTexture(playfieldTexture.sourceTexture);
        playfieldTexture.StartCoroutine(playfieldTexture.MarkReadyCoroutine());
        playfieldTexture.StartCoroutine(playfieldTexture.LetGoOfSourcesWhenBuilt());
    }

    // A layout that did not read, or that does not pass the check, leaves for the menu: nothing of
    // it is built.
    bool Readable(bool read, string layoutName)
    {
        if (read)
        {
            string fault = LayoutCheck.Fault(serializer, LayoutCheck.AnyModelCount, SkinCount());
            if (fault == null)
                return true;
            Debug.Log(fault);
        }
        LeaveUnreadable(layoutName);
        return false;
    }

    void LeaveUnreadable(string layoutName)
    {
        Debug.Log(ContentNames.BuilderLog.BuildLogUnreadable + layoutName);
        Application.LoadLevel(ContentNames.Levels.LevelMenu);
    }

    // Skin indexes the level has materials for: both the table's and the parts'.
    int SkinCount()
    {
        int parts = partSkins != null ? partSkins.Length : 0;
        if (tableController == null || tableController.skinMaterials == null)
            return parts;
        return Math.Min(parts, tableController.skinMaterials.Length);
    }

    GameObject PlacePart(GameObject prefab, LayoutRecord entry)
    {
        Quaternion rotation = Quaternion.identity;
        rotation.eulerAngles = new Vector3(entry.eulerAngles[0], entry.eulerAngles[1], entry.eulerAngles[2]);
        Vector3 position = new Vector3(entry.position[0], entry.position[1], entry.position[2]);
        GameObject part = (GameObject)Object.Instantiate(prefab, position, rotation);
        part.name = entry.objectName;
        PartActivation.ActivateHierarchy(part);
        SnappingPart snapping = part.GetComponent<SnappingPart>();
        TablePart tablePart = snapping == null ? part.GetComponent<TablePart>() : null;
        if (snapping != null)
            snapping.followPointer = false;
        else if (tablePart != null)
            tablePart.followPointer = false;
        if (entry.variant != 0)
        {
            if (snapping != null)
                snapping.ApplyVariant();
            else if (tablePart != null)
                tablePart.StartCoroutine(tablePart.SwitchVariantCoroutine());
        }
        return part;
    }

    // Merges the static meshes into the combined surface (grid cells and playfield base), the
    // combined bodies and the combined fills; their own renderers go, their colliders stay.
    public void CombinePartMeshes()
    {
        combinedObjects.Clear();
        int skin = GameState.skinIndex;
        List<MeshFilter> sources = new List<MeshFilter>();
        Transform grid = tableRoot.Find(ContentNames.Objects.GridContainerName);
        if (grid != null)
            foreach (Component c in grid.GetComponentsInChildren(typeof(MeshFilter)))
                sources.Add((MeshFilter)c);
        Transform playfieldBase = tableRoot.Find(ContentNames.Catalog.PlayfieldBaseName);
        if (playfieldBase != null && playfieldBase.GetComponent<MeshFilter>() != null)
            sources.Add(playfieldBase.GetComponent<MeshFilter>());
        Material surface = tableController != null && tableController.skinMaterials != null &&
                           skin >= 0 && skin < tableController.skinMaterials.Length ? tableController.skinMaterials[skin] : null;
        Merge(ContentNames.Catalog.CombinedSurfaceName, sources, surface, true);

        List<MeshFilter> bodies = new List<MeshFilter>();
        List<MeshFilter> fills = new List<MeshFilter>();
        foreach (GameObject part in GameObject.FindGameObjectsWithTag(ContentNames.Catalog.TagPart))
        {
            string name = part.name;
            if (name.Contains(ContentNames.Catalog.PartBodyMarker))
                AddChildFilter(part.transform, ContentNames.Catalog.PartBodyChild, bodies);
            if (name.Contains(ContentNames.Catalog.PartFillMarker))
                AddChildFilter(part.transform, ContentNames.Catalog.PartFillChild, fills);
        }
        Material body = partSkins != null && skin >= 0 && skin < partSkins.Length ? partSkins[skin] : null;
        Merge(ContentNames.Catalog.CombinedBodiesName, bodies, body, true);
        Merge(ContentNames.Catalog.CombinedFillsName, fills, null, false);
    }

    static void AddChildFilter(Transform part, string childName, List<MeshFilter> list)
    {
        Transform child = part.Find(childName);
        MeshFilter filter = child != null ? child.GetComponent<MeshFilter>() : null;
        if (filter != null)
            list.Add(filter);
    }

    // One merge group. Sources with a disabled renderer are left alone. A group past the 16-bit
    // vertex limit continues in a further object of the same name and material. Fills keep their
    // mesh filter (their sweep builder owns the mesh) and take the material of the first fill's skin.
    void Merge(string objectName, List<MeshFilter> sources, Material material, bool dropFilters)
    {
        List<CombineInstance> pieces = new List<CombineInstance>();
        int vertices = 0;
        GameObject target = NewCombinedObject(objectName, material);
        for (int i = 0; i < sources.Count; i++)
        {
            MeshFilter filter = sources[i];
            Renderer r = filter.GetComponent<Renderer>();
            if (r == null || !r.enabled || filter.sharedMesh == null)
                continue;
            if (!dropFilters && material == null)
            {
                SweepMeshBuilder sweep = filter.GetComponent<SweepMeshBuilder>();
                int skin = GameState.skinIndex;
                if (sweep != null && sweep.skins != null && skin >= 0 && skin < sweep.skins.Length)
                    material = sweep.skins[skin];
                target.GetComponent<Renderer>().sharedMaterial = material;
            }
            int count = filter.sharedMesh.vertexCount;
            if (pieces.Count > 0 && checked(vertices + count) > MaxCombinedVertices)
            {
                Combine(target, pieces);
                pieces.Clear();
                vertices = 0;
                target = NewCombinedObject(objectName, material);
            }
            CombineInstance piece = new CombineInstance();
            piece.mesh = filter.sharedMesh;
            piece.subMeshIndex = 0;
            piece.transform = filter.transform.localToWorldMatrix;
            pieces.Add(piece);
            vertices = checked(vertices + count);
            Object.Destroy(r);
            if (dropFilters)
                Object.Destroy(filter);
        }
        Combine(target, pieces);
    }

    GameObject NewCombinedObject(string objectName, Material material)
    {
        GameObject combined = new GameObject(objectName);
        combined.AddComponent<MeshFilter>();
        MeshRenderer r = combined.AddComponent<MeshRenderer>();
        r.sharedMaterial = material;
        combined.transform.parent = tableRoot;
        combinedObjects.Add(combined);
        return combined;
    }

    static void Combine(GameObject target, List<CombineInstance> pieces)
    {
        Mesh mesh = new Mesh();
        mesh.name = target.name;
        mesh.CombineMeshes(pieces.ToArray(), true, true);
        target.GetComponent<MeshFilter>().sharedMesh = mesh;
    }

    public IEnumerator StartGameCoroutine()
    {
        GameState.playPhase = 1;
        ball = (GameObject)Object.Instantiate(ballPrefab, s_BallSpawn, Quaternion.identity);
        ball.active = true;
        GameState.ballObject = ball;
        Debug.Log(ContentNames.BuilderLog.BuildLogBall + s_BallSpawn.ToString());
        yield return new WaitForSeconds(2);
        tableReady = true;
        Debug.Log(ContentNames.BuilderLog.BuildLogReady);
        yield return new WaitForSeconds(6);
        GameState.isRunning = true;
        Debug.Log(ContentNames.BuilderLog.BuildLogRunning);
    }

    // Started on the builder by a drained ball: counts it, takes one spare away (never the drained
    // ball, which rolls aside) and brings the next ball 2 seconds later.
    public IEnumerator NextBallCoroutine()
    {
        GameState.ballsLeft = checked(GameState.ballsLeft - 1);
        if (GameState.ballsLeft <= 0)
            yield break;
        if (spareBalls != null && spareBalls.length > 0)
        {
            Object spare = spareBalls[spareBalls.length - 1] as Object;
            spareBalls.RemoveAt(spareBalls.length - 1);
            if (spare != null)
                Object.Destroy(spare);
        }
        yield return new WaitForSeconds(2);
        StartCoroutine(StartGameCoroutine());
    }

    public IEnumerator ApplyTextureCoroutine()
    {
        GameState.textureBusy = true;
        bool failed = imageLoader == null;
        if (!failed)
        {
            imageLoader.SelectTexture(textureIndex);
            if (imageLoader.texture == null)
            {
                imageLoader.StartCoroutine(imageLoader.DownloadTexture(textureIndex));
                while (!imageLoader.loaded && !imageLoader.imageFailed)
                    yield return null;
            }
            failed = imageLoader.imageFailed;
        }
        if (playfieldTexture != null)
        {
            playfieldTexture.DropSource();
            if (failed)
                playfieldTexture.ClearTexture();
            else if (imageLoader.texture != null)
                playfieldTexture.SetSourceTexture((Texture2D)Object.Instantiate(imageLoader.texture));
            // Ready without a picture: the table starts untextured.
            playfieldTexture.StartCoroutine(playfieldTexture.MarkReadyCoroutine());
            playfieldTexture.StartCoroutine(playfieldTexture.LetGoOfSourcesWhenBuilt());
        }
        GameState.textureBusy = false;
        yield return new WaitForSeconds(2);
        GC.Collect();
        yield return new WaitForSeconds(0.25f);
        StartCoroutine(StartGameCoroutine());
    }

    public void RefreshLayoutLists()
    {
        LayoutDirectory directory = new LayoutDirectory();
        GameState.layoutList0 = GameState.ToDisplayNames(directory.ListSource0());
        GameState.layoutList2 = GameState.ToDisplayNames(directory.ListSource2());
        GameState.layoutList1 = new string[0];
        StartCoroutine(RefreshLayoutListCoroutine());
    }

    public IEnumerator RefreshLayoutListCoroutine()
    {
        Debug.Log(ContentNames.BuilderLog.BuildLogListRefresh);
        if (imageLoader == null)
            yield break;
        while (!imageLoader.listReady && !imageLoader.listFailed)
            yield return null;
        imageLoader.listReady = false;
        if (!imageLoader.listFailed)
            GameState.layoutList1 = OnlineNames(imageLoader.onlineList);
        else
            GameState.layoutList1 = GameState.ToDisplayNames(new LayoutDirectory().ListSource1());
        FindSelectedIndex();
        Debug.Log(ContentNames.BuilderLog.BuildLogSelected + GameState.selectedIndex.ToString(CultureInfo.InvariantCulture));
    }

    // Each online list line: the name field, trimmed, without its file extension, in display form.
    // Lines too short to hold an extension, or whose name could not be a file name, are skipped.
    public static string[] OnlineNames(string[] lines)
    {
        List<string> names = new List<string>();
        int extension = ContentNames.Files.LayoutExtension.Length;
        for (int i = 0; lines != null && i < lines.Length; i++)
        {
            string line = lines[i];
            int at = line.IndexOf(ContentNames.Server.ServerListFieldSeparator, StringComparison.Ordinal);
            string name = (at < 0 ? line : line.Substring(0, at)).Trim();
            if (name.Length < extension)
                continue;
            name = name.Substring(0, name.Length - extension);
            if (!LayoutSerializer.IsPlainName(name))
                continue;
            names.Add(GameState.DisplayNameOf(name));
        }
        return names.ToArray();
    }

    public void FindSelectedIndex()
    {
        string[] list = GameState.tableSource == LayoutSerializer.Source0 ? GameState.layoutList0
                        : GameState.tableSource == LayoutSerializer.Source1 ? GameState.layoutList1 : GameState.layoutList2;
        GameState.selectedIndex = 0;
        for (int i = 0; list != null && i < list.Length; i++)
            if (string.Equals(list[i], GameState.tableName, StringComparison.Ordinal))
            {
                GameState.selectedIndex = i;
                return;
            }
    }

    // A file error (a layout folder that cannot be listed or made, a full disk) ends in the message
    // box, whose button leads back to the menu: the level never waits on a table that cannot come.
    void ShowFileError(string fault)
    {
        fileFault = fault ?? "";
        Debug.Log(ContentNames.Catalog.BuildFileMessageEnd + fileFault);
        GameState.messageShown = true;
    }

    void OnGUI()
    {
        if (!GameState.messageShown)
            return;
        if (messageWindow == null)
            messageWindow = MessageWindow;
        messageRect = GUI.Window(MessageWindowID, messageRect, messageWindow, ContentNames.Catalog.BuildMessageTitle);
    }

    public void MessageWindow(int id)
    {
        string end = fileFault == null ? ContentNames.Catalog.BuildMessageEnd : ContentNames.Catalog.BuildFileMessageEnd + fileFault;
        GUI.Label(new Rect(20, 50, 210, 100), ContentNames.Catalog.BuildMessageStart + GameState.tableName + end);
        bool leave = GUI.Button(new Rect(95, 120, 60, 30), ContentNames.Catalog.BuildMessageButton);
        GUISkin own = GUI.skin;
        GUI.skin = null;
        leave |= GUI.Button(desktopCloseBox ? new Rect(230, 5, 13, 13) : new Rect(5, 5, 13, 13), "");
        GUI.skin = own;
        if (leave)
        {
            GameState.messageShown = false;
            Application.LoadLevel(ContentNames.Levels.LevelMenu);
        }
        GUI.DragWindow();
    }
}
