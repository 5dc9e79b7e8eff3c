using System;
using QuarnEngine;
using QuarnGame;

// Watches the menu as a player sees it, for the runs of the menu in a person's hands:
// - menu: logs "menu-hand menu source <s> held <shared tables held> complete <b> selected <i> <table>
//   info <info line> fault <list fault>" each time any of it changes;
// - with MENU_HAND_PLAY set, once the selection has settled on the table the menu names (on the
//   Shared tab: the list holds it at the selected place) and its preview is shown, it logs
//   "menu-hand play <table>" and starts it as a touch on the preview does (once a run);
// - play: logs "menu-hand built <table> info <the built layout's info>" once the table builder has
//   read its layout, and "menu-hand message" when the builder's message box opens.
public class MenuHandProbe : MonoBehaviour
{
    static bool played;
    string lastMenu;
    bool messageSeen;
    bool builtSeen;
    int frames;

    void Update()
    {
        frames++;
        string level = Application.loadedLevelName;
        if (level == ContentNames.Levels.LevelMenu)
            MenuStep();
        else if (level == ContentNames.Levels.LevelPlay)
            PlayStep();
    }

    void PlayStep()
    {
        if (GameState.messageShown && !messageSeen)
        {
            messageSeen = true;
            Debug.Log("menu-hand message");
        }
        if (builtSeen || !GameState.isRunning)
            return;
        GameObject table = TableProbeKit.Table();
        TableBuilder builder = table == null ? null : table.GetComponent<TableBuilder>();
        if (builder == null || builder.serializer == null)
            return;
        builtSeen = true;
        Debug.Log("menu-hand built " + GameState.tableName + " info " + builder.serializer.infoText);
    }

    void MenuStep()
    {
        GameObject menuObject = GameObject.Find("Menu");
        TableBrowser menu = menuObject == null ? null : menuObject.GetComponent<TableBrowser>();
        ImageLoader loader = menuObject == null ? null : menuObject.GetComponent<ImageLoader>();
        if (menu == null || loader == null)
            return;
        string[] shared = GameState.layoutList1;
        string now = "menu-hand menu source " + GameState.tableSource + " held " + (shared == null ? 0 : shared.Length) +
                     " complete " + loader.listComplete + " selected " + GameState.selectedIndex + " " + GameState.tableName +
                     " info " + menu.InfoText + " fault " + (menu.ListFault ?? "none");
        if (now != lastMenu)
        {
            Debug.Log(now);
            lastMenu = now;
        }
        if (played || Environment.GetEnvironmentVariable("MENU_HAND_PLAY") == null || frames < 30 || !GameState.previewReady)
            return;
        // On the Shared tab the server's list must have been taken over, not the stored one.
        bool serverList = loader.onlineList != null && loader.onlineList.Length > 0 && !loader.listReady && !loader.listFetching;
        if (GameState.tableSource == LayoutSerializer.Source1 &&
            (!serverList || shared == null || GameState.selectedIndex >= shared.Length || shared[GameState.selectedIndex] != GameState.tableName))
            return;
        played = true;
        Debug.Log("menu-hand play " + GameState.tableName);
        OptionsMenu.saveRequested = true;
    }
}
