using System;
using System.Collections;
using QuarnEngine;
using QuarnScript.Lang;
using QuarnGame;

// Plays one game through the shell as a player would, with the server the settings name:
// - menu: once the menu has settled (its preview shown, the server list taken over or given up) it
//   asks the menu for the selected server table's rating, logs
//   "shell-server menu <table> source <n> list <server tables> rating <r> stars <5 star pictures>"
//   and starts the table as
//   a touch on the preview does;
// - play: it adds SHELL_PROBE_POINTS (default 1234) to the score and drains every ball as it comes
//   (moved past the drain line, where the ball's own test takes it), and at the game-over box logs
//   "shell-server hud-rating <r>", "shell-server score <n>" and "shell-server reply <text>" once the
//   submission has ended, then rates the table with 4 stars through the HUD and logs
//   "shell-server rated <r> tables <rated tables> stars <the HUD's 5 star pictures>", and quits (the quit saves the preferences).
// With SHELL_PROBE_MENU_ONLY set it quits after the menu line.
public class ShellServerProbe : MonoBehaviour
{
    static bool menuDone;
    bool busy;
    int frames;

    void Update()
    {
        frames++;
        if (busy)
            return;
        string level = Application.loadedLevelName;
        if (level == ContentNames.Levels.LevelMenu && !menuDone)
            MenuStep();
        else if (level == ContentNames.Levels.LevelPlay)
            PlayStep();
    }

    static string Joined(string[] list)
    {
        return list == null ? "" : string.Join(" | ", list);
    }

    static string Joined(ScriptArray array)
    {
        if (array == null)
            return "";
        string text = "";
        for (int i = 0; i < array.length; i++)
        {
            string entry = array[i] as string;
            if (string.IsNullOrEmpty(entry))
                continue;
            text += (text.Length > 0 ? " | " : "") + entry;
        }
        return text;
    }

    static string StarNames(Texture2D[] stars)
    {
        string names = "";
        foreach (Texture2D star in stars)
            names += (names.Length > 0 ? " " : "") + (star == null ? "none" : star.name);
        return names;
    }

    static string Number(float value)
    {
        return value.ToString(System.Globalization.CultureInfo.InvariantCulture);
    }

    void MenuStep()
    {
        GameObject menuObject = GameObject.Find("Menu");
        TableBrowser menu = menuObject == null ? null : menuObject.GetComponent<TableBrowser>();
        ImageLoader loader = menuObject == null ? null : menuObject.GetComponent<ImageLoader>();
        if (menu == null || loader == null)
        {
            Debug.Log("shell-server menu missing");
            Application.Quit();
            menuDone = true;
            return;
        }
        bool listSettled = !GameSettings.online || loader.error ||
                           (GameState.layoutList1 != null && GameState.layoutList1.Length > 0);
        if (frames < 10 || !listSettled || !GameState.previewReady || menu.Fetching)
            return;
        busy = true;
        StartCoroutine(FinishMenu(menu));
    }

    IEnumerator FinishMenu(TableBrowser menu)
    {
        yield return StartCoroutine(menu.FetchRatingCoroutine());
        Debug.Log("shell-server menu " + GameState.tableName + " source " + GameState.tableSource + " list " +
                  Joined(GameState.layoutList1) + " rating " + Number(menu.Rating) + " stars " + StarNames(menu.stars));
        menuDone = true;
        if (Environment.GetEnvironmentVariable("SHELL_PROBE_MENU_ONLY") != null)
            Application.Quit();
        else
            OptionsMenu.saveRequested = true;
    }

    void PlayStep()
    {
        if (GameHud.gameOver)
        {
            GameObject hudObject = GameObject.Find("HUD");
            GameHud hud = hudObject == null ? null : hudObject.GetComponent<GameHud>();
            if (hud == null)
            {
                Debug.Log("shell-server hud missing");
                Application.Quit();
                return;
            }
            busy = true;
            StartCoroutine(FinishGame(hud));
            return;
        }
        string points = Environment.GetEnvironmentVariable("SHELL_PROBE_POINTS");
        BallDrain.Step(points == null ? 1234 : long.Parse(points, System.Globalization.CultureInfo.InvariantCulture));
    }

    IEnumerator FinishGame(GameHud hud)
    {
        // The box freezes play (time scale 0): count frames, not seconds.
        int waited = 0;
        while (!hud.SubmissionDone && waited++ < 3000)
            yield return null;
        Debug.Log("shell-server hud-rating " + Number(hud.Rating));
        Debug.Log("shell-server score " + GameHud.score);
        Debug.Log("shell-server reply " + hud.ReplyText);
        yield return StartCoroutine(hud.RateTableCoroutine(4));
        Debug.Log("shell-server rated " + Number(hud.Rating) + " tables " + Joined(GameState.ratedTables) + " stars " +
                  StarNames(hud.stars));
        Application.Quit();
    }
}
