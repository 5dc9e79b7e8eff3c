using System;
using System.Collections;
using System.Globalization;
using QuarnEngine;
using Object = QuarnEngine.Object;
using QuarnScript.Lang;
using QuarnGame;

// A placeable table part. In the editor it is picked by touch, selected, dragged inside the table
// outline, snapped to the grid, deleted over the toolbar, switched between variants and re-skinned;
// on the played table it strips its editing aids and keeps only its skin. A two-piece part stores
// its partner's position in its own name, so a layout entry (name, position, rotation) restores both.
public class TablePart : MonoBehaviour
{
    // The table outline: a band of half width 11 and half length 23, a top arc about (0, 12) and a
    // bottom arc about (-1, -3); a corner outside the bottom arc is pulled in one unit further.
    const float BandHalfWidth = 11, BandHalfLength = 23;
    const float TopCentreZ = 12, TopRadius = 11;
    const float BottomCentreX = -1, BottomCentreZ = -3, BottomLimit = 17, BottomRadius = 16;
    const float BottomStartZ = -17;
    const float SelectedAlpha = 0.7f;
    const float ToolbarHeight = 90;
    const float PickDistance = 10000;
    const int PrimaryPointerKey = 323, RightShiftKey = 303, LeftShiftKey = 304;

    public Mesh[] variantMeshes;
    public MeshFilter[] variantFilters;
    public GameObject alternateModel;
    public Renderer[] skinnedRenderers;
    public Material[] secondarySkins;
    public int skinSlot;
    public bool twoPiece;
    public float minPieceDistance = 2;
    public Color markerColour = Color.white;
    public Vector3 settledColliderCentre;
    public Vector3 settledColliderSize = Vector3.one;
    public bool namePrefixed;

    [NonSerialized] public bool followPointer = true;
    [NonSerialized] public bool selected = true;
    [NonSerialized] public bool firstDropPending = true;
    [NonSerialized] public bool inPlayScene;
    [NonSerialized] public bool inEditorScene;
    // Set while the pointer moves the part; track builders rebuild their mesh meanwhile.
    [NonSerialized] public bool dragging;
    [NonSerialized] public bool touchActive;
    [NonSerialized] public bool guidesShown;
    [NonSerialized] public GameObject partner;
    [NonSerialized] public GameObject owner;
    [NonSerialized] public string baseName = "";
    [NonSerialized] public Transform[] guides;
    [NonSerialized] public Vector2 extentMin;
    [NonSerialized] public Vector2 extentMax;
    // Offsets of the guide extent from the part's position: min x, max x, max z, min z.
    [NonSerialized] public float[] extentOffsets = new float[4];
    [NonSerialized] public Vector3 grabOffset;
    [NonSerialized] public Vector3 pointerDepth;
    [NonSerialized] public int cellIndex;
    [NonSerialized] public SwitchablePart cellBelow;
    [NonSerialized] public int variantIndex;
    [NonSerialized] public Transform highlight;
    [NonSerialized] public Renderer marker;
    [NonSerialized] public LineRenderer guideLine;
    [NonSerialized] public Transform gridContainer;
    [NonSerialized] public Transform partsContainer;
    [NonSerialized] public PlayfieldTexture playfieldTexture;
    [NonSerialized] public bool hasBodyMesh;

    static readonly char[] s_VariantSeparator = { ContentNames.Files.PartVariantSeparator[0] };
    static readonly char[] s_FieldSeparator = { ContentNames.Files.PartFieldSeparator[0] };

    void Awake()
    {
        owner = null;
        partner = null;
        Vector3 p = transform.position;
        for (int i = 0; i < 4; i++)
            extentOffsets[i] = 0;
        extentMin = new Vector2(p.x, p.z);
        extentMax = extentMin;

        GameObject grid = GameObject.Find(ContentNames.Objects.GridContainerName);
        gridContainer = grid != null ? grid.transform : null;
        highlight = transform.Find(ContentNames.Catalog.PartHighlightName);
        hasBodyMesh = transform.Find(ContentNames.Catalog.PartBodyChild) != null;
        string level = Application.loadedLevelName;
        inPlayScene = string.Equals(level, ContentNames.Levels.LevelPlay, StringComparison.Ordinal);
        inEditorScene = string.Equals(level, ContentNames.Levels.LevelEditor, StringComparison.Ordinal);

        ApplySkin();

        if (inPlayScene)
        {
            if (highlight != null)
                Object.Destroy(highlight.gameObject);
            highlight = null;
            // The part's own collider only serves picking in the editor.
            Collider picking = GetComponent<Collider>();
            if (picking != null)
                Object.Destroy(picking);
        }

        if (gridContainer != null && gridContainer.parent != null)
        {
            Transform surface = gridContainer.parent.Find(ContentNames.Catalog.PlayfieldTextureName);
            if (surface != null)
                playfieldTexture = surface.GetComponent<PlayfieldTexture>();
        }
        Transform markerChild = transform.Find(ContentNames.Catalog.PartMarkerName);
        marker = markerChild != null ? markerChild.GetComponent<Renderer>() : null;
        if (marker != null)
            marker.material.color = markerColour;
        GameObject parts = GameObject.Find(ContentNames.Catalog.PartsContainerName);
        partsContainer = parts != null ? parts.transform : null;

        Transform guideHolder = transform.Find(ContentNames.Catalog.PartGuidesName);
        if (guideHolder != null)
        {
            guides = new Transform[guideHolder.childCount];
            for (int i = 0; i < guides.Length; i++)
                guides[i] = guideHolder.Find(ContentNames.Catalog.PartGuidePrefix +
                                             checked(i + 1).ToString(CultureInfo.InvariantCulture));
            MeasureGuides();
        }

        if (twoPiece)
        {
            if (transform.parent != null)
            {
                owner = transform.parent.gameObject;
                selected = false;
                SetHighlightAlpha(0);
            }
            else
            {
                Transform piece = transform.Find(ContentNames.Catalog.PartPartnerName1);
                if (piece == null)
                    piece = transform.Find(ContentNames.Catalog.PartPartnerName2);
                partner = piece != null ? piece.gameObject : null;
                transform.parent = partsContainer;
            }
        }
        Transform line = transform.Find(ContentNames.Catalog.PartGuideLineName);
        guideLine = line != null ? line.GetComponent<LineRenderer>() : null;
    }

    void Start()
    {
        if (!followPointer)
            ShowMarker(false);
        string[] fields = gameObject.name.Split(s_VariantSeparator);
        if (fields.Length < 2)
            return;
        followPointer = false;
        if (partner != null)
        {
            partner.transform.position = new Vector3(ParseFloat(fields[1]), ParseFloat(fields[2]), ParseFloat(fields[3]));
            TablePart piece = partner.GetComponent<TablePart>();
            if (piece != null && !gameObject.name.Contains(ContentNames.Catalog.PartNoCellMarker))
                piece.HideCellBelow();
        }
        Drop();
    }

    void Update()
    {
        if (GameState.isRunning)
        {
            if (selected)
                Deselect();
            if (inPlayScene)
                enabled = false;
            return;
        }
        if (!inEditorScene)
            return;
        if (followPointer)
        {
            if (Input.GetKey(PrimaryPointerKey))
                MoveToPointer();
            else
            {
                Drop();
                if (playfieldTexture != null && !GameState.playfieldTextureReady)
                    playfieldTexture.StartCoroutine(playfieldTexture.MarkReadyCoroutine());
                followPointer = false;
            }
        }
        else
        {
            if (selected && (GameState.placedParts == null || !GameState.placedParts.Contains(gameObject)))
                Deselect();
            if (!PartPlacer.groupActive)
            {
                if (guideLine != null && !dragging)
                {
                    CollapseGuideLine();
                    if (guidesShown)
                    {
                        ShowMarker(false);
                        guidesShown = false;
                    }
                }
            }
            else if (selected)
            {
                if (!guidesShown)
                {
                    ShowMarker(true);
                    guidesShown = true;
                }
                GameObject other = Counterpart();
                if (guideLine != null && other != null)
                {
                    guideLine.SetPosition(0, transform.position);
                    guideLine.SetPosition(1, other.transform.position);
                }
            }
        }
        HandleTouch();
    }

    public virtual void HandleTouch()
    {
        if (Input.touchCount == 1)
        {
            Touch touch = Input.GetTouch(0);
            Camera view = Camera.main;
            if (touch.phase == TouchPhase.Began && view != null)
            {
                Ray ray = view.ScreenPointToRay(new Vector3(touch.position.x, touch.position.y, 0));
                RaycastHit hit;
                if (Physics.Raycast(ray.origin, ray.direction, out hit, PickDistance) && TablePartCalls.Picks(hit.transform, transform))
                {
                    PointerDown();
                    touchActive = true;
                    CameraController.touchBlocked = true;
                    PointerDrag();
                }
            }
            else if (touch.phase == TouchPhase.Moved && touchActive)
                PointerDrag();
            else if ((touch.phase == TouchPhase.Ended || touch.phase == TouchPhase.Canceled) && touchActive)
                EndTouch();
        }
        else if (Input.touchCount == 0 && touchActive)
            EndTouch();
    }

    void EndTouch()
    {
        PointerUp();
        touchActive = false;
        CameraController.touchBlocked = false;
    }

    public virtual void PointerDown()
    {
        if (GameState.isRunning)
            return;
        Camera view = Camera.main;
        if (view == null)
            return;
        pointerDepth = view.WorldToViewportPoint(transform.position);
        Vector3 pointer = PointerWorldPoint(view);
        grabOffset = pointer - transform.position;
        bool shift = Input.GetKey(LeftShiftKey) || Input.GetKey(RightShiftKey);
        EnsureSelectionList();
        if (!selected)
        {
            Select();
            if (!shift)
                GameState.placedParts.Clear();
            GameState.placedParts.Add(gameObject);
            ShowMarker(true);
        }
        else if (shift)
        {
            int at = GameState.placedParts.IndexOf(gameObject);
            if (at >= 0)
            {
                Deselect();
                GameState.placedParts.RemoveAt(at);
                ShowMarker(false);
            }
        }
        else
        {
            transform.parent = partsContainer;
            GameState.placedParts.Clear();
            GameState.placedParts.Add(gameObject);
            ShowMarker(true);
        }
    }

    public virtual void PointerDrag()
    {
        if (GameState.isRunning || PartPlacer.groupActive)
            return;
        MoveToPointer();
        GameObject other = Counterpart();
        if (guideLine != null && other != null)
        {
            guideLine.SetPosition(0, transform.position);
            guideLine.SetPosition(1, other.transform.position);
        }
    }

    public virtual void PointerUp()
    {
        if (GameState.isRunning || PartPlacer.groupActive)
            return;
        Drop();
        if (playfieldTexture != null)
            playfieldTexture.StartCoroutine(playfieldTexture.MarkReadyCoroutine());
    }

    public virtual void MoveToPointer()
    {
        if (!selected)
            return;
        Camera view = Camera.main;
        if (view == null)
            return;
        dragging = true;
        pointerDepth = view.WorldToViewportPoint(transform.position);
        Vector3 target = PointerWorldPoint(view) - grabOffset;
        transform.position = new Vector3(target.x, 0, target.z);
        KeepOnTable();
        if (hasBodyMesh)
            SnapToGrid(false);
    }

    Vector3 PointerWorldPoint(Camera view)
    {
        Vector3 pointer = Input.mousePosition;
        return view.ScreenToWorldPoint(new Vector3(pointer.x, pointer.y, pointerDepth.z));
    }

    public virtual void KeepOnTable()
    {
        GameObject other = Counterpart();
        if (twoPiece && other != null)
        {
            Vector3 from = other.transform.position;
            Vector3 away = transform.position - from;
            if (away.magnitude < minPieceDistance)
                transform.position = from + (away.magnitude > 0 ? away.normalized : Vector3.forward) * minPieceDistance;
        }
        transform.position = KeptOnTable(transform.position, extentOffsets);
    }

    // The position moved so that the guide extent (offsets: min x, max x, max z, min z) stays
    // inside the table outline.
    public static Vector3 KeptOnTable(Vector3 p, float[] offsets)
    {
        if (p.x + offsets[0] < -BandHalfWidth) p.x = -BandHalfWidth - offsets[0];
        if (p.x + offsets[1] > BandHalfWidth) p.x = BandHalfWidth - offsets[1];
        if (p.z + offsets[3] < -BandHalfLength) p.z = -BandHalfLength - offsets[3];
        if (p.z + offsets[2] > BandHalfLength) p.z = BandHalfLength - offsets[2];
        if (p.z >= TopCentreZ)
        {
            p = PullIntoArc(p, 0, TopCentreZ, offsets[0], 0, TopRadius, TopRadius);
            p = PullIntoArc(p, 0, TopCentreZ, offsets[1], 0, TopRadius, TopRadius);
            p = PullIntoArc(p, 0, TopCentreZ, 0, offsets[2], TopRadius, TopRadius);
        }
        if (p.z <= BottomStartZ)
        {
            p = PullIntoArc(p, BottomCentreX, BottomCentreZ, offsets[0], 0, BottomLimit, BottomRadius);
            p = PullIntoArc(p, BottomCentreX, BottomCentreZ, offsets[1], 0, BottomLimit, BottomRadius);
            p = PullIntoArc(p, BottomCentreX, BottomCentreZ, 0, offsets[3], BottomLimit, BottomRadius);
        }
        return p;
    }

    static Vector3 PullIntoArc(Vector3 p, float cx, float cz, float dx, float dz, float limit, float radius)
    {
        Vector3 v = new Vector3(p.x + dx - cx, 0, p.z + dz - cz);
        if (v.magnitude <= limit)
            return p;
        Vector3 onArc = new Vector3(cx, 0, cz) + v.normalized * radius;
        return new Vector3(onArc.x - dx, p.y, onArc.z - dz);
    }

    public virtual void SnapToGrid(bool toCorners)
    {
        Vector3 local = transform.localPosition;
        transform.localPosition = new Vector3(SnappedX(local.x, toCorners), local.y, SnappedZ(local.z, toCorners));
    }

    // Cell centres lie on odd coordinates, corners on even ones; a remainder of exactly 1 moves down.
    public static float SnappedX(float x, bool toCorners) { return Snapped(x + 13, toCorners) - 13; }
    public static float SnappedZ(float z, bool toCorners) { return Snapped(z + 25, toCorners) - 25; }

    static float Snapped(float v, bool toCorners)
    {
        float r = (v + (toCorners ? 1 : 0)) % 2;
        if (r != 0)
            v = Mathf.Abs(r) > 1 ? v + (2 - r) : v - r;
        return v;
    }

    public virtual void Drop()
    {
        if (!selected)
            return;
        if (Input.mousePosition.y < ToolbarHeight)
            Delete();
        GameState.layoutChanged = false;
        if (firstDropPending && twoPiece && partner != null)
        {
            SettleFirstDrop();
            gameObject.name = WithPartnerPosition(gameObject.name, partner.transform.position);
        }
        if (twoPiece && owner != null)
            RenameOwner();
        CollapseGuideLine();
        dragging = false;
        ShowMarker(false);
    }

    void SettleFirstDrop()
    {
        if (guides != null)
            for (int i = 0; i < guides.Length; i++)
            {
                if (guides[i] == null)
                    continue;
                PartGroupSwitch group = guides[i].GetComponent<PartGroupSwitch>();
                if (group != null && group.deletable)
                {
                    Object.Destroy(guides[i].gameObject);
                    guides[i] = null;
                }
            }
        firstDropPending = false;
        BoxCollider box = GetComponent<BoxCollider>();
        if (box != null)
        {
            box.center = settledColliderCentre;
            box.size = settledColliderSize;
        }
        if (highlight != null)
        {
            highlight.localPosition = settledColliderCentre;
            highlight.localScale = settledColliderSize;
        }
        MeasureGuides();
        partner.transform.parent = partsContainer;
        TablePart piece = partner.GetComponent<TablePart>();
        if (piece != null)
            piece.ShowMarker(false);
    }

    // The owner's name carries this piece's position; its track fields are kept.
    void RenameOwner()
    {
        if (baseName.Length == 0)
        {
            string[] parts = owner.name.Split(s_FieldSeparator);
            if (parts.Length <= 2)
                return;
            baseName = parts[0] + ContentNames.Files.PartFieldSeparator + parts[1] + ContentNames.Files.PartFieldSeparator +
                       parts[2].Split(s_VariantSeparator)[0];
        }
        string[] fields = owner.name.Split(s_VariantSeparator);
        string renamed = (namePrefixed ? ContentNames.Catalog.PartNamePrefix : "") + baseName + PositionFields(transform.position);
        if (fields.Length > 4)
            renamed = renamed + ContentNames.Files.PartVariantSeparator + fields[4] + ContentNames.Files.PartVariantSeparator +
                      (fields.Length > 5 ? fields[5] : "") + ContentNames.Files.PartVariantSeparator + (fields.Length > 6 ? fields[6] : "");
        owner.name = renamed;
    }

    // A name that already carries a partner position (restored from a layout) has it replaced, so
    // loading and saving again does not grow it; the track fields after it are kept.
    public static string WithPartnerPosition(string name, Vector3 at)
    {
        string[] fields = name.Split(s_VariantSeparator);
        if (fields.Length < 4)
            return name + PositionFields(at);
        string renamed = fields[0] + PositionFields(at);
        for (int i = 4; i < fields.Length && i <= 6; i++)
            renamed = renamed + ContentNames.Files.PartVariantSeparator + fields[i];
        return renamed;
    }

    static string PositionFields(Vector3 p)
    {
        string s = ContentNames.Files.PartVariantSeparator;
        return s + p.x.ToString(CultureInfo.InvariantCulture) + s + p.y.ToString(CultureInfo.InvariantCulture) + s +
               p.z.ToString(CultureInfo.InvariantCulture);
    }

    static float ParseFloat(string text)
    {
        return Single.Parse(text, NumberStyles.Float, CultureInfo.InvariantCulture);
    }

    public virtual void HideCellBelow()
    {
        cellIndex = PartGroupSwitch.CellIndexOf(transform.position);
        if (gridContainer == null || cellIndex < 0)
            return;
        Transform cell = gridContainer.Find(ContentNames.Objects.GridCellPrefix + cellIndex.ToString(CultureInfo.InvariantCulture));
        if (cell == null)
            return;
        cellBelow = cell.GetComponent<SwitchablePart>();
        if (cellBelow != null)
            cellBelow.Disable();
    }

    public virtual void MeasureGuides()
    {
        Vector3 p = transform.position;
        extentMin = new Vector2(p.x, p.z);
        extentMax = extentMin;
        if (guides != null)
            for (int i = 0; i < guides.Length; i++)
            {
                if (guides[i] == null)
                    continue;
                Vector3 g = guides[i].position;
                extentMin = new Vector2(Mathf.Min(extentMin.x, g.x), Mathf.Min(extentMin.y, g.z));
                extentMax = new Vector2(Mathf.Max(extentMax.x, g.x), Mathf.Max(extentMax.y, g.z));
            }
        extentOffsets[0] = extentMin.x - p.x;
        extentOffsets[1] = extentMax.x - p.x;
        extentOffsets[2] = extentMax.y - p.z;
        extentOffsets[3] = extentMin.y - p.z;
    }

    public virtual void Delete()
    {
        if (GameState.placedParts == null)
            return;
        for (int i = 0; i < GameState.placedParts.length; i++)
        {
            GameObject placed = GameState.placedParts[i] as GameObject;
            if (placed != null && string.Equals(placed.name, gameObject.name, StringComparison.Ordinal))
            {
                GameState.placedParts.RemoveAt(i);
                Object.Destroy(gameObject);
                TableEditor.PartDeleted();
                return;
            }
        }
    }

    public virtual void DestroyLinked()
    {
        if (!twoPiece)
            return;
        if (owner != null)
            Object.Destroy(owner);
        if (partner != null)
            Object.Destroy(partner);
    }

    // The anchor child of the owner, or of the partner when there is no owner.
    public Transform FindAnchor()
    {
        GameObject holder = owner != null ? owner : partner;
        return holder != null ? holder.transform.Find(ContentNames.Objects.AnchorName) : null;
    }

    public IEnumerator SwitchVariantCoroutine()
    {
        if (alternateModel != null)
        {
            GameObject copy = (GameObject)Object.Instantiate(alternateModel, transform.position, transform.rotation);
            copy.name = gameObject.name;
            PartActivation.ActivateHierarchy(copy);
            EnsureSelectionList();
            GameState.placedParts.Clear();
            yield return null;
            TablePart copied = copy.GetComponent<TablePart>();
            if (copied != null)
                copied.SetHighlightAlpha(SelectedAlpha);
            Object.Destroy(gameObject);
            GameState.placedParts.Add(copy);
            if (playfieldTexture != null)
                playfieldTexture.StartCoroutine(playfieldTexture.MarkReadyCoroutine());
            yield break;
        }
        variantIndex = checked(variantIndex + 1);
        if (variantIndex >= GameState.variantCount)
            variantIndex = 0;
        if (variantFilters != null && variantMeshes != null)
            for (int i = 0; i < variantFilters.Length; i++)
            {
                int mesh = checked(i + variantFilters.Length * variantIndex);
                if (variantFilters[i] != null && mesh < variantMeshes.Length)
                    variantFilters[i].sharedMesh = variantMeshes[mesh];
            }
    }

    public virtual void CycleTrackKind() { ChangeTrackField(4, 3); }
    public virtual void ToggleTrackVariant() { ChangeTrackField(5, 2); }

    void ChangeTrackField(int field, int count)
    {
        GameObject carrier = partner != null ? gameObject : owner;
        if (carrier == null)
            throw new InvalidOperationException("A track part needs its partner or owner");
        string[] fields = carrier.name.Split(s_VariantSeparator);
        if (fields.Length <= 3)
            return;
        int value = checked(Int32.Parse(fields[field], NumberStyles.Integer, CultureInfo.InvariantCulture) + 1);
        fields[field] = (value >= count ? 0 : value).ToString(CultureInfo.InvariantCulture);
        string renamed = fields[0];
        for (int i = 1; i <= 6; i++)
            renamed = renamed + ContentNames.Files.PartVariantSeparator + fields[i];
        carrier.name = renamed;
    }

    public virtual void ApplySkin()
    {
        Material[] skins = LevelPartSkins();
        if (skins == null || skinnedRenderers == null || GameState.skinIndex < 0 || GameState.skinIndex >= skins.Length)
            return;
        for (int i = 0; i < skinnedRenderers.Length; i++)
        {
            Renderer r = skinnedRenderers[i];
            if (r == null)
                continue;
            if (r.sharedMaterials.Length <= 1)
                r.sharedMaterial = skins[GameState.skinIndex];
            else
            {
                Material[] two = new Material[2];
                two[skinSlot] = skins[GameState.skinIndex];
                two[1 - skinSlot] = secondarySkins != null && GameState.skinIndex < secondarySkins.Length
                                        ? secondarySkins[GameState.skinIndex] : r.sharedMaterials[1 - skinSlot];
                r.sharedMaterials = two;
            }
        }
    }

    // The body skins of the running level: the builder's in play, the editor's elsewhere.
    static Material[] LevelPartSkins()
    {
        if (string.Equals(Application.loadedLevelName, ContentNames.Levels.LevelPlay, StringComparison.Ordinal))
        {
            GameObject table = GameObject.Find(ContentNames.Objects.TableObjectName);
            TableBuilder builder = table != null ? table.GetComponent<TableBuilder>() : null;
            return builder != null ? builder.partSkins : null;
        }
        return TableEditor.current != null ? TableEditor.current.partSkins : null;
    }

    GameObject Counterpart() { return partner != null ? partner : owner; }

    void EnsureSelectionList()
    {
        if (GameState.placedParts == null)
            GameState.placedParts = new ScriptArray();
    }

    void Select()
    {
        selected = true;
        SetHighlightAlpha(SelectedAlpha);
    }

    void Deselect()
    {
        selected = false;
        transform.parent = partsContainer;
        SetHighlightAlpha(0);
    }

    public void SetHighlightAlpha(float alpha)
    {
        if (highlight == null)
            return;
        Renderer r = highlight.GetComponent<Renderer>();
        if (r == null)
            return;
        Color c = r.material.color;
        r.material.color = new Color(c.r, c.g, c.b, alpha);
    }

    public void ShowMarker(bool shown)
    {
        if (marker != null)
            marker.enabled = shown;
    }

    void CollapseGuideLine()
    {
        if (guideLine == null)
            return;
        guideLine.SetPosition(0, Vector3.zero);
        guideLine.SetPosition(1, Vector3.zero);
    }
}
