using System.Collections;
using QuarnEngine;
using QuarnScript.Lang;
using QuarnGame;

// The first level: loads the settings and lists from the preferences, shows the splash picture,
// waits for the built-in layouts and goes on to the menu.
public class StartupScreen : MonoBehaviour
{
    public static string infoLine = ContentNames.StartupInfoLine;

    public GUIStyle labelStyle;
    public Texture2D splash;

    // Splits a stored list; an empty text gives one empty entry, as it was saved.
    public static ScriptArray SplitList(string text, string separator)
    {
        ScriptArray list = new ScriptArray();
        foreach (string entry in (text ?? "").Split(new string[] { separator }, System.StringSplitOptions.None))
            list.Add(entry);
        return list;
    }

    public static void LoadSettings()
    {
        infoLine = ContentNames.StartupInfoLine;
        GameState.effectsVolume = PlayerPrefs.GetFloat(ContentNames.PrefEffectsVolume, 1.0f);
        GameState.musicVolume = PlayerPrefs.GetFloat(ContentNames.PrefMusicVolume, 0.5f);
        GameState.tableScores = SplitList(PlayerPrefs.GetString(ContentNames.PrefTableScores, ""), ContentNames.ScoreListSeparator);
        GameState.tableName = PlayerPrefs.GetString(ContentNames.PrefTableName, ContentNames.DefaultTableName);
        GameState.tableSource = PlayerPrefs.GetInt(ContentNames.PrefTableSource, LayoutSerializer.Source0);
        GameState.storedOption = PlayerPrefs.GetInt(ContentNames.PrefStoredOption, 0) == 1;
        GameState.showTouchZones = PlayerPrefs.GetInt(ContentNames.PrefTouchZones, 1) == 1;
        GameState.showHelp = PlayerPrefs.GetInt(ContentNames.PrefHelpPicture, 1) == 1;
        GameState.ratedTables = SplitList(PlayerPrefs.GetString(ContentNames.PrefRatedTables, ""), ContentNames.ServerListLineSeparator);
    }

    void Start()
    {
        LoadSettings();
        StartCoroutine(LoadFirstLevelCoroutine());
    }

    void OnGUI()
    {
        int W = Screen.width, H = Screen.height;
        if (splash != null)
            GUI.Box(new Rect(W / 2 - 512, H / 2 - 512, 1024, 1024), splash);
        GUI.Label(new Rect(W - 160, H - 50, 160, 50), ContentNames.LoadingText, labelStyle);
    }

    // The menu comes once the built-in layouts are installed, or their install has given up (the
    // menu then offers what is stored).
    public IEnumerator LoadFirstLevelCoroutine()
    {
        yield return new WaitForSeconds(0.1f);
        while (!BuiltinLayoutLoader.installed && !BuiltinLayoutLoader.installFailed)
            yield return null;
        Application.LoadLevel(ContentNames.LevelMenu);
    }
}
