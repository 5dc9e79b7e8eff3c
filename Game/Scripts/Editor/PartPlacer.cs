using QuarnEngine;
using QuarnScript.Lang;
using QuarnGame;

// The editor's group mover: while two or more parts are selected they hang under this object, which
// follows the pointer over the table, snaps to the 2-unit grid and keeps the group's outline inside
// the table rectangle. A single part is moved by its own script.
public class PartPlacer : MonoBehaviour
{
    // Set while a group of two or more selected parts exists; table parts leave the pointer to it.
    public static bool groupActive;

    public Transform minXPart, maxXPart, maxZPart, minZPart;
    public float minX, maxX, maxZ, minZ;
    public Vector3 viewportPoint;
    public Vector3 grabOffset;
    public Vector3 target;
    public int lastCount;
    public bool groupReady;
    public bool hasTablePart;

    static readonly Vector3 GroupHome = new Vector3(1, 0, 1);
    Transform group;
    readonly float[] extents = new float[4];

    void Start()
    {
        group = transform;
        groupActive = false;
    }

    void Update()
    {
        UpdateGroup();
    }

    public void UpdateGroup()
    {
        ScriptArray selection = GameState.placedParts;
        int n = selection != null ? selection.length : 0;
        if (n > 1 && n != lastCount)
        {
            FormGroup(selection, n);
        }
        else if (groupActive && n <= 1)
        {
            groupActive = false;
            groupReady = false;
            lastCount = 0;
        }
        if (!groupActive || !groupReady || Input.GetKey("left shift") || Input.GetKey("right shift"))
            return;
        Camera view = Camera.main;
        if (view == null)
            return;
        if (Input.GetMouseButtonDown(0))
            grabOffset = PointerWorldPoint(view) - group.position;
        else if (Input.GetMouseButton(0))
            DragGroup(PointerWorldPoint(view) - grabOffset, GridKeyHeld());
    }

    static bool GridKeyHeld()
    {
        return Input.GetKey("left ctrl") || Input.GetKey("right ctrl") || Input.GetKey(ContentNames.Input.GridKeyName1) ||
               Input.GetKey(ContentNames.Input.GridKeyName2);
    }

    Vector3 PointerWorldPoint(Camera view)
    {
        viewportPoint = view.WorldToViewportPoint(group.position);
        Vector3 pointer = Input.mousePosition;
        return view.ScreenToWorldPoint(new Vector3(pointer.x, pointer.y, viewportPoint.z));
    }

    // The group's outline: its extreme parts' offsets from the group's position, each widened by
    // that part's own extent in the same direction.
    public void FormGroup(ScriptArray selection, int n)
    {
        if (group == null)
            group = transform;
        groupReady = false;
        groupActive = true;
        group.position = GroupHome;
        Vector3 home = group.position;

        Transform first = ((GameObject)selection[0]).transform;
        minXPart = maxXPart = maxZPart = minZPart = first;
        Vector3 p = first.position;
        TablePartCalls.Extents(first, extents);
        minX = p.x - home.x + extents[0];
        maxX = p.x - home.x + extents[1];
        maxZ = p.z - home.z + extents[2];
        minZ = p.z - home.z + extents[3];

        hasTablePart = false;
        for (int i = 0; i < n; i++)
        {
            GameObject part = (GameObject)selection[i];
            Transform t = part.transform;
            Vector3 at = t.position;
            TablePartCalls.Extents(t, extents);
            if (at.x < minXPart.position.x)
            {
                minXPart = t;
                minX = at.x - home.x + extents[0];
            }
            if (at.x > maxXPart.position.x)
            {
                maxXPart = t;
                maxX = at.x - home.x + extents[1];
            }
            if (at.z > maxZPart.position.z)
            {
                maxZPart = t;
                maxZ = at.z - home.z + extents[2];
            }
            if (at.z < minZPart.position.z)
            {
                minZPart = t;
                minZ = at.z - home.z + extents[3];
            }
            t.parent = group;
            if (part.GetComponent<TablePart>() != null)
                hasTablePart = true;
        }
        lastCount = n;
        groupReady = true;
    }

    // Moves the group to the target on the table plane, on the grid when asked or when a table part
    // is in it, and keeps its outline within x -11..11 and z -23..23.
    public void DragGroup(Vector3 point, bool gridKey)
    {
        target = point;
        if (hasTablePart || gridKey)
            target = new Vector3(SnapGroupCoordinate(target.x, 13), target.y, SnapGroupCoordinate(target.z, 25));
        Vector3 p = group.position;
        group.position = new Vector3(target.x, p.y, p.z);
        p = group.position;
        group.position = new Vector3(p.x, 0, p.z);
        p = group.position;
        group.position = new Vector3(p.x, p.y, target.z);

        p = group.position;
        if (p.x + minX < -11)
            group.position = p = new Vector3(-11 - minX, p.y, p.z);
        if (p.x + maxX > 11)
            group.position = p = new Vector3(11 - maxX, p.y, p.z);
        if (p.z + minZ < -23)
            group.position = p = new Vector3(p.x, p.y, -23 - minZ);
        if (p.z + maxZ > 23)
            group.position = new Vector3(p.x, p.y, 23 - maxZ);
    }

    // The centre of a 2-unit cell (odd coordinates): a remainder of exactly 1 goes down.
    public static float SnapGroupCoordinate(float coordinate, float offset)
    {
        float u = coordinate + offset;
        float r = u % 2;
        if (r != 0)
            u = Mathf.Abs(r) <= 1 ? u - r : u + (2 - r);
        return u - offset;
    }
}
