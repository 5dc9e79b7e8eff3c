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
