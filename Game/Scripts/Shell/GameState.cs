using System;
using QuarnEngine;
using QuarnScript.Lang;
using QuarnGame;

// The game's global state, shared by every level, and the helpers that read and name its lists.
public static class GameState
{
    public static int[] gridCells;
    public static bool viewReady;
    public static bool isRunning;
    public static string[] layoutList0;
    public static string[] layoutList1;
    public static string[] layoutList2;
    public static bool messageShown;
    public static float rotationStep = 22.5f;
    public static int variantCount = 2;
    public static int maxBalls = 1;
    public static GameObject ballObject;
    public static int playPhase;
    public static bool playfieldTextureReady;
    public static bool textureBusy;
    public static bool previewReady = true;
    public static int skinIndex;
    public static bool showTouchZones;
    public static bool storedOption;
    public static bool showHelp;
    public static bool layoutChanged;
    public static ScriptArray placedParts;
    public static bool editorPanelA;
    public static bool editorPanelB;
    public static bool editorPanelC;
    public static bool editorPanelD;
    public static bool capturingThumbnail;
    public static int trackCounter;
    // Flag n - 1 is set while track level n is in use.
    public static bool[] trackSlots;
    public static int maxParts = 100;
    public static string tableName = ContentNames.Prefs.DefaultTableName;
    public static int tableSource;
    public static int ballsLeft;
    public static int ballsPerGame = 3;
    public static ScriptArray tableScores;
    public static int selectedIndex;
    public static ScriptArray ratedTables = new ScriptArray();
    public static float effectsVolume = 1.0f;
    public static float musicVolume = 0.5f;

    public static string FileNameOf(string displayName)
    {
        return displayName.Replace(ContentNames.Prefs.DisplayFiller, ContentNames.Prefs.FileFiller);
    }

    public static string DisplayNameOf(string fileName)
    {
        return fileName.Replace(ContentNames.Prefs.FileFiller, ContentNames.Prefs.DisplayFiller);
    }

    // Field 0 of a score entry or list line: the text before the last separator, so that a name that
    // somehow holds the separator still finds its own entry.
    public static string EntryName(string entry)
    {
        int at = entry.LastIndexOf(ContentNames.Server.ServerListFieldSeparator, StringComparison.Ordinal);
        return at < 0 ? entry : entry.Substring(0, at);
    }

    public static string EntryValue(string entry)
    {
        int at = entry.LastIndexOf(ContentNames.Server.ServerListFieldSeparator, StringComparison.Ordinal);
        return at < 0 ? "" : entry.Substring(at + ContentNames.Server.ServerListFieldSeparator.Length);
    }

    // Names go into stored lists joined by separators: a separator inside a name would split it.
    public static string StorableName(string name)
    {
        if (name == null)
            return "";
        return name.Replace(ContentNames.Server.ServerListFieldSeparator, ContentNames.Prefs.DisplayFiller)
                   .Replace(ContentNames.Prefs.ScoreListSeparator, ContentNames.Prefs.DisplayFiller)
                   .Replace(ContentNames.Server.ServerListLineSeparator, ContentNames.Prefs.DisplayFiller);
    }

    public static string[] ToDisplayNames(string[] names)
    {
        if (names == null)
            return new string[0];
        string[] result = new string[names.Length];
        for (int i = 0; i < names.Length; i++)
            result[i] = DisplayNameOf(names[i]);
        return result;
    }

    public static string[] ListOfSource(int source)
    {
        if (source == LayoutSerializer.Source0)
            return layoutList0;
        if (source == LayoutSerializer.Source1)
            return layoutList1;
        return layoutList2;
    }

    // Stars from a rating: full above i - 0.25, half above i - 0.75.
    public static void FillStars(Texture2D[] target, float value, Texture2D empty, Texture2D half, Texture2D full)
    {
        for (int i = 1; i <= 5; i++)
        {
            Texture2D star = empty;
            if (value > i - 0.25f)
                star = full;
            else if (value > i - 0.75f)
                star = half;
            target[i - 1] = star;
        }
    }

    // A reply that is not a number (an error page) counts as no rating.
    public static float ParseRating(string reply)
    {
        float value;
        if (reply == null || !float.TryParse(reply.Trim(), System.Globalization.NumberStyles.Float,
                                             System.Globalization.CultureInfo.InvariantCulture, out value))
            return -1;
        if (float.IsNaN(value) || float.IsInfinity(value))
            return -1;
        return value;
    }

    public static string RatingUrl(string fileName)
    {
        // The digest is taken over the plain name; the URL carries it percent-encoded.
        return GameSettings.RequestUrl(ContentNames.Server.ServerRatingPath, fileName, ContentNames.Server.ServerHashSeparator,
                                       HashUtility.Md5Hex(fileName + GameSettings.requestKey));
    }

    // The file name of a server list line (its first field less the five-character extension), or
    // null for a line too short to hold one or naming no plain file.
    public static string ServerLineName(string line)
    {
        if (line == null)
            return null;
        int at = line.IndexOf(ContentNames.Server.ServerListFieldSeparator, StringComparison.Ordinal);
        // Trimmed before the extension goes, so white space around the field changes nothing.
        string field = (at < 0 ? line : line.Substring(0, at)).Trim();
        if (field.Length <= 5)
            return null;
        string name = field.Substring(0, field.Length - 5);
        if (!LayoutSerializer.IsPlainName(name))
            return null;
        return name;
    }

    public static bool HasScore()
    {
        return ScoreIndex() >= 0;
    }

    public static void RemoveScore()
    {
        int at = ScoreIndex();
        if (at >= 0)
            tableScores.RemoveAt(at);
    }

    static int ScoreIndex()
    {
        if (tableScores == null)
            return -1;
        for (int i = 0; i < tableScores.length; i++)
        {
            string entry = tableScores[i] as string;
            if (entry != null && EntryName(entry) == tableName)
                return i;
        }
        return -1;
    }
}
