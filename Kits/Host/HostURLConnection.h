#pragma once
// URL connection: HTTP(S) and file:// transfers for the engine and the other kits.
//
// All transfers share one transfer queue that the main thread pumps: the host's run loop does it
// on every pass, and code that must wait for a transfer can call HostURLPump itself. Every callback
// runs on the main thread from inside HostURLPump, in this order:
//   response (once, before the first body bytes or at the end) -> data* -> finished | failed.
// After Cancel no callback runs any more.
//
// Security: server certificates and host names are verified against the system CA store (plus a
// file added with HostURLSetExtraCAFile); redirects are followed only to http and https; the user
// name and password of a request are offered only when the server asks (a 401 challenge) and never
// to another host after a redirect. A header name or value containing CR, LF or NUL fails the
// request instead of being sent. A stalled server ends the transfer with an error (connect timeout,
// low-speed limit).
//
// Example:
//   HostURLRequest request;
//   request.url = "https://example.org/file";
//   HostURLCallbacks callbacks;
//   callbacks.data = [&](const uint8_t* bytes, size_t n) { body.append((const char*)bytes, n); };
//   callbacks.finished = [&] { done = true; };
//   callbacks.failed = [&](const std::string& error) { done = true; message = error; };
//   std::shared_ptr<HostURLConnection> connection = HostURLConnection::Start(request, callbacks);
//   ... the run loop pumps; connection->Cancel() stops it early.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct HostURLRequest
{
    std::string url;  // without user name and password: give those below
    // With hasBody the request is a POST of body; otherwise a GET.
    bool hasBody = false;
    std::vector<uint8_t> body;
    // Sent in this order. A "Content-Length" here replaces the computed one.
    std::vector<std::pair<std::string, std::string>> headers;
    // Credentials answered to an authentication challenge of the URL's host only.
    std::string user;
    std::string password;
    // The transfer fails with an error once the body would exceed this many bytes (0: no cap).
    uint64_t maxBodySize = 0;
    // Negative: the process-wide defaults (HostURLSetDefaultTimeouts).
    double connectTimeout = -1;
    double stallTimeout = -1;  // seconds below 1 byte/s before the transfer fails
};

struct HostURLResponse
{
    long status = 0;             // HTTP status; 0 for file:// and other non-HTTP URLs
    int64_t contentLength = -1;  // -1 while unknown
    std::string headers;         // the final response's header lines, "Name: value\r\n" each
};

struct HostURLCallbacks
{
    std::function<void(const HostURLResponse&)> response;
    std::function<void(const uint8_t* bytes, size_t length)> data;
    // Bytes received so far and expected (-1 unknown); called after each data callback.
    std::function<void(uint64_t received, int64_t expected)> progress;
    std::function<void()> finished;
    std::function<void(const std::string& error)> failed;
};

class HostURLConnection
{
public:
    // Queues the transfer; it starts at the next pump. Never null.
    static std::shared_ptr<HostURLConnection> Start(const HostURLRequest& request, HostURLCallbacks callbacks);

    // Stops the transfer; no callback runs afterwards. Safe from inside a callback.
    void Cancel();
    bool IsActive() const;

    struct Impl;
    explicit HostURLConnection(std::unique_ptr<Impl> impl);
    ~HostURLConnection();

private:
    friend struct HostURLConnectionAccess;
    std::unique_ptr<Impl> m_Impl;
};

// Runs the transfers one step and delivers their callbacks. Main thread; the run loop calls it.
// Returns the number of transfers still running.
int HostURLPump();
// Number of transfers still running.
int HostURLActiveCount();

// Trusts the certificates in this PEM file besides the system store (empty: only the system store).
void HostURLSetExtraCAFile(const std::string& path);
void HostURLSetDefaultTimeouts(double connectSeconds, double stallSeconds);
