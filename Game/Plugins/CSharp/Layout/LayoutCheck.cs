using System;
using System.Globalization;
using QuarnGame;

// What a read layout must hold before anything is built from it. The content builder and the game
// server apply the same rules (their C++ twin), so a layout one of them accepts builds in the game:
// part names of the form kind~model~group, then nothing, a fill variant, a partner position, or a
// partner position with track kind, variant and level; finite numbers; positions on the table plus
// a margin; a skin the game has.
public static class LayoutCheck
{
    public const float TableHalfWidth = 12.0f;
    public const float TableHalfLength = 24.0f;
    public const float TableMargin = 4.0f;
    public const float TableHeightLimit = 50.0f;
    public const int HighestTrackLevel = 20;
    // For callers that compare model numbers with their palette themselves.
    public const int AnyModelCount = int.MaxValue;

    static readonly char[] s_Variant = { ContentNames.Files.PartVariantSeparator[0] };
    static readonly char[] s_Field = { ContentNames.Files.PartFieldSeparator[0] };

    // Null when the layout can be built, else the first fault.
    public static string Fault(LayoutSerializer layout, int modelCount, int skinCount)
    {
        if (layout.skinIndex < 0 || layout.skinIndex >= skinCount)
            return "The layout's skin index " + layout.skinIndex.ToString(CultureInfo.InvariantCulture) + " is out of range";
        for (int i = 0; i < layout.entries.Count; i++)
        {
            string why = EntryFault(layout.entries[i], modelCount);
            if (why != null)
                return "Layout entry " + checked(i + 1).ToString(CultureInfo.InvariantCulture) + " " + why;
        }
        if (layout.points.Count != 30)
            return "The layout does not hold ten guide points";
        for (int i = 0; i < 30; i += 3)
            if (!OnTable(layout.points[i], layout.points[i + 1], layout.points[i + 2]))
                return "Guide point " + (i / 3 + 1).ToString(CultureInfo.InvariantCulture) + " is off the table";
        return null;
    }

    public static string EntryFault(LayoutRecord entry, int modelCount)
    {
        string why = NameFault(entry.objectName, modelCount);
        if (why != null)
            return why;
        if (entry.variant != 0 && entry.variant != 1)
            return "has a variant other than 0 or 1";
        if (!OnTable(entry.position[0], entry.position[1], entry.position[2]))
            return "stands off the table";
        for (int k = 0; k < 3; k++)
            if (!IsFinite(entry.eulerAngles[k]))
                return "has a rotation that is no number";
        return null;
    }

    // The model number of a well-formed part name (field 1 of its base name).
    public static int ModelNumber(string name)
    {
        return Int32.Parse(name.Split(s_Variant)[0].Split(s_Field)[1], NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture);
    }

    public static string NameFault(string name, int modelCount)
    {
        string[] fields = name.Split(s_Variant);
        string[] base0 = fields[0].Split(s_Field);
        if (base0.Length != 3 || base0[0].Length == 0)
            return "is not kind, model and group";
        int model, group;
        if (!ParseInt(base0[1], out model) || model < 0 || model >= modelCount)
            return "names a model the game does not have";
        if (!ParseInt(base0[2], out group))
            return "has a group that is no integer";
        switch (fields.Length)
        {
            case 1:
                return null;
            case 2:
                return IntIn(fields[1], 0, 2) ? null : "has a fill variant outside 0 to 2";
            case 4:
            case 7:
                float[] at = new float[3];
                for (int i = 0; i < 3; i++)
                    if (!ParseFloat(fields[1 + i], out at[i]))
                        return "has a partner position that is no number";
                if (!OnTable(at[0], at[1], at[2]))
                    return "puts its partner off the table";
                if (fields.Length == 4)
                    return null;
                if (!IntIn(fields[4], 0, 2) || !IntIn(fields[5], 0, 1) || !IntIn(fields[6], 0, HighestTrackLevel))
                    return "has a track kind, variant or level out of range";
                return null;
            default:
                return "has a wrong number of variant fields";
        }
    }

    // Decimal integers as the game writes them: an optional '-' and digits.
    static bool ParseInt(string text, out int value)
    {
        value = 0;
        if (text.Length == 0 || text[0] == '+')
            return false;
        for (int i = 0; i < text.Length; i++)
            if (!((text[i] >= '0' && text[i] <= '9') || (i == 0 && text[i] == '-')))
                return false;
        return Int32.TryParse(text, NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture, out value);
    }

    static bool IntIn(string text, int low, int high)
    {
        int value;
        return ParseInt(text, out value) && value >= low && value <= high;
    }

    static bool ParseFloat(string text, out float value)
    {
        value = 0;
        if (text.Length == 0 || text[0] == '+')
            return false;
        for (int i = 0; i < text.Length; i++)
        {
            char c = text[i];
            if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'))
                return false;
        }
        return Single.TryParse(text, NumberStyles.Float, CultureInfo.InvariantCulture, out value) && IsFinite(value);
    }

    static bool IsFinite(float v)
    {
        return !float.IsNaN(v) && !float.IsInfinity(v);
    }

    public static bool OnTable(float x, float y, float z)
    {
        return IsFinite(x) && IsFinite(y) && IsFinite(z) && Math.Abs(x) <= TableHalfWidth + TableMargin &&
               Math.Abs(z) <= TableHalfLength + TableMargin && Math.Abs(y) <= TableHeightLimit;
    }
}
