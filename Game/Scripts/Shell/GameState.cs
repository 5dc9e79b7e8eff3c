using System;
using System.Collections;
using QuarnEngine;
using Object = QuarnEngine.Object;
using Random = QuarnEngine.Random;
using QuarnScript.Lang;
using QuarnGame;

// The game's global state lives in the static fields; an instance of the same class runs the main
// menu's table browser in the menu level.
public class GameState : MonoBehaviour
{
    public static int[] gridCells;
    public static bool viewReady;
    public static bool isRunning;
    public static string[] layoutList0;
    public static string[] layoutList1;
    public static string[] layoutList2;
    public static bool messageShown;
    public static float rotationStep = 22.5f;
    public static int variantCount = 2;
    public static int maxBalls = 1;
    public static GameObject ballObject;
    public static int playPhase;
    public static bool playfieldTextureReady;
    public static bool textureBusy;
    public static bool previewReady = true;
    public static int skinIndex;
    public static bool showTouchZones;
    public static bool storedOption;
    public static bool showHelp;
    public static bool layoutChanged;
    public static ScriptArray placedParts;
    public static bool editorPanelA;
    public static bool editorPanelB;
    public static bool editorPanelC;
    public static bool editorPanelD;
    public static bool capturingThumbnail;
    public static int trackCounter;
    // Flag n - 1 is set while track level n is in use.
    public static bool[] trackSlots;
    public static int maxParts = 100;
    public static string tableName = ContentNames.DefaultTableName;
    public static int tableSource;
    public static int ballsLeft;
    public static int ballsPerGame = 3;
    public static ScriptArray tableScores;
    public static int selectedIndex;
    public static ScriptArray ratedTables = new ScriptArray();
    public static float effectsVolume = 1.0f;
    public static float musicVolume = 0.5f;

    // Menu (set in the scene).
    public GUISkin titleSkin;
    public GUISkin[] tabSkins = new GUISkin[3];
    public GUISkin frameSkin;
    public GUISkin leftSkin;
    public GUISkin rightSkin;
    public GUISkin starSkin;
    public Texture2D placeholder;
    public Texture2D scoreBadge;
    public Texture2D[] stars = new Texture2D[5];
    public Texture2D emptyStar;
    public Texture2D halfStar;
    public Texture2D fullStar;

    ImageLoader imageLoader;
    LayoutSerializer serializer;
    Texture2D preview;
    string[] currentList;
    string[] serverEntries;
    string infoText = "";
    string requestHash;
    WWW request;
    bool fetching;
    float sliderValue;
    float sliderMaximum;
    float previousSliderValue;
    bool listReady;
    bool previewShown;
    bool stepping;
    bool serverTabEnabled;
    // The stored list stands in for a failed server list; it is read once per failure, not each
    // frame the failure lasts (a listing of the folder allocates and touches the disk).
    bool storedListTaken;
    int lastSource;
    float rating = -1;

    // The selected server table's rating (-1 unknown) and whether a rating request is running.
    public float Rating { get { return rating; } }
    public bool Fetching { get { return fetching; } }

    public static string FileNameOf(string displayName)
    {
        return displayName.Replace(ContentNames.DisplayFiller, ContentNames.FileFiller);
    }

    public static string DisplayNameOf(string fileName)
    {
        return fileName.Replace(ContentNames.FileFiller, ContentNames.DisplayFiller);
    }

    // Field 0 of a score entry or list line: the text before the last separator, so that a name that
    // somehow holds the separator still finds its own entry.
    public static string EntryName(string entry)
    {
        int at = entry.LastIndexOf(ContentNames.ServerListFieldSeparator, StringComparison.Ordinal);
        return at < 0 ? entry : entry.Substring(0, at);
    }

    public static string EntryValue(string entry)
    {
        int at = entry.LastIndexOf(ContentNames.ServerListFieldSeparator, StringComparison.Ordinal);
        return at < 0 ? "" : entry.Substring(at + ContentNames.ServerListFieldSeparator.Length);
    }

    // Names go into stored lists joined by separators: a separator inside a name would split it.
    public static string StorableName(string name)
    {
        if (name == null)
            return "";
        return name.Replace(ContentNames.ServerListFieldSeparator, ContentNames.DisplayFiller)
                   .Replace(ContentNames.ScoreListSeparator, ContentNames.DisplayFiller)
                   .Replace(ContentNames.ServerListLineSeparator, ContentNames.DisplayFiller);
    }

    public static string[] ToDisplayNames(string[] names)
    {
        if (names == null)
            return new string[0];
        string[] result = new string[names.Length];
        for (int i = 0; i < names.Length; i++)
            result[i] = DisplayNameOf(names[i]);
        return result;
    }

    public static string[] ListOfSource(int source)
    {
        if (source == LayoutSerializer.Source0)
            return layoutList0;
        if (source == LayoutSerializer.Source1)
            return layoutList1;
        return layoutList2;
    }

    static int LengthOf(string[] list) { return list == null ? 0 : list.Length; }

    // Stars from a rating: full above i - 0.25, half above i - 0.75.
    public static void FillStars(Texture2D[] target, float value, Texture2D empty, Texture2D half, Texture2D full)
    {
        for (int i = 1; i <= 5; i++)
        {
            Texture2D star = empty;
            if (value > i - 0.25f)
                star = full;
            else if (value > i - 0.75f)
                star = half;
            target[i - 1] = star;
        }
    }

    // A reply that is not a number (an error page) counts as no rating.
    public static float ParseRating(string reply)
    {
        float value;
        if (reply == null || !float.TryParse(reply.Trim(), System.Globalization.NumberStyles.Float,
                                             System.Globalization.CultureInfo.InvariantCulture, out value))
            return -1;
        if (float.IsNaN(value) || float.IsInfinity(value))
            return -1;
        return value;
    }

    public static string RatingUrl(string fileName)
    {
        // The digest is taken over the plain name; the URL carries it percent-encoded.
        return GameSettings.RequestUrl(ContentNames.ServerRatingPath, fileName, ContentNames.ServerHashSeparator,
                                       HashUtility.Md5Hex(fileName + GameSettings.requestKey));
    }

    void Start()
    {
        if (tableScores == null)
            tableScores = new ScriptArray();
        preview = new Texture2D(200, 150);
        Screen.showCursor = true;
        previewShown = true;
        imageLoader = GetComponent<ImageLoader>();
        RefreshLists();
        serverTabEnabled = false;
        serverEntries = null;
        sliderValue = selectedIndex;
        fetching = false;
        // The source the menu opens with is no change of source: its stored table stays selected.
        lastSource = tableSource;
    }

    public void RefreshLists()
    {
        LayoutDirectory directory = new LayoutDirectory();
        layoutList0 = ToDisplayNames(directory.ListSource0());
        layoutList2 = ToDisplayNames(directory.ListSource2());
        layoutList1 = ToDisplayNames(directory.ListSource1());
        SelectCurrentTable();
        StartCoroutine(LoadThumbnailsCoroutine());
        if (!fetching && tableSource == LayoutSerializer.Source1)
            StartCoroutine(FetchRatingCoroutine());
    }

    public void SelectCurrentTable()
    {
        currentList = ListOfSource(tableSource);
        selectedIndex = 0;
        if (currentList != null)
        {
            for (int i = 0; i < currentList.Length; i++)
            {
                if (string.Equals(currentList[i], tableName, StringComparison.Ordinal))
                {
                    selectedIndex = i;
                    break;
                }
            }
        }
        listReady = true;
    }

    void TakeOverServerList()
    {
        if (serverEntries != null || !listReady || imageLoader == null)
            return;
        if (imageLoader.listReady)
        {
            imageLoader.listReady = false;
            string[] lines = imageLoader.onlineList ?? new string[0];
            int usable = 0;
            for (int i = 0; i < lines.Length; i++)
                if (ServerLineName(lines[i]) != null)
                    usable++;
            serverEntries = new string[usable];
            layoutList1 = new string[usable];
            int at = 0;
            for (int i = 0; i < lines.Length; i++)
            {
                string name = ServerLineName(lines[i]);
                if (name == null)
                    continue;
                serverEntries[at] = lines[i];
                layoutList1[at] = DisplayNameOf(name);
                at++;
            }
            if (usable > 0)
                serverTabEnabled = true;
        }
        else if (imageLoader.error)
        {
            if (storedListTaken)
                return;
            storedListTaken = true;
            layoutList1 = ToDisplayNames(new LayoutDirectory().ListSource1());
            if (layoutList1.Length > 0)
                serverTabEnabled = true;
        }
        else
        {
            storedListTaken = false;
        }
    }

    // The file name of a server list line (its first field less the five-character extension), or
    // null for a line too short to hold one or naming no plain file.
    public static string ServerLineName(string line)
    {
        if (line == null)
            return null;
        int at = line.IndexOf(ContentNames.ServerListFieldSeparator, StringComparison.Ordinal);
        // Trimmed before the extension goes, so white space around the field changes nothing.
        string field = (at < 0 ? line : line.Substring(0, at)).Trim();
        if (field.Length <= 5)
            return null;
        string name = field.Substring(0, field.Length - 5);
        if (!LayoutSerializer.IsPlainName(name))
            return null;
        return name;
    }

    static string ServerLineInfo(string line)
    {
        int at = line.IndexOf(ContentNames.ServerListFieldSeparator, StringComparison.Ordinal);
        return at < 0 ? "" : line.Substring(at + ContentNames.ServerListFieldSeparator.Length).Trim();
    }

    void Update()
    {
        TakeOverServerList();

        string[] list = ListOfSource(tableSource);
        // An empty list keeps the slider at its first place.
        sliderMaximum = Math.Max(0, LengthOf(list) - 1);
        if (tableSource != lastSource)
        {
            selectedIndex = 0;
            StartCoroutine(LoadThumbnailsCoroutine());
        }
        lastSource = tableSource;

        bool stable = sliderValue == previousSliderValue;
        if (stable && !previewShown && !stepping &&
            (tableSource != LayoutSerializer.Source1 || Input.GetMouseButtonUp(0)))
        {
            if (previewReady)
            {
                selectedIndex = checked((int)Mathf.Floor(sliderValue));
                StartCoroutine(LoadThumbnailsCoroutine());
            }
            else
            {
                sliderValue = selectedIndex;
            }
        }
        else if (stable && !previewShown && !stepping && tableSource == LayoutSerializer.Source1 && Input.GetMouseButton(0))
        {
            selectedIndex = checked((int)Mathf.Floor(sliderValue));
            ShowCachedServerPreview();
        }
        else if (!stable && !stepping)
        {
            previewShown = false;
        }
        previousSliderValue = sliderValue;

        if (Input.GetKeyDown((int)KeyCode.LeftArrow))
            Step(-1);
        if (Input.GetKeyDown((int)KeyCode.RightArrow))
            Step(1);
        if (tableSource == LayoutSerializer.Source1 && Input.GetKeyDown(ContentNames.ReloadKey))
            StartCoroutine(ReloadPreviewCoroutine());
        if (!fetching && Input.GetMouseButtonUp(0) && tableSource == LayoutSerializer.Source1 && !stepping)
            StartCoroutine(FetchRatingCoroutine());
    }

    // Moves the selection by one entry (arrows and arrow buttons).
    void Step(int direction)
    {
        selectedIndex = checked(selectedIndex + direction);
        int length = LengthOf(ListOfSource(tableSource));
        bool loading = false;
        if (selectedIndex < 0)
        {
            selectedIndex = 0;
        }
        else if (selectedIndex < length)
        {
            sliderValue = selectedIndex;
            previousSliderValue = selectedIndex;
            loading = true;
            StartCoroutine(LoadThumbnailsCoroutine());
        }
        else
        {
            selectedIndex = Math.Max(0, length - 1);
            sliderValue = selectedIndex;
            previousSliderValue = selectedIndex;
        }
        if (!fetching && tableSource == LayoutSerializer.Source1)
            StartCoroutine(FetchRatingCoroutine());
        else if (!loading)
            stepping = false; // nothing will arrive to clear it: the arrows and slider stay usable
    }

    void OnGUI()
    {
        int W = Screen.width, H = Screen.height;
        GUI.skin = titleSkin;
        GUI.Label(new Rect(W / 2 - 330, H / 2 - 200, 150, 30), ContentNames.MenuTitle);

        DrawTab(0, new Rect(W / 2 - 330, H / 2 - 165, 100, 60), true);
        DrawTab(1, new Rect(W / 2 - 230, H / 2 - 165, 100, 60), serverTabEnabled);
        DrawTab(2, new Rect(W / 2 - 130, H / 2 - 165, 100, 60), LengthOf(layoutList2) > 0);

        GUI.skin = titleSkin;
        GUI.Label(new Rect(W / 2 - 330, H / 2 - 100, 180, 60), tableName);
        GUI.Label(new Rect(W / 2 - 150, H / 2 - 100, 130, 60), infoText);

        GUI.skin = null;
        Rect previewRect = new Rect(W / 2 - 280, H / 2 - 35, 200, 150);
        if (GUI.Button(previewRect, preview) && previewShown)
            OptionsMenu.saveRequested = true;

        if (rating > 0 && tableSource == LayoutSerializer.Source1)
        {
            GUI.skin = starSkin;
            for (int i = 0; i < 5; i++)
                GUI.Label(new Rect(W / 2 - 218 + 16 * i, H / 2 - 52, 16, 16), stars[i]);
        }

        GUI.skin = frameSkin;
        GUI.Button(previewRect, "");

        GUI.skin = leftSkin;
        if (GUI.Button(new Rect(W / 2 - 340, H / 2 - 35, 50, 150), "") && previewShown)
        {
            stepping = true;
            Step(-1);
        }
        GUI.skin = rightSkin;
        if (GUI.Button(new Rect(W / 2 - 70, H / 2 - 35, 50, 150), "") && previewShown)
        {
            stepping = true;
            Step(1);
        }

        GUI.skin = titleSkin;
        if (sliderValue > sliderMaximum)
            sliderValue = sliderMaximum;
        sliderValue = GUI.HorizontalSlider(new Rect(W / 2 - 280, H / 2 + 130, 200, 30), sliderValue, 0, sliderMaximum);

        GUI.Label(new Rect(W / 2 + 50, H / 2 - 170, 150, 30), ContentNames.EffectsCaption);
        effectsVolume = GUI.HorizontalSlider(new Rect(W / 2 + 50, H / 2 - 130, 250, 30), effectsVolume, 0.0f, 1.0f);
        GUI.Label(new Rect(W / 2 + 50, H / 2 - 80, 150, 30), ContentNames.MusicCaption);
        musicVolume = GUI.HorizontalSlider(new Rect(W / 2 + 50, H / 2 - 40, 250, 30), musicVolume, 0.0f, 0.5f);
        showHelp = GUI.Toggle(new Rect(W / 2 + 50, H / 2 + 30, 170, 60), showHelp, ContentNames.HelpCaption);
        showTouchZones = GUI.Toggle(new Rect(W / 2 + 50, H / 2 + 100, 170, 60), showTouchZones, ContentNames.TouchZoneCaption);
    }

    // Contents made once: a toolbar given texts makes new contents for them at every call.
    static readonly GUIControlContent[][] s_TabLabels = {
        new GUIControlContent[] { new GUIControlContent(ContentNames.TabBuiltin) },
        new GUIControlContent[] { new GUIControlContent(ContentNames.TabShared) },
        new GUIControlContent[] { new GUIControlContent(ContentNames.TabOwn) } };

    void DrawTab(int source, Rect position, bool enabled)
    {
        GUI.skin = tabSkins[source];
        GUI.enabled = enabled;
        if (GUI.Toolbar(position, tableSource - source, s_TabLabels[source]) == 0)
            tableSource = source;
        GUI.enabled = true;
    }

    // A fresh preview with the layout's thumbnail, stamped with the score badge when the table has a
    // best score.
    void ShowLayoutPreview(LayoutSerializer layout)
    {
        if (preview != null)
            Object.Destroy(preview);
        preview = new Texture2D(200, 150, 5, false);
        if (layout.thumbnail != null)
            preview.LoadImage(layout.thumbnail);
        if (HasScore() && scoreBadge != null)
        {
            preview.SetPixels(179, 129, 20, 20, scoreBadge.GetPixels(0, 0, 20, 20));
            preview.Apply();
        }
        previewShown = true;
        previewReady = true;
    }

    void ShowPlaceholder()
    {
        if (preview != null)
            Object.Destroy(preview);
        preview = placeholder != null ? (Texture2D)Object.Instantiate(placeholder) : new Texture2D(200, 150);
    }

    LayoutSerializer SerializerFor(string fileName, int source)
    {
        if (serializer == null)
            serializer = new LayoutSerializer(fileName, source);
        serializer.layoutName = fileName;
        serializer.source = source;
        return serializer;
    }

    bool ReadLocal(int source, string fileName)
    {
        LayoutSerializer layout = SerializerFor(fileName, source);
        if (source == LayoutSerializer.Source0)
            return layout.ReadSource0();
        if (source == LayoutSerializer.Source1)
            return layout.ReadSource1();
        return layout.ReadSource2();
    }

    void ShowLocal(int source, string fileName)
    {
        if (ReadLocal(source, fileName))
        {
            ShowLayoutPreview(serializer);
            infoText = ContentNames.InfoCaption + serializer.infoText;
        }
        else
        {
            // Every failed end shows the placeholder and frees the bar again.
            ShowPlaceholder();
            previewShown = true;
            previewReady = true;
        }
    }

    // Waits for a layout download; a touch abandons it.
    IEnumerator WaitForLayout()
    {
        while (!imageLoader.layoutDone)
        {
            if (imageLoader.error || Input.GetMouseButtonDown(0))
            {
                imageLoader.error = true;
                yield break;
            }
            yield return null;
        }
    }

    public IEnumerator LoadThumbnailsCoroutine()
    {
        rating = -1;
        string[] list = ListOfSource(tableSource);
        if (tableSource != LayoutSerializer.Source1)
        {
            if (list != null && selectedIndex >= 0 && selectedIndex < list.Length)
                tableName = list[selectedIndex];
            ShowLocal(tableSource, FileNameOf(tableName));
            stepping = false;
            yield break;
        }

        if (serverEntries != null && selectedIndex >= 0 && selectedIndex < serverEntries.Length)
            infoText = ContentNames.InfoCaption + ServerLineInfo(serverEntries[selectedIndex]);
        if (layoutList1 != null && selectedIndex >= 0 && selectedIndex < layoutList1.Length)
            tableName = layoutList1[selectedIndex];
        string fileName = FileNameOf(tableName);
        if (ReadLocal(LayoutSerializer.Source1, fileName))
        {
            ShowLayoutPreview(serializer);
            yield break;
        }
        ShowPlaceholder();
        if (imageLoader == null || !GameSettings.online)
        {
            previewShown = true;
            previewReady = true;
            yield break;
        }
        previewReady = false;
        StartCoroutine(imageLoader.FetchLayout(fileName));
        yield return StartCoroutine(WaitForLayout());
        if (previewReady)
            yield break;
        if (!imageLoader.error)
        {
            LayoutSerializer received = new LayoutSerializer(fileName, imageLoader.layoutBytes);
            if (received.ReadBytes())
            {
                serializer = received;
                ShowLayoutPreview(received);
                received.layoutName = fileName;
                received.WriteSource1();
                yield break;
            }
        }
        if (selectedIndex > 0 && layoutList1 != null && selectedIndex - 1 < layoutList1.Length)
        {
            selectedIndex--;
            tableName = layoutList1[selectedIndex];
            ShowLocal(LayoutSerializer.Source1, FileNameOf(tableName));
        }
        else if (LengthOf(layoutList0) > 0)
        {
            tableName = layoutList0[0];
            ShowLocal(LayoutSerializer.Source0, FileNameOf(tableName));
        }
        else
        {
            previewShown = true;
            previewReady = true;
        }
    }

    public void ShowCachedServerPreview()
    {
        if (serverEntries != null && selectedIndex >= 0 && selectedIndex < serverEntries.Length)
            infoText = ContentNames.InfoCaption + ServerLineInfo(serverEntries[selectedIndex]);
        if (layoutList1 != null && selectedIndex >= 0 && selectedIndex < layoutList1.Length)
            tableName = layoutList1[selectedIndex];
        LayoutSerializer layout = new LayoutSerializer(FileNameOf(tableName), tableSource);
        if (layout.ReadSource1())
        {
            serializer = layout;
            ShowLayoutPreview(layout);
        }
        else
        {
            ShowPlaceholder();
        }
    }

    public IEnumerator ReloadPreviewCoroutine()
    {
        ShowPlaceholder();
        string fileName = FileNameOf(tableName);
        if (imageLoader == null || !GameSettings.online)
        {
            ShowLocal(LayoutSerializer.Source1, fileName);
            yield break;
        }
        previewReady = false;
        StartCoroutine(imageLoader.FetchLayout(fileName));
        yield return StartCoroutine(WaitForLayout());
        if (previewReady)
            yield break;
        if (imageLoader.error)
        {
            if (ReadLocal(LayoutSerializer.Source1, fileName))
            {
                ShowLayoutPreview(serializer);
                infoText = ContentNames.InfoCaption + serializer.infoText;
            }
            else
            {
                selectedIndex = 0;
                tableSource = LayoutSerializer.Source0;
                if (LengthOf(layoutList0) > 0)
                    tableName = layoutList0[0];
                ShowLocal(LayoutSerializer.Source0, FileNameOf(tableName));
            }
            yield break;
        }
        LayoutSerializer received = new LayoutSerializer(fileName, imageLoader.layoutBytes);
        if (received.ReadBytes())
        {
            serializer = received;
            ShowLayoutPreview(received);
            received.WriteSource1();
            RemoveScore();
        }
        else
        {
            previewShown = true;
            previewReady = true;
        }
    }

    public IEnumerator FetchRatingCoroutine()
    {
        fetching = true;
        if (!GameSettings.online || layoutList1 == null || selectedIndex < 0 || selectedIndex >= layoutList1.Length)
        {
            rating = -1;
            UpdateStars();
            fetching = false;
            stepping = false;
            yield break;
        }
        string fileName = FileNameOf(layoutList1[selectedIndex]);
        requestHash = HashUtility.Md5Hex(fileName + GameSettings.requestKey);
        request = new WWW(RatingUrl(fileName));
        yield return request;
        bool sameFile = layoutList1 != null && selectedIndex >= 0 && selectedIndex < layoutList1.Length &&
                        FileNameOf(layoutList1[selectedIndex]) == fileName;
        if (!sameFile || !string.IsNullOrEmpty(request.error))
            rating = -1;
        else
            rating = ParseRating(request.text);
        UpdateStars();
        fetching = false;
        stepping = false;
    }

    public void UpdateStars()
    {
        FillStars(stars, rating, emptyStar, halfStar, fullStar);
    }

    public static bool HasScore()
    {
        return ScoreIndex() >= 0;
    }

    public static void RemoveScore()
    {
        int at = ScoreIndex();
        if (at >= 0)
            tableScores.RemoveAt(at);
    }

    static int ScoreIndex()
    {
        if (tableScores == null)
            return -1;
        for (int i = 0; i < tableScores.length; i++)
        {
            string entry = tableScores[i] as string;
            if (entry != null && EntryName(entry) == tableName)
                return i;
        }
        return -1;
    }
}
