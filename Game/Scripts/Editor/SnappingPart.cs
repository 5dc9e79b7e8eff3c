using System;
using QuarnEngine;
using Object = QuarnEngine.Object;
using QuarnScript.Lang;
using QuarnGame;

// A table part that the layout editor picks, drags over the table, keeps inside the table outline,
// snaps to a grid in its parent's frame, attaches to the nearest part, turns and switches between
// variants. In the play scene it drops its editing pieces and switches itself off.
public class SnappingPart : MonoBehaviour
{
    public Mesh[] variantMeshes;
    public MeshFilter[] variantFilters;
    public Renderer[] skinRenderers;

    // Half the width of the table band and the radius of its top arc; a moving bouncer's variant
    // widens it.
    public float halfWidth = 11.0f;

    [NonSerialized] public Transform highlight;
    [NonSerialized] public Collider[] overlaps;
    [NonSerialized] public Transform nearest;
    [NonSerialized] public Transform holder;
    [NonSerialized] public bool followPointer = true;
    [NonSerialized] public bool dragging;
    [NonSerialized] public int variantIndex;
    [NonSerialized] public Vector3 viewportPoint;
    [NonSerialized] public Vector3 grabOffset;
    [NonSerialized] public Vector3 target;
    [NonSerialized] public float remainderX, remainderZ;
    [NonSerialized] public bool selected = true;
    [NonSerialized] public Vector3 dropPosition;
    [NonSerialized] public Quaternion dropRotation;
    [NonSerialized] public bool inPlayLevel;
    [NonSerialized] public bool touchDragging;

    public const int PartLayer = 8;
    const float AttachRadius = 2.0f;
    const float DeleteStripHeight = 90;
    const float SelectedAlpha = 0.7f;

    Transform own;
    Renderer highlightRenderer;

    void Start()
    {
        own = transform;
        highlight = own.Find(ContentNames.Catalog.PartHighlightName);
        highlightRenderer = highlight != null ? highlight.GetComponent<Renderer>() : null;
        inPlayLevel = Application.loadedLevelName == ContentNames.Levels.LevelPlay;
        ApplySkin();
        if (highlight != null && inPlayLevel)
        {
            Object.Destroy(highlight.gameObject);
            Object.Destroy(GetComponent<Collider>());
            highlight = null;
            highlightRenderer = null;
        }
        // A level without a parts container (a bare test table) keeps its parts at the top.
        GameObject container = GameObject.Find(ContentNames.Catalog.PartsContainerName);
        holder = container != null ? container.transform : null;
    }

    void Update()
    {
        if (GameState.isRunning)
        {
            if (selected)
                Deselect();
            if (inPlayLevel)
                enabled = false;
            return;
        }
        if (inPlayLevel)
            return;
        TouchStep();
        if (followPointer)
        {
            if (Input.GetMouseButton(0))
            {
                Drag();
            }
            else
            {
                Drop();
                followPointer = false;
            }
        }
        else if (selected && !InSelection())
        {
            Deselect();
        }
    }

    // Membership by identity: a part's name is its identity, and comparing the objects spares the
    // name copies a per-frame search would make.
    bool InSelection()
    {
        return SelectionIndex() >= 0;
    }

    int SelectionIndex()
    {
        ScriptArray selection = GameState.placedParts;
        if (selection == null)
            return -1;
        GameObject self = gameObject;
        for (int i = 0; i < selection.length; i++)
        {
            if (selection[i] as GameObject == self)
                return i;
        }
        return -1;
    }

    void Deselect()
    {
        selected = false;
        own.parent = holder;
        SetHighlight(0);
    }

    void SetHighlight(float alpha)
    {
        if (highlightRenderer == null)
            return;
        Color c = highlightRenderer.material.color;
        highlightRenderer.material.color = new Color(c.r, c.g, c.b, alpha);
    }

    static bool ShiftHeld() { return Input.GetKey("left shift") || Input.GetKey("right shift"); }

    static bool GridKeyHeld()
    {
        return Input.GetKey("left ctrl") || Input.GetKey("right ctrl") || Input.GetKey(ContentNames.Input.GridKeyName1) ||
               Input.GetKey(ContentNames.Input.GridKeyName2);
    }

    // The first touch picks, drags and lets go of the part like the pointer.
    void TouchStep()
    {
        int touches = Input.touchCount;
        if (touches == 1)
        {
            Touch touch = Input.GetTouch(0);
            Camera view = Camera.main;
            if (touch.phase == TouchPhase.Began && view != null)
            {
                Ray ray = view.ScreenPointToRay(new Vector3(touch.position.x, touch.position.y, 0));
                RaycastHit hit;
                if (Physics.Raycast(ray.origin, ray.direction, out hit, 10000) && TablePartCalls.Picks(hit.transform, own))
                {
                    PointerDown();
                    touchDragging = true;
                    CameraController.touchBlocked = true;
                    PointerDrag();
                }
            }
            else if (touch.phase == TouchPhase.Moved && touchDragging)
            {
                PointerDrag();
            }
            else if ((touch.phase == TouchPhase.Ended || touch.phase == TouchPhase.Canceled) && touchDragging)
            {
                EndTouch();
            }
        }
        else if (touches == 0 && touchDragging)
        {
            EndTouch();
        }
    }

    void EndTouch()
    {
        PointerUp();
        touchDragging = false;
        CameraController.touchBlocked = false;
    }

    Vector3 PointerWorldPoint(Camera view)
    {
        viewportPoint = view.WorldToViewportPoint(own.position);
        Vector3 pointer = Input.mousePosition;
        return view.ScreenToWorldPoint(new Vector3(pointer.x, pointer.y, viewportPoint.z));
    }

    public void PointerDown()
    {
        if (GameState.isRunning)
            return;
        Camera view = Camera.main;
        if (view != null)
            grabOffset = PointerWorldPoint(view) - own.position;
        Select(ShiftHeld());
    }

    // Selection by a pointer-down: Shift adds to the selection or takes a selected part out of it.
    public void Select(bool shift)
    {
        if (!selected)
        {
            selected = true;
            SetHighlight(SelectedAlpha);
            if (!shift)
                GameState.placedParts.Clear();
            GameState.placedParts.Add(gameObject);
        }
        else if (shift)
        {
            int at = SelectionIndex();
            if (at >= 0)
            {
                selected = false;
                SetHighlight(0);
                own.parent = holder;
                GameState.placedParts.RemoveAt(at);
            }
        }
        else
        {
            own.parent = holder;
            GameState.placedParts.Clear();
            GameState.placedParts.Add(gameObject);
        }
    }

    public void PointerDrag()
    {
        if (!GameState.isRunning)
            Drag();
    }

    public void PointerUp()
    {
        if (!GameState.isRunning)
            Drop();
    }

    public void Drag()
    {
        if (!selected)
            return;
        dragging = true;
        Camera view = Camera.main;
        if (view != null)
        {
            target = PointerWorldPoint(view) - grabOffset;
            MoveTo(target);
        }
        MoveStep(GridKeyHeld(), ShiftHeld());
    }

    // Where a drag puts the part, the pointer's world point less the grab offset, on the table plane.
    public void MoveTo(Vector3 point)
    {
        Vector3 p = own.position;
        own.position = new Vector3(point.x, p.y, p.z);
        p = own.position;
        own.position = new Vector3(p.x, 0, p.z);
        p = own.position;
        own.position = new Vector3(p.x, p.y, point.z);
    }

    // The rest of a drag step once the part stands at its target: outline, grid, attachment.
    public void MoveStep(bool snap, bool shift)
    {
        own.position = ClampToTable(own.position, halfWidth);
        if (snap)
            SnapToGrid();
        Attach(Physics.OverlapSphere(own.position, AttachRadius), shift);
    }

    // Hangs the part under the nearest of the colliders found around it (or the holder when none of
    // them is a part); with Shift it keeps its parent. Nothing found changes nothing.
    public void Attach(Collider[] found, bool shift)
    {
        overlaps = found;
        if (found.Length == 0)
            return;
        nearest = NearestPart(found);
        if (!shift)
            own.parent = nearest != null ? nearest : holder;
    }

    // The nearest other part on the parts' layer; on equal distances the first found stays. The part
    // and its own pieces never count: hung under one of its children, it would leave the hierarchy.
    Transform NearestPart(Collider[] found)
    {
        Transform best = null;
        float bestDistance = 0;
        Vector3 at = own.position;
        for (int i = 0; i < found.Length; i++)
        {
            GameObject other = found[i].gameObject;
            if (other.layer != PartLayer || other.transform.IsChildOf(own))
                continue;
            float distance = Vector3.Distance(other.transform.position, at);
            if (best == null || distance < bestDistance)
            {
                best = other.transform;
                bestDistance = distance;
            }
        }
        return best;
    }

    // The table outline: a band of the half width, an arc of that radius at the top and, at the
    // bottom, a circle of radius 17 whose outside is pulled in to radius 16.
    public static Vector3 ClampToTable(Vector3 p, float halfWidth)
    {
        if (p.z > -17 && p.z < 12)
        {
            if (p.x > halfWidth)
                p = new Vector3(halfWidth, p.y, p.z);
            if (p.x < -halfWidth)
                p = new Vector3(-halfWidth, p.y, p.z);
        }
        if (p.z >= 12)
        {
            Vector3 centre = new Vector3(0, 0, 12);
            Vector3 d = p - centre;
            if (d.magnitude > halfWidth)
                p = centre + d.normalized * halfWidth;
        }
        if (p.z <= -17)
        {
            Vector3 centre = new Vector3(-1, 0, -3);
            Vector3 d = p - centre;
            if (d.magnitude > 17)
                p = centre + d.normalized * 16;
        }
        return p;
    }

    // One coordinate on the 2-unit grid; `remainder` is what the step found. C's fmod keeps the
    // dividend's sign, and so does the % operator on floats.
    public static float SnapCoordinate(float coordinate, float offset, out float remainder)
    {
        float u = coordinate + offset;
        float r = (u + 1) % 2;
        remainder = r;
        if (r != 0)
            u = Mathf.Abs(r) <= 0.5f ? u - r : u + (1 - r);
        return u - offset;
    }

    public void SnapToGrid()
    {
        Vector3 local = own.localPosition;
        float x = SnapCoordinate(local.x, 13, out remainderX);
        own.localPosition = new Vector3(x, local.y, local.z);
        local = own.localPosition;
        float z = SnapCoordinate(local.z, 25, out remainderZ);
        own.localPosition = new Vector3(local.x, local.y, z);
    }

    public void Drop()
    {
        if (!selected)
            return;
        if (Input.mousePosition.y < DeleteStripHeight)
            Delete();
        dropRotation = own.rotation;
        dropPosition = own.position;
        GameState.layoutChanged = false;
        dragging = false;
        if (!ShiftHeld())
            own.parent = holder;
    }

    // A part dropped on the toolbar strip leaves the table and gives its place in the count back.
    public void Delete()
    {
        // The ten fixed parts are the layout's points: moved, never removed.
        if (gameObject.tag == ContentNames.Catalog.TagFixedPart)
            return;
        int at = SelectionIndex();
        if (at < 0)
            return;
        GameState.placedParts.RemoveAt(at);
        Object.Destroy(gameObject);
        TableEditor.PartDeleted();
    }

    public void Rotate(float degrees)
    {
        Vector3 e = own.eulerAngles;
        own.eulerAngles = new Vector3(e.x, e.y + degrees, e.z);
        if (gameObject.name.IndexOf(ContentNames.Catalog.PartFillMarker, StringComparison.Ordinal) >= 0)
        {
            SweepMeshBuilder fill = FillBuilder();
            if (fill != null)
                StartCoroutine(fill.BuildCoroutine());
        }
    }

    SweepMeshBuilder FillBuilder()
    {
        Transform fill = own.Find(ContentNames.Catalog.PartFillChild);
        return fill != null ? fill.GetComponent<SweepMeshBuilder>() : null;
    }

    public void RebuildMesh()
    {
        SweepMeshBuilder fill = FillBuilder();
        if (fill != null)
            fill.CycleVariant();
    }

    public void ApplyVariant()
    {
        variantIndex = checked(variantIndex + 1);
        if (variantIndex >= GameState.variantCount)
            variantIndex = 0;
        int filters = variantFilters != null ? variantFilters.Length : 0;
        string name = gameObject.name;
        for (int i = 0; i < filters; i++)
            variantFilters[i].mesh = variantMeshes[checked(i + filters * variantIndex)];
        // The part's own script takes the variant once, whatever the number of its meshes: a part
        // whose variants differ only in how its element stands and plays has no meshes to swap.
        if (name.IndexOf(ContentNames.Objects.MovingBouncerMarker, StringComparison.Ordinal) >= 0)
        {
            MovingBouncer bouncer = ElementComponent<MovingBouncer>();
            if (bouncer != null)
                StartCoroutine(bouncer.SelectVariant(variantIndex));
        }
        else if (name.IndexOf(ContentNames.Objects.SpinnerMarker, StringComparison.Ordinal) >= 0)
        {
            Spinner spinner = ElementComponent<Spinner>();
            if (spinner != null)
                spinner.SelectVariant(variantIndex);
        }
    }

    T ElementComponent<T>() where T : Component
    {
        Transform element = transform.Find(ContentNames.Objects.ElementChildName);
        return element != null ? element.GetComponent<T>() : null;
    }

    public void ApplySkin()
    {
        string name = gameObject.name;
        if (name.IndexOf(ContentNames.Objects.SkinExemptMarker1, StringComparison.Ordinal) >= 0 ||
            name.IndexOf(ContentNames.Objects.SkinExemptMarker2, StringComparison.Ordinal) >= 0 ||
            gameObject.tag == ContentNames.Objects.SkinExemptTag)
            return;
        Material[] skins = SkinMaterials();
        if (skins == null || skinRenderers == null)
            return;
        for (int i = 0; i < skinRenderers.Length; i++)
            skinRenderers[i].material = skins[GameState.skinIndex];
    }

    // The play scene's builder holds the skins there; the editor holds them in the editor.
    static Material[] SkinMaterials()
    {
        GameObject builder = GameObject.Find(ContentNames.Objects.TableObjectName);
        if (Application.loadedLevelName == ContentNames.Levels.LevelPlay && builder != null)
        {
            TableBuilder table = builder.GetComponent<TableBuilder>();
            if (table != null)
                return table.partSkins;
        }
        GameObject editor = GameObject.Find(ContentNames.Objects.LayoutEditorName);
        TableEditor tableEditor = editor != null ? editor.GetComponent<TableEditor>() : null;
        return tableEditor != null ? tableEditor.partSkins : null;
    }
}
