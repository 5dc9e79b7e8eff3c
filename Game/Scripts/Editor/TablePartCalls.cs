using System;
using System.Collections;
using System.Reflection;
using QuarnEngine;
using QuarnGame;

// What the editor asks of a part, for both part families: a snapping part is called directly, a
// table part through its members found by name once per member. The table part's editing members
// are grown beside the editor; reaching them by name keeps the editor building while they land, and
// a member that is still missing is reported once instead of failing the editor's frame.
public static class TablePartCalls
{
    static readonly Type PartType = typeof(TablePart);
    const BindingFlags Members = BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic;
    static readonly Hashtable s_Fields = new Hashtable();
    static readonly Hashtable s_Methods = new Hashtable();
    static readonly Hashtable s_Reported = new Hashtable();

    static FieldInfo Field(string name)
    {
        if (!s_Fields.ContainsKey(name))
            s_Fields[name] = PartType.GetField(name, Members);
        FieldInfo field = (FieldInfo)s_Fields[name];
        if (field == null)
            ReportMissing(name);
        return field;
    }

    static MethodInfo Method(string name)
    {
        if (!s_Methods.ContainsKey(name))
            s_Methods[name] = PartType.GetMethod(name, Members, null, Type.EmptyTypes, null);
        MethodInfo method = (MethodInfo)s_Methods[name];
        if (method == null)
            ReportMissing(name);
        return method;
    }

    static void ReportMissing(string name)
    {
        if (s_Reported.ContainsKey(name))
            return;
        s_Reported[name] = true;
        Debug.LogError("No member " + name + " to call on a table part");
    }

    // The variant a layout stores for the part.
    public static int VariantOf(GameObject part)
    {
        SnappingPart snapping = part.GetComponent<SnappingPart>();
        if (snapping != null)
            return snapping.variantIndex;
        TablePart table = part.GetComponent<TablePart>();
        FieldInfo field = table != null ? Field("variantIndex") : null;
        return field != null ? (int)field.GetValue(table) : 0;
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
        FieldInfo field = table != null ? Field("followPointer") : null;
        if (field != null)
            field.SetValue(table, false);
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
        IEnumerator routine = table != null ? Invoke(table, "SwitchVariantCoroutine") as IEnumerator : null;
        if (routine != null)
            table.StartCoroutine(routine);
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
            Invoke(table, "ApplySkin");
    }

    public static void CycleTrackKind(GameObject part)
    {
        TablePart table = part.GetComponent<TablePart>();
        if (table != null)
            Invoke(table, "CycleTrackKind");
    }

    public static void ToggleTrackVariant(GameObject part)
    {
        TablePart table = part.GetComponent<TablePart>();
        if (table != null)
            Invoke(table, "ToggleTrackVariant");
    }

    // The part's own extent around its position: min x, max x, max z, min z (zero for a snapping part).
    public static void Extents(Transform part, float[] into)
    {
        into[0] = into[1] = into[2] = into[3] = 0;
        TablePart table = part.GetComponent<TablePart>();
        FieldInfo field = table != null ? Field("extentOffsets") : null;
        float[] offsets = field != null ? field.GetValue(table) as float[] : null;
        if (offsets == null || offsets.Length < 4)
            return;
        for (int i = 0; i < 4; i++)
            into[i] = offsets[i];
    }

    // The play scene's skin materials, kept by its table builder.
    public static Material[] BuilderSkins(TableBuilder builder)
    {
        FieldInfo field = typeof(TableBuilder).GetField("partSkins", Members);
        if (field == null)
            ReportMissing("TableBuilder.partSkins");
        return field != null ? field.GetValue(builder) as Material[] : null;
    }

    static object Invoke(TablePart table, string name)
    {
        MethodInfo method = Method(name);
        return method != null ? method.Invoke(table, null) : null;
    }
}
