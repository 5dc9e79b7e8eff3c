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
#include "Tools/GameServer/RequestQuota.h"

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
    // Sent with a 503 (storage failing) and a 429 (quota spent, when the quota says no sooner).
    int retryAfterSeconds = 5;
    // Writes each client address may make per minute (all of them at once, then evenly);
    // 0 is no limit.
    size_t uploadsPerMinute = 10;
    size_t scoresPerMinute = 60;
    size_t ratingsPerMinute = 60;
    // Shared layouts kept at most (0: no cap): past it the oldest unrated ones are removed first.
    // The default keeps the whole list (as games without pages ask for it) under a megabyte.
    int64_t maxSharedLayouts = 20000;
};

class GameRequestHandler
{
public:
    GameRequestHandler(GameStore& store, GameServerSettings settings);

    // Before serving: the address is known once the port is bound.
    void SetPublicAddress(std::string address) { m_Settings.publicAddress = std::move(address); }

    // Storage failures are answered 503 with Retry-After, never as a refusal of the client's data.
    GameReply Handle(const GameRequest& request);
    // The reply for a request the transport refused before it was handled (too large, malformed),
    // in the form the request's client understands.
    GameReply Refusal(int status, std::string_view target) const;

private:
    GameReply Route(const GameRequest& request);
    GameReply Count();
    GameReply List(std::string_view query);
    // Brings the kept list up to the database's (only what was added since); under m_ListMutex.
    void RefreshList(bool reload);
    // False (and the 429 in `reply`) when the client's quota is spent.
    bool WithinQuota(RequestQuota& quota, const GameRequest& request, std::string_view target, GameReply& reply);
    GameReply LayoutDownload(std::string_view file);
    GameReply ImageDownload(std::string_view file);
    GameReply Upload(const GameRequest& request);
    GameReply Score(const GameRequest& request, std::string_view query);
    GameReply Rating(std::string_view query);
    GameReply Rate(const GameRequest& request, std::string_view query);
    GameReply MusicTrack(std::string_view file);

    GameStore& m_Store;
    GameServerSettings m_Settings;
    RequestQuota m_UploadQuota, m_ScoreQuota, m_RatingQuota;
    // The shared-layout list as lines and as one text, kept current as layouts are added.
    std::mutex m_ListMutex;
    bool m_ListLoaded = false;
    int64_t m_ListPosition = 0;  // the last listed layout's position
    std::vector<std::string> m_ListLines;
    std::string m_ListText;
};

// A name the server accepts in any request: the game's plain-name rule, and none of the texts that
// would break the list or the game's error check (separators, error markers).
bool IsServerName(std::string_view name);
// Percent-decodes once; false for a '%' not followed by two hexadecimal digits.
bool PercentDecode(std::string_view text, std::string& decoded);
// A request id the game may send with a write: 8 to 64 letters, digits, '-' or '_'.
bool IsRequestId(std::string_view id);
}
