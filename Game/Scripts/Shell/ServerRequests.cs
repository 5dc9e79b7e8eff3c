using System;
using System.Security.Cryptography;
using System.Text;
using QuarnGame;

// The game's side of the server's retry-safe requests: a request id made once per upload or score
// (the server stores it with the row, so a retry of a stored request is answered as the first one
// was), and the reply that means the server could not take it now.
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

    // The shared-layout list's page `page` (from 0): at most ContentNames.Server.ServerListPageLines lines.
    public static string ListPageUrl(int page)
    {
        return GameSettings.RequestUrl(ContentNames.Server.ServerListPath) + ContentNames.Server.ServerListPageSeparator +
               page.ToString(System.Globalization.CultureInfo.InvariantCulture);
    }

    // The server's storage failed or the client sent too many: nothing was stored, try again later.
    public static bool IsTryAgainLater(string reply)
    {
        return reply == ContentNames.Server.ServerTryAgainLater;
    }
}
