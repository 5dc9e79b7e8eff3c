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
        return HashUtility.Md5Hex(layoutName + ContentNames.LayoutExtension + key);
    }

    // The server's three refusals, compared exactly: any other reply means the layout was stored.
    public static bool IsRefusal(string reply)
    {
        return reply == ContentNames.ServerUploadBadSignature || reply == ContentNames.ServerUploadBadLayout ||
               reply == ContentNames.ServerUploadNameTaken;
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
            bytes = File.ReadAllBytes(serializer.directory2 + ContentNames.LayoutPathSeparator + name + ContentNames.LayoutExtension);
        }
        catch (Exception e)
        {
            if (!(e is IOException || e is UnauthorizedAccessException || e is ArgumentException || e is NotSupportedException))
                throw;
            Debug.Log(ContentNames.UploadReadFailed + e.Message);
            uploadStatus = ContentNames.UploadReadFailed + e.Message;
            uploadWindowShown = true;
            uploadDone = true;
            yield break;
        }
        uploadWindowShown = true;
        if (!GameSettings.online)
        {
            uploadStatus = ContentNames.UploadFailedText;
            uploadDone = true;
            yield break;
        }
        WWWPostForm form = new WWWPostForm();
        form.AddField(ContentNames.ServerUploadSignatureField, UploadSignature(name, GameSettings.requestKey));
        form.AddField(ContentNames.ServerUploadNameField, name + ContentNames.LayoutExtension);
        form.AddBinaryData(ContentNames.ServerUploadFileField, bytes);
        form.AddField(ContentNames.ServerRequestIdField, ServerRequests.NewRequestId());
        uploadStatus = ContentNames.UploadingText;

        WWW request = new WWW(GameSettings.RequestUrl(ContentNames.ServerUploadPath), form);
        yield return request;
        if (!string.IsNullOrEmpty(request.error))
        {
            Debug.Log(request.error);
            uploadStatus = ContentNames.UploadFailedText;
        }
        else if (ServerRequests.IsTryAgainLater(request.text))
            uploadStatus = ContentNames.ServerTryAgainLater;
        else if (IsRefusal(request.text))
        {
            Debug.Log(request.text);
            uploadStatus = ContentNames.UploadRefusedBefore + name + ContentNames.UploadRefusedAfter + request.text;
        }
        else
        {
            uploadReply = request.text;
            uploadStatus = ContentNames.UploadDoneText;
        }
        uploadDone = true;
    }
}
