#pragma once
#include <memory>
#include <mutex>

#include "Tools/GameServer/SqlDatabase.h"

namespace GameServer
{
// One connection to a PostgreSQL server, for deployments that outgrow one machine's file.
class PostgresDatabase final : public SqlDatabase
{
public:
    // A libpq connection URI.
    explicit PostgresDatabase(const std::string& uri);
    ~PostgresDatabase() override;

    std::string_view Backend() const override { return "postgresql"; }
    std::string_view BlobType() const override { return "BYTEA"; }
    void Transaction(const std::function<void()>& work) override;
    std::vector<SqlRow> Query(std::string_view sql, const std::vector<SqlValue>& values) override;

private:
    struct Connection;
    struct Running;
    std::unique_ptr<Connection> m_Connection;
    Running* m_Running = nullptr;
    std::mutex m_Mutex;
};
}
