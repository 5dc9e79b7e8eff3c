using QuarnEngine;

// What the editor asks of a placed part, for both part families: the snapping parts and the table
// parts answer the same questions through different members.
public static class TablePartCalls
{
    // The variant a layout stores for the part.
    public static int VariantOf(GameObject part)
    {
        SnappingPart snapping = part.GetComponent<SnappingPart>();
        if (snapping != null)
            return snapping.variantIndex;
        TablePart table = part.GetComponent<TablePart>();
        return table != null ? table.variantIndex : 0;
    }

    // A part built from a layout stays where the layout put it.
    public static void StopFollowingPointer(GameObject part)
    {
        SnappingPart snapping = part.GetComponent<SnappingPart>();
        if (snapping != null)
        {
            snapping.followPointer = false;
            return;
        }
        TablePart table = part.GetComponent<TablePart>();
        if (table != null)
            table.followPointer = false;
    }

    // Whether a touch whose ray hit the collider on `hit` picks `part`. A part's picking box and the
    // working collider of one of its pieces may share a face (a wall's body, a slingshot's kicker),
    // and the ray then reports whichever it likes: a hit on any of the part's own pieces picks it.
    // A piece that is a part of its own (a two-piece part's far end, a part hung under another)
    // picks only itself.
    public static bool Picks(Transform hit, Transform part)
    {
        for (Transform t = hit; t != null; t = t.parent)
        {
            if (t == part)
                return true;
            if (t.GetComponent<TablePart>() != null || t.GetComponent<SnappingPart>() != null)
                return false;
        }
        return false;
    }

    // Whether the turn button acts on the part. A snapping part turns, and so does a one-piece table
    // part: a layout stores every part's turn and the played table keeps it (the built-in tables
    // turn their walls and slingshots). A two-piece part points from one piece to the other and is
    // shaped by dragging its far end, so it has no turn of its own.
    public static bool Turns(GameObject part)
    {
        if (part == null)
            return false;
        if (part.GetComponent<SnappingPart>() != null)
            return true;
        TablePart table = part.GetComponent<TablePart>();
        return table != null && !table.twoPiece;
    }

    // Turns the part about the table's normal by `degrees` (negative: to the left, anticlockwise
    // seen from above). A turned table part measures its outline again, so a part turned near the
    // rail is kept on the table and a group it joins later keeps it inside.
    public static void Turn(GameObject part, float degrees)
    {
        if (!Turns(part))
            return;
        SnappingPart snapping = part.GetComponent<SnappingPart>();
        if (snapping != null)
        {
            snapping.Rotate(degrees);
            return;
        }
        TablePart table = part.GetComponent<TablePart>();
        Transform t = part.transform;
        Vector3 e = t.eulerAngles;
        t.eulerAngles = new Vector3(e.x, e.y + degrees, e.z);
        table.MeasureGuides();
        // Kept on the table as a drag keeps it, and back on the grid when that moved it.
        Vector3 before = t.position;
        table.KeepOnTable();
        if (table.hasBodyMesh && !t.position.Equals(before))
            table.SnapToGrid(false);
    }

    // The next variant: a snapping part switches its meshes, a table part runs its switch.
    public static void NextVariant(GameObject part)
    {
        SnappingPart snapping = part.GetComponent<SnappingPart>();
        if (snapping != null)
        {
            snapping.ApplyVariant();
            return;
        }
        TablePart table = part.GetComponent<TablePart>();
        if (table != null)
            table.StartCoroutine(table.SwitchVariantCoroutine());
    }

    public static void ApplySkin(GameObject part)
    {
        SnappingPart snapping = part.GetComponent<SnappingPart>();
        if (snapping != null)
        {
            snapping.ApplySkin();
            return;
        }
        TablePart table = part.GetComponent<TablePart>();
        if (table != null)
            table.ApplySkin();
    }

    public static void CycleTrackKind(GameObject part)
    {
        TablePart table = part.GetComponent<TablePart>();
        if (table != null)
            table.CycleTrackKind();
    }

    public static void ToggleTrackVariant(GameObject part)
    {
        TablePart table = part.GetComponent<TablePart>();
        if (table != null)
            table.ToggleTrackVariant();
    }

    // The part's own extent around its position: min x, max x, max z, min z (zero for a snapping part).
    public static void Extents(Transform part, float[] into)
    {
        TablePart table = part.GetComponent<TablePart>();
        float[] offsets = table != null ? table.extentOffsets : null;
        for (int i = 0; i < 4; i++)
            into[i] = offsets != null && i < offsets.Length ? offsets[i] : 0;
    }
}
