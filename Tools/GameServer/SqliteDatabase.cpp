// The embedded default: one SQLite file in write-ahead-log mode, so a crash at any point leaves the
// last committed transaction.
#include "Tools/GameServer/SqliteDatabase.h"

#include <sqlite3.h>

namespace GameServer
{
SqliteDatabase::SqliteDatabase(const std::string& path, int busyMilliseconds)
{
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &m_Db, flags, nullptr) != SQLITE_OK)
    {
        // SQLite may hand back a handle even when opening fails, so it is closed here; a null
        // handle means none could be allocated.
        const std::string message = m_Db != nullptr ? sqlite3_errmsg(m_Db) : "out of memory";
        sqlite3_close(m_Db);
        m_Db = nullptr;
        throw SqlError(path + ": " + message);
    }
    // Writers wait for each other instead of failing at once (a second process on the same file),
    // but not for longer than a request may take.
    sqlite3_busy_timeout(m_Db, busyMilliseconds);
    Execute("PRAGMA journal_mode=WAL");
    Execute("PRAGMA synchronous=NORMAL");
    Execute("PRAGMA foreign_keys=ON");
}

SqliteDatabase::~SqliteDatabase()
{
    // Cached statements are finalized first, because sqlite3_close will not close a connection
    // that still has statements open.
    for (auto& [sql, statement] : m_Statements)
        sqlite3_finalize(statement);
    sqlite3_close(m_Db);
}

void SqliteDatabase::Execute(const char* sql)
{
    char* message = nullptr;
    // sqlite3_exec allocates the error text, so it is copied before sqlite3_free releases it.
    if (sqlite3_exec(m_Db, sql, nullptr, nullptr, &message) != SQLITE_OK)
    {
        const std::string text = message != nullptr ? message : "unknown error";
        sqlite3_free(message);
        throw SqlError(std::string(sql) + ": " + text);
    }
}

void SqliteDatabase::Transaction(const std::function<void()>& work)
{
    // The connection is opened without SQLite's own mutex, so this lock, held for the whole
    // transaction, keeps each use to one thread at a time.
    std::lock_guard<std::mutex> lock(m_Mutex);
    // IMMEDIATE takes the write lock at the start, so two processes never both read and then
    // fail to upgrade.
    Execute("BEGIN IMMEDIATE");
    try
    {
        work();
        Execute("COMMIT");
    }
    catch (...)
    {
        // The rollback's own result is ignored so that the exception from work or from COMMIT is
        // the one rethrown.
        sqlite3_exec(m_Db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::vector<SqlRow> SqliteDatabase::Query(std::string_view sql, const std::vector<SqlValue>& values)
{
    // The reference is the map's own slot, so a successful prepare fills the cache in place.
    sqlite3_stmt*& statement = m_Statements[std::string(sql)];
    if (statement == nullptr &&
        sqlite3_prepare_v3(m_Db, sql.data(), (int)sql.size(), SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
    {
        // A failed prepare would leave a null entry behind; erasing it lets the next call try
        // again.
        m_Statements.erase(std::string(sql));
        throw SqlError(std::string(sql) + ": " + sqlite3_errmsg(m_Db));
    }
    // A cached statement may still hold the last call's position and values, so both are cleared
    // before binding.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if ((size_t)sqlite3_bind_parameter_count(statement) != values.size())
        throw SqlError(std::string(sql) + ": wrong number of values");
    for (size_t i = 0; i < values.size(); ++i)
    {
        const SqlValue& value = values[i];
        const int index = (int)i + 1;
        int result = SQLITE_OK;
        switch (value.kind)
        {
        case SqlValue::Kind::Integer: result = sqlite3_bind_int64(statement, index, value.integer); break;
        case SqlValue::Kind::Text:
            // SQLITE_STATIC binds without copying, which holds because values lives until Query
            // returns.
            result = sqlite3_bind_text64(statement, index, value.bytes.data(), value.bytes.size(), SQLITE_STATIC, SQLITE_UTF8);
            break;
        case SqlValue::Kind::Blob:
            result = sqlite3_bind_blob64(statement, index, value.bytes.data(), value.bytes.size(), SQLITE_STATIC);
            break;
        case SqlValue::Kind::Null: result = sqlite3_bind_null(statement, index); break;
        }
        if (result != SQLITE_OK)
            throw SqlError(std::string(sql) + ": " + sqlite3_errmsg(m_Db));
    }
    std::vector<SqlRow> rows;
    for (;;)
    {
        const int step = sqlite3_step(statement);
        if (step == SQLITE_DONE)
            break;
        if (step != SQLITE_ROW)
        {
            const std::string message = sqlite3_errmsg(m_Db);
            sqlite3_reset(statement);
            throw SqlError(std::string(sql) + ": " + message);
        }
        SqlRow row;
        const int columns = sqlite3_column_count(statement);
        for (int c = 0; c < columns; ++c)
        {
            // A column read as a blob gives its bytes whatever its type, and integers come back as
            // decimal text; NULL gives a null pointer and becomes an empty string.
            const void* data = sqlite3_column_blob(statement, c);
            row.emplace_back(static_cast<const char*>(data), data != nullptr ? (size_t)sqlite3_column_bytes(statement, c) : 0);
        }
        rows.push_back(std::move(row));
    }
    sqlite3_reset(statement);
    return rows;
}
}
