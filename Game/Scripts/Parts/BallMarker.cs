using System.Globalization;
using QuarnGame;

// The lock and the lift keep a held ball's progress in its name: fields joined by one separator
// that no ball name may hold (the content builder refuses one that does).
public static class BallMarker
{
    public static readonly char Separator = ContentNames.Objects.BallLockSeparator[0];

    // Splits a marked name into at least `count` fields; false for a name that was changed by
    // something else and no longer carries them.
    public static bool Split(string name, int count, out string[] parts)
    {
        parts = name == null ? null : name.Split(Separator);
        return parts != null && parts.Length >= count;
    }

    public static bool ParseInt(string text, out int value)
    {
        return int.TryParse(text, NumberStyles.Integer, CultureInfo.InvariantCulture, out value);
    }

    public static bool ParseFloat(string text, out float value)
    {
        return float.TryParse(text, NumberStyles.Float, CultureInfo.InvariantCulture, out value);
    }

    public static string FloatText(float value)
    {
        return value.ToString("R", CultureInfo.InvariantCulture);
    }
}
