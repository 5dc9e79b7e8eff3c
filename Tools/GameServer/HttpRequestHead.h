#pragma once
// The head of an HTTP/1.x request as it arrives: the scanner watches the bytes while they come in
// and stops a head that breaks a limit before it is whole, so a hostile client can never make the
// server hold more than the limits allow; the parser then splits the whole head into its parts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace GameServer
{
struct HttpHeadLimits
{
    size_t maxHeaderCount = 64;
    size_t maxLineBytes = 8192;      // the request line and each header line
    size_t maxHeadBytes = 32 * 1024; // the whole head, its blank line included
};

class HttpHeadScanner
{
public:
    enum class State { NeedMore, Complete, TooLarge, LineTooLong, TooManyHeaders };

    explicit HttpHeadScanner(const HttpHeadLimits& limits) : m_Limits(limits) {}

    // Looks at the bytes of `buffer` not yet seen (the buffer only grows between calls). Complete
    // with HeadBytes() set once the blank line has arrived.
    State Scan(std::string_view buffer);
    size_t HeadBytes() const { return m_HeadBytes; }
    void Reset() { *this = HttpHeadScanner(m_Limits); }

private:
    HttpHeadLimits m_Limits;
    size_t m_Seen = 0;
    size_t m_LineStart = 0;
    size_t m_Lines = 0;
    size_t m_HeadBytes = 0;
};

struct HttpRequestHead
{
    std::string method;
    std::string target;
    int minorVersion = 1;  // HTTP/1.<minor>
    std::vector<std::pair<std::string, std::string>> headers;
    bool hasContentLength = false;
    uint64_t contentLength = 0;
    bool chunked = false;           // any Transfer-Encoding: the server takes no such body
    bool wantsClose = false;        // "Connection: close", or HTTP/1.0 without keep-alive
    bool expectsContinue = false;

    // The first header of that name (case-insensitive), or empty.
    std::string_view Header(std::string_view name) const;
};

// Parses a complete head (request line, header lines, blank line). 0 when it is good, otherwise
// the status to refuse it with: 400 for malformed text or a Content-Length that is not one plain
// count, 505 for another protocol version.
int ParseRequestHead(std::string_view head, HttpRequestHead& parsed);

bool EqualsIgnoringCase(std::string_view a, std::string_view b);
}
