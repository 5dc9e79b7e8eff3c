using QuarnEngine;
using QuarnGame;

// Watches a replayed session of the shell and ends its games; the touches come from the replay.
// - menu: 30 frames after the menu level loads it logs "shell-run menu <table> source <n> help <b>
//   zones <b> effects <v> music <v>"; every frame the bar draws with its loading label up it logs
//   "shell-run loading <level>"; each change of the selected table after that logs
//   "shell-run select <table> source <n> index <i>";
// - play: "shell-run play <n>" as the play level loads for the n-th time; it drains every ball
//   (BallDrain, 1234 points) and, a few frames into the game-over box, logs
//   "shell-run game-over time-scale <s>" once per game.
public class ShellRunProbe : MonoBehaviour
{
    static int plays;
    int frames;
    bool overLogged;
    string selected;
    OptionsMenu bar;

    void Start()
    {
        if (Application.loadedLevelName == ContentNames.Levels.LevelPlay)
        {
            plays++;
            BallDrain.Reset();
            Debug.Log("shell-run play " + plays);
        }
        GameObject barObject = GameObject.Find("Bar");
        bar = barObject == null ? null : barObject.GetComponent<OptionsMenu>();
    }

    static string Number(float value)
    {
        return value.ToString("0.###", System.Globalization.CultureInfo.InvariantCulture);
    }

    void Update()
    {
        frames++;
        string level = Application.loadedLevelName;
        if (level == ContentNames.Levels.LevelMenu && frames == 30)
            Debug.Log("shell-run menu " + GameState.tableName + " source " + GameState.tableSource + " help " +
                      GameState.showHelp + " zones " + GameState.showTouchZones + " effects " +
                      Number(GameState.effectsVolume) + " music " + Number(GameState.musicVolume));
        if (level == ContentNames.Levels.LevelMenu && frames >= 30 && GameState.tableName != selected)
        {
            if (selected != null)
                Debug.Log("shell-run select " + GameState.tableName + " source " + GameState.tableSource + " index " +
                          GameState.selectedIndex);
            selected = GameState.tableName;
        }
        if (level != ContentNames.Levels.LevelPlay)
            return;
        if (!GameHud.gameOver)
        {
            BallDrain.Step(1234);
            return;
        }
        if (!overLogged)
        {
            overLogged = true;
            StartCoroutine(LogWhenFrozen());
        }
    }

    void OnGUI()
    {
        if (Event.current.type == EventType.Repaint && bar != null && bar.Loading)
            Debug.Log("shell-run loading " + Application.loadedLevelName);
    }

    // A few frames of the box: play stands still under it.
    System.Collections.IEnumerator LogWhenFrozen()
    {
        for (int i = 0; i < 5; i++)
            yield return null;
        Debug.Log("shell-run game-over time-scale " + Number(Time.timeScale));
    }
}
