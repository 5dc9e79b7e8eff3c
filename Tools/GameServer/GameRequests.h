#pragma once
// The game server's requests, independent of the transport: the HTTPS server hands each request
// over as method, raw target, headers, body and parsed form fields, and sends back the reply. Every
// part of a request is treated as hostile: names must be plain and known, integers strict and in
// range, signatures exact, and the target is percent-decoded once.
//
// Replies are texts the game reads whatever the status: a rating request always gets a number
// (-1 when refused), a content error carries an error marker, an upload one of its three refusals.
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Tools/GameServer/GameStore.h"

namespace GameServer
{
struct FormField
{
    std::string name;
    std::string fileName;  // empty for a text field
    std::string content;
};

struct GameRequest
{
    std::string method;
    std::string target;  // path and query as sent, not decoded
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::vector<FormField> form;  // the fields of a multipart form, in the order sent
    std::string clientAddress;    // the peer's IP address as text; empty when not known
};

struct GameReply
{
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    int retryAfterSeconds = 0;  // sent as Retry-After when positive (busy storage, a quota)
    std::string logNote;  // why a request was refused, for the server's log (never the key)
};

struct GameServerSettings
{
    std::string requestKey;     // signs every request; never logged or echoed
    std::string publicAddress;  // "https://host:port" as the game reaches the server
};

class GameRequestHandler
{
public:
    GameRequestHandler(GameStore& store, GameServerSettings settings);

    // Before serving: the address is known once the port is bound.
    void SetPublicAddress(std::string address) { m_Settings.publicAddress = std::move(address); }

    GameReply Handle(const GameRequest& request);
    // The reply for a request the transport refused before it was handled (too large, malformed),
    // in the form the request's client understands.
    GameReply Refusal(int status, std::string_view target) const;

private:
    GameReply Count();
    GameReply List();
    GameReply LayoutDownload(std::string_view file);
    GameReply ImageDownload(std::string_view file);
    GameReply Upload(const GameRequest& request);
    GameReply Score(std::string_view query);
    GameReply Rating(std::string_view query);
    GameReply Rate(std::string_view query);
    GameReply MusicTrack(std::string_view file);

    GameStore& m_Store;
    GameServerSettings m_Settings;
    std::mutex m_ListMutex;
    int64_t m_ListVersion = -1;
    std::string m_ListText;
};

// A name the server accepts in any request: the game's plain-name rule, and none of the texts that
// would break the list or the game's error check (separators, error markers).
bool IsServerName(std::string_view name);
// Percent-decodes once; false for a '%' not followed by two hexadecimal digits.
bool PercentDecode(std::string_view text, std::string& decoded);
}
