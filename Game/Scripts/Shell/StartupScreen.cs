using System.Collections;
using QuarnEngine;
using QuarnScript.Lang;
using QuarnGame;

// The first level: loads the settings and lists from the preferences, shows the splash picture,
// waits for the built-in layouts and goes on to the menu.
public class StartupScreen : MonoBehaviour
{
    public static string infoLine = ContentNames.Texts.StartupInfoLine;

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
        infoLine = ContentNames.Texts.StartupInfoLine;
        GameState.effectsVolume = PlayerPrefs.GetFloat(ContentNames.Prefs.PrefEffectsVolume, 1.0f);
        GameState.musicVolume = PlayerPrefs.GetFloat(ContentNames.Prefs.PrefMusicVolume, 0.5f);
        GameState.tableScores = SplitList(PlayerPrefs.GetString(ContentNames.Prefs.PrefTableScores, ""), ContentNames.Prefs.ScoreListSeparator);
        GameState.tableName = PlayerPrefs.GetString(ContentNames.Prefs.PrefTableName, ContentNames.Prefs.DefaultTableName);
        GameState.tableSource = PlayerPrefs.GetInt(ContentNames.Prefs.PrefTableSource, LayoutSerializer.Source0);
        GameState.storedOption = PlayerPrefs.GetInt(ContentNames.Prefs.PrefStoredOption, 0) == 1;
        GameState.showTouchZones = PlayerPrefs.GetInt(ContentNames.Prefs.PrefTouchZones, 1) == 1;
        GameState.showHelp = PlayerPrefs.GetInt(ContentNames.Prefs.PrefHelpPicture, 1) == 1;
        GameState.ratedTables = SplitList(PlayerPrefs.GetString(ContentNames.Prefs.PrefRatedTables, ""), ContentNames.Server.ServerListLineSeparator);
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
        GUI.Label(new Rect(W - 160, H - 50, 160, 50), ContentNames.Texts.LoadingText, labelStyle);
    }

    // The menu comes once the built-in layouts are installed, or their install has given up (the
    // menu then offers what is stored).
    public IEnumerator LoadFirstLevelCoroutine()
    {
        yield return new WaitForSeconds(0.1f);
        while (!BuiltinLayoutLoader.installed && !BuiltinLayoutLoader.installFailed)
            yield return null;
        Application.LoadLevel(ContentNames.Levels.LevelMenu);
    }
}
