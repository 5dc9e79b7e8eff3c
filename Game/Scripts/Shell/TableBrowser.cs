using System;
using System.Collections;
using System.IO;
using QuarnEngine;
using Object = QuarnEngine.Object;
using QuarnScript.Lang;
using QuarnGame;

// The main menu's table browser: the three source tabs, the selected table's preview, info and
// rating, and the volume and help options. What it selects lives in GameState, which the play level
// reads.
public class TableBrowser : MonoBehaviour
{
    // Menu (set in the scene).
    public GUISkin titleSkin;
    public GUISkin[] tabSkins = new GUISkin[3];
    public GUISkin frameSkin;
    public GUISkin leftSkin;
    public GUISkin rightSkin;
    public GUISkin starSkin;
    public Texture2D placeholder;
    public Texture2D scoreBadge;
    public Texture2D leftArrow;
    public Texture2D rightArrow;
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
    // The info text as drawn: wrapped at words to the box's width and ended with an ellipsis where
    // the box has no room for more lines, remade only when the text changes.
    string fittedInfo = "";
    bool badgeOverPreview;
    bool showingPlaceholder = true;
    string fittedFrom;
    Func<string, float> measureInfo;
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

    static int LengthOf(string[] list) { return list == null ? 0 : list.Length; }

    void Start()
    {
        if (GameState.tableScores == null)
            GameState.tableScores = new ScriptArray();
        preview = new Texture2D(200, 150);
        Screen.showCursor = true;
        previewShown = true;
        imageLoader = GetComponent<ImageLoader>();
        RefreshLists();
        serverTabEnabled = false;
        serverEntries = null;
        sliderValue = GameState.selectedIndex;
        // A restored selection is no move of the slider.
        previousSliderValue = sliderValue;
        fetching = false;
        // The source the menu opens with is no change of source: its stored table stays selected.
        lastSource = GameState.tableSource;
    }

    // A layout folder that cannot be listed or made leaves its list empty and is named under the
    // menu's title; the other lists and the menu go on working.
    string listFault;

    public string ListFault { get { return listFault; } }

    // The selected table's info line as the menu shows it.
    public string InfoText { get { return infoText; } }

    public void RefreshLists()
    {
        listFault = null;
        GameState.layoutList0 = ListedNames(LayoutSerializer.Source0);
        GameState.layoutList2 = ListedNames(LayoutSerializer.Source2);
        GameState.layoutList1 = ListedNames(LayoutSerializer.Source1);
        SelectCurrentTable();
        StartCoroutine(LoadThumbnailsCoroutine());
        if (!fetching && GameState.tableSource == LayoutSerializer.Source1)
            StartCoroutine(FetchRatingCoroutine());
    }

    string[] ListedNames(int source)
    {
        try
        {
            LayoutDirectory directory = new LayoutDirectory();
            return GameState.ToDisplayNames(source == LayoutSerializer.Source0 ? directory.ListSource0()
                                            : source == LayoutSerializer.Source1 ? directory.ListSource1()
                                                                                : directory.ListSource2());
        }
        catch (IOException e)
        {
            NoteListFault(e.Message);
        }
        catch (UnauthorizedAccessException e)
        {
            NoteListFault(e.Message);
        }
        return new string[0];
    }

    // A downloaded layout is kept for the next time; a folder that cannot take it costs only that.
    void StoreDownloaded(LayoutSerializer received)
    {
        try
        {
            received.WriteSource1();
        }
        catch (IOException e)
        {
            NoteListFault(e.Message);
        }
        catch (UnauthorizedAccessException e)
        {
            NoteListFault(e.Message);
        }
    }

    void NoteListFault(string message)
    {
        Debug.Log(ContentNames.Texts.ListFaultCaption + message);
        if (listFault == null)
            listFault = ContentNames.Texts.ListFaultCaption + message;
    }

    public void SelectCurrentTable()
    {
        currentList = GameState.ListOfSource(GameState.tableSource);
        GameState.selectedIndex = 0;
        if (currentList != null)
        {
            for (int i = 0; i < currentList.Length; i++)
            {
                if (string.Equals(currentList[i], GameState.tableName, StringComparison.Ordinal))
                {
                    GameState.selectedIndex = i;
                    break;
                }
            }
        }
        listReady = true;
    }

    // The shared list comes a page at a time (the image loader asks for the first at start); each
    // page that arrives is taken over with the ones before it, in the server's order.
    void TakeOverServerList()
    {
        if (!listReady || imageLoader == null)
            return;
        if (imageLoader.listReady)
        {
            imageLoader.listReady = false;
            string[] lines = imageLoader.onlineList ?? new string[0];
            int usable = 0;
            for (int i = 0; i < lines.Length; i++)
                if (GameState.ServerLineName(lines[i]) != null)
                    usable++;
            serverEntries = new string[usable];
            GameState.layoutList1 = new string[usable];
            int at = 0;
            for (int i = 0; i < lines.Length; i++)
            {
                string name = GameState.ServerLineName(lines[i]);
                if (name == null)
                    continue;
                serverEntries[at] = lines[i];
                GameState.layoutList1[at] = GameState.DisplayNameOf(name);
                at++;
            }
            if (usable > 0)
                serverTabEnabled = true;
            // A page that failed is asked for again only when the player moves.
            pageAsked = imageLoader.listPageFailed;
            KeepSelectedTable();
        }
        else if (serverEntries != null)
        {
            return;
        }
        else if (imageLoader.error)
        {
            if (storedListTaken)
                return;
            storedListTaken = true;
            GameState.layoutList1 = ListedNames(LayoutSerializer.Source1);
            if (GameState.layoutList1.Length > 0)
                serverTabEnabled = true;
            KeepSelectedTable();
        }
        else
        {
            storedListTaken = false;
        }
    }

    // The next page of the shared list is asked for when the player has come to the last table
    // held, on the Shared tab: pages nobody looks at are never fetched. One ask per arrival or move,
    // so a page that fails is not asked for again every frame.
    bool pageAsked;

    void AskForShownPage()
    {
        if (pageAsked || serverEntries == null || imageLoader == null || !imageLoader.MorePages || imageLoader.listFetching ||
            GameState.tableSource != LayoutSerializer.Source1)
            return;
        if (GameState.selectedIndex < serverEntries.Length - 1 && sliderValue < sliderMaximum)
            return;
        pageAsked = true;
        StartCoroutine(imageLoader.FetchNextListPage());
    }

    // A new shared list comes in another order than the one the selection was made in: the
    // selection follows the named table, or falls to the list's first table, shown and named, so
    // that the table the menu names is always the one that is played. A named table not among the
    // pages held yet is looked for in the next page before the selection falls, up to a bound: a
    // name the server no longer lists must not cost a walk through the whole list.
    const int RestoreSearchPages = 20;

    void KeepSelectedTable()
    {
        if (GameState.tableSource != LayoutSerializer.Source1)
            return;
        string[] list = GameState.layoutList1;
        int at = -1;
        for (int i = 0; list != null && i < list.Length; i++)
        {
            if (string.Equals(list[i], GameState.tableName, StringComparison.Ordinal))
            {
                at = i;
                break;
            }
        }
        if (at < 0 && serverEntries != null && imageLoader.MorePages && !imageLoader.listPageFailed &&
            imageLoader.ListPages < RestoreSearchPages && !string.IsNullOrEmpty(GameState.tableName))
        {
            pageAsked = true;
            StartCoroutine(imageLoader.FetchNextListPage());
            return;
        }
        GameState.selectedIndex = Math.Max(0, at);
        sliderValue = GameState.selectedIndex;
        previousSliderValue = sliderValue;
        if (at < 0 && LengthOf(list) > 0)
            StartCoroutine(LoadThumbnailsCoroutine());
    }

    static string ServerLineInfo(string line)
    {
        int at = line.IndexOf(ContentNames.Server.ServerListFieldSeparator, StringComparison.Ordinal);
        return at < 0 ? "" : line.Substring(at + ContentNames.Server.ServerListFieldSeparator.Length).Trim();
    }

    void Update()
    {
        TakeOverServerList();

        string[] list = GameState.ListOfSource(GameState.tableSource);
        // An empty list keeps the slider at its first place.
        sliderMaximum = Math.Max(0, LengthOf(list) - 1);
        AskForShownPage();
        if (GameState.tableSource != lastSource)
        {
            GameState.selectedIndex = 0;
            StartCoroutine(LoadThumbnailsCoroutine());
        }
        lastSource = GameState.tableSource;

        bool stable = sliderValue == previousSliderValue;
        if (stable && !previewShown && !stepping &&
            (GameState.tableSource != LayoutSerializer.Source1 || Input.GetMouseButtonUp(0)))
        {
            if (GameState.previewReady)
            {
                GameState.selectedIndex = checked((int)Mathf.Floor(sliderValue));
                StartCoroutine(LoadThumbnailsCoroutine());
            }
            else
            {
                sliderValue = GameState.selectedIndex;
            }
        }
        else if (stable && !previewShown && !stepping && GameState.tableSource == LayoutSerializer.Source1 && Input.GetMouseButton(0))
        {
            GameState.selectedIndex = checked((int)Mathf.Floor(sliderValue));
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
        if (GameState.tableSource == LayoutSerializer.Source1 && Input.GetKeyDown(ContentNames.Input.ReloadKey))
            StartCoroutine(ReloadPreviewCoroutine());
        if (!fetching && Input.GetMouseButtonUp(0) && GameState.tableSource == LayoutSerializer.Source1 && !stepping)
            StartCoroutine(FetchRatingCoroutine());
    }

    // Moves the selection by one entry (arrows and arrow buttons).
    void Step(int direction)
    {
        pageAsked = false;
        GameState.selectedIndex = checked(GameState.selectedIndex + direction);
        int length = LengthOf(GameState.ListOfSource(GameState.tableSource));
        bool loading = false;
        if (GameState.selectedIndex < 0)
        {
            GameState.selectedIndex = 0;
        }
        else if (GameState.selectedIndex < length)
        {
            sliderValue = GameState.selectedIndex;
            previousSliderValue = GameState.selectedIndex;
            loading = true;
            StartCoroutine(LoadThumbnailsCoroutine());
        }
        else
        {
            GameState.selectedIndex = Math.Max(0, length - 1);
            sliderValue = GameState.selectedIndex;
            previousSliderValue = GameState.selectedIndex;
        }
        if (!fetching && GameState.tableSource == LayoutSerializer.Source1)
            StartCoroutine(FetchRatingCoroutine());
        else if (!loading)
            stepping = false; // nothing will arrive to clear it: the arrows and slider stay usable
    }

    void OnGUI()
    {
        int W = Screen.width, H = Screen.height;
        GUI.skin = titleSkin;
        GUI.Label(new Rect(W / 2 - 330, H / 2 - 200, 150, 30), ContentNames.Texts.MenuTitle);
        if (listFault != null)
            GUI.Label(new Rect(W / 2 - 170, H / 2 - 200, 500, 30), listFault);

        DrawTab(0, new Rect(W / 2 - 330, H / 2 - 165, 100, 60), true);
        DrawTab(1, new Rect(W / 2 - 230, H / 2 - 165, 100, 60), serverTabEnabled);
        DrawTab(2, new Rect(W / 2 - 130, H / 2 - 165, 100, 60), LengthOf(GameState.layoutList2) > 0);

        GUI.skin = titleSkin;
        GUI.Label(new Rect(W / 2 - 330, H / 2 - 100, 180, 60), GameState.tableName);
        GUI.Label(new Rect(W / 2 - 150, H / 2 - 100, InfoWidth, InfoHeight), FittedInfo());

        // The frame goes under the picture: a skin button's background is opaque and hid the
        // preview when it was drawn on top.
        Rect previewRect = new Rect(W / 2 - 280, H / 2 - 35, 200, 150);
        GUI.skin = frameSkin;
        if (GUI.Button(previewRect, "") && previewShown)
            OptionsMenu.saveRequested = true;
        // The placeholder is drawn from the asset itself; its copy stands in only for code that
        // reads the preview texture.
        Texture2D shown = showingPlaceholder && placeholder != null ? placeholder : preview;
        if (shown != null)
            GUI.DrawTexture(new Rect(previewRect.x + PreviewInset, previewRect.y + PreviewInset,
                                     previewRect.width - 2 * PreviewInset, previewRect.height - 2 * PreviewInset),
                            shown, ScaleMode.ScaleToFit);
        if (badgeOverPreview)
            GUI.DrawTexture(new Rect(previewRect.xMax - PreviewInset - 21, previewRect.y + PreviewInset + 1, 20, 20), scoreBadge);

        if (rating > 0 && GameState.tableSource == LayoutSerializer.Source1)
        {
            GUI.skin = starSkin;
            for (int i = 0; i < 5; i++)
                GUI.Label(new Rect(W / 2 - 218 + 16 * i, H / 2 - 52, 16, 16), stars[i]);
        }

        GUI.skin = leftSkin;
        if (DrawArrow(new Rect(W / 2 - 340, H / 2 - 35, 50, 150), leftArrow) && previewShown)
        {
            stepping = true;
            Step(-1);
        }
        GUI.skin = rightSkin;
        if (DrawArrow(new Rect(W / 2 - 70, H / 2 - 35, 50, 150), rightArrow) && previewShown)
        {
            stepping = true;
            Step(1);
        }

        GUI.skin = titleSkin;
        if (sliderValue > sliderMaximum)
            sliderValue = sliderMaximum;
        sliderValue = GUI.HorizontalSlider(new Rect(W / 2 - 280, H / 2 + 130, 200, 30), sliderValue, 0, sliderMaximum);

        GUI.Label(new Rect(W / 2 + 50, H / 2 - 170, 150, 30), ContentNames.Texts.EffectsCaption);
        GameState.effectsVolume = GUI.HorizontalSlider(new Rect(W / 2 + 50, H / 2 - 130, 250, 30), GameState.effectsVolume, 0.0f, 1.0f);
        GUI.Label(new Rect(W / 2 + 50, H / 2 - 80, 150, 30), ContentNames.Texts.MusicCaption);
        GameState.musicVolume = GUI.HorizontalSlider(new Rect(W / 2 + 50, H / 2 - 40, 250, 30), GameState.musicVolume, 0.0f, 0.5f);
        GameState.showHelp = GUI.Toggle(new Rect(W / 2 + 50, H / 2 + 30, 170, 60), GameState.showHelp, ContentNames.Texts.HelpCaption);
        GameState.showTouchZones = GUI.Toggle(new Rect(W / 2 + 50, H / 2 + 100, 170, 60), GameState.showTouchZones, ContentNames.Texts.TouchZoneCaption);
    }

    // The info box reaches down to just above the preview so three lines fit with their descenders.
    const float InfoWidth = 130, InfoHeight = 64, PreviewInset = 3;

    // The arrow buttons carry a drawn arrow: the skin's button background alone says nothing about
    // the way it steps.
    static bool DrawArrow(Rect position, Texture2D arrow)
    {
        return arrow != null ? GUI.Button(position, arrow) : GUI.Button(position, "");
    }

    string FittedInfo()
    {
        if ((object)fittedFrom == (object)infoText)
            return fittedInfo;
        GUIStyle style = GUI.skin.label;
        if (measureInfo == null)
        {
            // A wrapping style measures every word on a line of its own: lines are measured unwrapped.
            GUIStyle unwrapped = new GUIStyle();
            measureInfo = line =>
            {
                GUIStyle label = GUI.skin.label;
                unwrapped.font = label.font;
                unwrapped.fontSize = label.fontSize;
                unwrapped.fontStyle = label.fontStyle;
                unwrapped.wordWrap = false;
                return unwrapped.CalcSize(new GUIControlContent(line)).x;
            };
        }
        float lineHeight = Math.Max(1f, style.lineHeight);
        // The box clips at its own edge, below the top padding only.
        int lines = Math.Max(1, (int)((InfoHeight - style.padding.top) / lineHeight));
        fittedInfo = FitText(infoText, measureInfo, InfoWidth - style.padding.horizontal, lines);
        fittedFrom = infoText;
        return fittedInfo;
    }

    // The text broken at spaces into lines no wider than the width; when more lines than maxLines
    // would be needed, the last one shown ends in "..." so no line is ever cut by the box. A word
    // wider than the whole line is shortened the same way.
    public static string FitText(string text, Func<string, float> widthOf, float width, int maxLines)
    {
        if (string.IsNullOrEmpty(text) || maxLines < 1)
            return "";
        string[] words = text.Replace('\n', ' ').Split(new[] { ' ' }, StringSplitOptions.RemoveEmptyEntries);
        var result = new System.Text.StringBuilder();
        string line = "";
        int lineCount = 1;
        for (int i = 0; i < words.Length; i++)
        {
            string candidate = line.Length == 0 ? words[i] : line + " " + words[i];
            if (widthOf(candidate) <= width)
            {
                line = candidate;
                continue;
            }
            if (line.Length == 0 || lineCount == maxLines)
            {
                // No room left: the last line shown (or the over-wide word) ends the text.
                result.Append(Shortened(candidate, widthOf, width));
                return result.ToString();
            }
            result.Append(line).Append('\n');
            lineCount++;
            line = words[i];
            if (widthOf(line) > width)
            {
                if (lineCount == maxLines || i == words.Length - 1)
                {
                    result.Append(Shortened(line, widthOf, width));
                    return result.ToString();
                }
                result.Append(Shortened(line, widthOf, width)).Append('\n');
                lineCount++;
                line = "";
            }
        }
        return result.Append(line).ToString();
    }

    // The longest start of the text that fits with the ellipsis after it.
    static string Shortened(string text, Func<string, float> widthOf, float width)
    {
        const string Ellipsis = "...";
        for (int length = text.Length - 1; length > 0; length--)
        {
            string shorter = text.Substring(0, length).TrimEnd() + Ellipsis;
            if (widthOf(shorter) <= width)
                return shorter;
        }
        return widthOf(Ellipsis) <= width ? Ellipsis : "";
    }

    // Contents made once: a toolbar given texts makes new contents for them at every call.
    static readonly GUIControlContent[][] s_TabLabels = {
        new GUIControlContent[] { new GUIControlContent(ContentNames.Texts.TabBuiltin) },
        new GUIControlContent[] { new GUIControlContent(ContentNames.Texts.TabShared) },
        new GUIControlContent[] { new GUIControlContent(ContentNames.Texts.TabOwn) } };

    void DrawTab(int source, Rect position, bool enabled)
    {
        GUI.skin = tabSkins[source];
        GUI.enabled = enabled;
        if (GUI.Toolbar(position, GameState.tableSource - source, s_TabLabels[source]) == 0)
            GameState.tableSource = source;
        GUI.enabled = true;
    }

    // A fresh preview with the layout's thumbnail, stamped with the score badge when the table has a
    // best score.
    void ShowLayoutPreview(LayoutSerializer layout)
    {
        if (layout.thumbnail != null && layout.thumbnail.Length > 0)
        {
            if (preview != null)
                Object.Destroy(preview);
            preview = new Texture2D(200, 150, 5, false);
            preview.LoadImage(layout.thumbnail);
            showingPlaceholder = false;
            if (GameState.HasScore() && scoreBadge != null)
                StampBadge(preview, scoreBadge);
            badgeOverPreview = false;
        }
        else
        {
            // A layout without a thumbnail stores none (length 0): a fresh texture would show
            // whatever its memory held, so the placeholder stands in, and the badge is drawn over it
            // (the shipped placeholder is not readable).
            ShowPlaceholder();
            badgeOverPreview = GameState.HasScore() && scoreBadge != null;
        }
        previewShown = true;
        GameState.previewReady = true;
    }

    // The badge goes in the top right corner of the preview as decoded: a thumbnail may come in
    // another size than the preview was made with, and the stamp stays inside both pictures.
    public static void StampBadge(Texture2D target, Texture2D badge)
    {
        int w = Math.Min(Math.Min(badge.width, 20), target.width);
        int h = Math.Min(Math.Min(badge.height, 20), target.height);
        if (w <= 0 || h <= 0)
            return;
        int x = Math.Max(0, target.width - w - 1);
        int y = Math.Max(0, target.height - h - 1);
        target.SetPixels(x, y, w, h, badge.GetPixels(0, 0, w, h));
        target.Apply();
    }

    void ShowPlaceholder()
    {
        badgeOverPreview = false;
        showingPlaceholder = true;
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
            infoText = ContentNames.Texts.InfoCaption + serializer.infoText;
        }
        else
        {
            // Every failed end shows the placeholder and frees the bar again.
            ShowPlaceholder();
            previewShown = true;
            GameState.previewReady = true;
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
        string[] list = GameState.ListOfSource(GameState.tableSource);
        if (GameState.tableSource != LayoutSerializer.Source1)
        {
            if (list != null && GameState.selectedIndex >= 0 && GameState.selectedIndex < list.Length)
                GameState.tableName = list[GameState.selectedIndex];
            ShowLocal(GameState.tableSource, GameState.FileNameOf(GameState.tableName));
            stepping = false;
            yield break;
        }

        if (serverEntries != null && GameState.selectedIndex >= 0 && GameState.selectedIndex < serverEntries.Length)
            infoText = ContentNames.Texts.InfoCaption + ServerLineInfo(serverEntries[GameState.selectedIndex]);
        if (GameState.layoutList1 != null && GameState.selectedIndex >= 0 && GameState.selectedIndex < GameState.layoutList1.Length)
            GameState.tableName = GameState.layoutList1[GameState.selectedIndex];
        string fileName = GameState.FileNameOf(GameState.tableName);
        if (ReadLocal(LayoutSerializer.Source1, fileName))
        {
            ShowLayoutPreview(serializer);
            yield break;
        }
        ShowPlaceholder();
        if (imageLoader == null || !GameSettings.online)
        {
            previewShown = true;
            GameState.previewReady = true;
            yield break;
        }
        GameState.previewReady = false;
        StartCoroutine(imageLoader.FetchLayout(fileName));
        yield return StartCoroutine(WaitForLayout());
        if (GameState.previewReady)
            yield break;
        if (!imageLoader.error)
        {
            LayoutSerializer received = new LayoutSerializer(fileName, imageLoader.layoutBytes);
            if (received.ReadBytes())
            {
                serializer = received;
                ShowLayoutPreview(received);
                received.layoutName = fileName;
                StoreDownloaded(received);
                yield break;
            }
        }
        if (GameState.selectedIndex > 0 && GameState.layoutList1 != null && GameState.selectedIndex - 1 < GameState.layoutList1.Length)
        {
            GameState.selectedIndex--;
            GameState.tableName = GameState.layoutList1[GameState.selectedIndex];
            ShowLocal(LayoutSerializer.Source1, GameState.FileNameOf(GameState.tableName));
        }
        else if (LengthOf(GameState.layoutList0) > 0)
        {
            GameState.tableName = GameState.layoutList0[0];
            ShowLocal(LayoutSerializer.Source0, GameState.FileNameOf(GameState.tableName));
        }
        else
        {
            previewShown = true;
            GameState.previewReady = true;
        }
    }

    public void ShowCachedServerPreview()
    {
        if (serverEntries != null && GameState.selectedIndex >= 0 && GameState.selectedIndex < serverEntries.Length)
            infoText = ContentNames.Texts.InfoCaption + ServerLineInfo(serverEntries[GameState.selectedIndex]);
        if (GameState.layoutList1 != null && GameState.selectedIndex >= 0 && GameState.selectedIndex < GameState.layoutList1.Length)
            GameState.tableName = GameState.layoutList1[GameState.selectedIndex];
        LayoutSerializer layout = new LayoutSerializer(GameState.FileNameOf(GameState.tableName), GameState.tableSource);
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
        string fileName = GameState.FileNameOf(GameState.tableName);
        if (imageLoader == null || !GameSettings.online)
        {
            ShowLocal(LayoutSerializer.Source1, fileName);
            yield break;
        }
        GameState.previewReady = false;
        StartCoroutine(imageLoader.FetchLayout(fileName));
        yield return StartCoroutine(WaitForLayout());
        if (GameState.previewReady)
            yield break;
        if (imageLoader.error)
        {
            if (ReadLocal(LayoutSerializer.Source1, fileName))
            {
                ShowLayoutPreview(serializer);
                infoText = ContentNames.Texts.InfoCaption + serializer.infoText;
            }
            else
            {
                GameState.selectedIndex = 0;
                GameState.tableSource = LayoutSerializer.Source0;
                if (LengthOf(GameState.layoutList0) > 0)
                    GameState.tableName = GameState.layoutList0[0];
                ShowLocal(LayoutSerializer.Source0, GameState.FileNameOf(GameState.tableName));
            }
            yield break;
        }
        LayoutSerializer received = new LayoutSerializer(fileName, imageLoader.layoutBytes);
        if (received.ReadBytes())
        {
            serializer = received;
            ShowLayoutPreview(received);
            StoreDownloaded(received);
            GameState.RemoveScore();
        }
        else
        {
            previewShown = true;
            GameState.previewReady = true;
        }
    }

    public IEnumerator FetchRatingCoroutine()
    {
        fetching = true;
        if (!GameSettings.online || GameState.layoutList1 == null || GameState.selectedIndex < 0 || GameState.selectedIndex >= GameState.layoutList1.Length)
        {
            rating = -1;
            UpdateStars();
            fetching = false;
            stepping = false;
            yield break;
        }
        string fileName = GameState.FileNameOf(GameState.layoutList1[GameState.selectedIndex]);
        requestHash = HashUtility.Md5Hex(fileName + GameSettings.requestKey);
        request = new WWW(GameState.RatingUrl(fileName));
        yield return request;
        bool sameFile = GameState.layoutList1 != null && GameState.selectedIndex >= 0 && GameState.selectedIndex < GameState.layoutList1.Length &&
                        GameState.FileNameOf(GameState.layoutList1[GameState.selectedIndex]) == fileName;
        if (!sameFile || !string.IsNullOrEmpty(request.error))
            rating = -1;
        else
            rating = GameState.ParseRating(request.text);
        UpdateStars();
        fetching = false;
        stepping = false;
    }

    public void UpdateStars()
    {
        GameState.FillStars(stars, rating, emptyStar, halfStar, fullStar);
    }
}
