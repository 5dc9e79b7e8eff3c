using System;
using System.Collections;
using System.IO;
using QuarnEngine;
using QuarnGame;

// Drives an image loader of its own against the game server, one step after the other, and logs
// "loader-run <step> <what it saw>" per step: the online start (count and list), downloads of
// previews and textures (and whether the cache holds them), a missing image and a missing layout,
// a count that fails beside a layout fetch that does not, a download into a cache folder that is a
// file, and finally a loader started offline on the cache the downloads filled. Then it quits.
public class ImageLoaderServerProbe : MonoBehaviour
{
    static bool started;

    void Start()
    {
        if (started)
            return;
        started = true;
        DontDestroyOnLoad(gameObject);
        StartCoroutine(Run());
    }

    static ImageLoader NewLoader(string name)
    {
        GameObject holder = new GameObject(name);
        DontDestroyOnLoad(holder);
        return holder.AddComponent(typeof(ImageLoader)) as ImageLoader;
    }

    static string Size(Texture2D image)
    {
        return image != null ? image.width + "x" + image.height : "none";
    }

    static string Cached(ImageLoader loader, string name)
    {
        return File.Exists(loader.cacheFolder + ContentNames.Files.LayoutPathSeparator + name) ? "cached" : "not-cached";
    }

    IEnumerator Run()
    {
        ImageLoader loader = NewLoader("online loader");
        // Start, on the loader's first frame, sends the count and then the list: once the list is
        // in, the count's flags are the count's own.
        while (!loader.listReady && !loader.listFailed)
            yield return null;
        while (!loader.loaded && !loader.countFailed)
            yield return null;
        Debug.Log("loader-run start offline " + loader.offline + " count " + loader.highestNumber + " failed " + loader.countFailed +
                  " list " + loader.onlineList.Length + " failed " + loader.listFailed);

        foreach (int number in new[] { 1, 2 })
        {
            yield return StartCoroutine(loader.DownloadPreview(number));
            Debug.Log("loader-run preview " + number + " failed " + loader.imageFailed + " size " + Size(loader.preview) + " " +
                      Cached(loader, loader.fileName));
            yield return StartCoroutine(loader.DownloadTexture(number));
            Debug.Log("loader-run texture " + number + " failed " + loader.imageFailed + " size " + Size(loader.texture) + " " +
                      Cached(loader, loader.fileName));
        }

        yield return StartCoroutine(loader.DownloadTexture(9));
        Debug.Log("loader-run missing texture failed " + loader.imageFailed + " size " + Size(loader.texture) + " " +
                  Cached(loader, loader.fileName));
        yield return StartCoroutine(loader.FetchLayout("Nowhere"));
        Debug.Log("loader-run missing layout failed " + loader.layoutFailed + " done " + loader.layoutDone);

        // The count goes to a path the server does not serve while a layout is fetched beside it:
        // the count's failure is its own.
        string countUrl = loader.countUrl;
        loader.countUrl = GameSettings.serverAddress.TrimEnd('/') + "/content/nothing";
        StartCoroutine(loader.FetchCount());
        yield return StartCoroutine(loader.FetchLayout("Alpha"));
        while (!loader.loaded && !loader.countFailed)
            yield return null;
        LayoutSerializer alpha = new LayoutSerializer("Alpha", loader.layoutBytes);
        Debug.Log("loader-run failed count countFailed " + loader.countFailed + " layoutDone " + loader.layoutDone + " layoutFailed " +
                  loader.layoutFailed + " read " + alpha.ReadBytes() + " info " + alpha.infoText + " error " + loader.error);
        loader.countUrl = countUrl;

        // A cache folder that is a file: the download arrives and is kept, the write fails.
        string cacheFolder = loader.cacheFolder;
        string blocker = cacheFolder + "-blocker";
        File.WriteAllText(blocker, "a file where a folder should be");
        loader.cacheFolder = blocker;
        yield return StartCoroutine(loader.DownloadTexture(1));
        Debug.Log("loader-run unwritable cache failed " + loader.imageFailed + " cacheFailed " + loader.cacheFailed + " size " +
                  Size(loader.texture));
        loader.cacheFolder = cacheFolder;

        // Offline, the loader numbers what the cache holds.
        Environment.SetEnvironmentVariable(GameSettings.ServerVariable, null);
        GameSettings.Reload();
        ImageLoader offline = NewLoader("offline loader");
        while (!offline.countFailed)
            yield return null;
        string selections = "";
        for (int number = 0; number <= offline.highestNumber + 1; number++)
        {
            offline.SelectTexture(number);
            selections += " " + number + ":" + (offline.imageFailed ? "failed" : offline.fileName + "/" + Size(offline.texture));
        }
        Debug.Log("loader-run offline " + offline.offline + " count " + offline.highestNumber + " selections" + selections);
        Application.Quit();
    }
}
