/*
 * Runs SQL on PostgreSQL through libpqxx with a bounded pool of connections. Transaction takes a
 * pooled connection, opening a new one while under the limit or else waiting up to the timeout. It
 * publishes the connection through a thread-local pointer, so Query on the same thread runs inside
 * it, and returns it afterwards, dropping it if it is closed. Before every begin, statement and
 * commit, a deadline is recorded for the connection's socket. A watcher thread shuts down any
 * socket whose deadline has passed. m_Mutex guards the idle list, the open count and the
 * deadlines.
 */
#include "Tools/GameServer/PostgresDatabase.h"

#include <algorithm>
#include <pqxx/pqxx>
#include <sys/socket.h>

namespace GameServer
{
namespace
{
// The parameter markers of libpq are numbered: the n-th '?' becomes $n. Statements of the server
// hold no '?' of their own (no literals: every value is bound).
std::string NumberMarkers(std::string_view sql)
{
    std::string out;
    int n = 0;
    // Markers are numbered in order of appearance: "UPDATE t SET a = ? WHERE b = ?" becomes
    // "UPDATE t SET a = $1 WHERE b = $2".
    for (char c : sql)
    {
        if (c == '?')
            out += "$" + std::to_string(++n);
        else
            out += c;
    }
    return out;
}

// Values travel in text form; byte strings in the hexadecimal form of bytea.
std::string TextForm(const SqlValue& value)
{
    static const char digits[] = "0123456789abcdef";
    switch (value.kind)
    {
    case SqlValue::Kind::Null: return {};
    case SqlValue::Kind::Integer: return std::to_string(value.integer);
    case SqlValue::Kind::Text: return value.bytes;
    case SqlValue::Kind::Blob:
    {
        // Bytes {0x01, 0xAB} become "\x01ab": two lowercase hex digits per byte after the bytea
        // prefix.
        std::string hex = "\\x";
        hex.reserve(2 + value.bytes.size() * 2);
        for (unsigned char b : value.bytes)
        {
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
        return hex;
    }
    }
    return {};
}

constexpr pqxx::oid kByteaOid = 17;
}

struct PostgresDatabase::Connection
{
    explicit Connection(const std::string& uri) : connection(uri), socket(connection.sock()) {}
    pqxx::connection connection;
    int socket;  // as it was when connected: a broken connection no longer tells
};

struct PostgresDatabase::Running
{
    PostgresDatabase& owner;
    Connection& connection;
    pqxx::work& work;
};

namespace
{
// The transaction running on this thread, or null. Query refuses to run unless this points at a
// transaction of the same database.
thread_local PostgresDatabase::Running* tRunning = nullptr;

std::string WithConnectTimeout(const std::string& uri, int milliseconds)
{
    // connect_timeout counts whole seconds, so milliseconds are rounded up with a minimum of 1:
    // 2500 becomes 3, and 0 becomes 1.
    const int seconds = std::max(1, (milliseconds + 999) / 1000);
    return uri + (uri.find('?') == std::string::npos ? "?" : "&") + "connect_timeout=" + std::to_string(seconds);
}
}

PostgresDatabase::PostgresDatabase(const std::string& uri, const SqlOptions& options) : m_Uri(uri), m_Options(options)
{
    m_Options.connections = std::max<size_t>(m_Options.connections, 1);
    // Connecting here makes a bad URI or an unreachable server throw from the constructor. This
    // connection counts as the first open one.
    m_Idle.push_back(Connect());
    m_Open = 1;
    m_Watcher = std::thread([this] { Watch(); });
}

PostgresDatabase::~PostgresDatabase()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stopping = true;
    }
    m_WatchWake.notify_all();
    m_Watcher.join();
}

std::unique_ptr<PostgresDatabase::Connection> PostgresDatabase::Connect()
{
    try
    {
        auto connection = std::make_unique<Connection>(WithConnectTimeout(m_Uri, m_Options.timeoutMilliseconds));
        // The server ends a statement or a lock wait that takes longer than a request may.
        pqxx::nontransaction setup(connection->connection);
        const std::string timeout = std::to_string(m_Options.timeoutMilliseconds);
        setup.exec("SET statement_timeout = " + timeout);
        setup.exec("SET lock_timeout = " + timeout);
        setup.commit();
        return connection;
    }
    catch (const std::exception& error)
    {
        throw SqlError(std::string("cannot connect to the PostgreSQL server: ") + error.what());
    }
}

std::unique_ptr<PostgresDatabase::Connection> PostgresDatabase::Acquire()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_Options.timeoutMilliseconds);
    while (true)
    {
        if (!m_Idle.empty())
        {
            std::unique_ptr<Connection> connection = std::move(m_Idle.back());
            m_Idle.pop_back();
            return connection;
        }
        if (m_Open < m_Options.connections)
        {
            // The slot is counted before the lock is released, so parallel callers cannot open
            // connections past the limit while this one connects. A failed connect gives the slot
            // back and wakes one waiter to try in its place.
            ++m_Open;
            lock.unlock();
            try
            {
                return Connect();
            }
            catch (...)
            {
                lock.lock();
                --m_Open;
                m_Freed.notify_one();
                throw;
            }
        }
        // One deadline covers the whole call. A spurious or early wake-up loops to look again, and
        // the call gives up only when the wait timed out and there is still no idle connection and
        // no free slot.
        if (m_Freed.wait_until(lock, deadline) == std::cv_status::timeout && m_Idle.empty() &&
            m_Open >= m_Options.connections)
            throw SqlError("no database connection came free in time");
    }
}

void PostgresDatabase::Release(std::unique_ptr<Connection> connection, bool broken)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Clearing the deadline first means the watcher never cuts a connection that is idle in the
    // pool.
    m_Deadlines.erase(connection->socket);
    if (broken || !connection->connection.is_open())
    {
        --m_Open;
        connection.reset();
    }
    else
        m_Idle.push_back(std::move(connection));
    m_Freed.notify_one();
}

void PostgresDatabase::Watch()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    while (!m_Stopping)
    {
        m_WatchWake.wait_for(lock, std::chrono::milliseconds(100));
        const auto now = std::chrono::steady_clock::now();
        for (auto entry = m_Deadlines.begin(); entry != m_Deadlines.end();)
        {
            if (entry->second > now)
            {
                ++entry;
                continue;
            }
            // The server did not answer in time, not even to end the statement itself (it is
            // stopped or unreachable): the connection is cut, and the request fails now.
            shutdown(entry->first, SHUT_RDWR);
            entry = m_Deadlines.erase(entry);
        }
    }
}

void PostgresDatabase::Transaction(const std::function<void()>& work)
{
    std::unique_ptr<Connection> connection = Acquire();
    const auto arm = [&] {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // A margin past the server's own statement timeout: normally the server ends it first.
        m_Deadlines[connection->socket] =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(m_Options.timeoutMilliseconds + 500);
    };
    // The thread's previous transaction, restored on every exit, so after a nested Transaction on
    // the same thread the outer one is current again.
    Running* const outer = tRunning;
    try
    {
        arm();
        pqxx::work transaction(connection->connection);
        Running running{*this, *connection, transaction};
        tRunning = &running;
        work();
        arm();
        transaction.commit();
        tRunning = outer;
    }
    catch (const pqxx::failure& error)
    {
        tRunning = outer;
        // Leaving the try block has already destroyed the uncommitted pqxx::work, which aborts it.
        // A connection that is still open therefore returns to the pool with no transaction open.
        const bool broken = !connection->connection.is_open();
        Release(std::move(connection), broken);
        throw SqlError(error.what());
    }
    catch (...)
    {
        tRunning = outer;
        const bool broken = !connection->connection.is_open();
        Release(std::move(connection), broken);
        throw;
    }
    Release(std::move(connection), false);
}

std::vector<SqlRow> PostgresDatabase::Query(std::string_view sql, const std::vector<SqlValue>& values)
{
    if (tRunning == nullptr || &tRunning->owner != this)
        throw SqlError("query outside a transaction");
    std::vector<const char*> texts;
    std::vector<std::string> forms;
    forms.reserve(values.size());
    for (const SqlValue& value : values)
        forms.push_back(TextForm(value));
    for (size_t i = 0; i < values.size(); ++i)
        texts.push_back(values[i].kind == SqlValue::Kind::Null ? nullptr : forms[i].c_str());
    pqxx::result result;
    try
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Deadlines[tRunning->connection.socket] =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(m_Options.timeoutMilliseconds + 500);
        }
        result = tRunning->work.exec_params(NumberMarkers(sql), pqxx::prepare::make_dynamic_params(texts));
    }
    catch (const pqxx::failure& error)
    {
        throw SqlError(error.what());
    }
    std::vector<SqlRow> rows;
    rows.reserve(result.size());
    for (const pqxx::row& source : result)
    {
        SqlRow row;
        for (pqxx::row::size_type c = 0; c < source.size(); ++c)
        {
            if (source[c].is_null())
                row.emplace_back();
            else if (result.column_type(c) == kByteaOid)
                row.push_back(pqxx::binarystring(source[c]).str());
            else
                row.emplace_back(source[c].c_str(), source[c].size());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}
}
