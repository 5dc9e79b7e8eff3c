using System;
using System.Collections;
using System.Text;
using QuarnEngine;

// The download end-to-end script: fetches from the loopback server named by QUARN_E2E_WWW_URL,
// yielding each download from a coroutine, logs what came back and quits.
public class WWWProbe : MonoBehaviour
{
    int frames;
    WWW polled;
    int polledDoneFrame = -1;

    void Update()
    {
        frames++;
        if (polled != null && polledDoneFrame < 0 && polled.isDone)
            polledDoneFrame = frames;
        if (frames == 2)
            StartCoroutine(Run());
    }

    static void Log(string text)
    {
        Debug.Log("WWWProbe " + text);
    }

    static string Field(string echo, string name)
    {
        int at = echo.IndexOf("[\"" + name + "\", \"");
        if (at < 0)
            return "(none)";
        at += name.Length + 6;
        return echo.Substring(at, echo.IndexOf('"', at) - at);
    }

    IEnumerator Run()
    {
        string server = Environment.GetEnvironmentVariable("QUARN_E2E_WWW_URL");

        // A plain GET, polled by Update as well: the coroutine resumes in the frame that sees it done.
        WWW get = new WWW(server + "/echo");
        polled = get;
        Log("bytes before done " + get.bytes.Length);
        yield return get;
        Log("get resumed " + (frames - polledDoneFrame) + " frames after done, error " + (get.error == null ? "none" : get.error));
        Log("get text " + get.text.Substring(0, get.text.IndexOf(',')));
        Log("get content type " + get.responseHeaders["CONTENT-TYPE"]);

        WWWPostForm form = new WWWPostForm();
        form.AddField("name", "a b&c");
        form.AddField("score", "12");
        WWW post = new WWW(server + "/echo", form);
        yield return post;
        string echo = post.text;
        Log("form body " + echo.Substring(echo.IndexOf("\"body\": ") + 8));
        Log("form type " + Field(echo, "Content-Type"));

        byte[] png = new byte[] { 137, 80, 78, 71, 13, 10, 26, 10, 1, 2, 3 };
        WWWPostForm multipart = new WWWPostForm();
        multipart.AddField("gr\u00f6\u00dfe", "7");
        multipart.AddBinaryData("picture", png);
        WWW upload = new WWW(server + "/echo", multipart);
        yield return upload;
        echo = upload.text;
        // The header's quotes are escaped in the echoed JSON.
        int boundaryAt = echo.IndexOf("multipart/form-data; boundary=\\\"") + 32;
        string boundary = echo.Substring(boundaryAt, echo.IndexOf('\\', boundaryAt) - boundaryAt);
        Log("multipart boundary length " + boundary.Length + " alphanumeric " + IsAlphanumeric(boundary));
        Log("multipart encoded name " + (echo.IndexOf("name=\\\"=?utf-8?Q?gr=C3=B6=C3=9Fe?=\\\"") >= 0));
        Log("multipart png part " + (echo.IndexOf("Content-Type: image/png\\r\\nContent-disposition: form-data; name=\\\"picture\\\"; filename=\\\"picture.png\\\"") >= 0));

        WWW missing = new WWW(server + "/status?code=404");
        yield return missing;
        Log("404 error " + (missing.error == null ? "none" : missing.error) + " text " + missing.text);

        WWW refused = new WWW("http://127.0.0.1:1/");
        yield return refused;
        Log("refused has error " + !string.IsNullOrEmpty(refused.error));

        WWW latin = new WWW(server + "/latin1");
        yield return latin;
        Log("latin1 text " + (latin.text == "caf\u00e9"));

        WWW picture = new WWW(Environment.GetEnvironmentVariable("QUARN_E2E_WWW_PNG"));
        yield return picture;
        Texture2D texture = picture.texture;
        Log("picture texture " + texture.width + "x" + texture.height + " new each read " + (picture.texture != texture));

        WWW cancelled = new WWW(server + "/bytes?n=4000&chunk=1000&delay=0.5");
        cancelled.Dispose();
        Log("disposed error " + cancelled.error);
        try
        {
            Log("disposed bytes " + cancelled.bytes.Length);
        }
        catch (NullReferenceException e)
        {
            Log("disposed bytes raise " + e.Message);
        }

        Log("done");
        Application.Quit();
    }

    static bool IsAlphanumeric(string text)
    {
        foreach (char c in text)
            if (!char.IsLetterOrDigit(c) || c > 127)
                return false;
        return true;
    }
}
