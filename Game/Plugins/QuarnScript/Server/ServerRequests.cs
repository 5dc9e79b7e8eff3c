using System;
using System.Security.Cryptography;
using System.Text;
using QuarnGame;

// The game's side of the server's retry-safe and paged requests: a request id made once per upload
// or score (the server stores it with the row, so a retry of a stored request is answered as the
// first one was), the shared-layout list a page at a time, and the reply that means the server
// could not take a write now.
public static class ServerRequests
{
    static readonly RandomNumberGenerator random = RandomNumberGenerator.Create();

    // 32 lower-case hexadecimal digits from the system's random source: no two games, and no two
    // requests of one game, make the same one.
    public static string NewRequestId()
    {
        byte[] bytes = new byte[16];
        random.GetBytes(bytes);
        StringBuilder id = new StringBuilder(32);
        for (int i = 0; i < bytes.Length; i++)
            id.Append(bytes[i].ToString("x2", System.Globalization.CultureInfo.InvariantCulture));
        return id.ToString();
    }

    // A score request with its id after the signed fields.
    public static string WithRequestId(string url, string requestId)
    {
        return url + ContentNames.Server.ServerRequestIdSeparator + requestId;
    }

    // Page `page` (from 0) of the shared-layout list at listUrl: at most ListPageLines lines.
    public static string ListPageUrl(string listUrl, int page)
    {
        return listUrl + ContentNames.Server.ServerListPageSeparator + page.ToString(System.Globalization.CultureInfo.InvariantCulture);
    }

    public static readonly int ListPageLines =
        int.Parse(ContentNames.Server.ServerListPageLines, System.Globalization.CultureInfo.InvariantCulture);

    // True when a page reply holds fewer lines than a page can: the list ends with it.
    public static bool IsLastPage(string reply)
    {
        return LineCount(reply) < ListPageLines;
    }

    // True when a reply to a page request holds more lines than a page: a server that does not page
    // sent its whole list.
    public static bool IsWholeList(string reply)
    {
        return LineCount(reply) > ListPageLines;
    }

    // A reply that came (no transport error) and is the server's refusal: a server that does not know
    // the paged list refuses a list request with a query.
    public static bool RefusedAsUnknown(string error, string reply)
    {
        return string.IsNullOrEmpty(error) && reply != null && reply.Contains(ContentNames.Server.ServerErrorMarker);
    }

    static int LineCount(string reply)
    {
        if (reply.Length == 0)
            return 0;
        // A closing separator ends the last line; it starts none.
        int end = reply.EndsWith(ContentNames.Server.ServerListLineSeparator, StringComparison.Ordinal)
                      ? reply.Length - ContentNames.Server.ServerListLineSeparator.Length
                      : reply.Length;
        int lines = 1;
        for (int at = reply.IndexOf(ContentNames.Server.ServerListLineSeparator, StringComparison.Ordinal); at >= 0 && at < end;
             at = reply.IndexOf(ContentNames.Server.ServerListLineSeparator, at + 1, StringComparison.Ordinal))
            lines++;
        return lines;
    }

    // The server's storage failed or the client sent too many: nothing was stored, try again later.
    public static bool IsTryAgainLater(string reply)
    {
        return reply == ContentNames.Server.ServerTryAgainLater;
    }
}
