#pragma once
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Tools/GameServer/SqlDatabase.h"

namespace GameServer
{
// A pool of connections to a PostgreSQL server, for deployments that outgrow one machine's file.
// Transactions run side by side, one per connection. A connection that breaks (the server
// restarted, or a statement outlived its timeout and was cut) is dropped and a new one is made
// for a later transaction, so the server recovers without a restart.
class PostgresDatabase final : public SqlDatabase
{
public:
    // A libpq connection URI. Connects once at once, so a wrong URI fails here.
    PostgresDatabase(const std::string& uri, const SqlOptions& options = {});
    ~PostgresDatabase() override;

    std::string_view Backend() const override { return "postgresql"; }
    std::string_view BlobType() const override { return "BYTEA"; }
    void Transaction(const std::function<void()>& work) override;
    std::vector<SqlRow> Query(std::string_view sql, const std::vector<SqlValue>& values) override;

    struct Connection;
    struct Running;

private:
    std::unique_ptr<Connection> Connect();
    std::unique_ptr<Connection> Acquire();
    void Release(std::unique_ptr<Connection> connection, bool broken);
    void Watch();

    std::string m_Uri;
    SqlOptions m_Options;
    std::mutex m_Mutex;
    std::condition_variable m_Freed;
    std::vector<std::unique_ptr<Connection>> m_Idle;
    size_t m_Open = 0;
    // Sockets of running transactions and when they are overdue: the watcher cuts an overdue one,
    // which is what ends a wait on a server that stopped answering altogether.
    std::map<int, std::chrono::steady_clock::time_point> m_Deadlines;
    bool m_Stopping = false;
    std::condition_variable m_WatchWake;
    std::thread m_Watcher;
};
}
