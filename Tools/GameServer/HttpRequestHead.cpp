/*
 * Reads an HTTP/1.x request head in two stages. Scan is handed the same growing receive buffer on
 * each call and resumes at the byte where it stopped. It counts line lengths, non-blank lines and
 * total bytes, so an oversized head is refused before its blank line arrives. Once Scan answers
 * Complete, HeadBytes() marks where the head ends. ParseRequestHead then checks that prefix
 * strictly and condenses the headers that govern the body and the connection into fields of
 * HttpRequestHead.
 */
#include "Tools/GameServer/HttpRequestHead.h"

#include <charconv>

namespace GameServer
{
namespace
{
std::string_view TrimSpaces(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool IsTokenChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!IsTokenChar(c))
            return false;
    return true;
}

// Splits at every comma and compares each trimmed item case-insensitively, so "Keep-Alive,
// Upgrade" holds "keep-alive". The `<=` bound also tries the empty item after a trailing comma, or
// in an empty list, which matches no non-empty token.
bool HasListToken(std::string_view list, std::string_view token)
{
    size_t start = 0;
    while (start <= list.size())
    {
        size_t end = list.find(',', start);
        if (end == std::string_view::npos)
            end = list.size();
        if (EqualsIgnoringCase(TrimSpaces(list.substr(start, end - start)), token))
            return true;
        start = end + 1;
    }
    return false;
}
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? (char)(c + 32) : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

HttpHeadScanner::State HttpHeadScanner::Scan(std::string_view buffer)
{
    for (; m_Seen < buffer.size(); ++m_Seen)
    {
        if (buffer[m_Seen] != '\n')
        {
            // The line's length counts this byte, and a '\r' before the line end, but not the
            // '\n'. With maxLineBytes 8192, the 8193rd byte of one line is refused before the line
            // ends.
            if (m_Seen + 1 - m_LineStart > m_Limits.maxLineBytes)
                return State::LineTooLong;
            if (m_Seen + 1 > m_Limits.maxHeadBytes)
                return State::TooLarge;
            continue;
        }
        const size_t length = m_Seen - m_LineStart;
        const bool blank = length == 0 || (length == 1 && buffer[m_LineStart] == '\r');
        m_LineStart = m_Seen + 1;
        // Empty lines before the request line are allowed (a client's stray line end after a body).
        if (blank && m_Lines > 0)
        {
            m_HeadBytes = m_Seen + 1;
            // The return skips the loop's own increment, so m_Seen is stepped past the '\n' that
            // ended the head here.
            ++m_Seen;
            return State::Complete;
        }
        // Only non-blank lines count, and the request line is one of them: with maxHeaderCount 64,
        // the 66th non-blank line is refused. Leading blank lines are not counted but still use up
        // maxHeadBytes.
        if (!blank && ++m_Lines > m_Limits.maxHeaderCount + 1)
            return State::TooManyHeaders;
        if (m_Seen + 1 > m_Limits.maxHeadBytes)
            return State::TooLarge;
    }
    return State::NeedMore;
}

std::string_view HttpRequestHead::Header(std::string_view name) const
{
    for (const auto& [key, value] : headers)
        if (EqualsIgnoringCase(key, name))
            return value;
    return {};
}

int ParseRequestHead(std::string_view head, HttpRequestHead& parsed)
{
    parsed = HttpRequestHead();
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < head.size())
    {
        size_t end = head.find('\n', start);
        if (end == std::string_view::npos)
            end = head.size();
        std::string_view line = head.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        start = end + 1;
        // Empty lines before the request line are skipped, as the scanner allows. The first empty
        // line after it ends the head, and any later text is ignored.
        if (line.empty())
        {
            if (lines.empty())
                continue;
            break;
        }
        lines.push_back(line);
    }
    if (lines.empty())
        return 400;

    const std::string_view requestLine = lines[0];
    const size_t firstSpace = requestLine.find(' ');
    const size_t lastSpace = requestLine.rfind(' ');
    // The method runs to the first space and the version from the last one. With three spaces, as
    // in "GET /a b HTTP/1.1", the target holds a space and is refused below.
    if (firstSpace == std::string_view::npos || lastSpace == firstSpace)
        return 400;
    const std::string_view method = requestLine.substr(0, firstSpace);
    const std::string_view target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    const std::string_view version = requestLine.substr(lastSpace + 1);
    if (!IsToken(method) || target.empty() || target.find_first_of(" \t") != std::string_view::npos)
        return 400;
    for (char c : target)
        if ((unsigned char)c < 0x21 || c == 0x7F)
            return 400;
    // Only the exact shape "HTTP/d.x" passes: "HTTP/11" and "HTTP/1.10" get 400, while "HTTP/2.0"
    // goes on to the 505 check.
    if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || version[6] != '.' || version[5] < '0' || version[5] > '9')
        return 400;
    if (version[5] != '1' || version[7] < '0' || version[7] > '9')
        return 505;
    parsed.method = method;
    parsed.target = target;
    parsed.minorVersion = version[7] - '0';

    bool keepAliveAsked = false;
    for (size_t i = 1; i < lines.size(); ++i)
    {
        const std::string_view line = lines[i];
        const size_t colon = line.find(':');
        // A folded line (leading white space) continues no header here: it is refused.
        if (colon == std::string_view::npos || !IsToken(line.substr(0, colon)))
            return 400;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = TrimSpaces(line.substr(colon + 1));
        for (char c : value)
            if (((unsigned char)c < 0x20 && c != '\t') || c == 0x7F)
                return 400;
        if (EqualsIgnoringCase(name, "Content-Length"))
        {
            uint64_t length = 0;
            // from_chars also fails on a count too big for 64 bits. "10, 10" and "+5" are already
            // refused by the digit check.
            const auto result = std::from_chars(value.data(), value.data() + value.size(), length);
            // Only plain digits: no sign, no list; a repeat must say the same, or the body's end is ambiguous.
            if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos ||
                result.ec != std::errc() || result.ptr != value.data() + value.size() ||
                (parsed.hasContentLength && parsed.contentLength != length))
                return 400;
            parsed.hasContentLength = true;
            parsed.contentLength = length;
        }
        else if (EqualsIgnoringCase(name, "Transfer-Encoding"))
            parsed.chunked = true;
        else if (EqualsIgnoringCase(name, "Connection"))
        {
            if (HasListToken(value, "close"))
                parsed.wantsClose = true;
            if (HasListToken(value, "keep-alive"))
                keepAliveAsked = true;
        }
        else if (EqualsIgnoringCase(name, "Expect"))
        {
            if (!EqualsIgnoringCase(value, "100-continue"))
                return 417;
            parsed.expectsContinue = true;
        }
        parsed.headers.emplace_back(std::string(name), std::string(value));
    }
    // A 1.0 client gets one response unless it asked for keep-alive; a 1.x client with a non-zero
    // minor version keeps the connection unless it sends close.
    if (parsed.minorVersion == 0 && !keepAliveAsked)
        parsed.wantsClose = true;
    return 0;
}
}
