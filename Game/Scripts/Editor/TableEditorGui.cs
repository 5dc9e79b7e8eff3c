using System;
using QuarnEngine;
using Object = QuarnEngine.Object;
using QuarnGame;

// The editor's toolbar along the bottom of the screen, its part palette and its six windows.
public partial class TableEditor
{
    [NonSerialized] public Texture2D previewTexture;
    [NonSerialized] public int textureNumber;
    [NonSerialized] public float sliderValue;
    [NonSerialized] public float lastSliderValue;
    [NonSerialized] public int loadTab;
    [NonSerialized] public string[] shownList;
    [NonSerialized] public bool uploadWindowShown;
    [NonSerialized] public bool uploadDone;
    // One upload at a time: a second one started mid-flight would share the status fields with the
    // first and report whichever ends last.
    [NonSerialized] public bool uploadInFlight;
    [NonSerialized] public string uploadStatus = "";
    [NonSerialized] public string uploadReply = "";
    [NonSerialized] public bool shiftHeld;
    // What the message window says: a layout that cannot be built, or a save that failed.
    [NonSerialized] public string messageText = "";

    [NonSerialized] public Rect loadWindowRect, saveWindowRect, helpWindowRect, messageWindowRect, uploadWindowRect, textureWindowRect;

    const int SharedWindowId = 10;
    const int UploadWindowId = 80;
    const int MessageWindowId = 50;

    // Contents and window functions are made once: the GUI runs several passes a frame.
    GUIControlContent[] toolContents;
    GUIControlContent[] partContents;
    GUIWindowCallback saveWindowCall, loadWindowCall, helpWindowCall, textureWindowCall, uploadWindowCall, messageWindowCall;
    static readonly string[][] TabLabels = {
        new string[] { ContentNames.Texts.TabBuiltin }, new string[] { ContentNames.Texts.TabShared }, new string[] { ContentNames.Texts.TabOwn } };

    void LayOutWindows(float w, float h)
    {
        loadWindowRect = CentredRect(w, h, 200, 165, 400, 330);
        saveWindowRect = CentredRect(w, h, 170, 150, 340, 320);
        helpWindowRect = CentredRect(w, h, 250, 150, 500, 300);
        messageWindowRect = CentredRect(w, h, 150, 100, 300, 200);
        uploadWindowRect = CentredRect(w, h, 150, 100, 300, 200);
        textureWindowRect = CentredRect(w, h, 125, 125, 250, 250);
    }

    static Rect CentredRect(float w, float h, float a, float b, float width, float height)
    {
        return new Rect(w / 2 - a, h / 2 - b, width, height);
    }

    void PrepareGuiContents()
    {
        if (toolContents != null)
            return;
        int tools = toolIcons != null ? toolIcons.Length : 0;
        toolContents = new GUIControlContent[tools];
        for (int i = 0; i < tools; i++)
            toolContents[i] = new GUIControlContent(toolIcons[i], toolTips != null && i < toolTips.Length ? toolTips[i] : "");
        int parts = partIcons != null ? partIcons.Length : 0;
        partContents = new GUIControlContent[parts];
        for (int i = 0; i < parts; i++)
            partContents[i] = new GUIControlContent(partIcons[i], partIcons[i] != null ? partIcons[i].name : "");
        saveWindowCall = SaveWindow;
        loadWindowCall = LoadWindow;
        helpWindowCall = HelpWindow;
        textureWindowCall = TextureWindow;
        uploadWindowCall = UploadWindow;
        messageWindowCall = MessageWindow;
    }

    void OnGUI()
    {
        if (GameState.capturingThumbnail)
            return;
        PrepareGuiContents();
        if (GameState.messageShown)
        {
            GUI.skin = defaultSkin;
            messageWindowRect = GUI.Window(MessageWindowId, messageWindowRect, messageWindowCall, ContentNames.EditorTexts.MessageWindowTitle);
            GUI.skin = null;
            return;
        }
        if (!GameState.isRunning)
            DrawToolbar();
        DrawWindows();
    }

    bool ToolButton(float x, float y, int tool, GUISkin skin, bool enabled)
    {
        GUI.skin = skin;
        GUI.enabled = enabled;
        bool pressed = GUI.Button(new Rect(x, y, buttonSize, buttonSize), toolContents[tool]);
        GUI.enabled = true;
        return pressed && enabled;
    }

    int SelectionCount { get { return GameState.placedParts != null ? GameState.placedParts.length : 0; } }

    GameObject FirstSelected { get { return SelectionCount > 0 ? GameState.placedParts[0] as GameObject : null; } }

    // The fill and track markers sit in a part's kind, which it keeps for life: they are read once
    // per selected part, not in every GUI pass (reading a name makes a string).
    // Whether it turns is read with them: a part keeps its family for life too.
    GameObject markedPart;
    bool markedFill, markedTrack, markedTurns;

    void ReadMarkers(GameObject part)
    {
        if (ReferenceEquals(part, markedPart))
            return;
        markedPart = part;
        string name = part != null ? part.name : "";
        markedFill = name.IndexOf(ContentNames.Catalog.PartFillMarker, StringComparison.Ordinal) >= 0;
        markedTrack = name.IndexOf(ContentNames.Objects.TrackPartMarker, StringComparison.Ordinal) >= 0;
        markedTurns = TablePartCalls.Turns(part);
    }

    void DrawToolbar()
    {
        float X = toolbarRect.x, Y = toolbarRect.y, W = toolbarRect.width, R = X + W;
        int B = buttonSize;
        bool textureIdle = !GameState.playfieldTextureReady;
        bool editing = !GameState.isRunning && textureIdle;
        int selected = SelectionCount;
        GameObject first = FirstSelected;
        ReadMarkers(first);

        GUI.Box(toolbarRect, "");
        if (ToolButton(X + 20, Y + 15, 0, firstButtonSkin, editing))
            OpenPanel(ref GameState.editorPanelB);
        if (ToolButton(X + 20 + B, Y + 15, 1, middleButtonSkin, editing))
            OpenPanel(ref GameState.editorPanelA);
        if (ToolButton(X + 20 + 2 * B, Y + 15, 2, middleButtonSkin, canUpload && !uploadInFlight))
            StartCoroutine(UploadLayout());
        if (ToolButton(X + 20 + 3 * B, Y + 15, 3, lastButtonSkin, true))
            NewTable();

        DrawPalette(X, Y, editing && partCount < GameState.maxParts);

        bool oneSelected = textureIdle && selected == 1;
        bool rotatable = oneSelected && first != null && markedTurns;
        shiftHeld = rotatable && (Input.GetKey(303) || Input.GetKey(304));
        if (ToolButton(R - 25 - 6 * B, Y + 15, shiftHeld ? 7 : 6, middleButtonSkin, rotatable))
        {
            TablePartCalls.Turn(first, shiftHeld ? GameState.rotationStep : -GameState.rotationStep);
            canUpload = false;
        }

        if (selected > 0 && markedFill)
        {
            if (ToolButton(R - 25 - 7 * B, Y + 15, 13, firstButtonSkin, oneSelected))
            {
                SnappingPart snapping = first.GetComponent<SnappingPart>();
                if (snapping != null)
                    snapping.RebuildMesh();
                canUpload = false;
            }
        }
        else if (ToolButton(R - 25 - 7 * B, Y + 15, 5, firstButtonSkin, oneSelected && markedTrack))
        {
            TablePartCalls.CycleTrackKind(first);
            canUpload = false;
        }

        if (ToolButton(R - 25 - 5 * B, Y + 15, 8, lastButtonSkin, oneSelected))
        {
            TablePartCalls.NextVariant(first);
            if (markedTrack)
                TablePartCalls.ToggleTrackVariant(first);
            canUpload = false;
        }

        if (ToolButton(R - 20 - 4 * B, Y + 15, 4, firstButtonSkin, editing))
        {
            bool wasOpen = GameState.editorPanelD;
            GameState.editorPanelA = GameState.editorPanelB = GameState.editorPanelC = false;
            if (!wasOpen)
                StartCoroutine(ReloadTexture());
            GameState.editorPanelD = !wasOpen;
        }
        if (ToolButton(R - 20 - 3 * B, Y + 15, 12, middleButtonSkin, editing))
            NextSkin();
        if (ToolButton(R - 20 - 2 * B, Y + 15, 9, middleButtonSkin, textureIdle))
            StartTestPlay();
        if (ToolButton(R - 20 - B, Y + 15, 11, lastButtonSkin, textureIdle))
            OpenPanel(ref GameState.editorPanelC);
        GUI.skin = null;
    }

    // Opening one of the save, load, help and texture windows closes the other three; its own
    // button closes it again.
    static void OpenPanel(ref bool panel)
    {
        bool wasOpen = panel;
        GameState.editorPanelA = GameState.editorPanelB = GameState.editorPanelC = GameState.editorPanelD = false;
        panel = !wasOpen;
    }

    void DrawPalette(float X, float Y, bool enabled)
    {
        int B = buttonSize;
        int n = partContents.Length;
        GUI.enabled = enabled;
        paletteScroll = GUI.BeginScrollView(new Rect(X + 30 + 4 * B, Y + 10, toolbarRect.width - 190 - 9 * B, 85), paletteScroll,
                                            new Rect(0, 0, (n - 1) * (B + 3), 50));
        for (int i = 0; i < n; i++)
        {
            GUI.skin = i == 0 ? firstButtonSkin : (i == n - 1 ? lastButtonSkin : middleButtonSkin);
            if (GUI.RepeatButton(new Rect(B * i + 5, 5, B, B), partContents[i]) && enabled)
                PalettePressed(i);
        }
        GUI.EndScrollView();
        GUI.enabled = true;
    }

    // A held palette button creates one part: the new part follows the pointer until it is let go.
    public void PalettePressed(int model)
    {
        if (!GameState.layoutChanged)
            CreatePart(model);
    }

    public void NextSkin()
    {
        int skins = tableController != null && tableController.skinMaterials != null ? tableController.skinMaterials.Length : 0;
        GameState.skinIndex = checked(GameState.skinIndex + 1);
        if (GameState.skinIndex >= skins)
            GameState.skinIndex = 0;
        if (tableController != null)
            tableController.ApplySkin();
        GameObject[] parts = GameObject.FindGameObjectsWithTag(ContentNames.Catalog.TagPart);
        for (int i = 0; i < parts.Length; i++)
            TablePartCalls.ApplySkin(parts[i]);
        ApplyCellSkins();
        canUpload = false;
    }

    void DrawWindows()
    {
        GUI.skin = defaultSkin;
        if (GameState.editorPanelC)
            helpWindowRect = GUI.Window(SharedWindowId, helpWindowRect, helpWindowCall, ContentNames.EditorTexts.HelpWindowTitle);
        if (GameState.editorPanelB)
            saveWindowRect = GUI.Window(SharedWindowId, saveWindowRect, saveWindowCall, ContentNames.EditorTexts.SaveWindowTitle);
        if (GameState.editorPanelA)
            loadWindowRect = GUI.Window(SharedWindowId, loadWindowRect, loadWindowCall, ContentNames.EditorTexts.LoadWindowTitle);
        if (GameState.editorPanelD)
            textureWindowRect = GUI.Window(SharedWindowId, textureWindowRect, textureWindowCall, ContentNames.EditorTexts.TextureWindowTitle);
        if (uploadWindowShown)
            uploadWindowRect = GUI.Window(UploadWindowId, uploadWindowRect, uploadWindowCall, ContentNames.EditorTexts.UploadWindowTitle);
        GUI.skin = null;
    }

    // Every forbidden character goes at once, so a pasted text is clean before Save can use it.
    public static string StripForbidden(string text, char[] forbidden)
    {
        if (text == null)
            return "";
        if (text.IndexOfAny(forbidden) < 0)
            return text;
        var kept = new System.Text.StringBuilder(text.Length);
        for (int i = 0; i < text.Length; i++)
        {
            if (Array.IndexOf(forbidden, text[i]) < 0)
                kept.Append(text[i]);
        }
        return kept.ToString();
    }

    void SaveWindow(int id)
    {
        GUI.Label(new Rect(20, 30, 260, 30), ContentNames.EditorTexts.SaveNameCaption);
        layoutName = StripForbidden(GUI.TextField(new Rect(20, 60, 300, 60), layoutName), forbiddenChars);
        GUI.Label(new Rect(20, 130, 260, 30), ContentNames.EditorTexts.SaveInfoCaption);
        infoText = StripForbidden(GUI.TextField(new Rect(20, 160, 300, 60), infoText), forbiddenChars);
        if (GUI.Button(new Rect(120, 240, 100, 60), ContentNames.EditorTexts.SaveButtonLabel))
            StartCoroutine(SaveLayout(GameState.FileNameOf(StripForbidden(layoutName, forbiddenChars))));
        GUI.DragWindow();
    }

    void LoadWindow(int id)
    {
        // The tabs start below the window's title, which the window draws in its top 40 pixels.
        for (int k = 0; k < 3; k++)
        {
            GUI.skin = tabSkins[k];
            loadTab = GUI.Toolbar(new Rect(55 + 100 * k, 42, 100, 60), loadTab - k, TabLabels[k]) + k;
        }
        shownList = GameState.ListOfSource(loadTab) ?? new string[0];
        GUI.skin = defaultSkin;
        listScroll = GUI.BeginScrollView(new Rect(60, 112, 320, 200), listScroll, new Rect(0, 0, 233, 60 * shownList.Length));
        for (int i = 0; i < shownList.Length; i++)
        {
            GUI.skin = listSkins[i == 0 ? 0 : (i == shownList.Length - 1 ? 2 : 1)];
            if (GUI.Button(new Rect(0, 60 * i, 260, 60), shownList[i]))
                StartCoroutine(LoadLayout(GameState.FileNameOf(shownList[i])));
        }
        GUI.EndScrollView();
        GUI.skin = defaultSkin;
        GUI.DragWindow();
    }

    void HelpWindow(int id)
    {
        // Below the window's title, as the load window's tabs are.
        listScroll = GUI.BeginScrollView(new Rect(20, 42, 470, 248), listScroll, new Rect(0, 0, 430, 1100));
        GUI.Label(new Rect(0, 0, 420, 1100), HelpTextHolder.helpText);
        GUI.EndScrollView();
        GUI.DragWindow();
    }

    int HighestTextureNumber { get { return imageLoader != null ? imageLoader.highestNumber : 0; } }

    void TextureWindow(int id)
    {
        int highest = HighestTextureNumber;
        GUI.skin = leftArrowSkin;
        if (GUI.Button(new Rect(28, 50, 50, 128), ""))
            StepTexture(-1, highest);
        GUI.skin = null;
        if (GUI.Button(new Rect(94, 50, 64, 128), previewTexture))
        {
            GameState.editorPanelD = false;
            StartCoroutine(ApplyTexture());
            canUpload = false;
        }
        GUI.skin = rightArrowSkin;
        if (GUI.Button(new Rect(172, 50, 50, 128), ""))
            StepTexture(1, highest);
        GUI.skin = defaultSkin;
        sliderValue = GUI.HorizontalSlider(new Rect(24, 195, 200, 30), sliderValue, 0, highest);
        if (sliderValue == lastSliderValue && Input.GetMouseButtonUp(0) && !GameState.textureBusy)
            StartCoroutine(ReloadTexture());
        lastSliderValue = sliderValue;
        GUI.DragWindow();
    }

    // The previous and next buttons: the number stays within 0 and the highest number.
    public void StepTexture(int step, int highest)
    {
        textureNumber = checked(textureNumber + step);
        if (textureNumber > highest)
            textureNumber = highest;
        if (textureNumber < 0)
            textureNumber = 0;
        sliderValue = lastSliderValue = textureNumber;
    }

    void UploadWindow(int id)
    {
        GUI.Label(new Rect(20, 50, 260, 120), uploadStatus);
        GUI.enabled = uploadDone;
        if (GUI.Button(new Rect(110, 120, 80, 60), ContentNames.EditorTexts.UploadButtonLabel) && uploadDone)
            uploadWindowShown = uploadDone = false;
        GUI.enabled = true;
        GUI.DragWindow();
    }

    void MessageWindow(int id)
    {
        GUI.Label(new Rect(20, 50, 260, 120), messageText);
        if (GUI.Button(new Rect(110, 120, 80, 60), ContentNames.EditorTexts.MessageButtonLabel))
            GameState.messageShown = false;
        GUI.DragWindow();
    }

    // Opens the message window over everything else.
    public void ShowMessage(string text)
    {
        messageText = text;
        GameState.messageShown = true;
    }

    public void ShowUnbuildableLayout()
    {
        ShowMessage(ContentNames.EditorTexts.MessageBefore + layoutName + ContentNames.EditorTexts.MessageAfter);
    }
}
