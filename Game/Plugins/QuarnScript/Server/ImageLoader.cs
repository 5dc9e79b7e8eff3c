using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Text.RegularExpressions;
using QuarnEngine;
using QuarnGame;

// Reads shared layouts and playfield images from the content server and keeps a cache folder of
// downloaded images. At start it fetches the highest texture number and the online layout list;
// when the number cannot be had it works offline, numbering the cached images instead.
//
// Every operation has its own outcome flag, so one that fails never reads as another's failure
// (a layout that arrived is not given up because the image count failed); `error` is their union.
public class ImageLoader : MonoBehaviour
{
    public string[] onlineList = new string[0];
    public byte[] layoutBytes;
    public Texture2D preview;
    public Texture2D texture;
    public Texture2D defaultPreview;
    public string listUrl;
    public string layoutUrl;
    public string countUrl;
    public string imageUrl;
    public string cacheFolder;
    public WWW layoutRequest;
    public WWW imageRequest;
    public string fileName;
    public string[] cachedNames;
    public bool layoutDone = true;
    public bool loaded = true;
    public bool listReady;
    public int highestNumber = 1;
    public int currentNumber;
    public bool offline;
    public int loopIndex;

    public bool countFailed;
    public bool listFailed;
    public bool layoutFailed;
    public bool imageFailed;
    // The last cache write or listing failed (the image itself may still have arrived).
    public bool cacheFailed;

    // Any operation failed. Setting it stands for the layout fetch: a caller that gives up waiting
    // for a layout marks that fetch failed.
    public bool error
    {
        get { return countFailed || listFailed || layoutFailed || imageFailed; }
        set { layoutFailed = value; }
    }

    void Awake()
    {
        countUrl = GameSettings.RequestUrl(ContentNames.Server.ServerCountPath);
        listUrl = GameSettings.RequestUrl(ContentNames.Server.ServerListPath);
        layoutUrl = GameSettings.RequestUrl(ContentNames.Server.ServerLayoutPath);
        imageUrl = GameSettings.RequestUrl(ContentNames.Server.ServerImagePath);
    }

    void Start()
    {
        cacheFolder = GameFiles.DataFolder + ContentNames.Files.ImageCacheFolder;
        try
        {
            if (!Directory.Exists(cacheFolder))
                Directory.CreateDirectory(cacheFolder);
        }
        catch (Exception e)
        {
            if (!IsFileError(e))
                throw;
            cacheFailed = true;
            Debug.Log(ContentNames.Errors.ImageCacheFailed + e.Message);
        }
        StartCoroutine_Auto(FetchCount());
        onlineList = new string[0];
        StartCoroutine_Auto(FetchList());
        currentNumber = 0;
    }

    public IEnumerator FetchCount()
    {
        countFailed = false;
        loaded = false;
        if (GameSettings.online)
        {
            WWW request = new WWW(countUrl);
            yield return request;
            int number;
            if (ReplyOk(request, ContentNames.Errors.ImageCountFailed))
            {
                if (ParseCount(request.text, out number))
                {
                    highestNumber = number;
                    loaded = true;
                    yield break;
                }
                Debug.Log(ContentNames.Errors.ImageCountFailed);
            }
        }
        countFailed = true;
        ListCachedFiles();
    }

    // The shared list is fetched a page at a time, as it is shown: FetchList asks for the first
    // page, FetchNextListPage for the one after the pages held. `listComplete` tells that no page
    // follows; `listReady` is set again each time a page has been added to `onlineList`.
    public bool listComplete;
    public bool listFetching;
    int listPages;

    // The last later page asked for did not come; the list is as it was, and `listReady` is set
    // all the same, so a caller waiting for the page goes on.
    public bool listPageFailed;

    // A page after those held can be asked for.
    public bool MorePages { get { return listPages > 0 && !listComplete && !listFailed; } }

    // The pages held in `onlineList`.
    public int ListPages { get { return listPages; } }

    public IEnumerator FetchList()
    {
        listReady = false;
        listFailed = false;
        listComplete = false;
        listPages = 0;
        if (!GameSettings.online)
        {
            listFailed = true;
            yield break;
        }
        yield return StartCoroutine_Auto(FetchListPage(0));
    }

    // Nothing while a page is on its way, when the list is whole, or after the first page failed
    // (FetchList starts over). A later page that fails leaves the list as it was, to be asked again.
    public IEnumerator FetchNextListPage()
    {
        if (listFetching || !MorePages || !GameSettings.online)
            yield break;
        yield return StartCoroutine_Auto(FetchListPage(listPages));
    }

    IEnumerator FetchListPage(int page)
    {
        listFetching = true;
        listPageFailed = false;
        WWW request = new WWW(ServerRequests.ListPageUrl(listUrl, page));
        yield return request;
        bool whole = false;
        if (page == 0 && ServerRequests.RefusedAsUnknown(request.error, request.text))
        {
            // A server older than the paged list refuses the page query: it is asked for the whole
            // list, as it was before.
            request = new WWW(listUrl);
            yield return request;
            whole = true;
        }
        listFetching = false;
        if (!ReplyOk(request, ContentNames.Errors.LayoutListFailed))
        {
            if (page == 0)
            {
                listFailed = true;
            }
            else
            {
                listPageFailed = true;
                listReady = true;
            }
            yield break;
        }
        string text = request.text;
        string[] lines = UsableLines(text);
        // A reply longer than a page is a whole list too: a server that ignores the page query.
        whole = whole || ServerRequests.IsWholeList(text);
        onlineList = page == 0 ? lines : Appended(onlineList, lines);
        listPages = page + 1;
        listComplete = whole || ServerRequests.IsLastPage(text);
        listReady = true;
    }

    // The held lines with a new page's after them; a line whose layout is held already is left out
    // (the list moved between two page requests, or a server sent a page again).
    static string[] Appended(string[] held, string[] page)
    {
        Dictionary<string, bool> names = new Dictionary<string, bool>(StringComparer.Ordinal);
        List<string> lines = new List<string>(held.Length + page.Length);
        foreach (string line in held)
        {
            names[LineName(line)] = true;
            lines.Add(line);
        }
        foreach (string line in page)
        {
            string name = LineName(line);
            if (names.ContainsKey(name))
                continue;
            names[name] = true;
            lines.Add(line);
        }
        return lines.ToArray();
    }

    static string LineName(string line)
    {
        int cut = line.IndexOf(ContentNames.Server.ServerListFieldSeparator, StringComparison.Ordinal);
        return (cut >= 0 ? line.Substring(0, cut) : line).Trim();
    }

    // A count reply is a decimal number and nothing else; anything else is a failed fetch.
    public static bool ParseCount(string reply, out int number)
    {
        return int.TryParse(reply.Trim(), NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture, out number);
    }

    // The list lines whose first field names a layout file a read would accept: a name the
    // serializer takes as plain, followed by the five-character extension.
    public static string[] UsableLines(string reply)
    {
        string[] lines = Regex.Split(reply, ContentNames.Server.ServerListLineSeparator);
        List<string> usable = new List<string>(lines.Length);
        int extension = ContentNames.Files.LayoutExtension.Length;
        foreach (string line in lines)
        {
            int cut = line.IndexOf(ContentNames.Server.ServerListFieldSeparator, StringComparison.Ordinal);
            string field = (cut >= 0 ? line.Substring(0, cut) : line).Trim();
            if (field.Length < extension || !LayoutSerializer.IsPlainName(field.Substring(0, field.Length - extension)))
                continue;
            usable.Add(line);
        }
        return usable.ToArray();
    }

    public void ListCachedFiles()
    {
        offline = true;
        string[] paths;
        try
        {
            paths = Directory.GetFiles(cacheFolder, ContentNames.Files.ImageCachePattern);
        }
        catch (Exception e)
        {
            if (!IsFileError(e))
                throw;
            cacheFailed = true;
            Debug.Log(ContentNames.Errors.ImageCacheFailed + e.Message);
            paths = new string[0];
        }
        // A fixed order, so that a number names the same image from one run to the next.
        Array.Sort(paths, StringComparer.Ordinal);
        highestNumber = paths.Length - 1;
        cachedNames = new string[paths.Length];
        for (loopIndex = 0; loopIndex < paths.Length; loopIndex++)
        {
            string name = paths[loopIndex].Replace(ContentNames.Files.LayoutAltSeparator, ContentNames.Files.LayoutPathSeparator);
            name = name.Substring(name.LastIndexOf(ContentNames.Files.LayoutPathSeparator, StringComparison.Ordinal) + 1);
            int cut = name.IndexOf(ContentNames.Server.ServerImageExtension, StringComparison.Ordinal);
            if (cut >= 0)
                name = name.Substring(0, cut);
            cachedNames[loopIndex] = name.Length >= 2 ? name.Substring(2) : "";
        }
    }

    public void SelectPreview(int number)
    {
        DestroyImage(ref preview);
        if (number == 0)
        {
            preview = Instantiate(defaultPreview) as Texture2D;
            loaded = true;
            imageFailed = false;
            return;
        }
        string digits;
        bool named = NumberText(number, out digits);
        imageFailed = false;
        loaded = false;
        if (!named)
        {
            imageFailed = true;
            return;
        }
        fileName = ContentNames.Server.ServerImagePreviewPrefix + digits + ContentNames.Server.ServerImageExtension;
        preview = LoadCached(64, 128);
        if (preview)
            loaded = true;
        else
            imageFailed = true;
    }

    public void SelectTexture(int number)
    {
        DestroyImage(ref texture);
        string digits;
        bool named = NumberText(number, out digits);
        if (!offline)
            currentNumber = number;
        else if (named && !int.TryParse(digits, NumberStyles.Integer, CultureInfo.InvariantCulture, out currentNumber))
            named = false;
        imageFailed = false;
        loaded = false;
        if (!named)
        {
            imageFailed = true;
            return;
        }
        fileName = ContentNames.Server.ServerImageTexturePrefix + digits + ContentNames.Server.ServerImageExtension;
        texture = LoadCached(512, 1024);
        if (texture)
            loaded = true;
        else
            imageFailed = true;
    }

    public IEnumerator DownloadPreview(int number)
    {
        DestroyImage(ref preview);
        return Download(ContentNames.Server.ServerImagePreviewPrefix, number, true);
    }

    public IEnumerator DownloadTexture(int number)
    {
        DestroyImage(ref texture);
        return Download(ContentNames.Server.ServerImageTexturePrefix, number, false);
    }

    IEnumerator Download(string prefix, int number, bool isPreview)
    {
        fileName = prefix + PaddedNumber(number) + ContentNames.Server.ServerImageExtension;
        imageFailed = false;
        loaded = false;
        if (!GameSettings.online)
        {
            imageFailed = true;
            yield break;
        }
        imageRequest = new WWW(imageUrl + fileName);
        yield return imageRequest;
        string message = isPreview ? ContentNames.Errors.PreviewFetchFailed : ContentNames.Errors.ImageCountFailed;
        if (!ReplyOk(imageRequest, message))
        {
            imageFailed = true;
            yield break;
        }
        Texture2D image = imageRequest.texture;
        if (isPreview)
            preview = image;
        else
            texture = image;
        // The image is kept even when the cache cannot take it; the failure is reported.
        try
        {
            AtomicFile.WriteAllBytes(CachePath(), imageRequest.bytes);
            cacheFailed = false;
            loaded = true;
        }
        catch (Exception e)
        {
            if (!IsFileError(e))
                throw;
            cacheFailed = true;
            imageFailed = true;
            Debug.Log(ContentNames.Errors.ImageCacheFailed + e.Message);
        }
    }

    // A caller that gives up waiting may start the next fetch while the last one is still in
    // flight. Each fetch reads its own request, and only the latest reports its outcome: an
    // earlier reply arriving late would otherwise be taken for the new table.
    int layoutFetches;

    public IEnumerator FetchLayout(string name)
    {
        int fetch = checked(++layoutFetches);
        layoutDone = false;
        layoutFailed = false;
        if (!GameSettings.online || !LayoutSerializer.IsPlainName(name))
        {
            if (GameSettings.online)
                Debug.Log(ContentNames.Errors.LayoutNotPlainName + name);
            layoutFailed = true;
            yield break;
        }
        WWW request = new WWW(LayoutAddress(name));
        layoutRequest = request;
        yield return request;
        if (fetch != layoutFetches)
            yield break;
        if (!ReplyOk(request, ContentNames.Errors.LayoutFetchFailed))
        {
            layoutFailed = true;
            yield break;
        }
        layoutBytes = request.bytes;
        layoutDone = true;
    }

    // Every character of the name outside the unreserved set is percent-encoded, not only the space.
    public string LayoutAddress(string name)
    {
        return layoutUrl + Uri.EscapeDataString(name) + ContentNames.Server.ServerLayoutSuffix;
    }

    // Online: the number padded to three digits. Offline: the cached name of the number, which must
    // exist.
    bool NumberText(int number, out string text)
    {
        if (!offline)
        {
            text = PaddedNumber(number);
            return true;
        }
        if (cachedNames == null || number < 0 || number >= cachedNames.Length)
        {
            text = null;
            return false;
        }
        text = cachedNames[number];
        return true;
    }

    public static string PaddedNumber(int number)
    {
        string digits = number.ToString(CultureInfo.InvariantCulture);
        if (number < 10)
            return ContentNames.Server.ServerImagePadding + ContentNames.Server.ServerImagePadding + digits;
        if (number < 100)
            return ContentNames.Server.ServerImagePadding + digits;
        return digits;
    }

    string CachePath()
    {
        return cacheFolder + ContentNames.Files.LayoutPathSeparator + fileName;
    }

    Texture2D LoadCached(int width, int height)
    {
        Texture2D image = new Texture2D(width, height, 5, false);
        try
        {
            if (image.LoadImage(File.ReadAllBytes(CachePath())))
                return image;
        }
        catch (Exception e)
        {
            if (!IsFileError(e))
                throw;
        }
        Destroy(image);
        return null;
    }

    static void DestroyImage(ref Texture2D image)
    {
        if (image)
            Destroy(image);
        image = null;
    }

    static bool ReplyOk(WWW request, string message)
    {
        if (!string.IsNullOrEmpty(request.error))
        {
            Debug.Log(request.error);
            return false;
        }
        string text = request.text;
        if (text.Contains(ContentNames.Server.ServerErrorMarker) || text.Contains(ContentNames.Server.ServerMissingMarker))
        {
            Debug.Log(message);
            return false;
        }
        return true;
    }

    static bool IsFileError(Exception e)
    {
        return e is IOException || e is UnauthorizedAccessException || e is ArgumentException
            || e is NotSupportedException;
    }
}
