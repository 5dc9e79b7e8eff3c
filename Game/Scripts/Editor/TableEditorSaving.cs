using System;
using System.Collections;
using QuarnEngine;
using Object = QuarnEngine.Object;
using QuarnGame;

// Saving: the table as a layout of the player's own source, with a JPEG thumbnail of the table seen
// from the standard view.
public partial class TableEditor
{
    public const int ThumbnailWidth = 200;
    public const int ThumbnailHeight = 150;
    public const int ThumbnailQuality = 75;
    const int RGB24Format = 3;

    public IEnumerator SaveLayout(string name)
    {
        return SaveLayoutCoroutine(name);
    }

    // Camera pose kept while the thumbnail is taken from the standard view.
    Vector3 savedCameraPosition;
    Quaternion savedCameraRotation;

    // The GUI goes and the camera takes the standard view until `EndSave`.
    public void BeginSave()
    {
        GameState.placedParts.Clear();
        GameState.capturingThumbnail = true;
        if (mainCamera != null)
        {
            savedCameraPosition = mainCamera.transform.position;
            savedCameraRotation = mainCamera.transform.rotation;
        }
        MoveCameraToStandardView();
    }

    IEnumerator SaveLayoutCoroutine(string name)
    {
        BeginSave();

        // A throw or a stop on the way still brings the GUI and the camera back.
        bool ended = false;
        try
        {
            // The name is checked again here: only a plain file name is written.
            LayoutSerializer layout = null;
            string failure = CaptureLayout(name, out layout);
            Texture2D thumbnail = null;
            if (failure == null)
            {
                yield return new WaitForEndOfFrame();
                Texture2D screen = new Texture2D(Screen.width, Screen.height, RGB24Format, false);
                screen.ReadPixels(new Rect(0, 0, Screen.width, Screen.height), 0, 0);
                screen.Apply();
                yield return null;

                thumbnail = (Texture2D)Object.Instantiate(screen);
                Object.Destroy(screen);
                textureRescaler.Bilinear(thumbnail, ThumbnailWidth, ThumbnailHeight);
                yield return null;
                while (!textureRescaler.done)
                    yield return null;
                if (textureRescaler.failed)
                    failure = ContentNames.Errors.RescaleFailed;
            }
            if (failure == null)
            {
                // The save takes the same frames however fast the machine is, so a replay under the
                // fixed clock sees it end at the same game time: the unload is not waited for (the
                // save needs nothing it frees, and it finishes on the loading thread's own time),
                // and the encoder's worker is waited for within this frame (a 200 x 150 picture
                // takes milliseconds, where polling once a frame took as many frames as it took).
                Resources.UnloadUnusedAssets();
                JpegEncoder encoder = new JpegEncoder(thumbnail, ThumbnailQuality);
                while (!encoder.isDone)
                    System.Threading.Thread.Sleep(1);
                byte[] jpeg = encoder.GetBytes();
                if (jpeg == null)
                    failure = ContentNames.Errors.JpegFailed;
                else
                    failure = WriteLayout(layout, jpeg);
            }
            if (thumbnail != null)
                Object.Destroy(thumbnail);
            ended = true;
            EndSave(failure);
        }
        finally
        {
            if (!ended)
                EndSave(ContentNames.EditorTexts.SaveInterrupted);
        }
    }

    // The layout's header, its parts with their variants and the fixed parts' positions; null or
    // the reason it cannot be saved.
    public string CaptureLayout(string name, out LayoutSerializer layout)
    {
        layout = null;
        if (!LayoutSerializer.IsPlainName(name))
            return ContentNames.Errors.LayoutNotPlainName + name;
        layout = new LayoutSerializer(name, LayoutSerializer.Source2);
        serializer = layout;
        layout.infoText = infoText;
        layout.skinIndex = GameState.skinIndex;
        layout.textureNumber = imageLoader != null ? imageLoader.currentNumber : 0;
        GameObject[] parts = GameObject.FindGameObjectsWithTag(ContentNames.Catalog.TagPart);
        int[] variants = new int[parts.Length];
        for (int i = 0; i < parts.Length; i++)
            variants[i] = TablePartCalls.VariantOf(parts[i]);
        layout.CaptureScene(parts, variants);
        layout.CapturePoints(GameObject.FindGameObjectsWithTag(ContentNames.Catalog.TagFixedPart));
        return null;
    }

    public static string WriteLayout(LayoutSerializer layout, byte[] thumbnail)
    {
        layout.thumbnail = thumbnail;
        try
        {
            layout.WriteSource2();
            return null;
        }
        catch (Exception e)
        {
            if (!(e is System.IO.IOException || e is UnauthorizedAccessException || e is ArgumentException ||
                  e is NotSupportedException || e is System.Security.SecurityException))
                throw;
            return e.Message;
        }
    }

    // Whatever happened, the GUI and the camera come back; only a written layout can be uploaded,
    // and a failure is told in the message window.
    public void EndSave(string failure)
    {
        GameState.capturingThumbnail = false;
        if (mainCamera != null)
        {
            mainCamera.transform.position = savedCameraPosition;
            mainCamera.transform.rotation = savedCameraRotation;
        }
        if (failure == null)
        {
            GameState.editorPanelB = false;
            canUpload = true;
            RefreshOwnList();
        }
        else
        {
            canUpload = false;
            ShowMessage(ContentNames.EditorTexts.SaveFailedPrefix + failure);
        }
    }
}
