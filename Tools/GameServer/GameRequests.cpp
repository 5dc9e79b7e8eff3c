/*
 * Routes decoded HTTP requests to game actions: signed score and rating requests, layout uploads,
 * and downloads of the shared list, the image count, layouts, images and music. Handle wraps Route
 * so that a storage error becomes a 503 with a retry hint, and Refusal shapes every refusal into
 * the body that endpoint's client expects. Signed requests are checked in a fixed order: fields,
 * MD5 signature over one field plus the request key, then a known table or plain name, and last
 * the client's quota, before the store is written. The shared list is cached in m_ListLines and
 * m_ListText under m_ListMutex, refreshed from the store's version on each list request and after
 * each added upload.
 */
#include "Tools/GameServer/GameRequests.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <map>

#include "ContentNames.h"
#include "Tools/GameServer/RequestSignature.h"
#include "Tools/LayoutFile/LayoutCheck.h"

namespace GameServer
{
namespace
{
namespace CN = ContentNames;

const char* const kBinaryType = "application/octet-stream";

// "/score?table=" -> "/score"; "&score=" -> "score"; "/score?table=" -> "table" with KeyOf.
std::string_view PathOf(std::string_view prefix) { return prefix.substr(0, prefix.find('?')); }
// Takes what follows the first '?' or '&' and drops one trailing '='. For example "/score?table="
// gives start 6, then "table=", then "table". With neither character present, the whole text is
// the key.
std::string_view KeyOf(std::string_view separator)
{
    const size_t start = separator.find_first_of("?&");
    std::string_view key = start == std::string_view::npos ? separator : separator.substr(start + 1);
    if (!key.empty() && key.back() == '=')
        key.remove_suffix(1);
    return key;
}

GameReply Text(int status, std::string body, std::string note = {})
{
    GameReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.logNote = std::move(note);
    return reply;
}

// Only the content type and body are set; the status stays as GameReply gives it.
GameReply Bytes(std::string body, const char* type)
{
    GameReply reply;
    reply.contentType = type;
    reply.body = std::move(body);
    return reply;
}

// Each endpoint's client reads a different body as failure: content requests get a marker, rating
// requests "-1", and score requests a sentence.
GameReply ContentMissing() { return Text(404, std::string(CN::ServerMissingMarker)); }
GameReply ContentRefused(std::string note) { return Text(400, std::string(CN::ServerErrorMarker), std::move(note)); }
GameReply RatingRefused(int status, std::string note) { return Text(status, "-1", std::move(note)); }
GameReply ScoreRefused(int status, std::string note) { return Text(status, "Score not accepted", std::move(note)); }

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Only called after IsHexDigit; `c | 0x20` lowers 'A'–'F', so 'B' becomes 'b' and gives 11.
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// key=value pairs split at '&', each side decoded once. Every key of `keys` exactly once, no other.
bool ParseQuery(std::string_view query, std::initializer_list<std::string_view> keys,
                std::map<std::string, std::string, std::less<>>& values)
{
    // `<=` makes an empty query one empty pair, and a trailing '&' adds one. Neither pair has '=',
    // so both fail. For "a=1&b=2", the pairs are "a=1" and then "b=2", after which start is 8,
    // past size 7.
    size_t start = 0;
    while (start <= query.size())
    {
        size_t end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        const std::string_view pair = query.substr(start, end - start);
        const size_t equals = pair.find('=');
        std::string key, value;
        if (equals == std::string_view::npos || !PercentDecode(pair.substr(0, equals), key) ||
            !PercentDecode(pair.substr(equals + 1), value))
            return false;
        // An unknown key fails, and so does a repeated one, because emplace then reports no
        // insertion.
        if (std::find(keys.begin(), keys.end(), key) == keys.end() || !values.emplace(key, value).second)
            return false;
        start = end + 1;
    }
    // Every stored key is a distinct member of `keys`, so equal sizes mean all of them were given.
    return values.size() == keys.size();
}

// Decimal digits without sign or leading zero, at most `high`.
bool ParseCount(std::string_view text, int64_t high, int64_t& value)
{
    // INT64_MAX has 19 digits, and larger values fail in from_chars. Refusing a leading zero gives
    // each number one spelling: "0" passes but "07" does not.
    if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0'))
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    const std::from_chars_result result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Values past INT64_MAX come back as result_out_of_range and are refused.
    return result.ec == std::errc() && value <= high;
}

std::string FormatRating(const RatingValue& rating)
{
    // Zero votes answers "0" rather than dividing by zero.
    if (rating.votes == 0)
        return "0";
    char text[32];
    // Without a format, to_chars writes the shortest form that reads back as the same double,
    // independent of locale. For example, starSum 9 over 2 votes gives "4.5".
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, (double)rating.starSum / (double)rating.votes);
    return std::string(text, result.ptr);
}

// Info texts are shown on one line of the list: no control character may break it.
std::string OneLine(std::string_view text)
{
    std::string line(text);
    for (char& c : line)
        if ((unsigned char)c < 0x20 || c == 0x7F)
            c = ' ';
    return line;
}

bool ContainsMarker(std::string_view bytes)
{
    return bytes.find(CN::ServerErrorMarker) != std::string_view::npos ||
           bytes.find(CN::ServerMissingMarker) != std::string_view::npos;
}

bool EndsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
}

bool PercentDecode(std::string_view text, std::string& decoded)
{
    // Cleared first, so a reused string holds only this decoding, even after a failure partway.
    decoded.clear();
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            decoded += text[i];
            continue;
        }
        // A '%' needs two hex digits after it: "%41" at i 0 in a size-3 text passes, while a
        // trailing "%4" fails. '+' is kept as it is, and decoded bytes may be any value.
        if (i + 2 >= text.size() || !IsHexDigit(text[i + 1]) || !IsHexDigit(text[i + 2]))
            return false;
        decoded += (char)(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
        i += 2;
    }
    return true;
}

bool IsRequestId(std::string_view id)
{
    // From 8 to 64 characters, each an ASCII letter, a digit, '-' or '_'.
    if (id.size() < 8 || id.size() > 64)
        return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_'))
            return false;
    return true;
}

bool IsServerName(std::string_view name)
{
    // A name may not contain either list separator or either reply marker. Otherwise its list line
    // could split wrongly, or a reply naming it could read as an error.
    return LayoutFile::IsPlainLayoutName(name) && name.find(CN::ServerListFieldSeparator) == std::string_view::npos &&
           name.find(CN::ServerListLineSeparator) == std::string_view::npos && !ContainsMarker(name);
}

namespace
{
// The interval is a minute divided by the count; 60 a minute gives one second. A count of 0 passes
// a whole minute instead of dividing by zero.
RequestQuota PerMinute(size_t count)
{
    return RequestQuota(count, count == 0 ? std::chrono::minutes(1) : std::chrono::duration_cast<RequestQuota::Clock::duration>(
                                                                          std::chrono::minutes(1)) / (int64_t)count);
}
}

GameRequestHandler::GameRequestHandler(GameStore& store, GameServerSettings settings)
    : m_Store(store), m_Settings(std::move(settings)), m_UploadQuota(PerMinute(m_Settings.uploadsPerMinute)),
      m_ScoreQuota(PerMinute(m_Settings.scoresPerMinute)), m_RatingQuota(PerMinute(m_Settings.ratingsPerMinute))
{
}

// Chooses the body by the target's raw path, since a transport refusal may come before any
// decoding.
GameReply GameRequestHandler::Refusal(int status, std::string_view target) const
{
    const std::string_view path = target.substr(0, target.find('?'));
    // Not now, rather than not this: the client's data was fine and may come again.
    const bool later = status == 429 || status == 503;
    // Rating clients get "-1" whatever the status.
    if (path == PathOf(CN::ServerRatingPath) || path == PathOf(CN::ServerRatePath))
        return RatingRefused(status, "refused by the transport");
    if (path == PathOf(CN::ServerScorePath))
        return later ? Text(status, std::string(CN::ServerTryAgainLater)) : ScoreRefused(status, "refused by the transport");
    // Upload is compared with the whole path, because Route takes uploads only without a query.
    if (path == CN::ServerUploadPath)
        return Text(status, std::string(later ? CN::ServerTryAgainLater : CN::ServerUploadBadLayout), "refused by the transport");
    return Text(status, std::string(CN::ServerErrorMarker), "refused by the transport");
}

GameReply GameRequestHandler::Handle(const GameRequest& request)
{
    try
    {
        return Route(request);
    }
    catch (const SqlError& error)
    {
        // Only SqlError is turned into a reply; any other exception leaves Handle.
        GameReply reply = Refusal(503, request.target);
        reply.retryAfterSeconds = m_Settings.retryAfterSeconds;
        reply.logNote = std::string("storage failed: ") + error.what();
        return reply;
    }
}

bool GameRequestHandler::WithinQuota(RequestQuota& quota, const GameRequest& request, std::string_view target, GameReply& reply)
{
    int retryAfter = 0;
    // Counted per client address; on refusal, Take fills retryAfter, which goes into the 429
    // reply.
    if (quota.Take(request.clientAddress, RequestQuota::Clock::now(), retryAfter))
        return true;
    reply = Refusal(429, target);
    reply.retryAfterSeconds = retryAfter;
    reply.logNote = "the client's quota is spent";
    return false;
}

GameReply GameRequestHandler::Route(const GameRequest& request)
{
    // Splits at the first '?'. Only the path is decoded here; the query stays raw, so ParseQuery
    // decodes each side of each pair exactly once.
    const size_t question = request.target.find('?');
    const std::string_view rawPath = std::string_view(request.target).substr(0, question);
    const bool hasQuery = question != std::string::npos;
    const std::string_view query = hasQuery ? std::string_view(request.target).substr(question + 1) : std::string_view();
    std::string path;
    if (!PercentDecode(rawPath, path))
        return Refusal(400, request.target);

    // POST is taken only for the upload path, and only without a query; every other POST is a 405.
    if (request.method == "POST")
    {
        if (path == CN::ServerUploadPath && !hasQuery)
            return Upload(request);
        return Refusal(405, request.target);
    }
    if (request.method != "GET")
        return Refusal(405, request.target);

    if (path == PathOf(CN::ServerScorePath))
        return Score(request, query);
    if (path == PathOf(CN::ServerRatingPath))
        return Rating(query);
    if (path == PathOf(CN::ServerRatePath))
        return Rate(request, query);
    // The list is the one content path that takes a query, for its page. The content paths below
    // refuse any query.
    if (path == CN::ServerListPath)
        return List(hasQuery ? query : std::string_view());
    if (hasQuery)
        return ContentRefused("a content request with a query");
    if (path == CN::ServerCountPath)
        return Count();
    // The rest of the decoded path after the prefix is the file name; each download checks it
    // before the store is asked.
    if (path.starts_with(CN::ServerLayoutPath))
        return LayoutDownload(std::string_view(path).substr(CN::ServerLayoutPath.size()));
    if (path.starts_with(CN::ServerImagePath))
        return ImageDownload(std::string_view(path).substr(CN::ServerImagePath.size()));
    // Answers the public address joined to the track path, so clients fetch tracks from this
    // server.
    if (path == CN::ServerMusicBasePath)
        return Text(200, m_Settings.publicAddress + std::string(CN::ServerMusicTrackPath));
    if (path == CN::ServerMusicListPath)
    {
        const std::optional<std::string> list = m_Store.MusicList();
        return list ? Text(200, *list) : ContentMissing();
    }
    if (path.starts_with(CN::ServerMusicTrackPath))
        return MusicTrack(std::string_view(path).substr(CN::ServerMusicTrackPath.size()));
    return ContentMissing();
}

GameReply GameRequestHandler::Count() { return Text(200, std::to_string(m_Store.HighestImage())); }

GameReply GameRequestHandler::List(std::string_view query)
{
    // Parsed once, on the first list request.
    static const size_t kPageLines = std::stoul(std::string(CN::ServerListPageLines));
    int64_t page = -1;
    if (!query.empty())
    {
        std::map<std::string, std::string, std::less<>> values;
        const std::string_view pageKey = KeyOf(CN::ServerListPageSeparator);
        // The query must hold exactly the page key, with a strict count up to INT32_MAX.
        if (!ParseQuery(query, {pageKey}, values) || !ParseCount(values.find(pageKey)->second, INT32_MAX, page))
            return ContentRefused("a list page that is no count");
    }
    // Guards the cached list, which Upload also refreshes.
    std::lock_guard<std::mutex> lock(m_ListMutex);
    RefreshList(false);
    // With no page, the whole list is sent, its lines joined by the line separator.
    if (page < 0)
        return Text(200, m_ListText);
    std::string text;
    const size_t first = std::min(m_ListLines.size(), (size_t)page * kPageLines);
    const size_t end = std::min(m_ListLines.size(), first + kPageLines);
    for (size_t i = first; i < end; ++i)
    {
        if (i > first)
            text += CN::ServerListLineSeparator;
        text += m_ListLines[i];
    }
    return Text(200, std::move(text));
}

void GameRequestHandler::RefreshList(bool reload)
{
    // One indexed look-up tells whether anything was added (here or by another server on the same
    // database); only the layouts after the last one listed are read.
    const int64_t version = m_Store.SharedLayoutsVersion();
    // Rebuilds when asked to, on the first call, and when the store's version has fallen below the
    // last position listed.
    if (reload || !m_ListLoaded || version < m_ListPosition)
    {
        m_ListLines.clear();
        m_ListText.clear();
        m_ListPosition = 0;
    }
    else if (version == m_ListPosition)
        return;
    // Appends only the layouts after the last position. Each line is the name with its extension,
    // the field separator, and the info text on one line.
    for (const SharedLayout& layout : m_Store.SharedLayoutsAfter(m_ListPosition))
    {
        std::string line = layout.name + std::string(CN::LayoutExtension) + std::string(CN::ServerListFieldSeparator) +
                           OneLine(layout.infoText);
        if (!m_ListLines.empty())
            m_ListText += CN::ServerListLineSeparator;
        m_ListText += line;
        m_ListLines.push_back(std::move(line));
        // The position follows each layout read, so the next refresh resumes after it.
        m_ListPosition = layout.position;
    }
    // Raised to the version, so a later call at the same version returns early even when the last
    // layout read sits below it.
    m_ListPosition = std::max(m_ListPosition, version);
    m_ListLoaded = true;
}

GameReply GameRequestHandler::LayoutDownload(std::string_view file)
{
    if (!EndsWith(file, CN::ServerLayoutSuffix))
        return ContentRefused("a layout path without its suffix");
    const std::string_view name = file.substr(0, file.size() - CN::ServerLayoutSuffix.size());
    if (!IsServerName(name))
        return ContentRefused("a layout name that is not plain");
    std::optional<std::string> bytes = m_Store.LayoutBytes(std::string(name));
    // A name the store lacks is answered as missing, not as refused.
    return bytes ? Bytes(std::move(*bytes), kBinaryType) : ContentMissing();
}

GameReply GameRequestHandler::ImageDownload(std::string_view file)
{
    ImageKind kind;
    std::string_view prefix;
    if (file.starts_with(CN::ServerImagePreviewPrefix))
        kind = ImageKind::Preview, prefix = CN::ServerImagePreviewPrefix;
    else if (file.starts_with(CN::ServerImageTexturePrefix))
        kind = ImageKind::Texture, prefix = CN::ServerImageTexturePrefix;
    else
        return ContentRefused("an image name without its prefix");
    // At least one character must lie between the prefix and the extension.
    if (file.size() <= prefix.size() + CN::ServerImageExtension.size() || !EndsWith(file, CN::ServerImageExtension))
        return ContentRefused("an image name without its number and extension");
    const std::string_view digits =
        file.substr(prefix.size(), file.size() - prefix.size() - CN::ServerImageExtension.size());
    // Numbers under 1000 come padded to three digits, larger ones in full: one name per number.
    int64_t number = 0;
    bool strict = false;
    // Exactly three characters: up to two padding characters are skipped, then the rest is parsed
    // strictly. "007" reads "7", "070" reads "70", and "000" reads 0, which the check below
    // refuses. "7", "07" and "0999" fail, while "1000" passes.
    if (digits.size() == 3)
    {
        size_t padding = 0;
        while (padding < 2 && digits[padding] == CN::ServerImagePadding[0])
            ++padding;
        strict = ParseCount(digits.substr(padding), 999, number);
    }
    else
        strict = digits.size() > 3 && ParseCount(digits, INT32_MAX, number) && number >= 1000;
    if (!strict || number < 1)
        return ContentRefused("an image number that is not strict");
    // A number above the highest image is missing without asking for its bytes.
    if (number > m_Store.HighestImage())
        return ContentMissing();
    std::optional<std::string> bytes = m_Store.Image(kind, (int32_t)number);
    return bytes ? Bytes(std::move(*bytes), "image/jpeg") : ContentMissing();
}

GameReply GameRequestHandler::MusicTrack(std::string_view file)
{
    // The plain-name check covers the whole file name, extension included.
    if (!EndsWith(file, CN::ServerMusicTrackExtension) || !IsServerName(file))
        return ContentRefused("a track name that is not plain");
    std::optional<std::string> bytes = m_Store.Track(std::string(file));
    return bytes ? Bytes(std::move(*bytes), "audio/x-mod") : ContentMissing();
}

GameReply GameRequestHandler::Score(const GameRequest& request, std::string_view query)
{
    std::map<std::string, std::string, std::less<>> values;
    // Keys come from the protocol's own strings; "/score?table=" gives "table".
    const std::string_view tableKey = KeyOf(CN::ServerScorePath), scoreKey = KeyOf(CN::ServerScoreSeparator),
                           signatureKey = KeyOf(CN::ServerHashSeparator), idKey = KeyOf(CN::ServerRequestIdSeparator);
    // The request id is optional: games before it send none.
    if (!ParseQuery(query, {tableKey, scoreKey, signatureKey, idKey}, values) &&
        !ParseQuery(query, {tableKey, scoreKey, signatureKey}, (values.clear(), values)))
        return ScoreRefused(400, "a score request without its fields");
    const auto id = values.find(idKey);
    const std::string requestId = id == values.end() ? std::string() : id->second;
    if (id != values.end() && !IsRequestId(requestId))
        return ScoreRefused(400, "a score with a malformed request id");
    // find cannot miss here: ParseQuery proved that every key is present.
    const std::string& table = values.find(tableKey)->second;
    const std::string& scoreText = values.find(scoreKey)->second;
    int64_t score = 0;
    if (!ParseCount(scoreText, INT64_MAX, score))
        return ScoreRefused(400, "a score that is no count");
    // The signature is checked against the score text as sent, joined to the request key.
    if (!SignatureMatches(values.find(signatureKey)->second, Md5Hex(scoreText + m_Settings.requestKey)))
        return ScoreRefused(403, "a score with a wrong signature");
    if (!IsServerName(table) || !m_Store.TableKnown(table))
        return ScoreRefused(404, "a score for an unknown table");
    // The quota is spent only by requests that passed every check above.
    GameReply refused;
    if (!WithinQuota(m_ScoreQuota, request, request.target, refused))
        return refused;
    // An empty request id is passed when the game sent none.
    const ScoreStanding standing = m_Store.AddScore(table, score, requestId);
    return Text(200, "Best on this table: " + std::to_string(standing.best) + " (" + std::to_string(standing.scores) + " scores)");
}

GameReply GameRequestHandler::Rating(std::string_view query)
{
    std::map<std::string, std::string, std::less<>> values;
    const std::string_view tableKey = KeyOf(CN::ServerRatingPath), signatureKey = KeyOf(CN::ServerHashSeparator);
    if (!ParseQuery(query, {tableKey, signatureKey}, values))
        return RatingRefused(400, "a rating request without its fields");
    const std::string& table = values.find(tableKey)->second;
    // The signature is checked against the table name joined to the request key.
    if (!SignatureMatches(values.find(signatureKey)->second, Md5Hex(table + m_Settings.requestKey)))
        return RatingRefused(403, "a rating request with a wrong signature");
    if (!IsServerName(table) || !m_Store.TableKnown(table))
        return RatingRefused(404, "a rating request for an unknown table");
    // Reading a rating spends no quota.
    return Text(200, FormatRating(m_Store.Rating(table)));
}

GameReply GameRequestHandler::Rate(const GameRequest& request, std::string_view query)
{
    std::map<std::string, std::string, std::less<>> values;
    const std::string_view tableKey = KeyOf(CN::ServerRatePath), starsKey = KeyOf(CN::ServerStarsSeparator),
                           signatureKey = KeyOf(CN::ServerHashSeparator);
    if (!ParseQuery(query, {tableKey, starsKey, signatureKey}, values))
        return RatingRefused(400, "a rating without its fields");
    const std::string& table = values.find(tableKey)->second;
    int64_t stars = 0;
    // A high of 5 together with stars < 1 allows only 1 to 5.
    if (!ParseCount(values.find(starsKey)->second, 5, stars) || stars < 1)
        return RatingRefused(400, "stars outside 1 to 5");
    if (!SignatureMatches(values.find(signatureKey)->second, Md5Hex(table + m_Settings.requestKey)))
        return RatingRefused(403, "a rating with a wrong signature");
    if (!IsServerName(table) || !m_Store.TableKnown(table))
        return RatingRefused(404, "a rating for an unknown table");
    GameReply refused;
    if (!WithinQuota(m_RatingQuota, request, request.target, refused))
        return refused;
    // Answers with the table's rating after this vote.
    return Text(200, FormatRating(m_Store.AddRating(table, (int)stars)));
}

GameReply GameRequestHandler::Upload(const GameRequest& request)
{
    // The request id (the fourth) is optional: games before it send none.
    const FormField* fields[4] = {nullptr, nullptr, nullptr, nullptr};
    const std::string_view names[4] = {CN::ServerUploadSignatureField, CN::ServerUploadNameField, CN::ServerUploadFileField,
                                       CN::ServerRequestIdField};
    for (const FormField& field : request.form)
    {
        // An index of 4 means the field name matches none of the four.
        const size_t index = (size_t)(std::find(std::begin(names), std::end(names), field.name) - std::begin(names));
        if (index == 4 || fields[index] != nullptr)
            return Text(400, std::string(CN::ServerUploadBadLayout), "an upload with an unknown or repeated field");
        fields[index] = &field;
    }
    // The first three fields are required; only the request id may be absent.
    if (fields[0] == nullptr || fields[1] == nullptr || fields[2] == nullptr)
        return Text(400, std::string(CN::ServerUploadBadLayout), "an upload without its three fields");
    const std::string& fileName = fields[1]->content;
    // The signature is checked against the file name as sent, extension included, joined to the
    // request key.
    if (!SignatureMatches(fields[0]->content, Md5Hex(fileName + m_Settings.requestKey)))
        return Text(403, std::string(CN::ServerUploadBadSignature), "an upload with a wrong signature");
    if (!EndsWith(fileName, CN::LayoutExtension))
        return Text(400, std::string(CN::ServerUploadBadLayout), "an upload whose file name lacks the extension");
    const std::string name = fileName.substr(0, fileName.size() - CN::LayoutExtension.size());
    if (!IsServerName(name))
        return Text(400, std::string(CN::ServerUploadBadLayout), "an upload whose name is not plain");
    const std::string requestId = fields[3] != nullptr ? fields[3]->content : std::string();
    if (fields[3] != nullptr && !IsRequestId(requestId))
        return Text(400, std::string(CN::ServerUploadBadLayout), "an upload with a malformed request id");
    const std::string& bytes = fields[2]->content;
    // Its download would always read as an error reply.
    if (ContainsMarker(bytes))
        return Text(400, std::string(CN::ServerUploadBadLayout), "an upload holding an error marker");
    LayoutFile::Layout layout;
    std::string error;
    // The whole upload must read as a layout and then meet the store's limits. The reader's error
    // is added to the log note.
    if (!LayoutFile::ReadLayout({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, name, layout, error,
                                LayoutFile::ReadMode::Whole) ||
        !LayoutFile::CheckLayout(layout, m_Store.Limits(), error))
        return Text(400, std::string(CN::ServerUploadBadLayout), "an upload that is no valid layout: " + error);
    GameReply refused;
    if (!WithinQuota(m_UploadQuota, request, request.target, refused))
        return refused;
    // The info text is stored on one line, as the list shows it.
    const ShareResult result = m_Store.ShareLayout(name, OneLine(layout.infoText), bytes, requestId);
    if (result == ShareResult::NameTaken)
        return Text(409, std::string(CN::ServerUploadNameTaken), "an upload of an existing name");
    // Only an added layout touches the list. Any other result besides NameTaken still answers
    // success.
    if (result == ShareResult::Added)
    {
        std::lock_guard<std::mutex> lock(m_ListMutex);
        RefreshList(false);
        // Pruned a hundredth below the cap at a time: the list is read again once per that many
        // uploads, not on every upload at the cap.
        const int64_t cap = m_Settings.maxSharedLayouts;
        // With a cap of 1000, a 1001st line prunes down to 990. The list is rebuilt from the start
        // only if something was removed. A cap of 0 or less never prunes.
        if (cap > 0 && (int64_t)m_ListLines.size() > cap && m_Store.PruneSharedLayouts(cap - cap / 100) > 0)
            RefreshList(true);
    }
    return Text(200, "Layout " + name + " is shared");
}
}
