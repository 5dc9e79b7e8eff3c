using System.Collections;
using QuarnEngine;
using QuarnScript.Lang;
using QuarnGame;

// The navigation bar along the top of the shell's levels, and the writing of the game's settings
// to the player preferences.
public class OptionsMenu : MonoBehaviour
{
    public static bool saveRequested;

    public GUISkin playSkin;
    public GUISkin middleSkin;
    public GUISkin lastSkin;
    public GUIStyle labelStyle;
    bool loading;
    // Each level has a bar of its own; the level's name, asked for at every GUI event, would be a
    // new string each time.
    string level;

    // A table is being started: the loading label is up.
    public bool Loading { get { return loading; } }

    // One content made once: a toolbar given texts makes new contents for them at every call.
    static readonly GUIControlContent[] s_OneButton = { new GUIControlContent() };

    void Update()
    {
        if (saveRequested)
        {
            saveRequested = false;
            StartCoroutine(SaveAndLeaveCoroutine());
        }
    }

    // A level left from a frozen end box would otherwise start with play stopped.
    static void LoadLevel(string name)
    {
        if (Time.timeScale == 0)
            Time.timeScale = 4.0f;
        Application.LoadLevel(name);
    }

    void OnGUI()
    {
        if (GameState.capturingThumbnail)
            return;
        int W = Screen.width, H = Screen.height;
        if (level == null)
            level = Application.loadedLevelName;
        GUI.enabled = GameState.previewReady;

        GUI.skin = playSkin;
        bool onTable = level == ContentNames.Levels.LevelPlay;
        if (GUI.Button(new Rect(W / 2 - 320, 0, 160, 60), onTable ? ContentNames.Texts.RestartText : ContentNames.Levels.LevelPlay))
            StartCoroutine(SaveAndLeaveCoroutine());

        GUI.skin = middleSkin;
        Rect menuRect = new Rect(W / 2 - 160, 0, 160, 60);
        Rect secondRect = new Rect(W / 2, 0, 160, 60);
        if (GUI.Button(menuRect, ContentNames.Levels.LevelMenu))
            LoadLevel(ContentNames.Levels.LevelMenu);
        if (GUI.Button(secondRect, ContentNames.Levels.LevelEditor))
            LoadLevel(ContentNames.Levels.LevelEditor);
        GUI.skin = lastSkin;
        Rect thirdRect = new Rect(W / 2 + 160, 0, 160, 60);
        if (GUI.Button(thirdRect, ContentNames.Levels.LevelInfo))
            LoadLevel(ContentNames.Levels.LevelInfo);

        if (level == ContentNames.Levels.LevelMenu)
            Pressed(middleSkin, menuRect, ContentNames.Levels.LevelMenu);
        else if (level == ContentNames.Levels.LevelEditor)
            Pressed(middleSkin, secondRect, ContentNames.Levels.LevelEditor);
        else if (level == ContentNames.Levels.LevelInfo)
            Pressed(lastSkin, thirdRect, ContentNames.Levels.LevelInfo);

        if (loading && !onTable)
            GUI.Label(new Rect(W - 160, H - 50, 160, 50), ContentNames.Texts.LoadingText, labelStyle);
        GUI.enabled = true;
    }

    static void Pressed(GUISkin skin, Rect rect, string label)
    {
        GUI.skin = skin;
        s_OneButton[0].text = label;
        GUI.Toolbar(rect, 0, s_OneButton);
    }

    public IEnumerator SaveAndLeaveCoroutine()
    {
        loading = true;
        yield return null;
        LoadLevel(ContentNames.Levels.LevelPlay);
        SaveSettings();
    }

    static void SaveSettings()
    {
        PlayerPrefs.SetFloat(ContentNames.Prefs.PrefEffectsVolume, GameState.effectsVolume);
        PlayerPrefs.SetFloat(ContentNames.Prefs.PrefMusicVolume, GameState.musicVolume);
        PlayerPrefs.SetString(ContentNames.Prefs.PrefTableName, GameState.tableName);
        PlayerPrefs.SetInt(ContentNames.Prefs.PrefTableSource, GameState.tableSource);
        PlayerPrefs.SetInt(ContentNames.Prefs.PrefStoredOption, GameState.storedOption ? 1 : 0);
        PlayerPrefs.SetInt(ContentNames.Prefs.PrefTouchZones, GameState.showTouchZones ? 1 : 0);
        PlayerPrefs.SetInt(ContentNames.Prefs.PrefHelpPicture, GameState.showHelp ? 1 : 0);
    }

    // Each entry followed by the separator but the last.
    public static string JoinList(ScriptArray list, string separator)
    {
        if (list == null)
            return "";
        System.Text.StringBuilder text = new System.Text.StringBuilder();
        for (int i = 0; i < list.length; i++)
        {
            if (i > 0)
                text.Append(separator);
            object entry = list[i];
            if (entry != null)
                text.Append(entry.ToString());
        }
        return text.ToString();
    }

    public void SaveAll()
    {
        SaveSettings();
        PlayerPrefs.SetString(ContentNames.Prefs.PrefTableScores, JoinList(GameState.tableScores, ContentNames.Prefs.ScoreListSeparator));
        PlayerPrefs.SetString(ContentNames.Prefs.PrefRatedTables, JoinList(GameState.ratedTables, ContentNames.Server.ServerListLineSeparator));
    }

    void OnApplicationPause(bool paused)
    {
        if (paused)
            SaveAll();
    }

    void OnApplicationQuit()
    {
        SaveAll();
    }
}
