#pragma once
#include <map>
#include <mutex>

#include "Tools/GameServer/SqlDatabase.h"

struct sqlite3;
struct sqlite3_stmt;

namespace GameServer
{
// One connection; statements are prepared once and kept.
class SqliteDatabase final : public SqlDatabase
{
public:
    // A file path, or ":memory:" for a database that lives as long as the object.
    // A writer waits at most busyMilliseconds for another process's write to end.
    explicit SqliteDatabase(const std::string& path, int busyMilliseconds = 2000);
    ~SqliteDatabase() override;

    std::string_view Backend() const override { return "sqlite"; }
    std::string_view BlobType() const override { return "BLOB"; }
    void Transaction(const std::function<void()>& work) override;
    std::vector<SqlRow> Query(std::string_view sql, const std::vector<SqlValue>& values) override;

private:
    void Execute(const char* sql);

    sqlite3* m_Db = nullptr;
    std::map<std::string, sqlite3_stmt*, std::less<>> m_Statements;
    std::mutex m_Mutex;
};
}
