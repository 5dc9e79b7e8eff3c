#pragma once
// A client that misbehaves on purpose, for the tests of the game server's transport: it connects
// from a loopback address of its own (so the server's per-address limits never touch the test's
// legitimate client on 127.0.0.1), sends whatever bytes it is given, optionally one at a time, and
// records what came back and when the server closed.
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <csignal>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace TestSupport
{
struct HostileOutcome
{
    bool connected = false;
    int connectError = 0;   // errno of the bind or connect that failed, for the failure's message
    std::string received;   // every byte the server sent before it closed (decrypted)
    double closedAfterMs = -1;  // from connecting until the server closed; -1: still open at the end
    double connectedAfterMs = -1;  // how long connect took, for a failure's message
    double startedAfterMs = -1;    // when the attack was under way (the opening sent)
    std::chrono::steady_clock::time_point begun;  // what the times above count from
    bool secured = false;   // the TLS handshake was done: the server admitted the connection
    bool reset = false;     // it ended with a reset, as a refusal does (an admitted one mostly closes)
};

struct HostileClientPlan
{
    const char* source = "127.0.0.2";
    bool handshake = true;      // false: plain TCP, as a client stuck before its TLS handshake
    bool helloOnly = false;     // on plain TCP, a TLS client hello first and nothing of the handshake after
    std::string opening;        // sent at once after connecting (and the handshake)
    std::string trickle;        // then sent a byte at a time, one every trickleMs
    int trickleMs = 100;
    int giveUpMs = 10000;       // the client stops waiting for the server after this long
    // Counted up once this client's attack is under way (connected, the handshake done and the
    // opening sent) or has ended before it could be: what a test waits for before it acts.
    std::atomic<int>* started = nullptr;
    // Counted up once the server has sent this client something, or the client has ended without:
    // a hello-only client is answered only once a worker of the server has taken its connection.
    std::atomic<int>* answered = nullptr;
    // Set by the test when the client is to go, as if it gave up (its connection still open).
    const std::atomic<bool>* leave = nullptr;
};

inline HostileOutcome RunHostileClient(int port, const HostileClientPlan& plan)
{
    using Clock = std::chrono::steady_clock;
    // The TLS library writes with plain write(): a server that closed at once (the refusal the
    // tests look for) must show as a closed connection, not end the test process.
    signal(SIGPIPE, SIG_IGN);
    HostileOutcome outcome;
    // A count a client adds its one to when the moment comes, or at its end if it never does.
    struct CountOnce
    {
        std::atomic<int>* count;
        void Mark()
        {
            if (count != nullptr)
                count->fetch_add(1);
            count = nullptr;
        }
        ~CountOnce() { Mark(); }
    } started{plan.started}, answered{plan.answered};
    const Clock::time_point start = Clock::now();
    outcome.begun = start;
    const auto elapsedMs = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{}, remote{};
    local.sin_family = remote.sin_family = AF_INET;
    inet_pton(AF_INET, plan.source, &local.sin_addr);
    inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    remote.sin_port = htons((uint16_t)port);
    timeval timeout{5, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    const bool bound = bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    if (!bound || connect(socket, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0)
    {
        // A server past its limits resets a connection as it accepts it. The handshake is done by
        // then, but a thread that a busy machine runs late may find the reset before its connect
        // returns, which then reports it: that is the refusal at once the tests look for, not a
        // failure to connect (a port nobody listens on answers ECONNREFUSED).
        if (bound && errno == ECONNRESET)
        {
            outcome.connected = true;
            outcome.reset = true;
            outcome.closedAfterMs = elapsedMs();
        }
        else
            outcome.connectError = errno;
        close(socket);
        return outcome;
    }
    outcome.connected = true;
    outcome.connectedAfterMs = elapsedMs();

    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    if (plan.handshake)
    {
        context = SSL_CTX_new(TLS_client_method());
        ssl = SSL_new(context);
        SSL_set_fd(ssl, socket);
        if (SSL_connect(ssl) != 1)
        {
            outcome.reset = errno == ECONNRESET || errno == EPIPE;
            outcome.closedAfterMs = elapsedMs();
            SSL_free(ssl);
            SSL_CTX_free(context);
            close(socket);
            return outcome;
        }
        outcome.secured = true;
    }
    const auto send = [&](const char* bytes, size_t n) {
        return ssl != nullptr ? SSL_write(ssl, bytes, (int)n) > 0 : ::send(socket, bytes, n, MSG_NOSIGNAL) > 0;
    };
    std::string opening = plan.opening;
    if (plan.helloOnly)
    {
        // The hello a TLS client would send, taken from a client that writes into memory.
        SSL_CTX* helloContext = SSL_CTX_new(TLS_client_method());
        SSL* hello = SSL_new(helloContext);
        BIO* in = BIO_new(BIO_s_mem());
        BIO* out = BIO_new(BIO_s_mem());
        SSL_set_bio(hello, in, out);
        SSL_connect(hello);
        char* bytes = nullptr;
        const long length = BIO_get_mem_data(out, &bytes);
        opening = std::string(bytes, (size_t)std::max(length, 0L)) + opening;
        SSL_free(hello);
        SSL_CTX_free(helloContext);
        ERR_clear_error();
    }
    bool open = opening.empty() || send(opening.data(), opening.size());
    if (!open)
        outcome.reset = errno == ECONNRESET || errno == EPIPE;
    outcome.startedAfterMs = elapsedMs();
    started.Mark();
    size_t trickled = 0;
    while (open && elapsedMs() < plan.giveUpMs && !(plan.leave != nullptr && plan.leave->load()))
    {
        pollfd entry{socket, POLLIN, 0};
        if ((ssl != nullptr && SSL_pending(ssl) > 0) || poll(&entry, 1, plan.trickleMs) > 0)
        {
            char chunk[16 * 1024];
            const int n = ssl != nullptr ? SSL_read(ssl, chunk, sizeof chunk) : (int)recv(socket, chunk, sizeof chunk, 0);
            if (n <= 0)
            {
                outcome.reset = n < 0 && errno == ECONNRESET;
                open = false;
            }
            else
            {
                outcome.received.append(chunk, (size_t)n);
                answered.Mark();
            }
        }
        else if (trickled < plan.trickle.size() && !send(&plan.trickle[trickled++], 1))
        {
            outcome.reset = errno == ECONNRESET || errno == EPIPE;
            open = false;
        }
    }
    if (!open)
        outcome.closedAfterMs = elapsedMs();
    if (ssl != nullptr)
        SSL_free(ssl);
    if (context != nullptr)
        SSL_CTX_free(context);
    ERR_clear_error();
    close(socket);
    return outcome;
}

struct HttpReplyText
{
    int status = 0;
    std::string body;
};

// The replies in a stream of bytes, in order: each status line and its Content-Length body.
inline std::vector<HttpReplyText> SplitReplies(const std::string& bytes)
{
    std::vector<HttpReplyText> replies;
    size_t position = 0;
    while (bytes.compare(position, 9, "HTTP/1.1 ") == 0)
    {
        const size_t headEnd = bytes.find("\r\n\r\n", position);
        if (headEnd == std::string::npos)
            break;
        HttpReplyText reply;
        reply.status = std::atoi(bytes.c_str() + position + 9);
        size_t length = 0;
        const size_t field = bytes.find("Content-Length: ", position);
        if (field != std::string::npos && field < headEnd)
            length = std::strtoul(bytes.c_str() + field + 16, nullptr, 10);
        reply.body = bytes.substr(headEnd + 4, length);
        replies.push_back(reply);
        position = headEnd + 4 + length;
    }
    return replies;
}
}
