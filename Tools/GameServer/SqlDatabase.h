#pragma once
// The one storage interface of the game server: a SQL database that runs parameterised statements
// inside transactions. SQLite (one file, the default) and PostgreSQL implement it; the game's
// schema, migrations and queries (GameStore) are written once above it.
//
// Statements use '?' for every value and never carry a value in their text. Values are bound as
// integers, texts or byte strings; results come back as byte strings (integers in decimal).
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace GameServer
{
struct SqlValue
{
    enum class Kind { Integer, Text, Blob, Null };
    Kind kind = Kind::Text;
    int64_t integer = 0;
    std::string bytes;

    static SqlValue Int(int64_t value) { return {Kind::Integer, value, {}}; }
    static SqlValue Text(std::string value) { return {Kind::Text, 0, std::move(value)}; }
    static SqlValue Blob(std::string value) { return {Kind::Blob, 0, std::move(value)}; }
    static SqlValue Null() { return {Kind::Null, 0, {}}; }
};

using SqlRow = std::vector<std::string>;

// Any failure of the database: the running transaction is rolled back.
class SqlError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class SqlDatabase
{
public:
    virtual ~SqlDatabase() = default;

    // "sqlite" or "postgresql".
    virtual std::string_view Backend() const = 0;
    // The column type of byte strings in this database's DDL.
    virtual std::string_view BlobType() const = 0;

    // Runs `work` as one transaction, committed when it returns and rolled back when it throws.
    // Transactions of all threads run one after another; Query is called only from inside one.
    virtual void Transaction(const std::function<void()>& work) = 0;

    // One statement with its values bound in order; the rows it returns.
    virtual std::vector<SqlRow> Query(std::string_view sql, const std::vector<SqlValue>& values = {}) = 0;
};

struct SqlOptions
{
    // PostgreSQL: connections kept open at most (transactions beyond wait for one to come free).
    size_t connections = 1;
    // A statement, a connection attempt or a wait for a free connection or a lock that takes
    // longer fails with SqlError, so that a stalled database fails requests instead of holding them.
    int timeoutMilliseconds = 2000;
};

// Opens the database a storage URI names: "sqlite:PATH", "sqlite::memory:" or
// "postgresql://..." / "postgres://..." (a libpq connection URI). Throws SqlError.
std::unique_ptr<SqlDatabase> OpenSqlDatabase(const std::string& uri, const SqlOptions& options = {});
}
