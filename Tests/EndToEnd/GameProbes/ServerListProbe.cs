using System.Collections;
using QuarnEngine;

// Watches the menu's server list: once the image loader has the server's list (and the menu, a frame
// later, has taken it over) it logs "server-list online <lines>" and "server-list menu <names>",
// lines and names joined by " | ", then fetches the first listed layout through the loader and logs
// "server-list layout <name> read <True|False> info <info text>" as the game's reader sees it. A
// failed fetch logs "server-list failed". Then it quits (a run that hears nothing is ended by the
// test's limit on the run).
public class ServerListProbe : MonoBehaviour
{
    ImageLoader loader;
    int sinceList = -1;

    void Start()
    {
        GameObject menu = GameObject.Find("Menu");
        if (menu != null)
            loader = menu.GetComponent<ImageLoader>();
        if (loader == null)
        {
            Debug.Log("server-list failed no image loader");
            Application.Quit();
        }
    }

    void Update()
    {
        if (loader == null)
            return;
        if (sinceList < 0 && loader.onlineList != null && loader.onlineList.Length > 0)
            sinceList = 0;
        if (sinceList >= 0 && ++sinceList > 2)
        {
            Debug.Log("server-list online " + string.Join(" | ", loader.onlineList));
            Debug.Log("server-list menu " + string.Join(" | ", GameState.layoutList1 ?? new string[0]));
            StartCoroutine(FetchFirst(loader, GameState.ServerLineName(loader.onlineList[0])));
            loader = null;
        }
        else if (sinceList < 0 && loader.listFailed)
        {
            Debug.Log("server-list failed");
            loader = null;
            Application.Quit();
        }
    }

    IEnumerator FetchFirst(ImageLoader imageLoader, string name)
    {
        yield return StartCoroutine(imageLoader.FetchLayout(name));
        if (imageLoader.layoutFailed)
        {
            Debug.Log("server-list layout " + name + " failed");
        }
        else
        {
            LayoutSerializer layout = new LayoutSerializer(name, imageLoader.layoutBytes);
            bool read = layout.ReadBytes();
            Debug.Log("server-list layout " + name + " read " + read + " info " + layout.infoText);
        }
        Application.Quit();
    }
}
