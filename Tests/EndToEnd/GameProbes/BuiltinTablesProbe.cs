using System.Globalization;
using QuarnEngine;
using QuarnGame;

// Plays every built-in table of the menu's list in turn, in one run: in the menu it takes the list,
// then starts each table in the play level; once a table is ready (or the builder shows its message,
// or 20 s pass) it logs
//   "builtin-tables <name> message <b> ready <b> ball <b> parts <name> <name> ..."
// and starts the next; after the last, "builtin-tables done <count>", and quits. A second after a table
// is ready it leaves a screenshot of it, "builtin-<name>.png", in the working folder.
public class BuiltinTablesProbe : MonoBehaviour
{
    static string[] s_Tables;
    static int s_Next;
    int frames;
    int readyFrame = -1;

    void Update()
    {
        frames++;
        if (Application.loadedLevelName == ContentNames.Levels.LevelMenu)
        {
            if (frames == 10 && s_Tables == null && GameState.layoutList0 != null)
            {
                s_Tables = (string[])GameState.layoutList0.Clone();
                StartNext();
            }
            return;
        }
        if (Application.loadedLevelName != ContentNames.Levels.LevelPlay || s_Tables == null || frames < 5)
            return;
        if (!TableBuilder.tableReady && !(GameState.messageShown && frames > 30) && frames < 20 * 30)
            return;
        if (TableBuilder.tableReady && readyFrame < 0)
            readyFrame = frames;
        if (readyFrame >= 0 && frames < readyFrame + 31)
        {
            if (frames == readyFrame + 30)
                Application.CaptureScreenshot("builtin-" + GameState.tableName + ".png");
            return;
        }
        Debug.Log("builtin-tables " + GameState.tableName + " message " + GameState.messageShown + " ready " +
                  TableBuilder.tableReady + " ball " + (GameState.ballObject != null) + " parts " + TableProbeKit.PlacedPartNames());
        enabled = false;
        StartNext();
    }

    static void StartNext()
    {
        if (s_Next >= s_Tables.Length)
        {
            Debug.Log("builtin-tables done " + s_Tables.Length.ToString(CultureInfo.InvariantCulture));
            Application.Quit();
            return;
        }
        GameState.tableSource = 0;
        GameState.tableName = s_Tables[s_Next++];
        Application.LoadLevel(ContentNames.Levels.LevelPlay);
    }
}
