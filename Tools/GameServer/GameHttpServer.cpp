#include "Tools/GameServer/GameHttpServer.h"

#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <thread>
#include <sys/socket.h>
#include <httplib.h>

namespace GameServer
{
namespace
{
void LogRefusal(const httplib::Request& request, const GameReply& reply)
{
    // The path only: queries carry signatures, which are nobody's business in a log.
    fprintf(stderr, "%s %s: %d %s\n", request.method.c_str(), request.path.c_str(), reply.status, reply.logNote.c_str());
}
}

GameHttpServer::GameHttpServer(GameRequestHandler& handler, const HttpServerOptions& options)
    : m_Server(std::make_unique<httplib::SSLServer>(options.certificateFile.c_str(), options.keyFile.c_str()))
{
    if (!m_Server->is_valid())
        throw std::runtime_error("the TLS certificate or key cannot be loaded");
    // Each database transaction frees a block at the top of the heap; giving it back to the system
    // every time (and taking it again at the next request) cost four times the request's own work.
    // A serving process keeps what it had.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    const size_t threads = options.threads;
    m_Server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    m_Server->set_payload_max_length(options.maxBodyBytes);
    m_Server->set_read_timeout(options.readTimeoutSeconds, 0);
    m_Server->set_write_timeout(options.readTimeoutSeconds, 0);
    m_Server->set_keep_alive_timeout(options.keepAliveSeconds);
    m_Server->set_keep_alive_max_count(options.requestsPerConnection);
    // Replies are small and go out whole: no waiting for more bytes to fill a segment.
    m_Server->set_tcp_nodelay(true);
    m_Server->set_socket_options([this](int socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        m_ListenSocket = socket;
    });

    const int stallMilliseconds = options.stallMilliseconds;
    const std::string stallPathPrefix = options.stallPathPrefix;
    auto serve = [&handler, stallMilliseconds, stallPathPrefix](const httplib::Request& request, httplib::Response& response) {
        if (stallMilliseconds > 0 && request.path.rfind(stallPathPrefix, 0) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(stallMilliseconds));
        GameRequest game;
        game.method = request.method;
        game.target = request.target;
        game.headers.assign(request.headers.begin(), request.headers.end());
        game.body = request.body;
        for (const auto& [name, field] : request.files)
            game.form.push_back({field.name, field.filename, field.content});
        GameReply reply;
        try
        {
            reply = handler.Handle(game);
        }
        catch (const std::exception& error)
        {
            reply = handler.Refusal(500, request.target);
            reply.logNote = error.what();
        }
        if (!reply.logNote.empty())
            LogRefusal(request, reply);
        response.status = reply.status;
        response.set_content(reply.body, reply.contentType.c_str());
    };
    m_Server->Get(".*", serve);
    m_Server->Post(".*", serve);
    m_Server->Put(".*", serve);
    m_Server->Delete(".*", serve);
    m_Server->Patch(".*", serve);
    // Requests the transport refuses itself (too large, malformed, no route) still get a reply
    // their client understands.
    m_Server->set_error_handler(httplib::Server::HandlerWithResponse([&handler](const httplib::Request& request,
                                                                                httplib::Response& response) {
        if (!response.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        const GameReply reply = handler.Refusal(response.status, request.target);
        response.set_content(reply.body, reply.contentType.c_str());
        return httplib::Server::HandlerResponse::Handled;
    }));
}

GameHttpServer::~GameHttpServer() = default;

int GameHttpServer::Bind(const std::string& host, int port)
{
    const int bound = port == 0 ? m_Server->bind_to_any_port(host) : m_Server->bind_to_port(host, port) ? port : -1;
    // The library listens with a queue of five: a burst of clients past that has connections the
    // kernel half-completes and drops, which their clients see fail later. Listening again on the
    // same socket only makes the queue longer.
    if (bound >= 0 && m_ListenSocket >= 0)
        listen(m_ListenSocket, SOMAXCONN);
    return bound;
}

bool GameHttpServer::Run() { return m_Server->listen_after_bind(); }

void GameHttpServer::Stop() { m_Server->stop(); }
}
