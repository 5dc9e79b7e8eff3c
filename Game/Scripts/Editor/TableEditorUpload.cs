using System;
using System.Collections;
using System.IO;
using QuarnEngine;
using QuarnGame;

// Uploading: the last saved (or loaded own) layout file goes to the game server as a signed form.
public partial class TableEditor
{
    public IEnumerator UploadLayout()
    {
        uploadInFlight = true;
        IEnumerator steps = UploadLayoutCoroutine();
        // Cleared however the upload ends, refusals and early returns included.
        while (true)
        {
            bool more;
            try
            {
                more = steps.MoveNext();
            }
            catch
            {
                uploadInFlight = false;
                throw;
            }
            if (!more)
                break;
            yield return steps.Current;
        }
        uploadInFlight = false;
    }

    // The form's signature: the digest of the file name, its extension and the request key.
    public static string UploadSignature(string layoutName, string key)
    {
        return HashUtility.Md5Hex(layoutName + ContentNames.Files.LayoutExtension + key);
    }

    // The server's three refusals, compared exactly: any other reply means the layout was stored.
    public static bool IsRefusal(string reply)
    {
        return reply == ContentNames.Server.ServerUploadBadSignature || reply == ContentNames.Server.ServerUploadBadLayout ||
               reply == ContentNames.Server.ServerUploadNameTaken;
    }

    IEnumerator UploadLayoutCoroutine()
    {
        uploadWindowShown = false;
        uploadDone = false;
        uploadStatus = "";
        uploadReply = "";
        if (serializer == null)
            yield break;
        string name = serializer.layoutName;
        byte[] bytes;
        try
        {
            bytes = File.ReadAllBytes(serializer.directory2 + ContentNames.Files.LayoutPathSeparator + name + ContentNames.Files.LayoutExtension);
        }
        catch (Exception e)
        {
            if (!(e is IOException || e is UnauthorizedAccessException || e is ArgumentException || e is NotSupportedException))
                throw;
            Debug.Log(ContentNames.EditorTexts.UploadReadFailed + e.Message);
            uploadStatus = ContentNames.EditorTexts.UploadReadFailed + e.Message;
            uploadWindowShown = true;
            uploadDone = true;
            yield break;
        }
        uploadWindowShown = true;
        if (!GameSettings.online)
        {
            uploadStatus = ContentNames.EditorTexts.UploadFailedText;
            uploadDone = true;
            yield break;
        }
        WWWPostForm form = new WWWPostForm();
        form.AddField(ContentNames.Server.ServerUploadSignatureField, UploadSignature(name, GameSettings.requestKey));
        form.AddField(ContentNames.Server.ServerUploadNameField, name + ContentNames.Files.LayoutExtension);
        form.AddBinaryData(ContentNames.Server.ServerUploadFileField, bytes);
        form.AddField(ContentNames.Server.ServerRequestIdField, ServerRequests.NewRequestId());
        uploadStatus = ContentNames.EditorTexts.UploadingText;

        WWW request = new WWW(GameSettings.RequestUrl(ContentNames.Server.ServerUploadPath), form);
        yield return request;
        if (!string.IsNullOrEmpty(request.error))
        {
            Debug.Log(request.error);
            uploadStatus = ContentNames.EditorTexts.UploadFailedText;
        }
        else if (ServerRequests.IsTryAgainLater(request.text))
            uploadStatus = ContentNames.Server.ServerTryAgainLater;
        else if (IsRefusal(request.text))
        {
            Debug.Log(request.text);
            uploadStatus = ContentNames.EditorTexts.UploadRefusedBefore + name + ContentNames.EditorTexts.UploadRefusedAfter + request.text;
        }
        else
        {
            uploadReply = request.text;
            uploadStatus = ContentNames.EditorTexts.UploadDoneText;
        }
        uploadDone = true;
    }
}
