#include "Tools/GameServer/PostgresDatabase.h"

#include <pqxx/pqxx>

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
    explicit Connection(const std::string& uri) : connection(uri) {}
    pqxx::connection connection;
};

struct PostgresDatabase::Running
{
    pqxx::work& work;
};

PostgresDatabase::PostgresDatabase(const std::string& uri)
{
    try
    {
        m_Connection = std::make_unique<Connection>(uri);
    }
    catch (const std::exception& error)
    {
        throw SqlError(std::string("cannot connect to the PostgreSQL server: ") + error.what());
    }
}

PostgresDatabase::~PostgresDatabase() = default;

void PostgresDatabase::Transaction(const std::function<void()>& work)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    try
    {
        pqxx::work transaction(m_Connection->connection);
        Running running{transaction};
        m_Running = &running;
        try
        {
            work();
        }
        catch (...)
        {
            m_Running = nullptr;
            throw;
        }
        m_Running = nullptr;
        transaction.commit();
    }
    catch (const pqxx::failure& error)
    {
        throw SqlError(error.what());
    }
}

std::vector<SqlRow> PostgresDatabase::Query(std::string_view sql, const std::vector<SqlValue>& values)
{
    if (m_Running == nullptr)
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
        result = m_Running->work.exec_params(NumberMarkers(sql), pqxx::prepare::make_dynamic_params(texts));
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
