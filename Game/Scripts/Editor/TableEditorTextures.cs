using System;
using System.Collections;
using QuarnEngine;
using Object = QuarnEngine.Object;
using QuarnGame;

// The load window's three lists of layout names, and the playfield texture picked by number.
public partial class TableEditor
{
    // The names of one source's folder in display form; a folder that cannot be listed (a file in
    // its place, no rights) lists nothing, with the reason logged, and the editor carries on.
    static string[] ListedNames(int source)
    {
        LayoutDirectory directory = new LayoutDirectory();
        try
        {
            if (source == LayoutSerializer.Source0)
                return GameState.ToDisplayNames(directory.ListSource0());
            if (source == LayoutSerializer.Source1)
                return GameState.ToDisplayNames(directory.ListSource1());
            return GameState.ToDisplayNames(directory.ListSource2());
        }
        catch (Exception e)
        {
            if (!(e is System.IO.IOException || e is UnauthorizedAccessException))
                throw;
            Debug.Log(ContentNames.EditorTexts.LayoutListUnreadable + e.Message);
            return new string[0];
        }
    }

    public void RefreshLayoutLists()
    {
        GameState.layoutList0 = ListedNames(LayoutSerializer.Source0);
        GameState.layoutList2 = ListedNames(LayoutSerializer.Source2);
        GameState.layoutList1 = new string[0];
        StartCoroutine(RefreshLayoutList());
    }

    // A saved layout shows in the load window's own list at once.
    void RefreshOwnList()
    {
        GameState.layoutList2 = ListedNames(LayoutSerializer.Source2);
    }

    public IEnumerator RefreshLayoutList()
    {
        return RefreshLayoutListCoroutine();
    }

    IEnumerator RefreshLayoutListCoroutine()
    {
        if (imageLoader == null)
            imageLoader = GetComponent<ImageLoader>();
        while (imageLoader != null && !imageLoader.listReady && !imageLoader.listFailed)
            yield return null;
        if (imageLoader != null && imageLoader.listReady)
        {
            imageLoader.listReady = false;
            GameState.layoutList1 = OnlineNames(imageLoader.onlineList);
            // The load window scrolls through the whole list: the pages after the first follow.
            while (imageLoader.MorePages)
            {
                yield return StartCoroutine(imageLoader.FetchNextListPage());
                if (!imageLoader.listReady || imageLoader.listPageFailed)
                    break;
                imageLoader.listReady = false;
                GameState.layoutList1 = OnlineNames(imageLoader.onlineList);
            }
        }
        else
        {
            GameState.layoutList1 = ListedNames(LayoutSerializer.Source1);
        }
    }

    // The layout names of the server's list lines; lines that name no plain file are left out.
    public static string[] OnlineNames(string[] lines)
    {
        if (lines == null)
            return new string[0];
        int usable = 0;
        for (int i = 0; i < lines.Length; i++)
            if (GameState.ServerLineName(lines[i]) != null)
                usable++;
        string[] names = new string[usable];
        int at = 0;
        for (int i = 0; i < lines.Length; i++)
        {
            string name = GameState.ServerLineName(lines[i]);
            if (name != null)
                names[at++] = GameState.DisplayNameOf(name);
        }
        return names;
    }

    // The slider's value as a texture number, toward zero.
    public static int TextureNumberOf(float slider)
    {
        return checked((int)slider);
    }

    public IEnumerator ReloadTexture()
    {
        return ReloadTextureCoroutine();
    }

    public IEnumerator ApplyTexture()
    {
        return ApplyTextureCoroutine();
    }

    IEnumerator ReloadTextureCoroutine()
    {
        GameState.textureBusy = true;
        try
        {
            textureNumber = TextureNumberOf(sliderValue);
            if (previewTexture != null && (imageLoader == null || previewTexture != imageLoader.preview))
                Object.Destroy(previewTexture);
            Texture2D placeholder = loadingTexture != null ? (Texture2D)Object.Instantiate(loadingTexture) : null;
            previewTexture = placeholder;
            if (imageLoader == null)
                yield break;
            imageLoader.SelectPreview(textureNumber);
            if (!imageLoader.preview)
            {
                StartCoroutine(imageLoader.DownloadPreview(textureNumber));
                while (!imageLoader.loaded && !imageLoader.imageFailed)
                    yield return null;
                if (!imageLoader.loaded || !imageLoader.preview)
                    imageLoader.SelectPreview(0);
            }
            if (placeholder != null)
                Object.Destroy(placeholder);
            previewTexture = imageLoader.preview;
        }
        finally
        {
            GameState.textureBusy = false;
        }
    }

    IEnumerator ApplyTextureCoroutine()
    {
        GameState.textureBusy = true;
        try
        {
            textureNumber = TextureNumberOf(sliderValue);
            if (textureNumber == 0)
            {
                if (imageLoader != null)
                    imageLoader.currentNumber = 0;
                if (playfieldTexture != null)
                    playfieldTexture.ClearTexture();
                yield break;
            }
            if (imageLoader == null || playfieldTexture == null)
                yield break;
            imageLoader.SelectTexture(textureNumber);
            if (!imageLoader.texture)
            {
                StartCoroutine(imageLoader.DownloadTexture(textureNumber));
                while (!imageLoader.loaded && !imageLoader.imageFailed)
                    yield return null;
            }
            DestroyPlayfieldSource();
            if (imageLoader.texture)
                playfieldTexture.SetSourceTexture((Texture2D)Object.Instantiate(imageLoader.texture));
            else
                playfieldTexture.ClearTexture();
            playfieldTexture.StartCoroutine(playfieldTexture.MarkReadyCoroutine());
        }
        finally
        {
            GameState.textureBusy = false;
        }
    }

    void DestroyPlayfieldSource()
    {
        playfieldTexture.DropSource();
    }
}
