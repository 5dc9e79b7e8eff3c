using System;
using QuarnEngine;
using Object = QuarnEngine.Object;
using QuarnScript.Lang;
using QuarnGame;

// The layout editor's controller: prepares the editor's state, builds the placement grid, creates
// parts from the palette, counts them against the limit, runs test play and ends it on a shake or
// Escape, and deletes or deselects the selection from the keyboard. Its GUI, saving, loading,
// uploading and texture steps live in the other TableEditor*.cs files.
public partial class TableEditor : MonoBehaviour
{
    public GUISkin defaultSkin;
    public GUISkin firstButtonSkin;
    public GUISkin middleButtonSkin;
    public GUISkin lastButtonSkin;
    public GUISkin[] listSkins = new GUISkin[3];
    public GUISkin[] tabSkins = new GUISkin[3];
    public GUISkin leftArrowSkin;
    public GUISkin rightArrowSkin;
    public string[] toolTips;
    public Texture2D[] toolIcons;
    public Texture2D[] partIcons;
    public GameObject[] partPrefabs;
    public Transform tableRoot;
    public GameObject gridCellPrefab;
    public GameObject ballPrefab;
    public TextAsset builtinLayout;
    public PlayfieldTexture playfieldTexture;
    public Texture2D loadingTexture;
    public Material[] partSkins;

    public const int GridColumns = 12;
    public const int GridRows = 24;
    public const int GridCellCount = GridColumns * GridRows;
    public const int TrackLevels = 20;
    // The shake filter's low-pass factor: the sampling interval (1/60 s) over the filter width (1 s).
    const float ShakeFilterFactor = 1.0f / 60.0f;
    const float ShakeThreshold = 2.0f;
    static readonly Vector3 TestBallStart = new Vector3(11, 0, -17.6f);
    const float HiddenHeight = -1000;

    [NonSerialized] public string layoutName = ContentNames.EditorTexts.DefaultLayoutName;
    [NonSerialized] public string infoText = ContentNames.EditorTexts.DefaultInfoText;
    [NonSerialized] public char[] forbiddenChars = ContentNames.EditorTexts.EditorForbiddenChars.ToCharArray();
    [NonSerialized] public int buttonSize = 60;
    [NonSerialized] public Rect toolbarRect;
    [NonSerialized] public Vector2 paletteScroll;
    [NonSerialized] public Vector2 listScroll;
    [NonSerialized] public int partCount;
    [NonSerialized] public int partSerial;
    [NonSerialized] public bool canUpload;
    [NonSerialized] public int paletteTouch = -1;
    [NonSerialized] public GameObject testBall;
    [NonSerialized] public Transform playOnlyObject;
    [NonSerialized] public LayoutSerializer serializer;
    [NonSerialized] public ImageLoader imageLoader;
    [NonSerialized] public TextureRescaler textureRescaler;
    [NonSerialized] public TableController tableController;
    [NonSerialized] public Vector3 shakeLowPass;
    [NonSerialized] public Vector3 shakeAcceleration;
    [NonSerialized] public Vector3 shakeDifference;

    // The grid cells' switches, cached when the grid is built: a skin change reaches all 288 of them.
    [NonSerialized] public SwitchablePart[] cellSwitches = new SwitchablePart[GridCellCount];
    Transform gridContainer;
    Camera mainCamera;

    // The editor of the loaded scene; parts deleted by their own scripts report to it.
    public static TableEditor current;

    void Awake()
    {
        current = this;
    }

    void OnDestroy()
    {
        if (current == this)
            current = null;
    }

    void Start()
    {
        ResetSharedState();
        GameHud.litTargets = new ScriptArray();
        partCount = 0;
        ArrangeFixedParts();
        FindHighlightTemplate();

        tableController = tableRoot != null ? tableRoot.GetComponent<TableController>() : null;
        textureRescaler = gameObject.AddComponent<TextureRescaler>();
        imageLoader = GetComponent<ImageLoader>();
        if (GameState.layoutList0 == null || GameState.layoutList0.Length == 0)
            RefreshLayoutLists();

        canUpload = false;
        mainCamera = Camera.main;
        float w = mainCamera != null ? mainCamera.pixelWidth : Screen.width;
        float h = mainCamera != null ? mainCamera.pixelHeight : Screen.height;
        toolbarRect = new Rect(0, h - 100, w, 100);

        BuildGrid();
        playOnlyObject = tableRoot != null ? tableRoot.Find(ContentNames.Objects.PlayOnlyName) : null;
        SetPlayOnlyHeight(HiddenHeight);

        paletteScroll = listScroll = Vector2.zero;
        partSerial = 0;
        LayOutWindows(w, h);
        LoadBuiltinLayout();
        if (imageLoader != null)
        {
            imageLoader.SelectPreview(0);
            previewTexture = imageLoader.preview;
        }
        uploadWindowShown = uploadDone = false;
        paletteTouch = -1;
    }

    // The shared state both a fresh editor and a new table start from.
    static void ResetSharedState()
    {
        GameState.placedParts = new ScriptArray();
        GameState.gridCells = new int[GridCellCount];
        GameState.editorPanelA = GameState.editorPanelB = GameState.editorPanelC = GameState.editorPanelD = false;
        GameState.isRunning = false;
        GameState.viewReady = false;
        GameState.layoutChanged = false;
        GameState.messageShown = false;
        GameState.trackCounter = 0;
        GameState.trackSlots = new bool[TrackLevels];
        GameState.skinIndex = 0;
    }

    // The cell at (x, z), x and z odd, numbered column by column from (-11, -23).
    public static int GridIndex(int x, int z)
    {
        return checked((x + 11) / 2 * GridRows + (z + 23) / 2);
    }

    void BuildGrid()
    {
        gridContainer = tableRoot != null ? tableRoot.Find(ContentNames.Objects.GridContainerName) : null;
        if (gridCellPrefab == null)
            return;
        for (int x = -11; x <= 11; x += 2)
        {
            for (int z = -23; z <= 23; z += 2)
            {
                int index = GridIndex(x, z);
                GameState.gridCells[index] = 0;
                GameObject cell = (GameObject)Object.Instantiate(gridCellPrefab, new Vector3(x, 0, z), Quaternion.identity);
                cell.active = true;
                cell.transform.parent = gridContainer;
                cell.name = ContentNames.Objects.GridCellPrefix + index;
                cellSwitches[index] = cell.GetComponent<SwitchablePart>();
            }
        }
    }

    void SetPlayOnlyHeight(float height)
    {
        if (playOnlyObject == null)
            return;
        Vector3 p = playOnlyObject.position;
        playOnlyObject.position = new Vector3(p.x, height, p.z);
    }

    void Update()
    {
        UpdatePaletteTouch();
        bool escape = Input.GetKeyDown(27);
        if (GameState.isRunning && (ShakeStep(Input.acceleration) || escape))
            StopTestPlay();
        KeysPressed(Input.GetKeyDown(127) || Input.GetKeyDown(8), escape);
        ShowHighlights();
    }

    // Delete or Backspace removes the selection and Escape lets it go. While the save window is
    // open its fields take the keys: Backspace there edits a name and must not delete parts.
    public void KeysPressed(bool delete, bool escape)
    {
        if (delete && !GameState.editorPanelB)
            DeleteSelection();
        if (escape)
            ReleaseSelection();
    }

    // A touch that begins on the palette scrolls it until it ends; the camera ignores it meanwhile.
    void UpdatePaletteTouch()
    {
        int touches = Input.touchCount;
        if (touches == 0)
        {
            paletteTouch = -1;
            CameraController.touchBlocked = false;
            return;
        }
        Rect area = PaletteTouchArea();
        for (int i = 0; i < touches; i++)
        {
            Touch touch = Input.GetTouch(i);
            if (touch.phase == TouchPhase.Began && area.Contains(touch.position))
            {
                paletteTouch = i;
                CameraController.touchBlocked = true;
            }
            if (i == paletteTouch && touch.phase == TouchPhase.Moved)
                ScrollPalette(touch.deltaPosition.x);
            if (i == paletteTouch && (touch.phase == TouchPhase.Ended || touch.phase == TouchPhase.Canceled))
            {
                paletteTouch = -1;
                CameraController.touchBlocked = false;
            }
        }
    }

    // In touch coordinates (origin at the bottom left).
    public Rect PaletteTouchArea()
    {
        return new Rect(toolbarRect.x + 30 + 4 * buttonSize, 0, toolbarRect.width - 70 - 10 * buttonSize, toolbarRect.height);
    }

    // A finger moving right shows the palette's left end: the scroll moves against it.
    public void ScrollPalette(float fingerMovement)
    {
        float x = paletteScroll.x - fingerMovement;
        float limit = 26 * buttonSize;
        if (x > limit)
            x = limit;
        if (x < 0)
            x = 0;
        paletteScroll = new Vector2(x, paletteScroll.y);
    }

    // One step of test play's shake filter with the device's acceleration; true for a shake.
    public bool ShakeStep(Vector3 acceleration)
    {
        shakeAcceleration = acceleration;
        shakeLowPass = Vector3.Lerp(shakeLowPass, acceleration, ShakeFilterFactor);
        shakeDifference = acceleration - shakeLowPass;
        return IsShake(shakeDifference);
    }

    // The high-pass part of the acceleration is a shake from a squared length of 2 on.
    public static bool IsShake(Vector3 difference)
    {
        return difference.sqrMagnitude >= ShakeThreshold;
    }

    public void StartTestPlay()
    {
        GameState.playPhase = 1;
        GameState.isRunning = true;
        GameState.placedParts.Clear();
        if (ballPrefab != null)
        {
            testBall = (GameObject)Object.Instantiate(ballPrefab, TestBallStart, Quaternion.identity);
            testBall.active = true;
        }
        GameState.ballObject = testBall;
        SetPlayOnlyHeight(0);
    }

    public void StopTestPlay()
    {
        GameState.isRunning = false;
        GameState.viewReady = false;
        GameObject[] balls = GameObject.FindGameObjectsWithTag(ContentNames.Levels.TagBall);
        for (int i = 0; i < balls.Length; i++)
            Object.Destroy(balls[i]);
        testBall = null;
        GameState.ballObject = null;
        SetPlayOnlyHeight(HiddenHeight);
    }

    // Delete and Backspace: the selected parts go, the fixed parts stay.
    public void DeleteSelection()
    {
        ScriptArray selection = GameState.placedParts;
        for (int i = 0; i < selection.length; i++)
        {
            GameObject part = selection[i] as GameObject;
            if (part == null || part.tag == ContentNames.Catalog.TagFixedPart)
                continue;
            Object.Destroy(part);
            PartRemoved();
        }
        selection.Clear();
    }

    // Escape: the selection is let go where it stands, unparented from any group.
    public void ReleaseSelection()
    {
        ScriptArray selection = GameState.placedParts;
        for (int i = 0; i < selection.length; i++)
        {
            GameObject part = selection[i] as GameObject;
            if (part != null)
                part.transform.parent = null;
        }
        selection.Clear();
    }

    public void PartRemoved()
    {
        if (partCount > 0)
            partCount = checked(partCount - 1);
    }

    // A part that deleted itself (dropped on the toolbar) gives its place in the count back, so the
    // palette never locks with fewer parts on the table than the limit.
    public static void PartDeleted()
    {
        if (current != null)
            current.PartRemoved();
    }

    // The name of a created part: its copy's name, its model number and its serial.
    public static string PartName(string copyName, int model, int serial)
    {
        return copyName + ContentNames.Files.PartFieldSeparator + model + ContentNames.Files.PartFieldSeparator + serial;
    }

    public GameObject CreatePart(int model)
    {
        Vector3 g = mainCamera != null ? mainCamera.transform.position : Vector3.zero;
        g = new Vector3(g.x, 0, g.z);
        GameObject part = (GameObject)Object.Instantiate(partPrefabs[model], g - new Vector3(4, 0, 0), Quaternion.identity);
        PartActivation.ActivateHierarchy(part);
        part.tag = ContentNames.Catalog.TagPart;
        partSerial = checked(partSerial + 1);
        string name = part.name;
        if (name.IndexOf(ContentNames.Objects.TrackPartMarker, StringComparison.Ordinal) >= 0)
            ClaimTrackLevel();
        part.name = PartName(name, model, partSerial);
        AddHighlight(part);
        GameState.placedParts.Clear();
        GameState.placedParts.Add(part);
        GameState.layoutChanged = true;
        canUpload = false;
        partCount = checked(partCount + 1);
        return part;
    }

    // The palette's models carry no highlight of their own: each placed part gets a copy of a fixed
    // part's, a flat disc under it sized to its mesh, so a selected part shows as selected.
    [NonSerialized] public GameObject highlightTemplate;

    // The highlight material's shader is opaque and draws at any alpha, and a part held out from the
    // palette is selected without being touched: a highlight is drawn exactly while its part is in
    // the selection.
    [NonSerialized] public System.Collections.Generic.List<Renderer> highlightRenderers = new System.Collections.Generic.List<Renderer>();
    [NonSerialized] public System.Collections.Generic.List<GameObject> highlightParts = new System.Collections.Generic.List<GameObject>();

    public void FindHighlightTemplate()
    {
        highlightTemplate = null;
        highlightRenderers.Clear();
        highlightParts.Clear();
        GameObject[] fixedParts = GameObject.FindGameObjectsWithTag(ContentNames.Catalog.TagFixedPart);
        for (int i = 0; i < fixedParts.Length; i++)
        {
            Transform found = fixedParts[i].transform.Find(ContentNames.Catalog.PartHighlightName);
            Renderer r = found != null ? found.GetComponent<Renderer>() : null;
            if (r == null)
                continue;
            if (highlightTemplate == null)
                highlightTemplate = found.gameObject;
            highlightRenderers.Add(r);
            highlightParts.Add(fixedParts[i]);
        }
    }

    static bool IsSelected(GameObject part)
    {
        ScriptArray selection = GameState.placedParts;
        if (selection == null)
            return false;
        for (int i = 0; i < selection.length; i++)
        {
            if (selection[i] as GameObject == part)
                return true;
        }
        return false;
    }

    public void ShowHighlights()
    {
        for (int i = highlightRenderers.Count - 1; i >= 0; i--)
        {
            Renderer r = highlightRenderers[i];
            GameObject part = highlightParts[i];
            if (r == null || part == null)
            {
                highlightRenderers.RemoveAt(i);
                highlightParts.RemoveAt(i);
                continue;
            }
            bool shown = IsSelected(part);
            if (r.enabled != shown)
                r.enabled = shown;
        }
    }

    public void AddHighlight(GameObject part)
    {
        if (highlightTemplate == null || part == null || part.transform.Find(ContentNames.Catalog.PartHighlightName) != null)
            return;
        float size = 1;
        Component[] filters = part.GetComponentsInChildren(typeof(MeshFilter));
        for (int i = 0; i < filters.Length; i++)
        {
            MeshFilter filter = (MeshFilter)filters[i];
            Mesh mesh = filter.sharedMesh;
            if (mesh == null)
                continue;
            // A part's pieces are often unit meshes scaled by their transforms.
            Vector3 extents = mesh.bounds.extents, scale = filter.transform.lossyScale;
            size = Mathf.Max(size, 2 * Mathf.Max(Mathf.Abs(extents.x * scale.x), Mathf.Abs(extents.z * scale.z)));
        }
        GameObject copy = (GameObject)Object.Instantiate(highlightTemplate);
        copy.name = ContentNames.Catalog.PartHighlightName;
        copy.active = true;
        Transform t = copy.transform;
        t.parent = part.transform;
        t.localPosition = new Vector3(0, 0.02f, 0);
        t.localRotation = Quaternion.identity;
        Vector3 s = highlightTemplate.transform.localScale;
        t.localScale = new Vector3(size * 1.2f, s.y, size * 1.2f);
        Renderer shownBy = copy.GetComponent<Renderer>();
        if (shownBy != null)
        {
            highlightRenderers.Add(shownBy);
            highlightParts.Add(part);
        }
    }

    // The first free track level, or none when all are in use.
    public static bool ClaimTrackLevel()
    {
        for (int n = 0; n < TrackLevels; n++)
        {
            if (!GameState.trackSlots[n])
            {
                GameState.trackSlots[n] = true;
                GameState.trackCounter = n + 1;
                return true;
            }
        }
        return false;
    }

    public void NewTable()
    {
        ResetSharedState();
        ArrangeFixedParts();
        DestroyParts();
        textureNumber = 0;
        if (tableController != null)
            tableController.ApplySkin();
        if (playfieldTexture != null)
            playfieldTexture.ClearTexture();
        if (imageLoader != null)
            imageLoader.currentNumber = 0;
        paletteScroll = Vector2.zero;
        partSerial = 0;
        LoadBuiltinLayout();
        if (playfieldTexture != null)
            playfieldTexture.ClearTexture();
        canUpload = false;
        ApplyCellSkins();
    }

    void DestroyParts()
    {
        GameObject[] parts = GameObject.FindGameObjectsWithTag(ContentNames.Catalog.TagPart);
        for (int i = 0; i < parts.Length; i++)
            Object.Destroy(parts[i]);
        partCount = 0;
    }

    void ApplyCellSkins()
    {
        for (int i = 0; i < GridCellCount; i++)
        {
            if (cellSwitches[i] != null)
                cellSwitches[i].ApplySkin();
        }
    }

    public static Vector3 FixedPartPosition(int i)
    {
        return i < 5 ? new Vector3(-4 + 2 * i, 0, -2) : new Vector3(-4 + 2 * (i - 5), 0, 2);
    }

    public void ArrangeFixedParts()
    {
        GameObject[] fixedParts = GameObject.FindGameObjectsWithTag(ContentNames.Catalog.TagFixedPart);
        for (int i = 0; i < 10; i++)
        {
            fixedParts[i].transform.position = FixedPartPosition(i);
            // Scene parts stand where they are put; only palette parts follow the pointer.
            TablePartCalls.StopFollowingPointer(fixedParts[i]);
        }
    }

    // Back to the standard view of the editor, thumbnails and the play scene's set-up.
    public static readonly Vector3 StandardViewPosition = new Vector3(0, 35.35332f, -42.13245f);
    public static readonly Vector3 StandardViewAngles = new Vector3(40, 0, 0);

    void MoveCameraToStandardView()
    {
        if (mainCamera == null)
            return;
        mainCamera.transform.position = StandardViewPosition;
        mainCamera.transform.eulerAngles = StandardViewAngles;
    }
}
