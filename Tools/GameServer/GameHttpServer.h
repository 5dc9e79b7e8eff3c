#pragma once
// The game server's HTTPS transport: TLS, size limits, read timeouts and a bounded pool of worker
// threads, handing every request to the GameRequestHandler.
#include <cstddef>
#include <memory>
#include <string>

#include "Tools/GameServer/GameRequests.h"

namespace httplib
{
class SSLServer;
}

namespace GameServer
{
struct HttpServerOptions
{
    std::string certificateFile;
    std::string keyFile;
    size_t threads = 64;
    // 1 closes every connection after its reply. The game's client keeps connections for reuse,
    // and after a burst of its requests it reused ones this server had closed (the request then
    // failed with a broken pipe); the game sends a request now and then, so a handshake per request
    // costs it nothing. A kept-alive connection holds its worker until it goes quiet for
    // keepAliveSeconds.
    size_t requestsPerConnection = 1;
    // Whole request bodies, uploads included.
    size_t maxBodyBytes = 256 * 1024;
    int readTimeoutSeconds = 5;
    int keepAliveSeconds = 2;
    // Requests whose path starts with stallPathPrefix wait this long before they are handled; 0
    // (the default) never waits. Only the process that runs the server can set it.
    int stallMilliseconds = 0;
    std::string stallPathPrefix;
};

class GameHttpServer
{
public:
    // Throws std::runtime_error when the certificate or key cannot be loaded.
    GameHttpServer(GameRequestHandler& handler, const HttpServerOptions& options);
    ~GameHttpServer();

    // Binds to host:port (port 0 picks a free one); the bound port, or -1.
    int Bind(const std::string& host, int port);
    // Serves until Stop; false when it could not run.
    bool Run();
    // Safe from any thread.
    void Stop();

private:
    std::unique_ptr<httplib::SSLServer> m_Server;
    int m_ListenSocket = -1;
};
}
