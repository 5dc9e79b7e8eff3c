// gameserver: the game's score, rating, layout, image and music server over HTTPS.
//
//   gameserver --data DIR --listen ADDR:PORT --tls-cert F --tls-key F --key-file F
//              [--storage URI] [--import SEED] [--public-address URL] [--threads N]
//              [--access-log FILE] [LIMIT N]...
//
// --access-log appends one line per answered request to FILE: method, path (a list request with
// its page) and status.
//
// LIMIT is one of the transport's limits below (each a whole number at least 1; the defaults are
// in HttpServerOptions): --queue, --max-connections, --max-connections-per-address,
// --requests-per-connection, --idle-seconds, --request-deadline-ms, --handshake-deadline-ms,
// --max-headers, --max-header-line, --max-header-bytes.
// Quotas per client address (requests a minute) and the stored layouts' cap (defaults in
// GameServerSettings): --uploads-per-minute, --scores-per-minute, --ratings-per-minute,
// --max-shared-layouts. The database: --db-connections (PostgreSQL's pool; default the worker
// count) and --db-timeout-ms (statements, connecting and lock waits; default 2000).
//
// Port 0 picks a free port; "listening on ADDR:PORT" is printed as soon as the port is bound.
// --import loads a seed folder first (again: nothing changes); without --listen the server only
// imports. SIGTERM or SIGINT stop it cleanly.
//
// GAMESERVER_TEST_LAYOUT_STALL_MS=N in the environment holds every layout download N milliseconds
// (at most a minute) before its reply: tests of the game use it to keep a download in flight while
// they touch the screen. Unset, nothing waits.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <pthread.h>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "ContentNames.h"
#include "Tools/GameServer/GameHttpServer.h"
#include "Tools/GameServer/ServerSeed.h"

namespace
{
int Usage(const char* message)
{
    fprintf(stderr, "gameserver: %s\n"
                    "usage: gameserver --data DIR --listen ADDR:PORT --tls-cert F --tls-key F --key-file F\n"
                    "                  [--storage URI] [--import SEED] [--public-address URL] [--threads N]\n"
                    "                  [--queue N] [--max-connections N] [--max-connections-per-address N]\n"
                    "                  [--requests-per-connection N] [--idle-seconds N] [--request-deadline-ms N]\n"
                    "                  [--handshake-deadline-ms N] [--max-headers N] [--max-header-line N]\n"
                    "                  [--max-header-bytes N] [--uploads-per-minute N] [--scores-per-minute N]\n"
                    "                  [--ratings-per-minute N] [--max-shared-layouts N]\n"
                    "                  [--db-connections N] [--db-timeout-ms N] [--access-log FILE]\n",
            message);
    return 2;
}

// The transport's numeric settings by option name.
const std::map<std::string, std::function<void(GameServer::HttpServerOptions&, int)>> kLimits = {
    {"--queue", [](GameServer::HttpServerOptions& o, int n) { o.queueLength = (size_t)n; }},
    {"--max-connections", [](GameServer::HttpServerOptions& o, int n) { o.maxConnections = (size_t)n; }},
    {"--max-connections-per-address", [](GameServer::HttpServerOptions& o, int n) { o.maxConnectionsPerAddress = (size_t)n; }},
    {"--requests-per-connection", [](GameServer::HttpServerOptions& o, int n) { o.requestsPerConnection = (size_t)n; }},
    {"--idle-seconds", [](GameServer::HttpServerOptions& o, int n) { o.idleSeconds = n; }},
    {"--request-deadline-ms", [](GameServer::HttpServerOptions& o, int n) { o.requestDeadlineMilliseconds = n; }},
    {"--handshake-deadline-ms", [](GameServer::HttpServerOptions& o, int n) { o.handshakeDeadlineMilliseconds = n; }},
    {"--max-headers", [](GameServer::HttpServerOptions& o, int n) { o.headLimits.maxHeaderCount = (size_t)n; }},
    {"--max-header-line", [](GameServer::HttpServerOptions& o, int n) { o.headLimits.maxLineBytes = (size_t)n; }},
    {"--max-header-bytes", [](GameServer::HttpServerOptions& o, int n) { o.headLimits.maxHeadBytes = (size_t)n; }},
};

// The request handler's numeric settings by option name.
const std::map<std::string, std::function<void(GameServer::GameServerSettings&, int)>> kQuotas = {
    {"--uploads-per-minute", [](GameServer::GameServerSettings& o, int n) { o.uploadsPerMinute = (size_t)n; }},
    {"--scores-per-minute", [](GameServer::GameServerSettings& o, int n) { o.scoresPerMinute = (size_t)n; }},
    {"--ratings-per-minute", [](GameServer::GameServerSettings& o, int n) { o.ratingsPerMinute = (size_t)n; }},
    {"--max-shared-layouts", [](GameServer::GameServerSettings& o, int n) { o.maxSharedLayouts = n; }},
};

// A whole number from 1 to 1,000,000,000, nothing else.
bool ParseLimit(const std::string& text, int& value)
{
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long long parsed = std::stoll(text);
    if (parsed < 1 || parsed > 1000000000)
        return false;
    value = (int)parsed;
    return true;
}

// The key is the file's first line.
bool ReadKey(const std::string& path, std::string& key)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::getline(in, key);
    if (!key.empty() && key.back() == '\r')
        key.pop_back();
    return !key.empty();
}
}

int main(int argc, char** argv)
{
    std::map<std::string, std::string> options;
    for (int i = 1; i < argc; i += 2)
    {
        const std::string name = argv[i];
        static const char* const known[] = {"--data", "--listen", "--tls-cert", "--tls-key", "--key-file",
                                            "--storage", "--import", "--public-address", "--threads",
                                            "--db-connections", "--db-timeout-ms", "--access-log"};
        if (std::find_if(std::begin(known), std::end(known), [&](const char* k) { return name == k; }) == std::end(known) &&
            !kLimits.count(name) && !kQuotas.count(name))
            return Usage(("unknown option " + name).c_str());
        if (i + 1 >= argc)
            return Usage(("no value for " + name).c_str());
        options[name] = argv[i + 1];
    }
    if (!options.count("--data"))
        return Usage("--data is required");
    const bool listen = options.count("--listen") > 0;
    if (listen && (!options.count("--tls-cert") || !options.count("--tls-key") || !options.count("--key-file")))
        return Usage("--listen needs --tls-cert, --tls-key and --key-file");
    if (!listen && !options.count("--import"))
        return Usage("give --listen, --import or both");

    GameServer::GameServerSettings settings;
    if (listen && !ReadKey(options["--key-file"], settings.requestKey))
    {
        fprintf(stderr, "gameserver: %s: no request key in it\n", options["--key-file"].c_str());
        return 1;
    }
    std::error_code code;
    std::filesystem::create_directories(options["--data"], code);
    const std::string storage = options.count("--storage") ? options["--storage"] : "sqlite:" + options["--data"] + "/game.db";

    // Signals are taken by one thread with sigwait: every other thread, the server's included,
    // starts with them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    try
    {
        // One database connection per worker unless told otherwise: no request waits for another's.
        GameServer::SqlOptions sqlOptions;
        sqlOptions.connections = options.count("--threads") ? (size_t)std::clamp(std::atoi(options["--threads"].c_str()), 1, 256)
                                                            : GameServer::HttpServerOptions().threads;
        for (const char* name : {"--db-connections", "--db-timeout-ms"})
        {
            int value = 0;
            if (!options.count(name))
                continue;
            if (!ParseLimit(options[name], value))
                return Usage((std::string(name) + " takes a whole number from 1 to 1000000000").c_str());
            (std::string(name) == "--db-connections" ? (void)(sqlOptions.connections = (size_t)value)
                                                     : (void)(sqlOptions.timeoutMilliseconds = value));
        }
        GameServer::GameStore store(GameServer::OpenSqlDatabase(storage, sqlOptions));
        if (options.count("--import"))
        {
            GameServer::SeedContent seed;
            std::string error;
            if (!GameServer::ReadServerSeed(options["--import"], seed, error))
            {
                fprintf(stderr, "gameserver: the seed is refused: %s\n", error.c_str());
                return 1;
            }
            store.Import(seed);
            printf("imported %s\n", options["--import"].c_str());
            fflush(stdout);
        }
        if (!listen)
            return 0;

        const std::string address = options["--listen"];
        const size_t colon = address.rfind(':');
        int port = -1;
        if (colon != std::string::npos && colon + 1 < address.size() && colon + 6 >= address.size() &&
            address.find_first_not_of("0123456789", colon + 1) == std::string::npos)
            port = std::stoi(address.substr(colon + 1));
        if (port < 0 || port > 65535)
            return Usage("--listen takes ADDR:PORT");
        const std::string host = address.substr(0, colon);

        GameServer::HttpServerOptions httpOptions;
        httpOptions.certificateFile = options["--tls-cert"];
        httpOptions.keyFile = options["--tls-key"];
        if (options.count("--access-log"))
            httpOptions.accessLogFile = options["--access-log"];
        if (options.count("--threads"))
            httpOptions.threads = std::clamp(std::atoi(options["--threads"].c_str()), 1, 256);
        for (const auto& [name, apply] : kLimits)
        {
            if (!options.count(name))
                continue;
            int value = 0;
            if (!ParseLimit(options[name], value))
                return Usage((name + " takes a whole number from 1 to 1000000000").c_str());
            apply(httpOptions, value);
        }
        if (const char* stall = std::getenv("GAMESERVER_TEST_LAYOUT_STALL_MS"))
        {
            httpOptions.stallMilliseconds = std::clamp(std::atoi(stall), 0, 60000);
            httpOptions.stallPathPrefix = ContentNames::ServerLayoutPath;
        }
        for (const auto& [name, apply] : kQuotas)
        {
            if (!options.count(name))
                continue;
            int value = 0;
            if (!ParseLimit(options[name], value))
                return Usage((name + " takes a whole number from 1 to 1000000000").c_str());
            apply(settings, value);
        }
        GameServer::GameRequestHandler handler(store, settings);
        GameServer::GameHttpServer server(handler, httpOptions);
        const int bound = server.Bind(host, port);
        if (bound < 0)
        {
            fprintf(stderr, "gameserver: cannot listen on %s\n", address.c_str());
            return 1;
        }
        // Bound before the address is known: the music base names the port actually taken.
        handler.SetPublicAddress(options.count("--public-address") ? options["--public-address"]
                                                                   : "https://" + host + ":" + std::to_string(bound));
        printf("listening on %s:%d\n", host.c_str(), bound);
        fflush(stdout);

        std::thread stopper([&] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            server.Stop();
        });
        const bool ran = server.Run();
        // Wake the signal thread if the server ended on its own.
        if (!ran)
            kill(getpid(), SIGTERM);
        stopper.join();
        return ran ? 0 : 1;
    }
    catch (const std::exception& error)
    {
        fprintf(stderr, "gameserver: %s\n", error.what());
        return 1;
    }
}
