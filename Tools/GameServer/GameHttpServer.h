#pragma once
#include <cstdio>
// The game server's HTTPS transport: one thread accepts connections and watches the idle ones; a
// bounded pool of workers does the TLS handshake and serves requests, each against a deadline for
// the whole of it. Limits on heads, bodies and connections keep a hostile client from holding more
// than its share; every request is handed to the GameRequestHandler.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Tools/GameServer/GameRequests.h"
#include "Tools/GameServer/HttpRequestHead.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace GameServer
{
struct HttpServerOptions
{
    std::string certificateFile;
    std::string keyFile;
    size_t threads = 64;
    // Connections accepted but waiting for a worker; past it a new one is closed at once.
    size_t queueLength = 256;
    // Open connections in total and from one client address; the excess is closed at once.
    size_t maxConnections = 512;
    size_t maxConnectionsPerAddress = 32;
    // A kept-alive connection serves this many requests and is then closed; one it carries no
    // request for idleSeconds is closed. Waiting for the next request holds no worker.
    size_t requestsPerConnection = 100;
    int idleSeconds = 5;
    // Whole request bodies, uploads included.
    size_t maxBodyBytes = 256 * 1024;
    HttpHeadLimits headLimits;
    // A whole request, from its first byte to its last, and a whole TLS handshake; writing a reply
    // has the same time again.
    int requestDeadlineMilliseconds = 5000;
    int handshakeDeadlineMilliseconds = 3000;
    // Requests whose path starts with stallPathPrefix wait this long before they are handled; 0
    // (the default) never waits. Only the process that runs the server can set it.
    int stallMilliseconds = 0;
    std::string stallPathPrefix;
    // A file that gets one line per answered request ("METHOD PATH STATUS"); empty: none. Queries
    // are left out, since they carry signatures; only the list's page number is kept.
    std::string accessLogFile;
};

class GameHttpServer
{
public:
    // Throws std::runtime_error when the certificate or key cannot be loaded.
    GameHttpServer(GameRequestHandler& handler, const HttpServerOptions& options);
    ~GameHttpServer();
    GameHttpServer(const GameHttpServer&) = delete;
    GameHttpServer& operator=(const GameHttpServer&) = delete;

    // Binds to host:port (port 0 picks a free one); the bound port, or -1.
    int Bind(const std::string& host, int port);
    // Serves until Stop; false when it could not run. On Stop, requests in flight are finished
    // (each within its deadline) before it returns; idle and waiting connections are closed.
    bool Run();
    // Safe from any thread.
    void Stop();

    struct Connection;

private:
    void Accept();
    void Dispatch(std::unique_ptr<Connection> connection);
    void Close(std::unique_ptr<Connection> connection);
    void Work();
    void Serve(std::unique_ptr<Connection> connection);
    // Reads, handles and answers one request; false when the connection is to be closed.
    bool ServeOne(Connection& connection);

    GameRequestHandler& m_Handler;
    HttpServerOptions m_Options;
    SSL_CTX* m_Context = nullptr;
    int m_ListenSocket = -1;
    int m_WakePipe[2] = {-1, -1};
    std::atomic<bool> m_Stopping{false};

    std::mutex m_Mutex;
    std::condition_variable m_WorkReady;
    std::deque<std::unique_ptr<Connection>> m_Queue;
    std::vector<std::unique_ptr<Connection>> m_Returned;  // back from workers, to wait idle
    std::map<std::string, size_t> m_PerAddress;
    size_t m_Open = 0;
    std::vector<std::thread> m_Workers;
    std::mutex m_AccessLogMutex;
    FILE* m_AccessLog = nullptr;
};
}
