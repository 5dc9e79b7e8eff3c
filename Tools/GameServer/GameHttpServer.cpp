/*
 * Serves HTTPS requests for a GameRequestHandler using plain sockets, OpenSSL and a pool of worker
 * threads. Run's loop polls the listening socket, a wake pipe and every idle kept-alive
 * connection; new or readable connections go through Dispatch into m_Queue, workers take them in
 * Work, Serve performs the TLS handshake, and ServeOne reads one request, calls the handler and
 * writes the reply. A connection left open is pushed to m_Returned and the pipe is written, so the
 * loop polls it again. m_Mutex guards the queue, the returned list and the connection counts. The
 * server is constructed, bound with Bind and then run, and Stop ends the loop.
 */
#include "Tools/GameServer/GameHttpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "ContentNames.h"
#include "Tools/GameServer/MultipartForm.h"

namespace GameServer
{
namespace
{
using Clock = std::chrono::steady_clock;

// Only replies carrying a logNote reach here, which includes handler exceptions turned into 500
// replies.
void LogRefusal(const GameRequest& request, const GameReply& reply)
{
    // The path only: queries carry signatures, which are nobody's business in a log.
    const std::string path = request.target.substr(0, request.target.find('?'));
    fprintf(stderr, "%s %s: %d %s\n", request.method.c_str(), path.c_str(), reply.status, reply.logNote.c_str());
}

// The path, and of a list request its page: the page is what an operator follows; every other
// query may carry a signature.
std::string LoggedTarget(const std::string& target)
{
    // Example: "/a?sig=x" logs "/a". A list request whose query is the page separator followed
    // only by digits, under 24 characters in all, logs whole; any other list query logs its path
    // plus "?...".
    const size_t question = target.find('?');
    const std::string path = target.substr(0, question);
    if (question == std::string::npos || path != ContentNames::ServerListPath)
        return path;
    const std::string query = target.substr(question);
    const bool pageOnly = query.rfind(ContentNames::ServerListPageSeparator, 0) == 0 &&
                          query.size() > ContentNames::ServerListPageSeparator.size() && query.size() < 24 &&
                          query.find_first_not_of("0123456789", ContentNames::ServerListPageSeparator.size()) == std::string::npos;
    return pageOnly ? target : path + "?...";
}

// Codes not listed fall back to a phrase by class: 502 gives "Internal Server Error" and 410 gives
// "Error".
const char* ReasonPhrase(int status)
{
    switch (status)
    {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 417: return "Expectation Failed";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return status >= 500 ? "Internal Server Error" : "Error";
    }
}

int MillisecondsUntil(Clock::time_point deadline)
{
    // Time left, clamped to what poll accepts: zero once the deadline has passed, never above
    // INT_MAX.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : (int)std::min<int64_t>(left, INT_MAX);
}

// Waits until the socket is ready; false when the deadline passed first.
bool WaitForSocket(int socket, short events, Clock::time_point deadline)
{
    // Each pass recomputes the time left, so a poll interrupted by EINTR resumes with what
    // remains. A poll timeout loops once more, sees zero left and returns false.
    while (true)
    {
        const int left = MillisecondsUntil(deadline);
        if (left == 0)
            return false;
        pollfd entry{socket, events, 0};
        const int ready = poll(&entry, 1, left);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// Numeric address text, used as the per-address counting key; any other family gives an empty
// string, so all such connections share one count.
std::string AddressText(const sockaddr_storage& address)
{
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    else if (address.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
    return text;
}

void SetNonBlocking(int socket) { fcntl(socket, F_SETFL, fcntl(socket, F_GETFL) | O_NONBLOCK); }
}

// One client connection, owned through unique_ptr and moved between the poll loop, the queue and a
// worker, so only its current holder uses it. Its destructor frees the TLS state and closes the
// socket.
struct GameHttpServer::Connection
{
    int socket = -1;
    SSL* ssl = nullptr;
    std::string address;
    std::string buffer;  // received bytes not yet taken by a request: a pipelined request's start
    // Requests answered on this connection, compared with requestsPerConnection.
    size_t served = 0;
    // Set once the handshake completes; cleared again when a refusal shuts TLS down.
    bool secured = false;
    // When Run's loop closes the connection if no new request has arrived.
    Clock::time_point idleUntil;

    ~Connection()
    {
        if (ssl != nullptr)
            SSL_free(ssl);
        if (socket >= 0)
            close(socket);
    }

    // >0 bytes appended, 0 the peer closed or failed, -1 the deadline passed.
    int ReadMore(Clock::time_point deadline)
    {
        char chunk[16 * 1024];
        while (true)
        {
            // SSL_get_error consults this thread's OpenSSL error queue, so the queue is cleared
            // before each call to keep an older failure from changing the answer.
            ERR_clear_error();
            const int n = SSL_read(ssl, chunk, sizeof chunk);
            if (n > 0)
            {
                buffer.append(chunk, (size_t)n);
                return n;
            }
            const int error = SSL_get_error(ssl, n);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
            {
                if (!WaitForSocket(socket, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline))
                    return -1;
                continue;
            }
            // Any other outcome, including a TLS close from the peer, counts as the peer being
            // gone.
            return 0;
        }
    }

    // Partial writes are enabled, so each SSL_write may take only part of the bytes; the rest is
    // retried from the advanced view, waiting on the socket whenever TLS asks, until the deadline.
    bool WriteAll(std::string_view bytes, Clock::time_point deadline)
    {
        while (!bytes.empty())
        {
            ERR_clear_error();
            const int n = SSL_write(ssl, bytes.data(), (int)std::min<size_t>(bytes.size(), INT_MAX));
            if (n > 0)
            {
                bytes.remove_prefix((size_t)n);
                continue;
            }
            const int error = SSL_get_error(ssl, n);
            if ((error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) ||
                !WaitForSocket(socket, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline))
                return false;
        }
        return true;
    }

    // After a refusal the client may still be sending what was refused: closing now would reset
    // the connection and could destroy the reply before the client reads it. The rest is read and
    // dropped for a moment (bounded in time and bytes), then the connection closes.
    void CloseAfterRefusal()
    {
        // The TLS close alert goes out while the session is still usable; secured is cleared
        // afterwards.
        if (secured)
        {
            ERR_clear_error();
            SSL_shutdown(ssl);
            secured = false;
        }
        // Ends the sending side only, so the client still sees the reply followed by end of stream
        // while reading stays open.
        shutdown(socket, SHUT_WR);
        const Clock::time_point until = Clock::now() + std::chrono::seconds(1);
        size_t dropped = 0;
        char chunk[16 * 1024];
        // Draining stops after 4 MiB, one second, end of stream or a hard error, whichever comes
        // first. Raw recv is used because TLS has already been shut down.
        while (dropped < (4u << 20) && WaitForSocket(socket, POLLIN, until))
        {
            const ssize_t n = recv(socket, chunk, sizeof chunk, 0);
            if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR)))
                break;
            dropped += n > 0 ? (size_t)n : 0;
        }
    }

    // Binds a fresh SSL to the socket and repeats SSL_accept, waiting on the socket in whatever
    // direction the handshake asks, until it completes or the deadline passes. On failure ssl
    // stays set, and the destructor frees it.
    bool Handshake(SSL_CTX* context, Clock::time_point deadline)
    {
        ssl = SSL_new(context);
        if (ssl == nullptr || SSL_set_fd(ssl, socket) != 1)
            return false;
        while (true)
        {
            ERR_clear_error();
            const int result = SSL_accept(ssl);
            if (result == 1)
                return secured = true;
            const int error = SSL_get_error(ssl, result);
            if ((error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) ||
                !WaitForSocket(socket, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline))
                return false;
        }
    }
};

GameHttpServer::GameHttpServer(GameRequestHandler& handler, const HttpServerOptions& options)
    : m_Handler(handler), m_Options(options)
{
    // Loads the certificate chain and the PEM key and checks that they match; any failure frees
    // the context and throws.
    m_Context = SSL_CTX_new(TLS_server_method());
    if (m_Context == nullptr ||
        SSL_CTX_use_certificate_chain_file(m_Context, options.certificateFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(m_Context, options.keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(m_Context) != 1)
    {
        if (m_Context != nullptr)
            SSL_CTX_free(m_Context);
        m_Context = nullptr;
        ERR_clear_error();
        throw std::runtime_error("the TLS certificate or key cannot be loaded");
    }
    // Clients offering only protocols older than TLS 1.2 are refused.
    SSL_CTX_set_min_proto_version(m_Context, TLS1_2_VERSION);
    // Idle connections give their buffers back; replies go out in pieces as the socket takes them.
    SSL_CTX_set_mode(m_Context, SSL_MODE_RELEASE_BUFFERS | SSL_MODE_ENABLE_PARTIAL_WRITE |
                                    SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    static const unsigned char kSessionContext[] = "gameserver";
    // The length leaves out the string's terminating zero.
    SSL_CTX_set_session_id_context(m_Context, kSessionContext, sizeof kSessionContext - 1);
    // Each database transaction frees a block at the top of the heap; giving it back to the system
    // every time (and taking it again at the next request) cost four times the request's own work.
    // A serving process keeps what it had.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // Both ends are non-blocking: a wake-up write never waits, and Run's drain loop stops when the
    // pipe is empty.
    if (pipe2(m_WakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("no pipe for the server's own wake-ups");
    // Mode "ae" appends and opens the file close-on-exec.
    if (!options.accessLogFile.empty() && (m_AccessLog = fopen(options.accessLogFile.c_str(), "ae")) == nullptr)
        throw std::runtime_error("the access log " + options.accessLogFile + " cannot be opened");
}

GameHttpServer::~GameHttpServer()
{
    // Stops first, so the loop and the workers can end; any workers still running are joined
    // before the sockets, pipe, log and context they use are freed.
    Stop();
    for (std::thread& worker : m_Workers)
        if (worker.joinable())
            worker.join();
    // Connections still held are destroyed directly, which closes their sockets.
    m_Queue.clear();
    m_Returned.clear();
    if (m_ListenSocket >= 0)
        close(m_ListenSocket);
    close(m_WakePipe[0]);
    close(m_WakePipe[1]);
    if (m_AccessLog != nullptr)
        fclose(m_AccessLog);
    SSL_CTX_free(m_Context);
}

// Tries each resolved address in turn until one binds and listens, then returns its actual port,
// so port 0 yields the port the system chose. The result is -1 when resolution or every attempt
// fails. An empty host binds every local address through AI_PASSIVE.
int GameHttpServer::Bind(const std::string& host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.empty() ? nullptr : host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return -1;
    int bound = -1;
    for (addrinfo* entry = found; entry != nullptr && bound < 0; entry = entry->ai_next)
    {
        const int socket = ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
        if (socket < 0)
            continue;
        const int yes = 1;
        // Lets a restarted server bind while old connections on the port linger in TIME_WAIT.
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        // A long listen queue: a burst of clients is accepted, not half-completed and dropped.
        if (bind(socket, entry->ai_addr, entry->ai_addrlen) != 0 || listen(socket, SOMAXCONN) != 0 ||
            getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        {
            close(socket);
            continue;
        }
        // Non-blocking so that Accept can loop until accept4 reports nothing left.
        SetNonBlocking(socket);
        m_ListenSocket = socket;
        bound = ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                                    : reinterpret_cast<sockaddr_in&>(address).sin_port);
    }
    freeaddrinfo(found);
    return bound;
}

void GameHttpServer::Stop()
{
    // Wakes both sides: the pipe byte ends Run's poll, and notify_all releases workers waiting for
    // work.
    m_Stopping = true;
    const char wake = 1;
    if (write(m_WakePipe[1], &wake, 1) < 0)
    {
        // The pipe is full: the loop wakes anyway.
    }
    m_WorkReady.notify_all();
}

bool GameHttpServer::Run()
{
    if (m_ListenSocket < 0)
        return false;
    // A client that goes away while its reply is written must not end the process.
    signal(SIGPIPE, SIG_IGN);
    // At least one worker runs, even when threads is 0.
    for (size_t i = 0; i < std::max<size_t>(m_Options.threads, 1); ++i)
        m_Workers.emplace_back([this] { Work(); });

    std::vector<std::unique_ptr<Connection>> idle;
    std::vector<pollfd> watched;
    while (!m_Stopping)
    {
        {
            // Connections the workers handed back join the idle set before the poll list is
            // rebuilt.
            std::lock_guard<std::mutex> lock(m_Mutex);
            for (std::unique_ptr<Connection>& returned : m_Returned)
                idle.push_back(std::move(returned));
            m_Returned.clear();
        }
        // Slot 0 is the listener, slot 1 the wake pipe, and slot i + 2 is idle[i]; the loop below
        // relies on this layout.
        watched.assign({{m_ListenSocket, POLLIN, 0}, {m_WakePipe[0], POLLIN, 0}});
        // Poll wakes at least once a second, or earlier at the nearest idle deadline, so idle
        // connections close on time.
        Clock::time_point next = Clock::now() + std::chrono::seconds(1);
        for (const std::unique_ptr<Connection>& connection : idle)
        {
            watched.push_back({connection->socket, POLLIN, 0});
            next = std::min(next, connection->idleUntil);
        }
        if (poll(watched.data(), watched.size(), MillisecondsUntil(next)) < 0 && errno != EINTR)
            break;
        if (watched[1].revents != 0)
        {
            char drain[64];
            while (read(m_WakePipe[0], drain, sizeof drain) > 0)
            {
            }
        }
        const Clock::time_point now = Clock::now();
        std::vector<std::unique_ptr<Connection>> stillIdle;
        // A readable idle connection, whether a new request or the peer closing, goes back to the
        // workers; one past idleUntil is closed.
        for (size_t i = 0; i < idle.size(); ++i)
        {
            if (watched[i + 2].revents != 0)
                Dispatch(std::move(idle[i]));
            else if (now >= idle[i]->idleUntil)
                Close(std::move(idle[i]));
            else
                stillIdle.push_back(std::move(idle[i]));
        }
        idle.swap(stillIdle);
        if (watched[0].revents != 0)
            Accept();
    }

    // Requests in flight finish (each within its deadline); nothing new starts.
    close(m_ListenSocket);
    m_ListenSocket = -1;
    // Queued connections no worker took are closed unserved, and so are idle ones. Swapping the
    // queue out under the lock leaves workers an empty queue, so they exit.
    std::deque<std::unique_ptr<Connection>> waiting;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        waiting.swap(m_Queue);
        for (std::unique_ptr<Connection>& returned : m_Returned)
            idle.push_back(std::move(returned));
        m_Returned.clear();
    }
    m_WorkReady.notify_all();
    for (std::unique_ptr<Connection>& connection : waiting)
        Close(std::move(connection));
    for (std::unique_ptr<Connection>& connection : idle)
        Close(std::move(connection));
    for (std::thread& worker : m_Workers)
        worker.join();
    m_Workers.clear();
    return true;
}

void GameHttpServer::Accept()
{
    // Takes every pending connection until accept4 fails; for the non-blocking listener that
    // includes having none left.
    while (true)
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int socket = accept4(m_ListenSocket, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (socket < 0)
        {
            // Out of descriptors: the waiting connection stays ready, so the loop would spin on it.
            // A short pause lets connections close first.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return;
        }
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        connection->address = AddressText(address);
        bool admitted = false;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // operator[] creates a zero entry for a new address. If that connection is refused,
            // the entry is erased again, so refused addresses do not pile up in the map.
            size_t& fromAddress = m_PerAddress[connection->address];
            if (m_Open < m_Options.maxConnections && fromAddress < m_Options.maxConnectionsPerAddress)
            {
                ++m_Open;
                ++fromAddress;
                admitted = true;
            }
            else if (fromAddress == 0)
                m_PerAddress.erase(connection->address);
        }
        if (!admitted)
        {
            // Refused at once with a reset: queuing it would only hold the client longer.
            const linger reset{1, 0};
            setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            // The connection goes out of scope here, and its destructor closes the socket with the
            // reset. Close is not used, because the connection was never counted.
            continue;
        }
        const int yes = 1;
        // Replies are small and go out whole: no waiting for more bytes to fill a segment.
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        // Dispatched at once; a worker does the handshake.
        Dispatch(std::move(connection));
    }
}

// Queues the connection for a worker unless the server is stopping or m_Queue already holds
// queueLength connections; in those cases it is closed unserved.
void GameHttpServer::Dispatch(std::unique_ptr<Connection> connection)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Stopping && m_Queue.size() < m_Options.queueLength)
        {
            m_Queue.push_back(std::move(connection));
            m_WorkReady.notify_one();
            return;
        }
    }
    Close(std::move(connection));
}

void GameHttpServer::Close(std::unique_ptr<Connection> connection)
{
    // No close_notify before the close: a client that checks a kept connection before reusing it
    // peeks at the socket, and pending alert bytes read as "alive" where a bare end of stream reads
    // as closed. Replies carry their length, so nothing relies on the alert to mark their end.
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Every connection that reaches here was counted when admitted, so both counts fall by one.
    --m_Open;
    const auto entry = m_PerAddress.find(connection->address);
    if (entry != m_PerAddress.end() && --entry->second == 0)
        m_PerAddress.erase(entry);
    // Resetting frees the TLS state and closes the socket while the lock is still held.
    connection.reset();
}

// Waits for a connection or for stop, and leaves only when stopping with nothing queued, so a
// queued connection is still served after Stop until Run takes the queue.
void GameHttpServer::Work()
{
    while (true)
    {
        std::unique_ptr<Connection> connection;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_WorkReady.wait(lock, [this] { return m_Stopping || !m_Queue.empty(); });
            if (m_Queue.empty())
                return;
            connection = std::move(m_Queue.front());
            m_Queue.pop_front();
        }
        Serve(std::move(connection));
    }
}

void GameHttpServer::Serve(std::unique_ptr<Connection> connection)
{
    // A new connection waits for its first request as it waits for any later one: off the workers.
    bool justSecured = false;
    // A returned connection is already secured and goes straight to ServeOne.
    if (!connection->secured)
    {
        if (!connection->Handshake(m_Context, Clock::now() + std::chrono::milliseconds(m_Options.handshakeDeadlineMilliseconds)))
            return Close(std::move(connection));
        // Skips reading on this pass: unless bytes arrived with the handshake, the connection is
        // handed to the poll loop to wait for its first request.
        justSecured = true;
    }
    while (true)
    {
        // ServeOne returns false when the connection must close: peer gone, a refusal, a failed
        // write or Connection: close.
        if (!justSecured && (!ServeOne(*connection) || m_Stopping))
            return Close(std::move(connection));
        justSecured = false;
        // A pipelined request already here is served now, in order.
        if (!connection->buffer.empty() || SSL_has_pending(connection->ssl))
            continue;
        // Data OpenSSL has already pulled from the socket would not wake poll, which is why
        // pending bytes were checked above before the connection goes idle.
        connection->idleUntil = Clock::now() + std::chrono::seconds(m_Options.idleSeconds);
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (!m_Stopping)
            {
                // Handed back under the lock; the wake byte then makes Run poll this socket at
                // once.
                m_Returned.push_back(std::move(connection));
                const char wake = 1;
                if (write(m_WakePipe[1], &wake, 1) < 0)
                {
                    // The pipe is full: the loop wakes anyway.
                }
                return;
            }
        }
        return Close(std::move(connection));
    }
}

// True only when the reply was written and the connection may take another request.
bool GameHttpServer::ServeOne(Connection& connection)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_Options.requestDeadlineMilliseconds);
    // Every refusal closes the connection. The reply says Connection: close, is written with a
    // fresh deadline, and the client's remaining data is drained; the lambda always returns false.
    const auto refuse = [&](int status, std::string_view target) {
        const GameReply reply = m_Handler.Refusal(status, target);
        std::string text = "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) +
                           "\r\nContent-Type: " + reply.contentType + "\r\nContent-Length: " +
                           std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
        if (connection.WriteAll(text, Clock::now() + std::chrono::milliseconds(m_Options.requestDeadlineMilliseconds)))
            connection.CloseAfterRefusal();
        return false;
    };

    // Bytes left over from a pipelined request are scanned before anything new is read.
    HttpHeadScanner scanner(m_Options.headLimits);
    while (true)
    {
        const HttpHeadScanner::State state = scanner.Scan(connection.buffer);
        if (state == HttpHeadScanner::State::Complete)
            break;
        if (state == HttpHeadScanner::State::LineTooLong)
            return refuse(connection.buffer.find('\n') == std::string::npos ? 414 : 431, "");
        if (state != HttpHeadScanner::State::NeedMore)
            return refuse(431, "");
        const int read = connection.ReadMore(deadline);
        if (read == 0)
            return false;
        // A connection that never began a request is closed without a word.
        if (read < 0)
            return connection.buffer.empty() ? false : refuse(408, "");
    }
    HttpRequestHead head;
    const size_t headBytes = scanner.HeadBytes();
    // A nonzero status from parsing is sent back as the refusal.
    if (const int status = ParseRequestHead(std::string_view(connection.buffer).substr(0, headBytes), head))
        return refuse(status, head.target);
    // Bodies are read only by Content-Length, so chunked ones get 501.
    if (head.chunked)
        return refuse(501, head.target);
    // Refused before any of the body is waited for.
    if (head.contentLength > m_Options.maxBodyBytes)
        return refuse(413, head.target);
    // Example: a 300-byte head with Content-Length 50 needs 350 buffered bytes; anything beyond
    // that belongs to the next request.
    const size_t total = headBytes + (size_t)head.contentLength;
    // 100 Continue is sent only when the body has not all arrived yet.
    if (head.expectsContinue && connection.buffer.size() < total &&
        !connection.WriteAll("HTTP/1.1 100 Continue\r\n\r\n", deadline))
        return false;
    while (connection.buffer.size() < total)
    {
        const int read = connection.ReadMore(deadline);
        if (read == 0)
            return false;
        if (read < 0)
            return refuse(408, head.target);
    }

    GameRequest request;
    request.method = std::move(head.method);
    request.target = std::move(head.target);
    request.clientAddress = connection.address;
    request.body = connection.buffer.substr(headBytes, (size_t)head.contentLength);
    request.headers = std::move(head.headers);
    // Only the first Content-Type header is looked at; a multipart boundary in it fills
    // request.form.
    for (const auto& [name, value] : request.headers)
        if (EqualsIgnoringCase(name, "Content-Type"))
        {
            const std::string boundary = FormBoundary(value);
            if (!boundary.empty())
                ParseMultipartForm(request.body, boundary, request.form);
            break;
        }
    // Drops this request's bytes and leaves any pipelined request at the front of the buffer.
    connection.buffer.erase(0, total);

    // When stallMilliseconds is positive, a target starting with stallPathPrefix holds this worker
    // for that long.
    if (m_Options.stallMilliseconds > 0 && request.target.rfind(m_Options.stallPathPrefix, 0) == 0)
    {
        // Said before the hold, so a test can act while the request is known to be in flight.
        fprintf(stderr, "holding a layout download %d ms\n", m_Options.stallMilliseconds);
        fflush(stderr);
        std::this_thread::sleep_for(std::chrono::milliseconds(m_Options.stallMilliseconds));
    }
    GameReply reply;
    // A handler exception becomes the handler's own 500 refusal, with the exception text as its
    // log note.
    try
    {
        reply = m_Handler.Handle(request);
    }
    catch (const std::exception& error)
    {
        reply = m_Handler.Refusal(500, request.target);
        reply.logNote = error.what();
    }
    if (!reply.logNote.empty())
        LogRefusal(request, reply);
    if (m_AccessLog != nullptr)
    {
        // Workers share one log file, so writes are serialized and flushed line by line.
        std::lock_guard<std::mutex> lock(m_AccessLogMutex);
        fprintf(m_AccessLog, "%s %s %d\n", request.method.c_str(), LoggedTarget(request.target).c_str(), reply.status);
        fflush(m_AccessLog);
    }

    // served is incremented only when the client did not ask to close. Example: with
    // requestsPerConnection 100, the hundredth request makes served 100, and its reply says
    // Connection: close.
    const bool keepAlive = !head.wantsClose && ++connection.served < m_Options.requestsPerConnection && !m_Stopping;
    std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " " + ReasonPhrase(reply.status) +
                       "\r\nContent-Type: " + reply.contentType + "\r\nContent-Length: " + std::to_string(reply.body.size());
    // Retry-After is added only when the handler asked for a positive delay.
    if (reply.retryAfterSeconds > 0)
        text += "\r\nRetry-After: " + std::to_string(reply.retryAfterSeconds);
    text += keepAlive ? "\r\nConnection: keep-alive\r\n\r\n" : "\r\nConnection: close\r\n\r\n";
    text += reply.body;
    const bool written =
        connection.WriteAll(text, Clock::now() + std::chrono::milliseconds(m_Options.requestDeadlineMilliseconds));
    return written && keepAlive;
}
}
