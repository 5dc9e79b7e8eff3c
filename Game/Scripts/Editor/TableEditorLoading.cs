using System;
using System.Collections;
using System.Globalization;
using QuarnEngine;
using Object = QuarnEngine.Object;
using QuarnGame;

// Loading: a stored layout (or the built-in one) replaces every part on the table by one new part
// per layout entry.
public partial class TableEditor
{
    public IEnumerator LoadLayout(string name)
    {
        return LoadLayoutCoroutine(name);
    }

    static bool ReadDecimal(string text, out int value)
    {
        return int.TryParse(text, NumberStyles.None, CultureInfo.InvariantCulture, out value);
    }

    // Builds one entry; false when the entry names no model of this editor or its name is not
    // kind, model and serial, which stops the build there.
    public bool BuildEntry(LayoutRecord entry, bool builtin)
    {
        string[] fields = entry.objectName.Split(ContentNames.Files.PartFieldSeparator[0]);
        int model;
        if (fields.Length < 3 || !ReadDecimal(fields[1], out model) || model >= partPrefabs.Length)
            return false;
        string serialText = fields[2];
        if (builtin)
        {
            serialText = serialText.Replace(ContentNames.Files.PartVariantSeparator, "");
        }
        else
        {
            int cut = serialText.IndexOf(ContentNames.Files.PartVariantSeparator, StringComparison.Ordinal);
            if (cut >= 0)
                serialText = serialText.Substring(0, cut);
        }
        int serial;
        if (!ReadDecimal(serialText, out serial))
            return false;
        if (partSerial < serial)
            partSerial = serial;

        Vector3 position = new Vector3(entry.position[0], entry.position[1], entry.position[2]);
        Quaternion rotation = Quaternion.Euler(entry.eulerAngles[0], entry.eulerAngles[1], entry.eulerAngles[2]);
        GameObject part = (GameObject)Object.Instantiate(partPrefabs[model], position, rotation);
        PartActivation.ActivateHierarchy(part);
        part.tag = ContentNames.Catalog.TagPart;
        part.name = entry.objectName;
        AddHighlight(part);
        partCount = checked(partCount + 1);
        TablePartCalls.StopFollowingPointer(part);
        if (entry.variant != 0)
            TablePartCalls.NextVariant(part);
        return true;
    }

    bool BuildEntries(LayoutSerializer layout, bool builtin)
    {
        partSerial = 0;
        LayoutRecord[] entries = layout.GetEntries();
        for (int i = 0; i < entries.Length; i++)
        {
            if (!BuildEntry(entries[i], builtin))
                return false;
        }
        return true;
    }

    void ApplyHeader(LayoutSerializer layout, string name)
    {
        GameState.skinIndex = layout.skinIndex;
        ApplyCellSkins();
        if (tableController != null)
            tableController.ApplySkin();
        textureNumber = layout.textureNumber;
        sliderValue = textureNumber;
        if (imageLoader != null)
            imageLoader.currentNumber = textureNumber;
        layoutName = GameState.DisplayNameOf(name);
    }

    void ClearTable()
    {
        GameState.messageShown = false;
        GameState.placedParts.Clear();
        DestroyParts();
    }

    // The skins a layout may name: those both the parts and the table have.
    int EditorSkinCount()
    {
        int parts = partSkins != null ? partSkins.Length : 0;
        if (tableController == null || tableController.skinMaterials == null)
            return parts;
        return Math.Min(parts, tableController.skinMaterials.Length);
    }

    // The same check the table builder makes before it builds a layout: a layout that fails it is
    // refused before any of it reaches the table, so nothing later indexes past a skin or a model.
    bool Buildable(LayoutSerializer layout)
    {
        string fault = LayoutCheck.Fault(layout, partPrefabs != null ? partPrefabs.Length : 0, EditorSkinCount());
        if (fault == null)
            return true;
        Debug.Log(fault);
        return false;
    }

    // Back to the built-in table, with the editor's message naming the layout that was refused.
    void RefuseLayout(string name)
    {
        NewTable();
        layoutName = GameState.DisplayNameOf(name);
        ShowUnbuildableLayout();
    }

    IEnumerator LoadLayoutCoroutine(string name)
    {
        // Only the player's own saved file may be uploaded; whatever else is loaded clears the offer.
        canUpload = false;
        ArrangeFixedParts();
        ClearTable();
        if (GameHud.litTargets != null)
            GameHud.litTargets.Clear();

        int source = loadTab;
        bool headerApplied = false;
        if (source == LayoutSerializer.Source0)
        {
            serializer = new LayoutSerializer(name, LayoutSerializer.Source0);
            if (!serializer.ReadSource0())
                yield break;
        }
        else if (source == LayoutSerializer.Source1)
        {
            serializer = new LayoutSerializer(name, LayoutSerializer.Source1);
            if (!serializer.ReadSource1())
            {
                if (imageLoader == null)
                {
                    NewTable();
                    yield break;
                }
                StartCoroutine(imageLoader.FetchLayout(name));
                while (!imageLoader.layoutDone && !imageLoader.layoutFailed)
                    yield return null;
                if (imageLoader.layoutFailed)
                {
                    NewTable();
                    yield break;
                }
                serializer = new LayoutSerializer(name, imageLoader.layoutBytes);
                if (!serializer.ReadBytes())
                {
                    NewTable();
                    yield break;
                }
                if (!Buildable(serializer))
                {
                    RefuseLayout(name);
                    yield break;
                }
                ApplyHeader(serializer, name);
                headerApplied = true;
                serializer.WriteSource1();
            }
        }
        else
        {
            serializer = new LayoutSerializer(name, LayoutSerializer.Source2);
            // A layout that cannot be read is not the one on the server's side either: no upload.
            if (!serializer.ReadSource2())
            {
                RefuseLayout(name);
                yield break;
            }
        }
        if (!headerApplied)
        {
            if (!Buildable(serializer))
            {
                RefuseLayout(name);
                yield break;
            }
            ApplyHeader(serializer, name);
        }

        if (!BuildEntries(serializer, false))
        {
            // The reset reloads the built-in layout; the message then names the layout that failed.
            string failedName = layoutName;
            NewTable();
            layoutName = failedName;
            ShowUnbuildableLayout();
            yield break;
        }
        Vector3[] points = serializer.GetPoints();
        GameObject[] fixedParts = GameObject.FindGameObjectsWithTag(ContentNames.Catalog.TagFixedPart);
        for (int i = 0; i < 10; i++)
            fixedParts[i].transform.position = points[i];
        GameState.editorPanelA = false;
        infoText = serializer.infoText;
        MoveCameraToStandardView();

        yield return new WaitForSeconds(2);
        if (textureNumber > 0)
            StartCoroutine(ApplyTexture());
        if (source == LayoutSerializer.Source2)
            canUpload = true;
    }

    public void LoadBuiltinLayout()
    {
        ClearTable();
        if (builtinLayout == null)
            return;
        serializer = new LayoutSerializer(builtinLayout.name, builtinLayout.bytes);
        partCount = 0;
        if (!serializer.ReadBytes())
            return;
        // A built-in layout naming a model this editor lacks stops there; the reset would only
        // come back here, so the message is shown instead.
        if (!BuildEntries(serializer, true))
        {
            ShowUnbuildableLayout();
            return;
        }
        GameState.editorPanelA = false;
        MoveCameraToStandardView();
    }
}
