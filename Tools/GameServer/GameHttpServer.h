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
    size_t threads = 16;
    // Whole request bodies, uploads included.
    size_t maxBodyBytes = 256 * 1024;
    int readTimeoutSeconds = 5;
    int keepAliveSeconds = 5;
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
};
}
